// Vertex clustering: cells, clusters and the merging of cells as they grow too many.
#include "core/internal/view/vertex_clusters.h"

#include <algorithm>
#include <cmath>

namespace core {

namespace {

// Packs positions into integer cell keys and keeps running sums for each occupied cell. add() goes
// through keyOf(), cellCluster() and weigh(): the key finds or creates a cluster number, which
// indexes the arrays of m_sums. The cell table, the stored clusters, the triangles and the two
// caches refer to the same numbers, so coarsen(), which renumbers the clusters, has to rebuild or
// clear them all together.
constexpr int kKeyBits = 21;
// Three indices of 21 bits take 63 bits of a 64-bit key; the mask, 2,097,151, is also the largest
// index on an axis.
constexpr std::uint64_t kKeyMask = (std::uint64_t{1} << kKeyBits) - 1;
constexpr double kMaxCellIndex = static_cast<double>(kKeyMask);

// The clusters a stream within budget may have before cells merge: twice the budget, enough for a
// good share of the cells to hold a single vertex, and within the 32-bit cluster numbers.
std::size_t clusterLimit(std::uint64_t budget) noexcept {
    // Clamped before doubling, so that a huge budget cannot overflow: a budget of 1,000 gives
    // 65,536 clusters, one of 100,000 gives 200,000.
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(budget, 1u << 15, 1u << 30) * 2);
}

// The key of the cell twice as wide that holds the cell of key.
std::uint64_t parentKey(std::uint64_t key) noexcept {
    // Each index is masked out before it is halved, or the low bit of one axis would slide into
    // the top of the axis below. Indices 4 and 5 both become 2.
    return ((key & kKeyMask) >> 1) | (((key >> kKeyBits & kKeyMask) >> 1) << kKeyBits) |
           (((key >> 2 * kKeyBits) >> 1) << 2 * kKeyBits);
}

} // namespace

// Grows the arrays in step, with zero sums and a zero count; the weight comes afterwards from
// weigh() or merge().
void VertexClusters::Sums::append(std::uint64_t key, ClusterAttributes attributes) {
    keys.push_back(key);
    positions.insert(positions.end(), 3, 0.0);
    counts.push_back(0);
    if (attributes.normals) {
        normals.insert(normals.end(), 3, 0.0);
    }
    if (attributes.uvs) {
        uvs.insert(uvs.end(), 2, 0.0);
        uvCounts.push_back(0);
    }
}

void VertexClusters::Sums::merge(std::uint32_t into, const Sums& other, std::size_t from) {
    for (std::size_t k = 0; k < 3; ++k) {
        positions[3 * std::size_t{into} + k] += other.positions[3 * from + k];
    }
    counts[into] += other.counts[from];
    // The arrays of an attribute that is not kept stay empty, so emptiness stands for the flag
    // here; both sides must have been built with the same attributes.
    if (!normals.empty()) {
        for (std::size_t k = 0; k < 3; ++k) {
            normals[3 * std::size_t{into} + k] += other.normals[3 * from + k];
        }
    }
    if (!uvs.empty()) {
        uvs[2 * std::size_t{into}] += other.uvs[2 * from];
        uvs[2 * std::size_t{into} + 1] += other.uvs[2 * from + 1];
        uvCounts[into] += other.uvCounts[from];
    }
}

std::array<float, 3> VertexClusters::Sums::mean(std::size_t cluster) const noexcept {
    // A cluster made by cellCluster() but not yet weighed has a count of 0; dividing by 1 then
    // avoids a NaN.
    const auto count = static_cast<double>(std::max<std::uint64_t>(counts[cluster], 1));
    return {static_cast<float>(positions[3 * cluster] / count), static_cast<float>(positions[3 * cluster + 1] / count),
            static_cast<float>(positions[3 * cluster + 2] / count)};
}

VertexClusters::VertexClusters(const std::array<double, 3>& origin, double cell, ClusterAttributes attributes,
                               std::size_t maxClusters, std::size_t maxTriangles)
    : m_attributes(attributes),
      m_origin(origin),
      m_cell(cell),
      m_inverseCell(1.0 / cell),
      m_maxClusters(maxClusters),
      m_maxTriangles(maxTriangles),
      m_cache(kCacheMask + 1),
      m_keyCache(std::size_t{1} << kKeyCacheBits) {}

VertexClusters::VertexClusters(const ViewBounds& bounds, double cell, ClusterAttributes attributes,
                               std::uint64_t budget)
    : VertexClusters({}, 1.0, attributes, clusterLimit(budget), 2 * clusterLimit(budget)) {
    double largest = 0.0;
    if (!bounds.empty()) {
        for (std::size_t k = 0; k < 3; ++k) {
            m_origin[k] = bounds.min[k];
            // Subtracted as doubles, since the difference of two large floats can overflow a
            // float.
            largest = std::max(largest, double(bounds.max[k]) - bounds.min[k]);
        }
    }
    // Every cell index within the bounds fits its key's 21 bits.
    m_cell = std::max(cell, largest / (kMaxCellIndex - 1.0));
    // Written as a negation so that NaN is caught too. A cell of 0 with empty bounds, or bounds of
    // a single point, also ends here.
    if (!(m_cell > 0.0) || !std::isfinite(m_cell)) {
        m_cell = 1.0;
    }
    m_inverseCell = 1.0 / m_cell;
}

double VertexClusters::cellSize() const noexcept {
    return std::ldexp(m_cell, m_level);
}

std::uint64_t VertexClusters::keyOf(const float* p) const noexcept {
    std::uint64_t key = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const double q = (double(p[k]) - m_origin[k]) * m_inverseCell;
        // Outside the bounds (or not a number): the nearest cell inside.
        const std::uint64_t index = !(q > 0.0) ? 0 : q >= kMaxCellIndex ? kKeyMask : static_cast<std::uint64_t>(q);
        // The index is taken in finest cells and only then shifted, so it agrees with the keys
        // parentKey() made: 13 at level 2 is 3, just as 13 halves to 6 and then to 3.
        key |= (index >> m_level) << (kKeyBits * k);
    }
    return key;
}

std::uint32_t VertexClusters::cellCluster(std::uint64_t key) {
    // The multiplication mixes the key's bits into the top 8, which choose one of 256 slots; a
    // collision merely overwrites the slot.
    KeySlot& slot = m_keyCache[(key * 0x9E3779B97F4A7C15u) >> (64 - kKeyCacheBits)];
    if (slot.key == key) {
        return slot.cluster;
    }
    // The next free number is offered to the table: getting it back means that the cell is new,
    // and its sums must be appended at once to keep the table and m_sums in step.
    const auto next = static_cast<std::uint32_t>(m_sums.size());
    const std::uint32_t cluster = m_cells.findOrAdd(key, next);
    if (cluster == next) {
        m_sums.append(key, m_attributes);
    }
    slot = {key, cluster};
    return cluster;
}

void VertexClusters::weigh(std::uint32_t cluster, const float* p, const float* normal, const float* uv) noexcept {
    double* sum = &m_sums.positions[3 * std::size_t{cluster}];
    sum[0] += p[0];
    sum[1] += p[1];
    sum[2] += p[2];
    ++m_sums.counts[cluster];
    if (normal != nullptr && m_attributes.normals) {
        double* n = &m_sums.normals[3 * std::size_t{cluster}];
        n[0] += normal[0];
        n[1] += normal[1];
        n[2] += normal[2];
    }
    // Texture coordinates have their own count, so vertices without any do not pull the mean
    // towards zero.
    if (uv != nullptr) {
        addUv(cluster, uv);
    }
}

std::uint32_t VertexClusters::add(const float* p, const float* normal, const float* uv) {
    const std::uint32_t cluster = cellCluster(keyOf(p));
    weigh(cluster, p, normal, uv);
    return cluster;
}

void VertexClusters::addUv(std::uint32_t cluster, const float* uv) noexcept {
    if (m_attributes.uvs) {
        m_sums.uvs[2 * std::size_t{cluster}] += uv[0];
        m_sums.uvs[2 * std::size_t{cluster} + 1] += uv[1];
        ++m_sums.uvCounts[cluster];
    }
}

// Needed after every renumbering: the slots hold old cluster numbers, and a key of the old level
// can equal that of a different, wider cell.
void VertexClusters::clearCaches() {
    std::fill(m_cache.begin(), m_cache.end(), CacheSlot{});
    std::fill(m_keyCache.begin(), m_keyCache.end(), KeySlot{});
}

void VertexClusters::coarsen() {
    // Each round doubles the cell width. It ends at level 21 at the latest, where every 21-bit
    // index has been shifted to 0 and a single cell is left.
    do {
        ++m_level;
        Sums merged;
        CellTable cells(m_sums.size() / 2);
        std::vector<std::uint32_t> renumber(m_sums.size());
        for (std::size_t i = 0; i < m_sums.size(); ++i) {
            const std::uint64_t key = parentKey(m_sums.keys[i]);
            const auto next = static_cast<std::uint32_t>(merged.size());
            const std::uint32_t into = cells.findOrAdd(key, next);
            if (into == next) {
                merged.append(key, m_attributes);
            }
            // Sums and counts are added rather than means, so the merged mean weighs each vertex
            // equally.
            merged.merge(into, m_sums, i);
            renumber[i] = into;
        }
        m_sums = std::move(merged);
        m_cells = std::move(cells);
        for (std::uint32_t& cluster : m_stored) {
            cluster = renumber[cluster];
        }
        // Copied first, because the set is cleared and then refilled under the new numbers.
        const std::vector<TriangleSet::Triangle> old = m_triangles.triangles();
        m_triangles.clear();
        for (const TriangleSet::Triangle& t : old) {
            m_triangles.add(renumber[t[0]], renumber[t[1]], renumber[t[2]]);
        }
    } while ((m_sums.size() > m_maxClusters || m_triangles.size() > m_maxTriangles) && m_level < kKeyBits);
    clearCaches();
}

} // namespace core
