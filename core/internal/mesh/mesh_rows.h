// MeshRows: the vertices of each row of a mesh from the pixel values of its image row.
#pragma once

#include "core/internal/grid/surface.h"
#include "core/internal/mesh/mesh_layout.h"
#include "core/internal/mesh/mesh_vertex.h"

#include <cstdint>
#include <vector>

namespace core {

// What places the vertices: the surface, the steps between columns and rows, the height of each
// pixel value, and the height of a solid's base.
struct ReliefGrid {
    std::int32_t surfType = Plane;
    std::int32_t radius = 0;
    std::int32_t verticalExtent = 0; // V: degrees of latitude on the sphere
    float stepU = 0.0f;              // not used for a full turn: its W columns are 360 / W degrees apart
    float stepV = 0.0f;
    std::int32_t pixMin = 0;
    float heightScale = 0.0f;
    std::int32_t hmin = 0;
    double baseLevel = 0.0; // the height of a solid's base: the lowest height less the thickness
};

class MeshRows {
public:
    // layout must outlive the rows.
    MeshRows(const MeshLayout& layout, const ReliefGrid& grid);
    MeshRows(const MeshRows&) = delete;
    MeshRows& operator=(const MeshRows&) = delete;

    // Writes the layout.rowSize(y) vertices of row y, from its width pixel values, to out; normals
    // are left zero.
    void makeRow(std::int32_t y, const std::uint32_t* pixels, MeshVertex* out);

    // The flat base's middle vertex.
    MeshVertex middle() const;

private:
    const MeshLayout& m_layout;
    ReliefGrid m_grid;
    std::vector<float> m_bx;
    RowMapper m_mapper;
    std::vector<float> m_u;
    std::vector<float> m_bz;
    std::vector<float> m_baseBz;
    TNodes m_nodes;
    float m_baseHeight = 0.0f;
};

} // namespace core
