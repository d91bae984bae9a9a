// Mesh files taken by readers written by others: assimp reads every format, VTK reads a PLY's
// texture coordinates, admesh finds nothing to repair in a solid STL, and the glTF validator finds
// no error in a GLB.
#include "tests/mesh/mesh_test_support.h"
#include "tests/support/external_readers.h"

#include <gtest/gtest.h>

namespace {

using core::MeshFormat;
using meshtest::Shape;
using testsupport::TempDir;

// The last four values of each row are the weld flag, the solid value and the number of closed
// shells expected in the mesh. The hollow ball expects 2 shells, the tile and the tube 1. The
// globe is closed by its weld alone, with a solid value of 0, and the relief stays open with 0
// shells.
const Shape kTile{"printable tile", core::Plane, 100, 80, 9, 7, false, 4.0, 1};
const Shape kHollowBall{"hollow ball", core::Sphere, 360, 180, 12, 9, true, 20.0, 2};
const Shape kTube{"tube", core::Cylinder, 360, 300, 12, 9, true, 5.0, 1};
const Shape kGlobe{"globe", core::Sphere, 360, 180, 12, 9, true, 0.0, 1};
const Shape kRelief{"relief", core::Plane, 100, 80, 9, 7, false, 0.0, 0};

struct Options {
    bool normals;
    bool uv;
};
// Both switches in all four combinations, so a reader also meets files that hold only one of the
// two attributes.
constexpr Options kOptionSets[] = {{false, false}, {true, false}, {false, true}, {true, true}};

// Repeated calls for one format give the same output path, m.obj for instance, so a file must be
// read before the next run overwrites it. The relief is written again too, but its fixed default
// seed makes it identical each time.
core::GenerationParams paramsWith(const Shape& shape, const TempDir& folder, MeshFormat format, Options options) {
    core::GenerationParams params = meshtest::paramsFor(shape, meshtest::writeRelief(folder, shape.width, shape.height),
                                                        folder.file(std::string("m.") + core::formatName(format)),
                                                        format);
    params.Mesh.normals = options.normals;
    params.Mesh.uv = options.uv;
    return params;
}

TEST(MeshReaders, AssimpReadsEveryFormatWithWhatWasAskedFor) {
    TempDir folder;
    for (const MeshFormat format : {MeshFormat::Obj, MeshFormat::Stl, MeshFormat::Ply, MeshFormat::Glb}) {
        for (const Options options : kOptionSets) {
            SCOPED_TRACE(std::string(core::formatName(format)) + (options.normals ? " normals" : "") +
                         (options.uv ? " uv" : ""));
            const core::GenerationParams params = paramsWith(kHollowBall, folder, format, options);
            const testsupport::IndexedMesh written = meshtest::generateAndRead(params);
            const testsupport::AssimpMesh read = testsupport::readWithAssimp(params.OutputPath);
            EXPECT_EQ(read.triangleCount, written.triangles.size());
            EXPECT_EQ(read.otherFaceCount, 0u);
            // An STL facet has a normal whatever the options say, and the format has no place for
            // texture coordinates, so neither switch can be checked there.
            if (format != MeshFormat::Stl) {
                EXPECT_EQ(read.hasNormals, options.normals);
                EXPECT_EQ(read.hasUvs, options.uv);
            }
        }
    }
}

// VTK takes texture coordinates under other names than Blender does; both must find them.
TEST(MeshReaders, VtkReadsThePlyVerticesAndTextureCoordinates) {
    TempDir folder;
    for (const Options options : kOptionSets) {
        SCOPED_TRACE(std::string(options.normals ? "normals" : "") + (options.uv ? " uv" : ""));
        const core::GenerationParams params = paramsWith(kHollowBall, folder, MeshFormat::Ply, options);
        const testsupport::IndexedMesh written = meshtest::generateAndRead(params);
        const testsupport::VtkPoints read = testsupport::readPlyWithVtk(params.OutputPath);
        // Vectors are compared whole, so VTK must find the same values in the same vertex order as
        // the tests' own reader, with no tolerance for rounding.
        EXPECT_EQ(read.positions, written.positions);
        EXPECT_EQ(read.uvs, written.uvs);
        // Without this check, a file that lacks the coordinates asked for would pass, since both
        // readers would return an empty list and agree.
        EXPECT_EQ(read.uvs.empty(), !options.uv);
    }
}

TEST(MeshReaders, AdmeshFindsNothingToRepairInASolid) {
    TempDir folder;
    // The open relief is left out: its border edges belong to one triangle each and would be
    // counted as open.
    for (const Shape& shape : {kTile, kHollowBall, kTube, kGlobe}) {
        SCOPED_TRACE(shape.name);
        const core::GenerationParams params = paramsWith(shape, folder, MeshFormat::Stl, {});
        meshtest::generate(params);
        const testsupport::AdmeshReport report = testsupport::admeshReport(params.OutputPath);
        // Adds admesh's own output to the message of each check that fails below, next to the
        // shape's name.
        SCOPED_TRACE(report.output);
        EXPECT_EQ(report.openEdges, 0);
        // Separate closed surfaces count as parts, so the hollow ball must give 2 and the other
        // shapes 1.
        EXPECT_EQ(report.parts, static_cast<int>(shape.shells));
        EXPECT_EQ(report.degenerateFacets, 0);
        EXPECT_EQ(report.edgesFixed, 0);
        EXPECT_EQ(report.facetsRemoved, 0);
        EXPECT_EQ(report.facetsAdded, 0);
        EXPECT_EQ(report.facetsReversed, 0);
        EXPECT_EQ(report.backwardsEdges, 0);
        EXPECT_EQ(report.normalsFixed, 0);
        EXPECT_GT(report.volume, 0.0);
    }
}

TEST(MeshReaders, TheGltfValidatorFindsNoErrorInAnyGlb) {
    TempDir folder;
    // An open surface is valid in a GLB, so the relief can take part here, unlike in the admesh
    // test.
    for (const Shape& shape : {kRelief, kTile, kGlobe, kHollowBall}) {
        for (const Options options : kOptionSets) {
            SCOPED_TRACE(std::string(shape.name) + (options.normals ? " normals" : "") + (options.uv ? " uv" : ""));
            const core::GenerationParams params = paramsWith(shape, folder, MeshFormat::Glb, options);
            meshtest::generate(params);
            const testsupport::GltfValidatorReport report = testsupport::gltfValidatorReport(params.OutputPath);
            EXPECT_EQ(report.errors, 0) << ::testing::PrintToString(report.messages);
            EXPECT_EQ(report.warnings, 0) << ::testing::PrintToString(report.messages);
        }
    }
}

} // namespace
