// VertexNormals: each triangle's cross product, whose length is twice its area, added to its
// three corners; a vertex's normal is the sum scaled to unit length.
#include "core/internal/mesh/vertex_normals.h"

#include <algorithm>

namespace core {

VertexNormals::VertexNormals(const MeshLayout& layout) : m_layout(layout) {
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
    // Both rows side by side, so that a vertex's index less the upper row's start finds it.
    m_aboveSize = rows.above.size();
    const std::size_t count = m_aboveSize + rows.below.size();
    for (std::size_t i = 0; i < m_aboveSize; ++i) {
        m_positions[i] = rows.above[i].position;
        m_valid[i] = rows.above[i].valid;
    }
    for (std::size_t i = 0; i < rows.below.size(); ++i) {
        m_positions[m_aboveSize + i] = rows.below[i].position;
        m_valid[m_aboveSize + i] = rows.below[i].valid;
    }
    const TNode middle = rows.middle != nullptr ? rows.middle->position : TNode{};
    const std::uint64_t first = rows.aboveStart;
    m_layout.forEachTriangle(r, [&](std::uint64_t a, std::uint64_t b, std::uint64_t c) {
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
        row[i].normal = vertexNormal(m_sums[i]);
    }
    // The lower row's sums move up; the row under it starts from zero.
    const std::size_t below = m_sums.size() / 2;
    std::copy(m_sums.begin() + static_cast<std::ptrdiff_t>(m_aboveSize),
              m_sums.begin() + static_cast<std::ptrdiff_t>(m_aboveSize + below), m_sums.begin());
    std::fill(m_sums.begin() + static_cast<std::ptrdiff_t>(below), m_sums.end(), Vec3{});
    m_aboveSize = 0;
}

Vec3 VertexNormals::takeMiddleShare() noexcept {
    const Vec3 share = m_middle;
    m_middle = Vec3{};
    return share;
}

void VertexNormals::restart() {
    std::fill(m_sums.begin(), m_sums.end(), Vec3{});
    m_aboveSize = 0;
    m_middle = Vec3{};
}

} // namespace core
