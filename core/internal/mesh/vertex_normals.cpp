// VertexNormals: each triangle's cross product, whose length is twice its area, added to its
// three corners; a vertex's normal is the sum scaled to unit length.
#include "core/internal/mesh/vertex_normals.h"

#include <algorithm>
#include <cmath>

namespace core {

VertexNormals::VertexNormals(const MeshLayout& layout) : m_layout(layout) {
    std::int32_t widest = 0;
    for (std::int32_t y = 0; y < std::min(layout.shape().height, 3); ++y) {
        widest = std::max(widest, layout.rowSize(y));
    }
    widest = std::max(widest, layout.rowSize(layout.shape().height - 1));
    for (std::vector<Sum>& sums : m_sums) {
        sums.assign(static_cast<std::size_t>(widest), Sum{});
    }
}

void VertexNormals::addPair(std::int32_t r, const PairVertices& rows) {
    std::vector<Sum>& above = m_sums[(r - 1) & 1];
    std::vector<Sum>& below = m_sums[r & 1];
    auto sumOf = [&](std::uint64_t index) -> Sum& {
        if (index < rows.belowStart) {
            return above[index - rows.aboveStart];
        }
        const std::uint64_t i = index - rows.belowStart;
        return i < rows.below.size() ? below[i] : m_middle;
    };
    m_layout.forEachTriangle(r, [&](std::uint64_t a, std::uint64_t b, std::uint64_t c) {
        const TNode& p = rows.at(a).position;
        const TNode& q = rows.at(b).position;
        const TNode& s = rows.at(c).position;
        const double ux = double{q.X} - p.X, uy = double{q.Y} - p.Y, uz = double{q.Z} - p.Z;
        const double vx = double{s.X} - p.X, vy = double{s.Y} - p.Y, vz = double{s.Z} - p.Z;
        const Sum n{uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
        for (const std::uint64_t corner : {a, b, c}) {
            Sum& sum = sumOf(corner);
            sum[0] += n[0];
            sum[1] += n[1];
            sum[2] += n[2];
        }
    });
}

TNode VertexNormals::unitOf(const Sum& sum) {
    const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    if (!(length > 0.0) || !std::isfinite(length)) {
        return TNode{0.0f, 0.0f, 1.0f}; // only a vertex of no area has no direction
    }
    return TNode{static_cast<float>(sum[0] / length), static_cast<float>(sum[1] / length),
                 static_cast<float>(sum[2] / length)};
}

void VertexNormals::finishRow(std::int32_t y, std::span<MeshVertex> row) {
    std::vector<Sum>& sums = m_sums[y & 1];
    for (std::size_t i = 0; i < row.size(); ++i) {
        row[i].normal = unitOf(sums[i]);
        sums[i] = Sum{};
    }
}

void VertexNormals::finishMiddle(MeshVertex& middle) const {
    middle.normal = unitOf(m_middle);
}

} // namespace core
