// Files over the triangle budget, clustered as they stream: at most the budget and more than half
// of it, no triangle with two corners at one place, the bounds within a cell of the file's, unit
// normals, and the file's triangle count. A file at the budget is kept as it is.
#include "core/generation.h"
#include "tests/support/silent_observer.h"
#include "tests/support/temp_dir.h"
#include "tests/view/view_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using core::MeshFormat;

struct Case {
    const char* name;
    MeshFormat format;
    bool normals;
    bool texture;
};

constexpr Case kCases[] = {
    {"obj", MeshFormat::Obj, false, false},
    {"obj textured", MeshFormat::Obj, false, true},
    {"stl", MeshFormat::Stl, false, false},
    {"ply", MeshFormat::Ply, false, false},
    {"ply normals textured", MeshFormat::Ply, true, true},
    {"glb normals", MeshFormat::Glb, true, false},
};

void expectUnitNormals(const core::ViewMesh& mesh) {
    ASSERT_EQ(mesh.normals.size(), mesh.positions.size());
    for (std::size_t v = 0; v < mesh.vertexCount(); ++v) {
        const float* n = &mesh.normals[3 * v];
        ASSERT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0f, 1e-5f) << "vertex " << v;
    }
}

TEST(ViewBudget, LargeGridWithinTheBudget) {
    testsupport::TempDir folder;
    const std::string image = viewtest::writeHills(folder, 512, 512);
    constexpr std::uint64_t kBudget = 20'000;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        core::MeshOptions options;
        options.format = c.format;
        options.normals = c.normals;
        options.texture = c.texture;
        const std::string path = folder.file(std::string("grid.") + core::formatName(c.format));
        viewtest::generate(image, path, options);
        const core::ViewMesh file = viewtest::read(path, 1'000'000);
        const core::ViewMesh mesh = viewtest::read(path, kBudget);

        EXPECT_TRUE(mesh.simplified);
        EXPECT_EQ(mesh.fileTriangles, 2u * 511 * 511);
        EXPECT_LE(mesh.triangleCount(), kBudget);
        EXPECT_GT(mesh.triangleCount(), kBudget / 2);
        EXPECT_EQ(viewtest::firstDegenerate(mesh), -1);
        for (const std::uint32_t index : mesh.indices) {
            ASSERT_LT(index, mesh.vertexCount());
        }
        // A cell: the side of a square of the plane's area for every two triangles kept.
        const double cell = std::sqrt(2.0 * 1000.0 * 1000.0 / static_cast<double>(mesh.triangleCount()));
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_GE(mesh.bounds.min[k], file.bounds.min[k]);
            EXPECT_LE(mesh.bounds.max[k], file.bounds.max[k]);
            EXPECT_LT(mesh.bounds.min[k] - file.bounds.min[k], cell) << "axis " << k;
            EXPECT_LT(file.bounds.max[k] - mesh.bounds.max[k], cell) << "axis " << k;
        }
        expectUnitNormals(mesh);
        EXPECT_EQ(mesh.fileNormals, c.normals);
        EXPECT_EQ(mesh.up, file.up);
        // Texture coordinates averaged over each cell: within the picture, the top-left ones near (0, 0).
        ASSERT_EQ(mesh.uvs.empty(), !c.texture);
        EXPECT_EQ(mesh.texture.bytes, file.texture.bytes);
        for (std::size_t v = 0; v < mesh.uvs.size() / 2; ++v) {
            const float u = mesh.uvs[2 * v];
            const float t = mesh.uvs[2 * v + 1];
            ASSERT_TRUE(u >= 0.0f && u <= 1.0f && t >= 0.0f && t <= 1.0f) << "vertex " << v;
            const float x = mesh.positions[3 * v] / 1000.0f;
            const float y = 1.0f - mesh.positions[3 * v + 1] / 1000.0f; // the picture's rows from the top
            ASSERT_NEAR(u, x, 0.01f) << "vertex " << v;
            ASSERT_NEAR(t, y, 0.01f) << "vertex " << v;
        }
    }
}

// A closed solid sphere: clustered, still without a degenerate triangle, within its budget.
TEST(ViewBudget, SolidSphere) {
    testsupport::TempDir folder;
    core::GenerationParams params;
    params.FileName = viewtest::writeHills(folder, 200, 100);
    params.OutputPath = folder.file("ball.stl");
    params.SurfType = core::Sphere;
    params.U = 360;
    params.V = 180;
    params.Mesh.format = MeshFormat::Stl;
    params.Mesh.weld = true;
    params.Mesh.solid = 5.0;
    core::RunProgress progress;
    testsupport::SilentObserver silent;
    core::runGeneration(params, progress, silent);
    const core::ViewMesh mesh = viewtest::read(params.OutputPath, 3000);
    EXPECT_TRUE(mesh.simplified);
    EXPECT_LE(mesh.triangleCount(), 3000u);
    EXPECT_GT(mesh.triangleCount(), 1500u);
    EXPECT_EQ(viewtest::firstDegenerate(mesh), -1);
    expectUnitNormals(mesh);
}

// A file's normals are averaged over each cell, not made again from the clustered triangles: a
// flat grid whose normals all lean the same way keeps that lean.
TEST(ViewBudget, FileNormalsAveraged) {
    testsupport::TempDir folder;
    constexpr int kSide = 40;
    std::string text = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(kSide * kSide) +
                       "\nproperty float x\nproperty float y\nproperty float z\nproperty float nx\nproperty float ny\n"
                       "property float nz\nelement face " +
                       std::to_string((kSide - 1) * (kSide - 1)) +
                       "\nproperty list uchar int vertex_indices\nend_header\n";
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            text += std::to_string(x) + " " + std::to_string(y) + " 0 0.6 0 0.8\n";
        }
    }
    for (int y = 0; y + 1 < kSide; ++y) {
        for (int x = 0; x + 1 < kSide; ++x) {
            const int a = y * kSide + x;
            text += "4 " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + kSide + 1) + " " +
                    std::to_string(a + kSide) + "\n";
        }
    }
    const std::string path = folder.file("leaning.ply");
    testsupport::writeText(path, text);
    const core::ViewMesh mesh = viewtest::read(path, 300);
    ASSERT_TRUE(mesh.simplified);
    EXPECT_EQ(mesh.fileTriangles, 2u * (kSide - 1) * (kSide - 1));
    EXPECT_TRUE(mesh.fileNormals);
    ASSERT_GT(mesh.vertexCount(), 0u);
    for (std::size_t v = 0; v < mesh.vertexCount(); ++v) {
        ASSERT_NEAR(mesh.normals[3 * v], 0.6f, 1e-5f) << "vertex " << v;
        ASSERT_NEAR(mesh.normals[3 * v + 2], 0.8f, 1e-5f) << "vertex " << v;
    }
}

// At the budget the file is kept; one triangle less and it is clustered.
TEST(ViewBudget, AtTheBudgetAsItIs) {
    testsupport::TempDir folder;
    const std::string image = viewtest::writeHills(folder, 64, 48);
    const std::uint64_t triangles = 2u * 63 * 47;
    for (const MeshFormat format : {MeshFormat::Obj, MeshFormat::Stl, MeshFormat::Ply, MeshFormat::Glb}) {
        SCOPED_TRACE(core::formatName(format));
        core::MeshOptions options;
        options.format = format;
        const std::string path = folder.file(std::string("small.") + core::formatName(format));
        viewtest::generate(image, path, options);
        const core::ViewMesh kept = viewtest::read(path, triangles);
        EXPECT_FALSE(kept.simplified);
        EXPECT_EQ(kept.triangleCount(), triangles);
        const core::ViewMesh clustered = viewtest::read(path, triangles - 1);
        EXPECT_TRUE(clustered.simplified);
        EXPECT_LT(clustered.triangleCount(), triangles);
        EXPECT_EQ(clustered.fileTriangles, triangles);
    }
}

} // namespace
