// VertexNormals: area-weighted vertex normals of a mesh made row by row, holding two rows; a run
// of rows may start anywhere, the row before it added first. Vertices split only in texture
// coordinates share the normal of the welded mesh.
#pragma once

#include "core/internal/mesh/mesh_layout.h"
#include "core/internal/mesh/mesh_vertex.h"
#include "core/internal/mesh/vec3.h"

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

    // Sets the normals of the upper row of the last pair added (or of the only row of a mesh
    // without pairs), all of whose triangles have been added; its lower row becomes the upper.
    void finishRow(std::span<MeshVertex> row);

    // The sum of the flat base's middle vertex from the pairs added since the last call: its
    // normal is vertexNormal of the sums of every pair.
    Vec3 takeMiddleShare() noexcept;

    // Forgets every sum, to start a run of rows elsewhere.
    void restart();

private:
    const MeshLayout& m_layout;
    // The sums are those of the mesh welded in texture coordinates too.
    MeshLayout m_joined;
    std::int32_t m_aboveRow = 0; // the upper row of the last pair added
    // The sums of two rows side by side, the upper row first, as their vertices are numbered;
    // m_aboveSize of them belong to the upper row.
    std::vector<Vec3> m_sums;
    std::size_t m_aboveSize = 0;
    std::vector<TNode> m_positions; // the same two rows' positions
    std::vector<char> m_valid;      // and whether each has data
    Vec3 m_middle;
};

} // namespace core
