// Which way is up in each file: Z as made (the exact OBJ and every format by default), Y in a glTF
// file and wherever the run asks for it. Y up is the same mesh turned a quarter about X, not a
// mirror: a relief faces up along +Y and a solid keeps its volume.
#include "tests/mesh/mesh_test_support.h"
#include "tests/support/closed_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using core::MeshFormat;
using meshtest::Shape;
using testsupport::IndexedMesh;
using testsupport::TempDir;

// An open surface: no thickness and no closed shells. Of the number pairs the first is the
// surface's extent and the second, 6 x 5, the image's columns and rows.
const Shape kRelief{"relief", core::Plane, 100, 80, 6, 5, false, 0.0, 0};
const Shape kTile{"tile", core::Plane, 100, 80, 6, 5, false, 5.0, 1};
// Has one closed shell although its thickness is 0: a full turn from pole to pole closes without a
// base.
const Shape kGlobe{"globe", core::Sphere, 360, 180, 8, 6, true, 0.0, 1};

// Widened to double before subtracting, so that the small edges between neighbouring vertices do
// not lose digits to float rounding.
std::array<double, 3> sub(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return {double(a[0]) - b[0], double(a[1]) - b[1], double(a[2]) - b[2]};
}

// The direction a triangle faces (its corners counter-clockwise seen from there), unnormalised.
std::array<double, 3> facing(const IndexedMesh& mesh, const std::array<std::uint32_t, 3>& t) {
    const auto u = sub(mesh.positions[t[1]], mesh.positions[t[0]]);
    const auto v = sub(mesh.positions[t[2]], mesh.positions[t[0]]);
    // The cross product u x v. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1), facing along +Z;
    // swapping two corners would turn the sign.
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

// The file name carries the up axis, so the two versions of a shape do not overwrite each other.
// It leaves out the attributes: a later call may replace the file, which does no harm as the mesh
// has already been read into memory.
IndexedMesh make(const TempDir& folder, const Shape& shape, MeshFormat format, core::UpAxis up, bool attributes) {
    const std::string image = meshtest::writeRelief(folder, shape.width, shape.height);
    const std::string name = std::string(shape.name) + (up == core::UpAxis::Y ? "_y." : "_z.") +
                             core::formatName(format);
    core::GenerationParams params = meshtest::paramsFor(shape, image, folder.file(name), format);
    params.Mesh.up = up;
    params.Mesh.normals = attributes;
    params.Mesh.uv = attributes;
    return meshtest::generateAndRead(params);
}

// Glb is left out because it comes out Y up even when Z is asked for, so it has no Z-up partner to
// compare with.
TEST(MeshAxes, YUpIsTheZUpMeshTurnedAQuarterAboutXInEveryFormat) {
    TempDir folder;
    for (const Shape& shape : {kRelief, kTile, kGlobe}) {
        for (const MeshFormat format : {MeshFormat::Obj, MeshFormat::Ply, MeshFormat::Stl}) {
            for (const bool attributes : {false, true}) {
                SCOPED_TRACE(testing::Message() << shape.name << " " << core::formatName(format)
                                                << (attributes ? " with normals and uv" : ""));
                const IndexedMesh zUp = make(folder, shape, format, core::UpAxis::Z, attributes);
                const IndexedMesh yUp = make(folder, shape, format, core::UpAxis::Y, attributes);
                // Exact equality is possible because the turn takes (x, y, z) to (x, z, -y): two
                // coordinates change places and one its sign, without any rounding. (1, 2, 3)
                // becomes (1, 3, -2).
                EXPECT_EQ(yUp.positions, meshtest::turnedYUp(zUp.positions));
                EXPECT_EQ(yUp.normals, meshtest::turnedYUp(zUp.normals));
                EXPECT_EQ(yUp.uvs, zUp.uvs) << "texture coordinates are no direction";
                // A turn keeps the corner order valid. A mirror would turn the faces inside out
                // unless two corners of each triangle were swapped.
                EXPECT_EQ(yUp.triangles, zUp.triangles) << "the same corners in the same order";
                // Has to hold before the loop indexes both lists; two empty lists pass.
                ASSERT_EQ(yUp.facetNormals.size(), zUp.facetNormals.size());
                for (std::size_t t = 0; t < yUp.facetNormals.size(); ++t) {
                    const auto& turned = yUp.facetNormals[t];
                    const auto& made = zUp.facetNormals[t];
                    EXPECT_FLOAT_EQ(turned[0], made[0]);
                    EXPECT_FLOAT_EQ(turned[1], made[2]);
                    EXPECT_FLOAT_EQ(turned[2], -made[1]);
                }
            }
        }
    }
}

TEST(MeshAxes, AReliefFacesUpAlongYInGltfAndAlongZByDefault) {
    TempDir folder;
    const struct {
        MeshFormat format;
        core::UpAxis up;
        // Index of the coordinate that points up: 1 is y, 2 is z.
        int axis;
    } cases[] = {
        {MeshFormat::Glb, core::UpAxis::Z, 1}, // a glTF file whatever the default
        {MeshFormat::Ply, core::UpAxis::Z, 2},
        {MeshFormat::Obj, core::UpAxis::Y, 1},
        {MeshFormat::Stl, core::UpAxis::Y, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << core::formatName(c.format) << " axis " << c.axis);
        const IndexedMesh mesh = make(folder, kRelief, c.format, c.up, false);
        ASSERT_FALSE(mesh.triangles.empty());
        for (const auto& t : mesh.triangles) {
            const auto n = facing(mesh, t);
            // A height field has no overhangs, so even its steepest triangle has a positive part
            // along the up axis. A mesh mirrored instead of turned would fail here.
            ASSERT_GT(n[c.axis], 0.0) << "faces up";
        }
        // The heights (-10..100 over a relief 100 wide) lie along the up axis.
        float low = mesh.positions.front()[c.axis];
        float high = low;
        for (const auto& p : mesh.positions) {
            low = std::min(low, p[c.axis]);
            high = std::max(high, p[c.axis]);
        }
        EXPECT_GE(low, -10.0f);
        EXPECT_LE(high, 100.0f);
        // The bounds above would also hold for a flat sheet; the spread shows that the relief
        // itself runs along this axis.
        EXPECT_GT(high - low, 10.0f);
    }
}

// Takes the two closed shapes, as an open relief encloses no volume.
TEST(MeshAxes, ASolidTurnedYUpIsStillClosedWithItsVolume) {
    TempDir folder;
    for (const Shape& shape : {kTile, kGlobe}) {
        SCOPED_TRACE(shape.name);
        const IndexedMesh zUp = make(folder, shape, MeshFormat::Ply, core::UpAxis::Z, false);
        const IndexedMesh glb = make(folder, shape, MeshFormat::Glb, core::UpAxis::Y, false);
        // Comparing with an empty list, not just testing for emptiness, prints the problems found
        // when the check fails.
        EXPECT_EQ(testsupport::closedMeshProblems(glb, {shape.shells}), std::vector<std::string>{});
        const double made = testsupport::signedVolume(zUp);
        // The signed volume is positive when the triangles face outwards. A mirrored mesh would
        // keep its size but turn the sign, so the comparison below catches a mirror as well as a
        // change of scale.
        EXPECT_GT(made, 0.0);
        EXPECT_NEAR(testsupport::signedVolume(glb), made, 1e-6 * made);
    }
}

} // namespace
