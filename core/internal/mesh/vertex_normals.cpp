// VertexNormals: each triangle's cross product, whose length is twice its area, added to its
// three corners; a vertex's normal is the sum scaled to unit length.
#include "core/internal/mesh/vertex_normals.h"

#include <algorithm>

namespace core {

VertexNormals::VertexNormals(const MeshLayout& layout) : m_layout(layout), m_joined(layout.joinedShape()) {
    std::int32_t widest = 0;
    for (std::int32_t y = 0; y < std::min(layout.shape().height, 3); ++y) {
        widest = std::max(widest, layout.rowSize(y));
    }
    widest = std::max(widest, layout.rowSize(layout.shape().height - 1));
    m_sums.assign(2 * static_cast<std::size_t>(widest), Vec3{});
    m_positions.resize(2 * static_cast<std::size_t>(widest));
    m_valid.resize(2 * static_cast<std::size_t>(widest));
}

void VertexNormals::addPair(std::int32_t r, const PairVertices& rows) {
    // Both rows side by side, so that a vertex's index less the upper row's start finds it; a copy
    // puts the same point where its welded vertex goes.
    m_aboveRow = r - 1;
    m_aboveSize = static_cast<std::size_t>(m_joined.rowSize(r - 1));
    const std::size_t count = m_aboveSize + static_cast<std::size_t>(m_joined.rowSize(r));
    for (std::size_t i = 0; i < rows.above.size(); ++i) {
        const auto at = static_cast<std::size_t>(m_layout.joinedIndex(r - 1, static_cast<std::int32_t>(i)));
        m_positions[at] = rows.above[i].position;
        m_valid[at] = rows.above[i].valid;
    }
    for (std::size_t i = 0; i < rows.below.size(); ++i) {
        const auto at = static_cast<std::size_t>(m_layout.joinedIndex(r, static_cast<std::int32_t>(i)));
        m_positions[m_aboveSize + at] = rows.below[i].position;
        m_valid[m_aboveSize + at] = rows.below[i].valid;
    }
    const TNode middle = rows.middle != nullptr ? rows.middle->position : TNode{};
    const std::uint64_t first = m_joined.rowStart(r - 1);
    m_joined.forEachTriangle(r, [&](std::uint64_t a, std::uint64_t b, std::uint64_t c) {
        const std::uint64_t ia = a - first, ib = b - first, ic = c - first;
        // A triangle at a pixel without data is left out of the mesh, and so out of its normals.
        if ((ia < count && !m_valid[ia]) || (ib < count && !m_valid[ib]) || (ic < count && !m_valid[ic])) {
            return;
        }
        const TNode& p = ia < count ? m_positions[ia] : middle;
        const TNode& q = ib < count ? m_positions[ib] : middle;
        const TNode& s = ic < count ? m_positions[ic] : middle;
        const Vec3 n = areaNormal(p, q, s);
        for (const std::uint64_t i : {ia, ib, ic}) {
            (i < count ? m_sums[i] : m_middle) += n;
        }
    });
}

void VertexNormals::finishRow(std::span<MeshVertex> row) {
    for (std::size_t i = 0; i < row.size(); ++i) {
        row[i].normal = vertexNormal(
            m_sums[static_cast<std::size_t>(m_layout.joinedIndex(m_aboveRow, static_cast<std::int32_t>(i)))]);
    }
    // The lower row's sums move up; the row under it starts from zero.
    const std::size_t below = m_sums.size() / 2;
    std::copy(m_sums.begin() + static_cast<std::ptrdiff_t>(m_aboveSize),
              m_sums.begin() + static_cast<std::ptrdiff_t>(m_aboveSize + below), m_sums.begin());
    std::fill(m_sums.begin() + static_cast<std::ptrdiff_t>(below), m_sums.end(), Vec3{});
    m_aboveSize = 0;
    ++m_aboveRow;
}

Vec3 VertexNormals::takeMiddleShare() noexcept {
    const Vec3 share = m_middle;
    m_middle = Vec3{};
    return share;
}

void VertexNormals::restart() {
    std::fill(m_sums.begin(), m_sums.end(), Vec3{});
    m_aboveSize = 0;
    m_aboveRow = 0;
    m_middle = Vec3{};
}

} // namespace core
