// VertexRows: the vertex lines of an image, row after row, for any surface.
#pragma once

#include "core/internal/grid/surface.h"
#include "core/tnode.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace core {

// What places the vertices of an image: the surface, the steps between columns and rows, and
// the height of each pixel value.
struct VertexGrid {
    std::int32_t surfType = Plane;
    std::int32_t radius = 0;
    std::int32_t verticalExtent = 0; // V: degrees of latitude on the sphere
    std::int32_t width = 0;
    std::int32_t height = 0;
    float stepU = 0.0f;
    float stepV = 0.0f;
    std::int32_t pixMin = 0;
    float heightScale = 0.0f;
    std::int32_t hmin = 0;
};

class VertexRows {
public:
    explicit VertexRows(const VertexGrid& grid);
    VertexRows(const VertexRows&) = delete;
    VertexRows& operator=(const VertexRows&) = delete;

    // Makes row y (0 at the top) of the image, with one pixel value per column, the current row.
    // pixels must stay valid while the row's lines are written.
    void setRow(std::int32_t y, const std::uint32_t* pixels);

    // Writes the vertex lines of columns xBegin up to xEnd of the current row
    // (kVertexLineLength bytes each) and returns their end.
    char* formatLines(std::size_t xBegin, std::size_t xEnd, char* out);

private:
    float heightOf(std::uint32_t pixel) const;
    const char* heightField(std::uint32_t pixel);

    // Coordinate fields of recent pixel values on the plane, where the height field depends on
    // the pixel value alone: images with few distinct values (palettes, grey) format each once.
    struct CachedField {
        std::uint32_t pixel = 0xFFFFFFFFu; // no pixel value has the top byte set
        char text[16] = {};
    };
    static constexpr unsigned kCacheBits = 10;

    VertexGrid m_grid;
    std::vector<float> m_bx;
    RowMapper m_mapper;
    std::vector<float> m_bz;
    TNodes m_nodes;
    std::vector<char> m_columnFields; // X on the plane: the same in every row
    char m_rowField[16] = {};         // Y on the plane, Z on the cylinder: the same along a row
    const std::uint32_t* m_pixels = nullptr;
    std::vector<CachedField> m_cache;
};

} // namespace core
