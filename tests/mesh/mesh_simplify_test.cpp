// Simplified meshes read back from their files: solids that stay closed, a triangle budget that
// holds exactly, and regions simplified apart that still meet.
#include "core/error.h"
#include "tests/mesh/mesh_test_support.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/closed_mesh.h"
#include "tests/support/silent_observer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace {

using core::MeshFormat;
using meshtest::Shape;
using testsupport::IndexedMesh;
using testsupport::TempDir;

// A smooth relief of hills and a ridge, 0 .. 9000.
std::string writeHills(const TempDir& folder, std::int32_t width, std::int32_t height) {
    // The waves stay within -1 and 1, and the second term adds 0.02 for each column away from the
    // middle. The clamp then limits pixels to 4500 - 4400 = 100 up to 4500 + 4400 = 8900, so the
    // cast never meets a negative number. In an image 300 wide, columns more than 105 from the
    // middle add over 2.1 and are therefore flat at 8900, which gives simplification large level
    // areas beside the hills.
    std::vector<std::uint32_t> pixels;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const double hills = std::sin(x / 5.0) * std::cos(y / 4.0) + 0.02 * std::abs(x - width / 2);
            pixels.push_back(static_cast<std::uint32_t>(4500.0 + 4000.0 * std::clamp(hills, -1.1, 1.1)));
        }
    }
    // The size is part of the name, so images of different sizes can share a folder.
    const std::string path = folder.file("hills_" + std::to_string(width) + "x" + std::to_string(height) + ".bmp");
    testsupport::writeBytes(path, testsupport::makeBmp24(width, height, pixels));
    return path;
}

// Returns the summary, which meshtest::generate drops, so that tests can compare the reported
// triangle count and error with the file. Exceptions pass through to the caller, and the budget
// test below depends on that.
core::RunSummary run(const core::GenerationParams& params) {
    core::RunProgress progress;
    testsupport::SilentObserver silent;
    return core::runGeneration(params, progress, silent, core::HeightSourceOpener{});
}

// Later tests pick rows by position, such as 4 for the tube, 9 for the globe and 14 for the tiled
// globe, so add new rows at the end or adjust those indexes. The last value is the number of
// closed shells the mesh must have: 2 where a ball has an outer and an inner surface, otherwise 1.
constexpr Shape kSolids[] = {
    {"plane tile", core::Plane, 1000, 1000, 40, 30, false, 5.0, 1},
    {"plane 2x2", core::Plane, 10, 10, 2, 2, false, 1.0, 1},
    {"plane 3x3", core::Plane, 10, 10, 3, 3, false, 1.0, 1},
    {"cylinder part", core::Cylinder, 200, 300, 40, 30, false, 5.0, 1},
    {"tube", core::Cylinder, 360, 300, 40, 30, true, 5.0, 1},
    {"tube of 3 columns", core::Cylinder, 360, 300, 3, 4, true, 5.0, 1},
    {"sphere patch", core::Sphere, 100, 100, 40, 30, false, 5.0, 1},
    {"band", core::Sphere, 360, 100, 40, 30, true, 5.0, 1},
    {"lune", core::Sphere, 100, 180, 40, 30, true, 5.0, 1},
    {"globe", core::Sphere, 360, 180, 40, 30, true, 0.0, 1},
    {"globe 3x3", core::Sphere, 360, 180, 3, 3, true, 0.0, 1},
    {"hollow ball", core::Sphere, 360, 180, 40, 30, true, 5.0, 2},
    // Large enough to be cut into tiles of 128 cells, which must meet without a crack.
    {"tiled plane tile", core::Plane, 1000, 1000, 300, 200, false, 5.0, 1},
    {"tiled tube", core::Cylinder, 360, 300, 300, 200, true, 5.0, 1},
    {"tiled globe", core::Sphere, 360, 180, 300, 200, true, 0.0, 1},
    {"tiled hollow ball", core::Sphere, 360, 180, 300, 200, true, 5.0, 2},
};

TEST(MeshSimplify, SimplifiedSolidsStayClosed) {
    TempDir folder;
    for (const Shape& shape : kSolids) {
        const std::string image = writeHills(folder, shape.width, shape.height);
        for (const double error : {0.5, 8.0, 1e6}) {
            // Every pixel lies within 1e6: the coarsest mesh, which a weld must not fold flat.
            if (error == 1e6 && !shape.weld) {
                continue;
            }
            SCOPED_TRACE(std::string(shape.name) + " within " + std::to_string(error));
            core::GenerationParams params = meshtest::paramsFor(shape, image, folder.file("s.ply"), MeshFormat::Ply);
            params.Mesh.maxError = error;
            const core::RunSummary summary = run(params);
            const IndexedMesh mesh = testsupport::readMeshFile(params.OutputPath);
            // Comparing with an empty list, rather than testing for emptiness, makes a failure
            // print each problem found.
            EXPECT_EQ(closedMeshProblems(mesh, {shape.shells, false}), std::vector<std::string>{});
            EXPECT_EQ(summary.triangles, mesh.triangles.size());
            EXPECT_LE(summary.maxError, error);
        }
    }
}

TEST(MeshSimplify, FewerTrianglesForALargerError) {
    TempDir folder;
    const Shape relief{"relief", core::Plane, 100, 80, 60, 40, false, 0.0, 0};
    const std::string image = writeHills(folder, 60, 40);
    // A 60 x 40 image has 59 x 39 cells of two triangles, 4602 in all. Starting one higher lets
    // the first and smallest error pass even if it saves nothing, while each later error must give
    // strictly fewer triangles than the one before.
    std::uint64_t previous = 2 * 59 * 39 + 1;
    for (const double error : {0.01, 0.5, 2.0, 10.0, 1000.0}) {
        SCOPED_TRACE(error);
        core::GenerationParams params = meshtest::paramsFor(relief, image, folder.file("r.ply"), MeshFormat::Ply);
        params.Mesh.maxError = error;
        const core::RunSummary summary = run(params);
        EXPECT_LT(summary.triangles, previous);
        previous = summary.triangles;
    }
    EXPECT_EQ(previous, 2u); // everything within 1000: the two corner triangles
}

TEST(MeshSimplify, APixelExactlyAtTheBoundIsWithinIt) {
    // A 3 x 3 plane at height 0 but for one pixel of value 1 at Hmax 5: exactly 5 high, as far from
    // the two corner triangles as --max-error 5 allows. Inside or on the border, it stays out.
    struct Case {
        const char* name;
        std::size_t raised;
    };
    constexpr Case kCases[] = {{"middle", 4}, {"middle of the top row", 1}, {"middle of the left column", 3}};
    TempDir folder;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> pixels(9, 0);
        // Pixels are stored row by row, three to a row: index 4 is row 1, column 1, index 1 is row
        // 0, column 1, and index 3 is row 1, column 0.
        pixels[c.raised] = 1;
        const std::string image = folder.file("bump.bmp");
        testsupport::writeBytes(image, testsupport::makeBmp24(3, 3, pixels));
        core::GenerationParams params = meshtest::paramsFor({"bump", core::Plane, 10, 10, 3, 3, false, 0.0, 0}, image,
                                                            folder.file("bump.ply"), MeshFormat::Ply);
        // Replaces the height range left by paramsFor, so that the raised pixel lands exactly on
        // the bound of 5.
        params.Hmin = 0;
        params.Hmax = 5;
        params.Mesh.maxError = 5.0;
        const core::RunSummary summary = run(params);
        const IndexedMesh mesh = testsupport::readMeshFile(params.OutputPath);
        // Two triangles on four corners show that the raised pixel was dropped. A strict
        // comparison against the bound would keep it as a vertex and add triangles. The reported
        // error must still be the full 5.0, so the dropped pixel has to be counted in it.
        EXPECT_EQ(mesh.triangles.size(), 2u);
        EXPECT_EQ(mesh.positions.size(), 4u);
        EXPECT_EQ(summary.maxError, 5.0);
    }
}

TEST(MeshSimplify, TheTriangleBudgetHoldsExactly) {
    TempDir folder;
    // The tiled ones share 3000 triangles between 6 tiles.
    const Shape shapes[] = {{"relief", core::Plane, 100, 80, 40, 30, false, 0.0, 0},
                            kSolids[0],
                            kSolids[4],
                            kSolids[9],
                            kSolids[11],
                            kSolids[12],
                            kSolids[14]};
    for (const Shape& shape : shapes) {
        const std::string image = writeHills(folder, shape.width, shape.height);
        // Higher than any error a run reports, so the first budget always passes the comparison
        // below. After that, a larger budget may not give a larger error.
        double previousError = 1e300;
        for (const std::uint64_t budget : {200u, 1000u, 3000u}) {
            SCOPED_TRACE(std::string(shape.name) + " in " + std::to_string(budget));
            core::GenerationParams params = meshtest::paramsFor(shape, image, folder.file("b.glb"), MeshFormat::Glb);
            params.Mesh.maxTriangles = budget;
            const core::RunSummary summary = run(params);
            const IndexedMesh mesh = testsupport::readMeshFile(params.OutputPath);
            EXPECT_EQ(summary.triangles, mesh.triangles.size());
            EXPECT_LE(mesh.triangles.size(), budget);
            if (summary.maxError > 0.0) { // only a mesh through every pixel may leave the budget unused
                // Integer arithmetic puts the lower limits at 160, 800 and 2400 triangles. The 40
                // x 30 relief shows why an exact mesh is exempt: all its 39 x 29 cells make only
                // 2262 triangles, which fits a budget of 3000 but stays below 2400.
                EXPECT_GT(mesh.triangles.size(), budget * 8 / 10) << "the budget should be nearly used";
            }
            EXPECT_LE(summary.maxError, previousError);
            previousError = summary.maxError;
            // The open relief expects 0 shells and has a border, so only the solids are tested for
            // closure.
            if (shape.shells > 0) {
                EXPECT_EQ(closedMeshProblems(mesh, {shape.shells, false}), std::vector<std::string>{});
            }
        }
    }
}

TEST(MeshSimplify, ABudgetBelowTheCoarsestSolidFails) {
    // A plane tile's coarsest solid: 2 relief triangles and 3 for each of the 4 border edges. A
    // welded tube or globe of 2 triangles would fold flat: none of them closes with so few.
    struct Case {
        const Shape& shape;
        std::uint64_t budget;
    };
    // The plane tile needs 2 + 3 x 4 = 14 triangles, so a budget of 10 cannot be met. The run must
    // then throw instead of writing a mesh that is open or over budget.
    const Case cases[] = {{kSolids[0], 10}, {kSolids[4], 2}, {kSolids[9], 2}, {kSolids[10], 2}};
    TempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape.name);
        core::GenerationParams params = meshtest::paramsFor(c.shape, writeHills(folder, c.shape.width, c.shape.height),
                                                            folder.file("f.ply"), MeshFormat::Ply);
        params.Mesh.maxTriangles = c.budget;
        EXPECT_THROW(run(params), core::ImageError);
    }
}

TEST(MeshSimplify, RegionsSimplifiedApartMeetAlongTheirBorder) {
    TempDir folder;
    const std::string image = writeHills(folder, 61, 40);
    for (const core::SurfaceCode surface : {core::Plane, core::Sphere}) {
        SCOPED_TRACE(surface);
        std::set<std::array<float, 3>> border[2];
        // Columns 0 to 30 and 30 to 60 of a 61 pixel wide image: both regions contain column 30,
        // where their meshes have to meet.
        const core::RasterRegion regions[2] = {{0, 0, 31, 40}, {30, 0, 31, 40}};
        for (int i = 0; i < 2; ++i) {
            core::GenerationParams params;
            params.FileName = image;
            params.OutputPath = folder.file("tile" + std::to_string(i) + ".ply");
            params.SurfType = surface;
            params.U = surface == core::Plane ? 600 : 120;
            params.V = surface == core::Plane ? 390 : 80;
            params.Mesh.format = MeshFormat::Ply;
            params.Mesh.maxError = 1.5;
            params.Raster.zScale = 0.01;
            params.Raster.region = regions[i];
            run(params);
            const IndexedMesh mesh = testsupport::readMeshFile(params.OutputPath);
            // The vertices on the shared column: the rightmost of the first tile, the leftmost of
            // the second, told apart by their texture-free positions along the column.
            std::set<std::array<float, 3>> all(mesh.positions.begin(), mesh.positions.end());
            core::GenerationParams whole = params;
            // Columns 30 and 31 alone, run with fresh mesh options so that the error bound is gone
            // and each pixel stays a vertex. This gives the exact position of every pixel on the
            // shared column.
            whole.Raster.region = core::RasterRegion{30, 0, 2, 40};
            whole.Mesh = core::MeshOptions{};
            whole.Mesh.format = MeshFormat::Ply;
            whole.OutputPath = folder.file("column.ply");
            run(whole);
            const IndexedMesh column = testsupport::readMeshFile(whole.OutputPath);
            // Vertices come row by row, two to a row, so the even indexes belong to column 30. The
            // lookup is exact: a tile's vertex counts only if its three floats equal those of the
            // unsimplified strip.
            for (std::size_t v = 0; v < column.positions.size(); v += 2) { // column 30 of each row
                if (all.count(column.positions[v]) != 0) {
                    border[i].insert(column.positions[v]);
                }
            }
        }
        // Two empty sets would also be equal, so at least two vertices, as many as the column has
        // ends, must be found before the comparison means anything.
        EXPECT_GE(border[0].size(), 2u);
        // A vertex kept by one tile only would lie along an edge of the other and could leave a
        // crack there.
        EXPECT_EQ(border[0], border[1]);
    }
}

} // namespace
