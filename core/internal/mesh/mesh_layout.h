// MeshLayout: which vertices the mesh of an image has, in which order, and which triangles join
// them: the relief, welded seams and poles, and the walls and base that close it into a solid.
#pragma once

#include "core/internal/mesh/solid_faces.h"

#include <algorithm>
#include <cstdint>

namespace core {

// What lies under the relief of a solid.
enum class MeshBase {
    None,  // an open relief
    Flat,  // plane: a flat bottom, its vertices only along the border, and one in its middle
    Inner, // cylinder and sphere: a copy of the grid at a smaller radius, facing inward
};

// The triangles of a solid of base whose relief has relief triangles and border open edges.
inline std::uint64_t solidTriangles(MeshBase base, std::uint64_t relief, std::uint64_t border) {
    switch (base) {
    case MeshBase::Flat:
        return relief + 3 * border;
    case MeshBase::Inner:
        return 2 * relief + 2 * border;
    case MeshBase::None:
        break;
    }
    return relief;
}

struct MeshShape {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool periodic = false; // a full turn: the last column of cells joins column W - 1 to column 0
    bool poles = false;    // the first and last rows are each one vertex
    MeshBase base = MeshBase::None;
    // Texture coordinates are written: a weld joins positions only. The seam's column comes again
    // at the end of each row with u = 1, and a pole is one vertex per cell column, each with u in
    // the middle of its cell, so that no triangle reaches across the picture.
    bool textured = false;
};

// Vertices come row by row; row y holds the relief's vertices of image row y (one for a pole
// row, or one per cell column when textured; a textured full turn adds column 0 again at the
// end), then those of the base under them (for a flat base, only under the border). A flat
// base's middle vertex comes last. Triangles come by row pairs: pair r (1 <= r < H) holds every
// triangle between rows r - 1 and r, with the walls and base triangles along them; the walls
// along the first and the last row go with the first and the last pair. Every triangle faces
// out of the solid, or away from the base of an open relief.
class MeshLayout {
public:
    // Throws ImageError when the shape closes nothing: a full turn of fewer than 3 columns,
    // welded poles with fewer than 3 rows, or an image under 2 x 2 pixels.
    explicit MeshLayout(const MeshShape& shape);

    // The plain grid of an image without pixels (width or height 0): no vertex, no triangle.
    static MeshLayout withoutPixels(std::int32_t width, std::int32_t height) noexcept;

    const MeshShape& shape() const noexcept { return m_shape; }

    bool isPole(std::int32_t y) const noexcept { return m_shape.poles && (y == 0 || y == m_shape.height - 1); }
    // Cells along a row.
    std::int32_t cells() const noexcept { return m_shape.periodic ? m_shape.width : m_shape.width - 1; }
    // Whether a full turn's seam column comes twice, and a pole once per cell column.
    bool splitSeam() const noexcept { return m_shape.textured && m_shape.periodic; }
    bool splitPoles() const noexcept { return m_shape.textured && m_shape.poles; }
    // Vertices of row y on the relief, and under it.
    std::int32_t reliefSize(std::int32_t y) const noexcept {
        if (isPole(y)) {
            return splitPoles() ? cells() : 1;
        }
        return m_shape.width + (splitSeam() ? 1 : 0);
    }
    std::int32_t baseSize(std::int32_t y) const noexcept;
    std::int32_t rowSize(std::int32_t y) const noexcept { return reliefSize(y) + baseSize(y); }
    // Index of the first vertex of row y.
    std::uint64_t rowStart(std::int32_t y) const noexcept;

    std::uint64_t vertexCount() const noexcept { return m_vertexCount; }
    std::uint64_t triangleCount() const noexcept { return m_triangleCount; }
    // The most triangles of any row pair.
    std::uint64_t pairTriangles() const noexcept { return m_pairTriangles; }
    // Whether the mesh is the grid alone: every row pair two triangles per cell and nothing else.
    bool isPlainGrid() const noexcept { return m_shape.base == MeshBase::None && !m_shape.periodic && !m_shape.poles; }

    // The same shape welded in texture coordinates too: the vertices of one position each.
    MeshShape joinedShape() const noexcept {
        MeshShape joined = m_shape;
        joined.textured = false;
        return joined;
    }
    // The place in row y of joinedShape()'s layout of the vertex that vertex i of row y copies.
    std::int32_t joinedIndex(std::int32_t y, std::int32_t i) const noexcept {
        if (!m_shape.textured) {
            return i;
        }
        const std::int32_t relief = reliefSize(y);
        const bool below = i >= relief;
        std::int32_t x = below ? i - relief : i;
        if (isPole(y) || x == m_shape.width) {
            x = 0; // a pole's copies and the seam's copy of column 0
        }
        return below ? (isPole(y) ? 1 : m_shape.width) + x : x;
    }

    // Index of the flat base's middle vertex (the last vertex); only with MeshBase::Flat.
    std::uint64_t middle() const noexcept { return m_vertexCount - 1; }

    // Calls visit(a, b, c) with the vertex indices of every triangle of row pair r, corners in
    // counter-clockwise order seen from outside.
    template <typename Visit>
    void forEachTriangle(std::int32_t r, Visit&& visit) const;

private:
    MeshLayout() = default;
    std::uint64_t relief(std::int32_t y, std::int32_t x) const noexcept { return rowStart(y) + place(y, x); }
    // The place in its row of column x's vertex; at a pole, of the cell beside it.
    std::uint64_t place(std::int32_t y, std::int32_t x) const noexcept {
        if (isPole(y)) {
            return splitPoles() ? static_cast<std::uint64_t>(std::min(x, cells() - 1)) : 0;
        }
        return static_cast<std::uint64_t>(x);
    }
    std::uint64_t under(std::int32_t y, std::int32_t x) const noexcept;
    std::uint64_t countTriangles(std::int32_t r) const;

    MeshShape m_shape;
    std::uint64_t m_vertexCount = 0;
    std::uint64_t m_triangleCount = 0;
    std::uint64_t m_pairTriangles = 0;
};

template <typename Visit>
void MeshLayout::forEachTriangle(std::int32_t r, Visit&& visit) const {
    const std::int32_t w = m_shape.width;
    const std::int32_t a = r - 1;
    const std::int32_t b = r;
    const bool poleA = isPole(a);
    const bool poleB = isPole(b);
    const bool inner = m_shape.base == MeshBase::Inner;
    const bool flat = m_shape.base == MeshBase::Flat;
    const std::int32_t cells = this->cells();
    // The first vertex of each row, on the relief and under it; a pole row's one vertex stands
    // for every column, unless it has one for each cell.
    const std::uint64_t topA = rowStart(a), topB = rowStart(b);
    const std::uint64_t stepA = poleA && !splitPoles() ? 0 : 1, stepB = poleB && !splitPoles() ? 0 : 1;
    // The column after the last one: the seam's copy, or column 0 itself.
    const std::int32_t wrap = splitSeam() ? w : 0;
    // The inner surface's vertex under relief vertex v of either row.
    const std::uint64_t innerA = static_cast<std::uint64_t>(reliefSize(a));
    const std::uint64_t innerB = static_cast<std::uint64_t>(reliefSize(b));
    const auto inside = [topB, innerA, innerB](std::uint64_t v) { return v + (v >= topB ? innerB : innerA); };
    // Cell (a, c): A above B, D above C, D and C one column on.
    for (std::int32_t c = 0; c < cells; ++c) {
        const std::uint64_t c0 = static_cast<std::uint64_t>(c);
        const std::uint64_t c1 = c + 1 == w ? static_cast<std::uint64_t>(wrap) : c0 + 1;
        // A pole's corners of a cell are both its vertex of that cell.
        const std::uint64_t A = topA + stepA * c0, B = topB + stepB * c0;
        const std::uint64_t C = topB + stepB * (poleB ? c0 : c1), D = topA + stepA * (poleA ? c0 : c1);
        if (!poleB) {
            visit(A, B, C);
        }
        if (!poleA) {
            visit(A, C, D);
        }
        if (inner && !poleB) {
            visitInner(A, B, C, inside, visit);
        }
        if (inner && !poleA) {
            visitInner(A, C, D, inside, visit);
        }
    }
    if (m_shape.base == MeshBase::None) {
        return;
    }
    // Each wall stands on one edge of the base; a flat base closes with a triangle from its
    // middle to that edge.
    const std::uint64_t o = middle();
    const std::uint64_t* const centre = flat ? &o : nullptr;
    auto wall = [&](std::uint64_t p, std::uint64_t q, std::uint64_t qBase, std::uint64_t pBase) {
        visitWall(p, q, pBase, qBase, centre, visit);
    };
    if (!m_shape.periodic) {
        wall(relief(b, 0), relief(a, 0), under(a, 0), under(b, 0));
        wall(relief(a, w - 1), relief(b, w - 1), under(b, w - 1), under(a, w - 1));
    }
    if (a == 0 && !poleA) {
        for (std::int32_t c = 0; c < cells; ++c) {
            const std::int32_t c1 = c + 1 == w ? wrap : c + 1;
            wall(relief(a, c), relief(a, c1), under(a, c1), under(a, c));
        }
    }
    if (b == m_shape.height - 1 && !poleB) {
        for (std::int32_t c = 0; c < cells; ++c) {
            const std::int32_t c1 = c + 1 == w ? wrap : c + 1;
            wall(relief(b, c1), relief(b, c), under(b, c), under(b, c1));
        }
    }
}

} // namespace core
