// Vertex clustering by itself: cells merged as they grow too many give the mesh that the wider
// cells give from the start, and a stream over the budget is brought within it.
#include "core/internal/view/vertex_clusters.h"
#include "tests/view/view_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kSide = 300;

core::ViewBounds gridBounds() {
    core::ViewBounds bounds;
    bounds.add(0, 0, -1);
    bounds.add(kSide - 1, kSide - 1, 1);
    return bounds;
}

// A wavy grid of kSide x kSide vertices one unit apart, two triangles a cell facing +z, streamed as a text
// file's would be: each vertex's cluster remembered, settled after each record.
void stream(core::VertexClusters& clusters) {
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const auto fx = static_cast<float>(x);
            const auto fy = static_cast<float>(y);
            const float p[3] = {fx, fy, std::sin(fx * 0.1f) * std::cos(fy * 0.13f)};
            clusters.addStored(p);
            clusters.settle();
        }
    }
    for (int y = 1; y < kSide; ++y) {
        for (int x = 1; x < kSide; ++x) {
            const std::uint32_t a = clusters.storedCluster(static_cast<std::uint64_t>((y - 1) * kSide + x - 1));
            const std::uint32_t b = clusters.storedCluster(static_cast<std::uint64_t>(y * kSide + x - 1));
            const std::uint32_t c = clusters.storedCluster(static_cast<std::uint64_t>(y * kSide + x));
            const std::uint32_t d = clusters.storedCluster(static_cast<std::uint64_t>((y - 1) * kSide + x));
            clusters.addTriangle(a, c, b); // counter-clockwise seen from +z
            clusters.addTriangle(a, d, c);
            clusters.settle();
        }
    }
}

// Cells of half a unit hold one vertex each, too many for a budget of 40,000 (at most twice that
// many clusters): they merge twice, into cells of two units, as many as given from the start.
TEST(VertexClusters, MergedCellsAsWiderCellsFromTheStart) {
    core::VertexClusters merged(gridBounds(), 0.5, {}, 40'000);
    stream(merged);
    core::VertexClusters wide(gridBounds(), 2.0, {}, 1'000'000);
    stream(wide);
    EXPECT_EQ(merged.cellSize(), 2.0);
    EXPECT_EQ(merged.clusterCount(), 150u * 150u);
    EXPECT_EQ(merged.clusterCount(), wide.clusterCount());
    EXPECT_EQ(merged.triangleCount(), wide.triangleCount());
    const core::ViewMesh a = std::move(merged).finish(1'000'000);
    const core::ViewMesh b = std::move(wide).finish(1'000'000);
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.indices, b.indices);
    EXPECT_TRUE(a.simplified);
}

// A stream over the budget is clustered again, with cells just wide enough.
TEST(VertexClusters, ClusteredAgainWithinTheBudget) {
    for (const std::uint64_t budget : {std::uint64_t{30'000}, std::uint64_t{5'000}, std::uint64_t{100}}) {
        SCOPED_TRACE(budget);
        core::VertexClusters clusters(gridBounds(), 1.3, {}, budget);
        stream(clusters);
        ASSERT_GT(clusters.triangleCount(), budget);
        const core::ViewMesh mesh = std::move(clusters).finish(budget);
        EXPECT_LE(mesh.triangleCount(), budget);
        EXPECT_GT(mesh.triangleCount(), budget / 2);
        EXPECT_EQ(viewtest::firstDegenerate(mesh), -1);
        ASSERT_EQ(mesh.normals.size(), mesh.positions.size());
        for (std::size_t v = 0; v < mesh.vertexCount(); ++v) {
            ASSERT_GT(mesh.normals[3 * v + 2], 0.0f) << "vertex " << v; // the grid faces +z
        }
    }
}

} // namespace
