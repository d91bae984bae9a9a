// Vertex clustering, the simplification of a mesh as it streams: space is cut into cubic cells,
// every vertex in a cell becomes the cell's one representative (the mean of their positions,
// normals and texture coordinates), and a triangle stays only when its corners lie in three
// different cells, once for each three cells and turn. Memory grows with the cells occupied, not
// with the file: when they become too many for the budget, every cell merges with its neighbours
// into one twice as wide, which is the same as having clustered with those from the start.
#pragma once

#include "core/internal/view/cluster_tables.h"
#include "core/view_mesh.h"

#include <array>
#include <cstdint>
#include <vector>

namespace core {

struct ClusterAttributes {
    bool normals = false; // the file's normals are averaged; without them they are made afterwards
    bool uvs = false;
};

class VertexClusters {
public:
    // Cells of side cell (at least the bounds' largest side / 2^21) from the bounds' minimum corner.
    // Cells merge whenever the clusters outgrow twice the budget (at least 65,536) or the triangles
    // four times it.
    VertexClusters(const ViewBounds& bounds, double cell, ClusterAttributes attributes, std::uint64_t budget);

    ClusterAttributes attributes() const noexcept { return m_attributes; }
    double cellSize() const noexcept;
    std::size_t clusterCount() const noexcept { return m_sums.size(); }
    std::size_t triangleCount() const noexcept { return m_triangles.size(); }

    // Adds a vertex at p, with its normal and texture coordinates when not null; returns its
    // cluster. A cluster number holds until settle() merges cells.
    std::uint32_t add(const float* p, const float* normal = nullptr, const float* uv = nullptr);
    // Adds the next vertex of the file, whose cluster storedCluster(number) tells from then on:
    // for the text formats, whose vertices cannot be read again by number (4 bytes a vertex).
    void addStored(const float* p, const float* normal = nullptr, const float* uv = nullptr) {
        m_stored.push_back(add(p, normal, uv));
    }
    std::uint64_t storedCount() const noexcept { return m_stored.size(); }
    // Room for count stored clusters, when the count is known.
    void reserveStored(std::uint64_t count) { m_stored.reserve(static_cast<std::size_t>(count)); }
    std::uint32_t storedCluster(std::uint64_t vertex) const noexcept { return m_stored[vertex]; }
    // Texture coordinates met at a corner (an OBJ face's), added to cluster's mean.
    void addUv(std::uint32_t cluster, const float* uv) noexcept;

    // The cluster of vertex number vertex, whose position positionOf(vertex, float[3]) reads again
    // from the file: for the binary formats, whose vertices lie at fixed places. Recent vertices
    // are remembered, as a mesh's triangles use each vertex several times close together.
    template <typename PositionOf>
    std::uint32_t clusterOf(std::uint64_t vertex, PositionOf&& positionOf) {
        CacheSlot& slot = m_cache[vertex & kCacheMask];
        if (slot.vertex != vertex) {
            float p[3];
            positionOf(vertex, p);
            const std::uint32_t cluster = cellCluster(keyOf(p));
            if (m_sums.counts[cluster] == 0) { // not among the vertices added: only a fault does that
                weigh(cluster, p, nullptr, nullptr);
            }
            slot = {vertex, cluster};
        }
        return slot.cluster;
    }

    // A triangle of three clusters; kept when they differ and it is not there yet.
    void addTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        if (a != b && b != c && a != c) { // most triangles of a large file fall inside one or two cells
            m_triangles.add(a, b, c);
        }
    }

    // Merges cells while there are too many clusters or triangles; cluster numbers held since the
    // last call are then void (stored ones are kept up to date). Called between records.
    void settle() {
        if (m_sums.size() > m_maxClusters || m_triangles.size() > m_maxTriangles) {
            coarsen();
        }
    }

    // The clustered mesh within budget triangles: clustered again with ever larger cells while
    // it has more. fileTriangles and the up axis are left for the caller.
    ViewMesh finish(std::uint64_t budget) &&;

private:
    // The sums of each cluster's vertices, cluster by cluster; normals and uvs only when kept.
    struct Sums {
        std::vector<std::uint64_t> keys;
        std::vector<double> positions; // x, y, z
        std::vector<std::uint64_t> counts;
        std::vector<double> normals; // x, y, z
        std::vector<double> uvs;     // u, v
        std::vector<std::uint64_t> uvCounts;

        std::size_t size() const noexcept { return keys.size(); }
        void append(std::uint64_t key, ClusterAttributes attributes);
        // Adds cluster from of other to cluster into of these.
        void merge(std::uint32_t into, const Sums& other, std::size_t from);
        std::array<float, 3> mean(std::size_t cluster) const noexcept;
    };
    struct CacheSlot {
        std::uint64_t vertex = ~std::uint64_t{0};
        std::uint32_t cluster = 0;
    };
    struct KeySlot {
        std::uint64_t key = CellTable::kNoKey;
        std::uint32_t cluster = 0;
    };
    static constexpr std::uint64_t kCacheMask = (std::uint64_t{1} << 16) - 1;
    static constexpr unsigned kKeyCacheBits = 8;

    VertexClusters(const std::array<double, 3>& origin, double cell, ClusterAttributes attributes,
                   std::size_t maxClusters, std::size_t maxTriangles);
    std::uint64_t keyOf(const float* p) const noexcept;
    // The cluster of the cell of key, made with no weight when new.
    std::uint32_t cellCluster(std::uint64_t key);
    void weigh(std::uint32_t cluster, const float* p, const float* normal, const float* uv) noexcept;
    void coarsen();
    void clearCaches();
    // This mesh again with cells factor times as wide.
    VertexClusters coarser(double factor) const;
    ViewMesh toMesh() const;

    ClusterAttributes m_attributes;
    std::array<double, 3> m_origin{};
    double m_cell = 1.0; // of the finest cells, those of level 0
    double m_inverseCell = 1.0;
    int m_level = 0; // cells are 2^level finest cells wide
    std::size_t m_maxClusters;
    std::size_t m_maxTriangles;
    Sums m_sums;
    CellTable m_cells;
    TriangleSet m_triangles;
    std::vector<std::uint32_t> m_stored;
    std::vector<CacheSlot> m_cache;  // by vertex number
    std::vector<KeySlot> m_keyCache; // by cell key: the cells of the last few vertices
};

} // namespace core
