// MeshLayout: vertex order, counts and the checks that a shape closes what it should.
#include "core/internal/mesh/mesh_layout.h"

#include "core/error.h"

#include <algorithm>
#include <string>

namespace core {

MeshLayout::MeshLayout(const MeshShape& shape) : m_shape(shape) {
    if (shape.width < 2 || shape.height < 2) {
        throw ImageError("The image is " + std::to_string(shape.width) + " x " + std::to_string(shape.height) +
                             " pixels; a mesh needs at least 2 x 2",
                         Cause::ImageTooSmall);
    }
    if (shape.periodic && shape.width < 3) {
        throw ImageError("A full turn of " + std::to_string(shape.width) +
                             " columns closes nothing; welding a full turn needs at least 3 columns",
                         Cause::ImageTooSmall);
    }
    if (shape.poles && shape.height < 3) {
        throw ImageError("A sphere of " + std::to_string(shape.height) +
                             " rows from pole to pole closes nothing; welding the poles needs at least 3 rows",
                         Cause::ImageTooSmall);
    }
    const std::int32_t last = shape.height - 1;
    m_vertexCount = rowStart(last) + static_cast<std::uint64_t>(rowSize(last)) + (shape.base == MeshBase::Flat ? 1 : 0);
    // Every pair between the first and the last has the same triangles, shifted.
    for (std::int32_t r = 1; r <= last; r = r == 2 && last > 3 ? last : r + 1) {
        const std::uint64_t count = countTriangles(r);
        const bool middle = r == 2 && last > 3;
        m_triangleCount += middle ? static_cast<std::uint64_t>(last - 2) * count : count;
        m_pairTriangles = std::max(m_pairTriangles, count);
    }
}

MeshLayout MeshLayout::withoutPixels(std::int32_t width, std::int32_t height) noexcept {
    MeshLayout layout;
    // Without rows no column is ever placed: a width alone must not allocate anything.
    layout.m_shape.width = height == 0 ? 0 : width;
    layout.m_shape.height = height;
    return layout;
}

std::int32_t MeshLayout::baseSize(std::int32_t y) const noexcept {
    switch (m_shape.base) {
    case MeshBase::Inner:
        return reliefSize(y);
    case MeshBase::Flat:
        return y == 0 || y == m_shape.height - 1 ? m_shape.width : 2;
    default:
        return 0;
    }
}

std::uint64_t MeshLayout::rowStart(std::int32_t y) const noexcept {
    if (y == 0) {
        return 0;
    }
    // Rows 1 .. H - 2 all have the size of row 1.
    return static_cast<std::uint64_t>(rowSize(0)) +
           static_cast<std::uint64_t>(y - 1) * static_cast<std::uint64_t>(rowSize(1));
}

std::uint64_t MeshLayout::under(std::int32_t y, std::int32_t x) const noexcept {
    const std::uint64_t first = rowStart(y) + static_cast<std::uint64_t>(reliefSize(y));
    if (isPole(y)) {
        return first + place(y, x);
    }
    if (m_shape.base == MeshBase::Flat && y != 0 && y != m_shape.height - 1) {
        return first + (x == 0 ? 0 : 1); // a middle row has base vertices under its ends only
    }
    return first + static_cast<std::uint64_t>(x);
}

std::uint64_t MeshLayout::countTriangles(std::int32_t r) const {
    std::uint64_t count = 0;
    forEachTriangle(r, [&count](std::uint64_t, std::uint64_t, std::uint64_t) { ++count; });
    return count;
}

} // namespace core
