// VertexRows: the vertex lines of an image, row after row. A field that stays the same down a
// column or along a row is formatted once and copied; only the rest is formatted per pixel.
#include "core/internal/obj/vertex_rows.h"

#include "core/generation.h"
#include "core/internal/obj/obj_format.h"

#include <cstring>

namespace core {

namespace {

// Turns an image's pixel rows into vertex lines, splitting the work by how often a coordinate
// changes. The constructor prepares what depends on the column, setRow what depends on the row,
// and formatLines writes any range of columns from both. setRow must therefore come first, and its
// pixel pointer is read again by formatLines on the plane. There formatLines also writes to the
// height cache, so calls on one object must not overlap.
std::vector<float> columnBases(const VertexGrid& grid) {
    std::vector<float> bx(static_cast<std::size_t>(grid.width));
    for (std::int32_t x = 0; x < grid.width; ++x) {
        bx[static_cast<std::size_t>(x)] = timesStep(x, grid.stepU);
    }
    return bx;
}

} // namespace

VertexRows::VertexRows(const VertexGrid& grid)
    : m_grid(grid), m_bx(columnBases(grid)), m_mapper(grid.surfType, grid.radius, grid.verticalExtent, m_bx) {
    const auto w = static_cast<std::size_t>(grid.width);
    if (grid.surfType == Plane) {
        // On the plane a vertex is (bx, by, bz) as it stands.
        m_columnFields.resize(w * kCoordinateFieldLength);
        for (std::size_t x = 0; x < w; ++x) {
            formatCoordinate(m_bx[x], &m_columnFields[x * kCoordinateFieldLength]);
        }
        // Only the plane gets a cache, as heightField is called for no other surface; its 1024
        // slots start with a key that no pixel value matches.
        m_cache.resize(std::size_t{1} << kCacheBits);
    } else {
        m_bz.resize(w);
        m_nodes.resize(w);
    }
}

float VertexRows::heightOf(std::uint32_t pixel) const {
    return pixelHeight(pixel, m_grid.pixMin, m_grid.heightScale, m_grid.hmin);
}

const char* VertexRows::heightField(std::uint32_t pixel) {
    // The product wraps at 32 bits and its top 10 bits pick the slot: pixel 1 goes to 632, pixel 2
    // to 241. Pixels that share a slot overwrite each other, so the text must be copied before the
    // next call.
    CachedField& entry = m_cache[(pixel * 0x9E3779B1u) >> (32 - kCacheBits)];
    if (entry.pixel != pixel) {
        formatCoordinate(heightOf(pixel), entry.text);
        entry.pixel = pixel;
    }
    return entry.text;
}

void VertexRows::setRow(std::int32_t y, const std::uint32_t* pixels) {
    // Rows count from the top but by grows upward: with height 4, row 0 lies 3 steps up and row 3
    // at 0.
    const float by = timesStep(static_cast<std::int64_t>(m_grid.height) - 1 - y, m_grid.stepV);
    m_pixels = pixels;
    if (m_grid.surfType == Plane) {
        formatCoordinate(by, m_rowField);
        return;
    }
    for (std::size_t x = 0; x < m_bz.size(); ++x) {
        m_bz[x] = heightOf(pixels[x]);
    }
    m_mapper.mapRow(by, m_bz.data(), m_nodes.data());
    if (m_grid.surfType == Cylinder) {
        formatCoordinate(by, m_rowField); // a cylinder's axis is vertical: Z is by
    }
}

char* VertexRows::formatLines(std::size_t xBegin, std::size_t xEnd, char* out) {
    switch (m_grid.surfType) {
    case Plane:
        // Every line has the same length, so column x lands (x - xBegin) * kVertexLineLength bytes
        // after the start of out.
        for (std::size_t x = xBegin; x < xEnd; ++x, out += kVertexLineLength) {
            putVertexLineFrame(out);
            std::memcpy(out + kVertexX, &m_columnFields[x * kCoordinateFieldLength], kCoordinateFieldLength);
            std::memcpy(out + kVertexY, m_rowField, kCoordinateFieldLength);
            std::memcpy(out + kVertexZ, heightField(m_pixels[x]), kCoordinateFieldLength);
        }
        break;
    case Cylinder:
        for (std::size_t x = xBegin; x < xEnd; ++x, out += kVertexLineLength) {
            putVertexLineFrame(out);
            formatCoordinate(m_nodes[x].X, out + kVertexX);
            formatCoordinate(m_nodes[x].Y, out + kVertexY);
            std::memcpy(out + kVertexZ, m_rowField, kCoordinateFieldLength);
        }
        break;
    default:
        for (std::size_t x = xBegin; x < xEnd; ++x) {
            out = formatVertexLine(m_nodes[x].X, m_nodes[x].Y, m_nodes[x].Z, out);
        }
        break;
    }
    return out;
}

} // namespace core
