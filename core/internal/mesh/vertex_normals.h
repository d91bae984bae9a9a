// VertexNormals: area-weighted vertex normals of a mesh made row by row, holding two rows.
#pragma once

#include "core/internal/mesh/mesh_layout.h"
#include "core/internal/mesh/mesh_vertex.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace core {

class VertexNormals {
public:
    // layout must outlive the normals.
    explicit VertexNormals(const MeshLayout& layout);

    // Adds the triangles of row pair r to the sums of their corners; rows holds the vertices of
    // rows r - 1 and r (and the middle vertex of a flat base).
    void addPair(std::int32_t r, const PairVertices& rows);

    // Sets the normals of row y, all of whose triangles have been added, and starts its sums anew
    // for row y + 2.
    void finishRow(std::int32_t y, std::span<MeshVertex> row);

    // Sets the normal of the flat base's middle vertex once every pair has been added.
    void finishMiddle(MeshVertex& middle) const;

private:
    using Sum = std::array<double, 3>;
    static TNode unitOf(const Sum& sum);

    const MeshLayout& m_layout;
    std::vector<Sum> m_sums[2]; // rows of even and of odd y
    Sum m_middle{};
};

} // namespace core
