// The end of vertex clustering: the clustered mesh clustered again with larger cells, as little
// as brings it within the budget, then the representatives and their triangles as the mesh to show.
#include "core/internal/view/narrow_float.h"
#include "core/internal/view/vertex_clusters.h"
#include "core/internal/view/view_normals.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace core {

namespace {

// Tries of cell widths between one over the budget and one within it.
constexpr int kSearchSteps = 6;

} // namespace

VertexClusters VertexClusters::coarser(double factor) const {
    VertexClusters result(m_origin, cellSize() * factor, m_attributes, m_maxClusters, m_maxTriangles);
    std::vector<std::uint32_t> renumber(m_sums.size());
    for (std::size_t i = 0; i < m_sums.size(); ++i) {
        const std::array<float, 3> mean = m_sums.mean(i);
        const std::uint32_t into = result.cellCluster(result.keyOf(mean.data()));
        result.m_sums.merge(into, m_sums, i);
        renumber[i] = into;
    }
    for (const TriangleSet::Triangle& t : m_triangles.triangles()) {
        result.m_triangles.add(renumber[t[0]], renumber[t[1]], renumber[t[2]]);
    }
    return result;
}

ViewMesh VertexClusters::toMesh() const {
    constexpr std::uint32_t kUnused = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> vertexOf(m_sums.size(), kUnused);
    for (const TriangleSet::Triangle& t : m_triangles.triangles()) {
        for (const std::uint32_t cluster : t) {
            vertexOf[cluster] = 0;
        }
    }
    ViewMesh mesh;
    std::uint32_t next = 0;
    for (std::size_t i = 0; i < m_sums.size(); ++i) {
        if (vertexOf[i] == kUnused) {
            continue;
        }
        vertexOf[i] = next++;
        const std::array<float, 3> mean = m_sums.mean(i);
        mesh.positions.insert(mesh.positions.end(), mean.begin(), mean.end());
        if (m_attributes.normals) {
            for (std::size_t k = 0; k < 3; ++k) {
                mesh.normals.push_back(narrowFloat(m_sums.normals[3 * i + k]));
            }
        }
        if (m_attributes.uvs) {
            const auto count = static_cast<double>(std::max<std::uint64_t>(m_sums.uvCounts[i], 1));
            mesh.uvs.push_back(static_cast<float>(m_sums.uvs[2 * i] / count));
            mesh.uvs.push_back(static_cast<float>(m_sums.uvs[2 * i + 1] / count));
        }
    }
    mesh.indices.reserve(3 * m_triangles.size());
    for (const TriangleSet::Triangle& t : m_triangles.triangles()) {
        for (const std::uint32_t cluster : t) {
            mesh.indices.push_back(vertexOf[cluster]);
        }
    }
    if (m_attributes.normals) {
        makeUnitNormals(mesh.normals, mesh.positions, mesh.indices);
    } else {
        // Not split at creases: clustering folds a few small triangles over, which would each get
        // a vertex lit from behind; area weighting lets their neighbours outweigh them.
        mesh.normals = areaWeightedNormals(mesh.positions, mesh.indices);
    }
    mesh.fileNormals = m_attributes.normals;
    mesh.simplified = true;
    return mesh;
}

ViewMesh VertexClusters::finish(std::uint64_t budget) && {
    // What only streaming needed goes first: the cells' table, the caches, the stored clusters.
    m_cells = CellTable();
    m_stored = {};
    m_cache = {};
    m_keyCache = {};
    if (triangleCount() <= budget) {
        return toMesh();
    }
    // The triangles go about with the inverse square of the cells' width: a first guess from
    // that, then a bisection of the widths (in steps of the factor's logarithm) for the narrowest
    // within the budget that a few tries find.
    const auto over = [budget](const VertexClusters& clusters) { return clusters.triangleCount() > budget; };
    double low = 1.0; // over the budget
    double high = std::sqrt(static_cast<double>(triangleCount()) / std::max<double>(0.9 * double(budget), 0.5));
    VertexClusters best = coarser(high);
    while (over(best)) {
        low = high;
        high *= 1.5;
        best = coarser(high);
    }
    for (int step = 0; step < kSearchSteps && high / low > 1.02; ++step) {
        const double middle = std::sqrt(low * high);
        VertexClusters trial = coarser(middle);
        if (over(trial)) {
            low = middle;
        } else {
            high = middle;
            best = std::move(trial);
        }
    }
    return best.toMesh();
}

} // namespace core
