// The full size the view is made for: a 4096 x 4096 grid, 33.5 M triangles in a GLB made into a
// temporary folder, opens with at most the budgeted million triangles.
#include "core/view_mesh.h"
#include "tests/support/temp_dir.h"
#include "tests/view/view_test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewLarge, FullGridOpensWithinTheBudget) {
    testsupport::TempDir folder;
    const std::string path = folder.file("grid.glb");
    core::MeshOptions options;
    options.format = core::MeshFormat::Glb;
    viewtest::generate(viewtest::writeHills(folder, 4096, 4096), path, options);
    const core::ViewMesh mesh = viewtest::read(path, 1'000'000);
    EXPECT_TRUE(mesh.simplified);
    EXPECT_EQ(mesh.fileTriangles, 2u * 4095 * 4095);
    EXPECT_LE(mesh.triangleCount(), 1'000'000u);
    EXPECT_GT(mesh.triangleCount(), 500'000u);
    EXPECT_EQ(viewtest::firstDegenerate(mesh), -1);
    EXPECT_EQ(core::viewTriangleText(mesh).substr(0, 9), "shown at ");
}

} // namespace
