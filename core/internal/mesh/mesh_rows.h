// MeshRows: the vertices of each row of a mesh from the pixel values of its image row.
#pragma once

#include "core/internal/grid/surface.h"
#include "core/internal/mesh/height_mapping.h"
#include "core/internal/mesh/mesh_layout.h"
#include "core/internal/mesh/mesh_vertex.h"

#include <cstdint>
#include <vector>

namespace core {

// What places the vertices: the surface, the steps between columns and rows of the whole image
// and where the meshed part lies in it, the height of each value, and the height of a solid's base.
struct ReliefGrid {
    std::int32_t surfType = Plane;
    std::int32_t radius = 0;
    std::int32_t verticalExtent = 0; // V: degrees of latitude on the sphere
    float stepU = 0.0f;              // not used for a full turn: its W columns are 360 / W degrees apart
    float stepV = 0.0f;
    long double degToRad = kPiDegToRad;
    std::int32_t imageWidth = 0;
    std::int32_t imageHeight = 0;
    std::int32_t firstColumn = 0; // of the meshed part in the image
    std::int32_t firstRow = 0;
    HeightMapping heights;
    bool holes = false;     // a vertex without data is not valid
    double baseLevel = 0.0; // the height of a solid's base: the lowest height less the thickness
};

class MeshRows {
public:
    // layout must outlive the rows.
    MeshRows(const MeshLayout& layout, const ReliefGrid& grid);
    MeshRows(const MeshRows&) = delete;
    MeshRows& operator=(const MeshRows&) = delete;

    // Writes the layout.rowSize(y) vertices of row y, from its width values, to out; the relief's
    // normals are left as they were, for VertexNormals to set.
    void makeRow(std::int32_t y, const double* values, MeshVertex* out);

    // The flat base's middle vertex.
    MeshVertex middle() const;

private:
    const MeshLayout& m_layout;
    ReliefGrid m_grid;
    std::vector<float> m_bx;
    RowMapper m_mapper;
    std::vector<float> m_u;
    std::vector<float> m_poleU; // of each cell column, for poles split in texture coordinates
    std::vector<float> m_bz;
    std::vector<float> m_baseBz;
    std::vector<char> m_valid;
    TNodes m_nodes;
    float m_baseHeight = 0.0f;
    HeightMapping::PixelHeightCache m_pixelHeights;
};

} // namespace core
