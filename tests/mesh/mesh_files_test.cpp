// Meshes beyond the exact OBJ, read back from their files: closed solids, welded seams and poles,
// normals and texture coordinates, the same mesh in every format, and what a failed run leaves.
#include "core/error.h"
#include "tests/mesh/mesh_test_support.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/closed_mesh.h"
#include "tests/support/error_print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <optional>

namespace {

using core::MeshFormat;
using meshtest::Shape;
using testsupport::IndexedMesh;
using testsupport::TempDir;

// EveryFormatHoldsTheSameMesh reads its meshes by position in this list: 0 is OBJ, 1 STL, 2 PLY
// and 3 GLB. A change of order has to be made there too.
constexpr MeshFormat kFormats[] = {MeshFormat::Obj, MeshFormat::Stl, MeshFormat::Ply, MeshFormat::Glb};

// Surfaces x extents x sizes, down to 2 and 3 pixels, full turns of tiny images and whole globes.
constexpr Shape kClosedShapes[] = {
    {"plane tile", core::Plane, 1000, 1000, 5, 4, false, 5.0, 1},
    {"plane 2x2", core::Plane, 1000, 1000, 2, 2, false, 5.0, 1},
    {"plane 3x2, thin base", core::Plane, 10, 3, 3, 2, false, 0.5, 1},
    {"plane 2x3, narrow", core::Plane, 1, 7, 2, 3, false, 100.0, 1},
    {"plane 40x30", core::Plane, 1000, 1000, 40, 30, false, 5.0, 1},
    {"cylinder part", core::Cylinder, 200, 1000, 5, 4, false, 5.0, 1},
    {"cylinder part 2x2", core::Cylinder, 90, 10, 2, 2, false, 5.0, 1},
    {"tube of 3 columns", core::Cylinder, 360, 1000, 3, 2, true, 5.0, 1},
    {"tube 40x30", core::Cylinder, 360, 1000, 40, 30, true, 5.0, 1},
    {"sphere patch", core::Sphere, 100, 100, 5, 4, false, 5.0, 1},
    {"sphere patch 2x2", core::Sphere, 100, 100, 2, 2, false, 5.0, 1},
    {"band", core::Sphere, 360, 100, 5, 4, true, 5.0, 1},
    {"lune", core::Sphere, 100, 180, 5, 4, true, 5.0, 1},
    {"lune of 2 columns", core::Sphere, 100, 180, 2, 3, true, 5.0, 1},
    {"globe 3x3", core::Sphere, 360, 180, 3, 3, true, 0.0, 1},
    {"globe 40x30", core::Sphere, 360, 180, 40, 30, true, 0.0, 1},
    {"hollow ball", core::Sphere, 360, 180, 5, 4, true, 5.0, 2},
    {"hollow ball 3x3", core::Sphere, 360, 180, 3, 3, true, 50.0, 2},
};

// Turns a shape's label into a file name: "plane 3x2, thin base" as PLY becomes
// plane_3x2__thin_base.ply. The extension is added after the loop so that its dot survives.
std::string outputName(const Shape& shape, MeshFormat format) {
    std::string name = shape.name;
    for (char& c : name) {
        // The cast is needed because isalnum is undefined for a negative char.
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name + "." + core::formatName(format);
}

// One relief image serves the four formats of a shape, so a failure in a single format points to
// its writer and not to the input.
TEST(MeshFiles, EveryClosedShapeIsClosedInEveryFormat) {
    TempDir folder;
    for (const Shape& shape : kClosedShapes) {
        const std::string image = meshtest::writeRelief(folder, shape.width, shape.height);
        for (const MeshFormat format : kFormats) {
            SCOPED_TRACE(outputName(shape, format));
            const IndexedMesh mesh =
                meshtest::generateAndRead(meshtest::paramsFor(shape, image, folder.file(outputName(shape, format)),
                                                              format));
            EXPECT_EQ(closedMeshProblems(mesh, {shape.shells, false}), std::vector<std::string>{});
        }
    }
}

// The vertex counts of each shape, worked out by hand from its rows and columns.
TEST(MeshFiles, WeldedSeamsAndPolesLeaveOneVertexWhereTheyMeet) {
    struct Case {
        Shape shape;
        std::size_t vertices;
    };
    // The image has 6 columns and 5 rows. A globe keeps 3 rows between its poles plus one vertex
    // for each pole: 6 * 3 + 2 = 20; a hollow ball has that twice. The tube keeps 6 * 5 = 30, with
    // no second column at the seam. The tile adds to its 30 top vertices a rim of 2 * 6 + 2 * 3 =
    // 18 and one more for the bottom, 49 together.
    const Case cases[] = {
        {{"globe", core::Sphere, 360, 180, 6, 5, true, 0.0, 1}, 6 * 3 + 2},
        {{"tube", core::Cylinder, 360, 50, 6, 5, true, 0.0, 0}, 6 * 5},
        {{"lune", core::Sphere, 90, 180, 6, 5, true, 0.0, 0}, 6 * 3 + 2},
        {{"hollow ball", core::Sphere, 360, 180, 6, 5, true, 1.0, 2}, 2 * (6 * 3 + 2)},
        {{"plane tile", core::Plane, 10, 10, 6, 5, false, 1.0, 1}, 6 * 5 + 2 * 6 + 2 * 3 + 1},
    };
    TempDir folder;
    const std::string image = meshtest::writeRelief(folder, 6, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape.name);
        // Read as PLY because its triangles share vertices by index; an STL repeats the corners of
        // each triangle and could not show the welding.
        const IndexedMesh mesh =
            meshtest::generateAndRead(meshtest::paramsFor(c.shape, image, folder.file("m.ply"), MeshFormat::Ply));
        EXPECT_EQ(mesh.positions.size(), c.vertices);
    }
    // A full turn spaces its columns 360 / W degrees apart: 60 degrees for 6 columns.
    const IndexedMesh tube =
        meshtest::generateAndRead(meshtest::paramsFor(cases[1].shape, image, folder.file("t.ply"), MeshFormat::Ply));
    for (int x = 0; x < 6; ++x) {
        // The first six positions are the tube's first row, in column order.
        const auto& p = tube.positions[static_cast<std::size_t>(x)];
        // The remainder brings the difference into -pi..pi. Column 5 stands at 300 degrees while
        // atan2 returns -60; the difference of a full turn becomes 0.
        const double turn = std::remainder(std::atan2(p[1], p[0]) - x * std::numbers::pi / 3, 2 * std::numbers::pi);
        EXPECT_NEAR(turn, 0.0, 1e-6) << "column " << x;
    }
    // Each pole is one vertex on the axis.
    const IndexedMesh globe =
        meshtest::generateAndRead(meshtest::paramsFor(cases[0].shape, image, folder.file("g.ply"), MeshFormat::Ply));
    // The test relies on the vertex order: north pole first, south pole last.
    const auto& north = globe.positions.front();
    const auto& south = globe.positions.back();
    EXPECT_EQ(north[0], 0.0f);
    EXPECT_EQ(north[1], 0.0f);
    EXPECT_GT(north[2], 0.0f);
    EXPECT_EQ(south[0], 0.0f);
    EXPECT_EQ(south[1], 0.0f);
    EXPECT_LT(south[2], 0.0f);
}

// A 4 x 3 image whose heights are its pixel values: Hmin 0 at value 0, Hmax at the largest.
core::GenerationParams pixelHeights(const Shape& shape, const TempDir& folder,
                                    const std::array<std::uint32_t, 12>& pixels, double maxError) {
    const std::string image = folder.file("pixels.bmp");
    testsupport::writeBytes(image, testsupport::makeBmp24(4, 3, pixels));
    core::GenerationParams params = meshtest::paramsFor(shape, image, folder.file("p.ply"), MeshFormat::Ply);
    params.Hmin = 0;
    // One unit of height per pixel value: a largest value of 60 gives the range 0..60. This holds
    // as long as the pixels include a 0, since the lowest value lands on Hmin.
    params.Hmax = static_cast<std::int32_t>(*std::max_element(pixels.begin(), pixels.end()));
    params.Mesh.maxError = maxError;
    return params;
}

// The z of every vertex on the axis, in increasing order.
std::vector<float> axisHeights(const IndexedMesh& mesh) {
    std::vector<float> z;
    for (const auto& p : mesh.positions) {
        // An exact comparison, so a pole that lies beside the axis by a rounding error is missed
        // here and shows up as a missing height. Negative zero equals zero.
        if (p[0] == 0.0f && p[1] == 0.0f) {
            z.push_back(p[2]);
        }
    }
    std::sort(z.begin(), z.end());
    return z;
}

// radius + height summed exactly and rounded once.
float radiusPlus(std::int32_t radius, long double height) {
    // With a radius of 16777217 and a height of 0.5 the sum 16777217.5 rounds to 16777218.
    // Rounding the radius first gives 16777216, and adding 0.5 to that in float leaves it there.
    return static_cast<float>(static_cast<long double>(radius) + height);
}

TEST(MeshFiles, AWeldedPoleLiesAtItsRowsMeanHeightAndAnInnerPoleUnderTheLowestPoint) {
    struct Case {
        const char* name;
        std::int32_t radius;
        double solid;
        std::array<std::uint32_t, 12> pixels; // row 0 at the top: the north pole's
    };
    // Past 2^24 a float holds only even integers: a radius rounded before the height is added
    // lands on another one.
    const Case cases[] = {
        {"globe", 100, 0.0, {10, 20, 60, 30, 1, 2, 3, 4, 0, 5, 7, 8}},
        {"globe past 2^24", 16777217, 0.0, {0, 1, 0, 1, 2, 3, 2, 3, 3, 0, 0, 0}},
        {"hollow ball past 2^24", 16777217, 1.5, {0, 1, 0, 1, 2, 3, 2, 3, 3, 0, 0, 0}},
    };
    TempDir folder;
    for (const Case& c : cases) {
        // The mean of the four pixels in the pole's row. For the first globe north is (10 + 20 +
        // 60 + 30) / 4 = 30 and south (0 + 5 + 7 + 8) / 4 = 5, so with radius 100 the poles lie at
        // 130 and -105.
        const long double north = (c.pixels[0] + c.pixels[1] + c.pixels[2] + c.pixels[3]) / 4.0L;
        const long double south = (c.pixels[8] + c.pixels[9] + c.pixels[10] + c.pixels[11]) / 4.0L;
        std::vector<float> expected{-radiusPlus(c.radius, south), radiusPlus(c.radius, north)};
        if (c.solid > 0.0) {
            const float inner = radiusPlus(c.radius, -static_cast<long double>(c.solid)); // the lowest height is 0
            // Inserted between the outer poles to keep the list ascending, as axisHeights returns
            // its values sorted: outer south, inner south, inner north, outer north.
            expected.insert(expected.begin() + 1, {-inner, inner});
        }
        // Simplifying the mesh must neither drop nor move a pole, so both passes share one
        // expectation.
        for (const double maxError : {0.0, 0.25}) {
            SCOPED_TRACE(std::string(c.name) + (maxError > 0.0 ? ", simplified" : ""));
            const Shape shape{c.name, core::Sphere, 360, 180, 4, 3, true, c.solid, 1};
            core::GenerationParams params = pixelHeights(shape, folder, c.pixels, maxError);
            params.R = c.radius;
            // Comparing whole lists also checks the count: a pole left as several vertices would
            // add entries.
            EXPECT_EQ(axisHeights(meshtest::generateAndRead(params)), expected);
        }
    }
}

// Distance from the surface's axis (cylinder) or centre (sphere); the height on a plane.
double level(core::SurfaceCode surface, const std::array<float, 3>& p) {
    // Measures how high a vertex lies in the surface's own sense, so that one loop can look for
    // the lowest point on planes, cylinders and spheres alike.
    switch (surface) {
    case core::Cylinder:
        return std::hypot(double{p[0]}, double{p[1]});
    case core::Sphere:
        return std::hypot(double{p[0]}, double{p[1]}, double{p[2]});
    default:
        return p[2];
    }
}

TEST(MeshFiles, ASolidsBaseLiesItsThicknessBelowTheLowestPoint) {
    // Pixel values 20 .. 980. Where Hmin is not the lowest height, only the relief tells the base.
    constexpr std::array<std::uint32_t, 12> kPixels = {300, 20, 650, 980, 410, 75, 530, 120, 860, 900, 44, 700};
    struct Heights {
        const char* name;
        std::int32_t hmin;
        std::int32_t hmax;
        std::optional<double> zScale;
        // The relief's lowest height, worked out by hand from the smallest value 20 or the largest
        // 980, before the solid's thickness is taken off.
        float lowest;
    };
    const Heights heights[] = {
        {"upside down", 960, 0, std::nullopt, 0.0f},  // 960 - (value - 20): the largest is the lowest
        {"fixed scale", -10, 0, 0.25, -5.0f},         // -10 + 0.25 * 20
        {"negative fixed scale", 0, 0, -0.1, -98.0f}, // 0 - 0.1 * 980
    };
    const Shape shapes[] = {
        {"plane", core::Plane, 100, 80, 4, 3, false, 1.5, 1},
        {"cylinder part", core::Cylinder, 200, 300, 4, 3, false, 1.5, 1},
        {"sphere patch", core::Sphere, 100, 100, 4, 3, false, 1.5, 1},
        {"hollow ball", core::Sphere, 360, 180, 4, 3, true, 1.5, 2},
    };
    TempDir folder;
    const std::string image = folder.file("base.bmp");
    testsupport::writeBytes(image, testsupport::makeBmp24(4, 3, kPixels));
    for (const Heights& h : heights) {
        // Each way of giving heights meets each surface, exact and simplified. Simplifying may
        // drop the relief's lowest vertex from the mesh, yet the base has to stay where the full
        // relief puts it.
        for (const Shape& shape : shapes) {
            for (const double maxError : {0.0, 0.5}) {
                SCOPED_TRACE(std::string(h.name) + ", " + shape.name + (maxError > 0.0 ? ", simplified" : ""));
                core::GenerationParams params =
                    meshtest::paramsFor(shape, image, folder.file("b.ply"), MeshFormat::Ply);
                params.Hmin = h.hmin;
                params.Hmax = h.hmax;
                // Where a scale is given, it and Hmin alone set the expected heights; Hmax counts
                // only in the case without one.
                params.Raster.zScale = h.zScale;
                params.Mesh.maxError = maxError;
                const IndexedMesh mesh = meshtest::generateAndRead(params);
                double lowest = std::numeric_limits<double>::infinity();
                for (const auto& p : mesh.positions) {
                    // The minimum runs over top and base together. The base is the lower by the
                    // thickness, so the result is the base's level.
                    lowest = std::min(lowest, level(shape.surface, p));
                }
                // For the fixed scale this is -5 - 1.5 = -6.5.
                const double base = static_cast<double>(h.lowest) - shape.solid;
                if (shape.surface == core::Plane) {
                    // Exact on a plane, where the base's height is itself a stored coordinate. A
                    // radius, in contrast, has to be put together from rounded coordinates and
                    // needs the tolerance below.
                    EXPECT_EQ(lowest, static_cast<float>(base)); // a flat bottom at the base's height
                } else {
                    EXPECT_NEAR(lowest, params.R + base, 1e-4); // the inner surface at the base's radius
                }
            }
        }
    }
}

// Area-weighted vertex normals worked out again from the file's own triangles.
std::vector<std::array<double, 3>> normalsFromTriangles(const IndexedMesh& mesh) {
    std::vector<std::array<double, 3>> sums(mesh.positions.size());
    for (const auto& t : mesh.triangles) {
        const auto& a = mesh.positions[t[0]];
        const auto& b = mesh.positions[t[1]];
        const auto& c = mesh.positions[t[2]];
        const double u[3] = {double{b[0]} - a[0], double{b[1]} - a[1], double{b[2]} - a[2]};
        const double v[3] = {double{c[0]} - a[0], double{c[1]} - a[1], double{c[2]} - a[2]};
        // Left unnormalised on purpose: the cross product is as long as twice the triangle's area,
        // so plain addition already weights each triangle by its area.
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        for (const std::uint32_t corner : t) {
            for (int i = 0; i < 3; ++i) {
                sums[corner][static_cast<std::size_t>(i)] += n[i];
            }
        }
    }
    for (auto& s : sums) {
        // Needs a sum that is not zero: a vertex that no triangle uses would divide by zero, and
        // the resulting NaN fails the caller's comparison.
        const double length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
        for (double& value : s) {
            value /= length;
        }
    }
    return sums;
}

// The expected normals come from the positions and triangles of the file just read, so the test
// checks the file against itself. On closed shapes this covers welded seams and poles too, where
// triangles from both sides of a seam have to add to the same vertex.
TEST(MeshFiles, NormalsAreTheAreaWeightedUnitNormalsOfTheirTriangles) {
    TempDir folder;
    // Picked by position in kClosedShapes: plane tile, tube 40x30, lune, globe 40x30 and hollow
    // ball. A shape inserted before them changes the choice. The open relief adds vertices on a
    // free border.
    const Shape shapes[] = {kClosedShapes[0],  kClosedShapes[8],
                            kClosedShapes[12], kClosedShapes[15],
                            kClosedShapes[16], {"open relief", core::Plane, 100, 80, 7, 6, false, 0.0, 0}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        core::GenerationParams params = meshtest::paramsFor(shape,
                                                            meshtest::writeRelief(folder, shape.width, shape.height),
                                                            folder.file("n.ply"), MeshFormat::Ply);
        params.Mesh.normals = true;
        const IndexedMesh mesh = meshtest::generateAndRead(params);
        // Has to hold before the loop, which uses one index for the normals and the vertices.
        ASSERT_EQ(mesh.normals.size(), mesh.positions.size());
        const auto expected = normalsFromTriangles(mesh);
        for (std::size_t i = 0; i < mesh.normals.size(); ++i) {
            const auto& n = mesh.normals[i];
            EXPECT_NEAR(std::sqrt(double{n[0]} * n[0] + double{n[1]} * n[1] + double{n[2]} * n[2]), 1.0, 1e-6);
            for (std::size_t k = 0; k < 3; ++k) {
                ASSERT_NEAR(n[k], expected[i][k], 1e-5) << "vertex " << i;
            }
        }
    }
}

TEST(MeshFiles, AnInclinedPlaneHasTheInclineAsEveryNormal) {
    // Pixel value 100x + 50y on a plane of 1 unit per column and row, heights 0..400: the height
    // rises 100 per column to the right and 50 per row down the image.
    TempDir folder;
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            // Runs from 0 at the top left to 300 + 100 = 400 at the bottom right, which matches
            // Hmin and Hmax below, so heights equal pixel values.
            pixels.push_back(100 * x + 50 * y);
        }
    }
    const std::string image = folder.file("incline.bmp");
    testsupport::writeBytes(image, testsupport::makeBmp24(4, 3, pixels));
    core::GenerationParams params;
    params.FileName = image;
    params.OutputPath = folder.file("incline.ply");
    // 3 units over 4 columns and 2 over 3 rows make each step one unit long, which lets the slopes
    // be read straight from the pixel formula.
    params.U = 3;
    params.V = 2;
    params.Hmin = 0;
    params.Hmax = 400;
    params.Mesh.format = MeshFormat::Ply;
    params.Mesh.normals = true;
    const IndexedMesh mesh = meshtest::generateAndRead(params);
    // z = 100 x - 50 y + 100 over base coordinates (y up the image): the normal is (-100, 50, 1).
    const double length = std::sqrt(100.0 * 100.0 + 50.0 * 50.0 + 1.0);
    // Triangles of one plane share a direction, so the sum at a corner, at an edge or inside has
    // to give the same normal, however many triangles meet there.
    for (const auto& n : mesh.normals) {
        EXPECT_NEAR(n[0], -100.0 / length, 1e-6);
        EXPECT_NEAR(n[1], 50.0 / length, 1e-6);
        EXPECT_NEAR(n[2], 1.0 / length, 1e-6);
    }
}

// Coordinates run from 0 at the first column to 1 at the last, and from 1 at the top row down to 0
// at the bottom, as v counts upwards in an OBJ. Vertex 7 of the 5 x 4 grid is column 2 of row 1
// and gets (0.5, 2/3).
TEST(MeshFiles, TextureCoordinatesDrapeTheImageFromTheTopLeft) {
    TempDir folder;
    const Shape relief{"relief", core::Plane, 100, 80, 5, 4, false, 0.0, 0};
    core::GenerationParams params =
        meshtest::paramsFor(relief, meshtest::writeRelief(folder, 5, 4), folder.file("uv.obj"), MeshFormat::Obj);
    params.Mesh.uv = true;
    const IndexedMesh mesh = meshtest::generateAndRead(params);
    // One pair for each of the 5 * 4 pixels, checked first because the loops index the list by row
    // and column.
    ASSERT_EQ(mesh.uvs.size(), 20u);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            const auto& uv = mesh.uvs[static_cast<std::size_t>(y * 5 + x)];
            EXPECT_FLOAT_EQ(uv[0], static_cast<float>(x) / 4.0f);
            EXPECT_FLOAT_EQ(uv[1], static_cast<float>(3 - y) / 3.0f);
        }
    }
}

// PLY is the reference. OBJ has to match it outright, GLB after the turn to Y up and with t
// reversed, and STL corner by corner.
TEST(MeshFiles, EveryFormatHoldsTheSameMesh) {
    TempDir folder;
    const Shape openRelief{"open relief", core::Plane, 100, 80, 6, 5, false, 0.0, 0};
    // Besides the open relief these are the plane tile, the band and the hollow ball: a solid with
    // a flat bottom, a shape with a seam, and one with two shells.
    for (const Shape& shape : {openRelief, kClosedShapes[0], kClosedShapes[11], kClosedShapes[16]}) {
        SCOPED_TRACE(shape.name);
        const std::string image = meshtest::writeRelief(folder, shape.width, shape.height);
        IndexedMesh meshes[4];
        for (std::size_t i = 0; i < 4; ++i) {
            core::GenerationParams params =
                meshtest::paramsFor(shape, image, folder.file(outputName(shape, kFormats[i])), kFormats[i]);
            params.Mesh.normals = true;
            params.Mesh.uv = true;
            meshes[i] = meshtest::generateAndRead(params);
        }
        const IndexedMesh& obj = meshes[0];
        const IndexedMesh& stl = meshes[1];
        const IndexedMesh& ply = meshes[2];
        const IndexedMesh& glb = meshes[3];
        // Ten significant digits give every float back exactly.
        EXPECT_EQ(obj, ply);
        EXPECT_EQ(glb.positions, meshtest::turnedYUp(ply.positions)) << "glTF is Y up";
        EXPECT_EQ(glb.normals, meshtest::turnedYUp(ply.normals));
        EXPECT_EQ(glb.triangles, ply.triangles);
        ASSERT_EQ(glb.uvs.size(), ply.uvs.size());
        for (std::size_t i = 0; i < glb.uvs.size(); ++i) {
            EXPECT_EQ(glb.uvs[i][0], ply.uvs[i][0]);
            // Compared within float tolerance, as taking the value from 1 may round: a third has
            // no exact float.
            EXPECT_FLOAT_EQ(1.0f - glb.uvs[i][1], ply.uvs[i][1]) << "glTF counts t down from the top";
        }
        ASSERT_EQ(stl.triangles.size(), ply.triangles.size());
        for (std::size_t t = 0; t < stl.triangles.size(); ++t) {
            for (std::size_t k = 0; k < 3; ++k) {
                // Compared by position and not by index, since an STL has no shared vertices and
                // its indices need not agree with the PLY's. The triangles still have to come in
                // the same order with the same first corner.
                ASSERT_EQ(stl.positions[stl.triangles[t][k]], ply.positions[ply.triangles[t][k]]) << "triangle " << t;
            }
        }
    }
}

TEST(MeshFiles, AShapeTheImageCannotCloseFailsAndKeepsTheOlderMesh) {
    struct Case {
        const char* name;
        Shape shape;
        std::int32_t width;
        std::int32_t height;
        const char* message;
    };
    // The shapes carry 0 x 0 as their image size; the real size is in the two fields after the
    // shape, which writeRelief uses. Each size is just below what the shape needs: 2 columns round
    // a tube, 2 rows from pole to pole, 1 row for a solid.
    const Case cases[] = {
        {"tube of 2 columns", {"", core::Cylinder, 360, 10, 0, 0, true, 1.0, 1}, 2, 4, "at least 3 columns"},
        {"globe of 2 rows", {"", core::Sphere, 360, 180, 0, 0, true, 0.0, 1}, 4, 2, "at least 3 rows"},
        {"solid of 1 row", {"", core::Plane, 10, 10, 0, 0, false, 1.0, 1}, 4, 1, "1 pixel high"},
    };
    TempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = folder.file("fail.glb");
        // Written anew for each case, so the check at the end cannot pass on what an earlier case
        // left behind.
        testsupport::writeText(output, "an older mesh");
        try {
            // Generates without reading back, because the run is expected to throw before there is
            // a mesh to read.
            meshtest::generate(meshtest::paramsFor(c.shape, meshtest::writeRelief(folder, c.width, c.height), output,
                                                   MeshFormat::Glb));
            ADD_FAILURE() << "the run succeeded";
        } catch (const core::Error& error) {
            EXPECT_EQ(error.cause(), core::Cause::ImageTooSmall);
            EXPECT_NE(error.explanation().find(c.message), std::string::npos) << error.explanation();
        }
        // Holds for a run that fails before it touches the output path; one that had opened the
        // file for writing first would have emptied it.
        EXPECT_EQ(testsupport::readText(output), "an older mesh");
    }
}

} // namespace
