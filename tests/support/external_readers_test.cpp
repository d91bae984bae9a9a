// assimp, VTK, admesh and the glTF validator on hand-written files: they accept the good ones, and
// what they report on broken ones reaches the test.
#include "tests/support/external_readers.h"

#include "tests/support/hand_written_files.h"
#include "tests/support/solid_fixtures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace testsupport {
namespace {

// Hands back the path so that a test can write a file and pass it to a reader in one expression.
// The file lives in dir, so dir has to outlast every use of the path.
std::string written(const TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = dir.file(name);
    writeBytes(path, bytes);
    return path;
}

// Turns the outcome of action into text that a test can search. Only std::runtime_error is caught,
// so an exception of another type still fails the test. When nothing is thrown the result is "no
// error", which holds none of the phrases the tests look for.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

TEST(ExternalReaders, AssimpReadsEveryHandWrittenFile) {
    TempDir dir;
    // Formats differ in vertex order and in whether corners are shared, so the comparison is
    // between sorted sets of distinct positions.
    std::vector<std::array<float, 3>> corners = tetrahedron().positions;
    std::sort(corners.begin(), corners.end());
    for (const HandWrittenFile& file : tetrahedronFiles()) {
        const AssimpMesh mesh = readWithAssimp(written(dir, file.name, file.bytes));
        EXPECT_EQ(mesh.meshCount, 1u) << file.name;
        EXPECT_EQ(mesh.triangleCount, 4u) << file.name;
        EXPECT_EQ(mesh.otherFaceCount, 0u) << file.name;
        // assimp gives STL's facet normals to the vertices.
        EXPECT_EQ(mesh.hasNormals, !file.expected.normals.empty() || !file.expected.facetNormals.empty()) << file.name;
        EXPECT_EQ(mesh.hasUvs, !file.expected.uvs.empty()) << file.name;
        std::vector<std::array<float, 3>> distinct = mesh.positions;
        std::sort(distinct.begin(), distinct.end());
        // std::unique drops only neighbouring duplicates, hence the sort before it. An STL file
        // gives 4 * 3 = 12 positions, which shrink to the 4 corners. Exact comparison works
        // because the coordinates are 0 and 1.
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        EXPECT_EQ(distinct, corners) << file.name;
    }
}

TEST(ExternalReaders, VtkReadsThePlyLaidOutAsTheCommandLineWritesIt) {
    TempDir dir;
    const IndexedMesh expected = tetrahedronWithNormalsAndUvs();
    const VtkPoints points = readPlyWithVtk(written(dir, "tetrahedron.ply", tetrahedronPly()));
    // Neither side is sorted here, so a reader that permuted the points would fail even with the
    // right set of them.
    EXPECT_EQ(points.positions, expected.positions);
    EXPECT_EQ(points.uvs, expected.uvs);
}

TEST(ExternalReaders, AdmeshFindsNothingWrongWithTheTetrahedron) {
    TempDir dir;
    const AdmeshReport report = admeshReport(written(dir, "tetrahedron.stl", tetrahedronStl()));
    EXPECT_EQ(report.facets, 4) << report.output;
    EXPECT_EQ(report.finalFacets, 4) << report.output;
    EXPECT_EQ(report.openEdges, 0) << report.output;
    EXPECT_EQ(report.parts, 1) << report.output;
    // A corner tetrahedron with three edges of length 1 along the axes has volume 1 * 1 * 1 / 6.
    // The tolerance is needed because the number comes from admesh's printed report.
    EXPECT_NEAR(report.volume, 1.0 / 6, 1e-6) << report.output;
    // These are counts, so their sum is 0 exactly when each of them is 0.
    EXPECT_EQ(report.degenerateFacets + report.edgesFixed + report.facetsRemoved + report.facetsAdded +
                  report.facetsReversed + report.backwardsEdges + report.normalsFixed,
              0)
        << report.output;
}

TEST(ExternalReaders, AdmeshCountsTheFaultsOfABrokenCube) {
    IndexedMesh missingFace = unitCube();
    // Two triangles make up one square face. Its four border edges belong to four different facets
    // of the neighbouring faces, so each of those has one open edge: {4, 0, 0}.
    missingFace.triangles.erase(missingFace.triangles.begin(), missingFace.triangles.begin() + 2);
    // The +z face: admesh takes the orientation of the first facet as the right one.
    IndexedMesh flippedFace = unitCube();
    // Exchanging two corners turns (a, b, c) into (a, c, b), which reverses the winding but keeps
    // the same edges. No edge is left open, and admesh reports the two turned triangles as
    // reversed. Flipping triangles 0 and 1 instead would make the rest of the cube count as wrong.
    std::swap(flippedFace.triangles[2][1], flippedFace.triangles[2][2]);
    std::swap(flippedFace.triangles[3][1], flippedFace.triangles[3][2]);
    struct BrokenCube {
        const char* name;
        IndexedMesh mesh;
        std::array<int, 3> facetsWithOpenEdges;
        int facetsReversed; // -1: not checked, admesh turns some of the facets it fills a hole with
    };
    const BrokenCube cases[] = {
        {"missing-face.stl", missingFace, {4, 0, 0}, -1},
        {"flipped-face.stl", flippedFace, {0, 0, 0}, 2},
    };
    TempDir dir;
    for (const BrokenCube& c : cases) {
        const AdmeshReport report = admeshReport(written(dir, c.name, stlBytes(c.mesh)));
        EXPECT_EQ(report.facets, static_cast<int>(c.mesh.triangles.size())) << c.name << report.output;
        EXPECT_EQ(report.facetsWithOpenEdges, c.facetsWithOpenEdges) << c.name << report.output;
        if (c.facetsReversed >= 0) {
            EXPECT_EQ(report.facetsReversed, c.facetsReversed) << c.name << report.output;
        }
    }
}

TEST(ExternalReaders, GltfValidatorJudgesThePositionBounds) {
    struct Bounds {
        const char* name;
        // JSON text, put unchanged into the file as the maximum of the position accessor. The
        // positions themselves stay the same, with a true maximum of [1,1,1], so [1,1,2] is wrong
        // in z alone.
        std::string positionMax;
        int errors;
        const char* code; // of the error, if any
    };
    const Bounds cases[] = {
        {"right.glb", "[1,1,1]", 0, nullptr},
        {"wrong-max.glb", "[1,1,2]", 1, "ACCESSOR_MAX_MISMATCH"},
    };
    TempDir dir;
    for (const Bounds& c : cases) {
        const GltfValidatorReport report = gltfValidatorReport(written(dir, c.name, tetrahedronGlb(c.positionMax)));
        // Joined into one string that serves both as the failure message and as the text searched
        // for the error code.
        std::string messages;
        for (const std::string& message : report.messages) {
            messages += "\n  " + message;
        }
        EXPECT_EQ(report.errors, c.errors) << c.name << messages;
        EXPECT_EQ(report.warnings, 0) << c.name << messages;
        if (c.code != nullptr) {
            // Each message starts with its severity and code, so finding "error " directly before
            // the code also proves that the issue was not a mere warning.
            EXPECT_NE(messages.find(std::string("error ") + c.code), std::string::npos) << c.name << messages;
        }
    }
}

TEST(ExternalReaders, AFileATheToolRefusesIsAnError) {
    TempDir dir;
    const std::vector<std::uint8_t> glb = tetrahedronGlb();
    const std::vector<std::uint8_t> stl = tetrahedronStl();
    // The lengths in the file still describe the whole of it, while the last two 4-byte indices
    // are gone.
    const std::string shortGlb = written(dir, "short.glb", {glb.begin(), glb.end() - 8});
    // A whole file has 80 + 4 + 4 * 50 = 284 bytes. One byte less leaves the last facet record
    // incomplete.
    const std::string shortStl = written(dir, "short.stl", {stl.begin(), stl.end() - 1});
    EXPECT_NE(errorOf([&] { readWithAssimp(shortGlb); }).find("assimp cannot read " + shortGlb), std::string::npos);
    EXPECT_NE(errorOf([&] { admeshReport(shortStl); }).find("admesh refused " + shortStl), std::string::npos);
    const std::vector<std::uint8_t> ply = tetrahedronPly();
    // A face takes 1 + 3 * 4 = 13 bytes, so cutting 20 removes the last face and 7 bytes of the
    // one before. The vertices remain complete.
    const std::string shortPly = written(dir, "short.ply", {ply.begin(), ply.end() - 20});
    EXPECT_NE(errorOf([&] { readPlyWithVtk(shortPly); }).find("VTK could not read " + shortPly), std::string::npos);
    // This file is never written; dir only supplies a path for it.
    EXPECT_NE(errorOf([&] { gltfValidatorReport(dir.file("absent.glb")); }).find("could not check"), std::string::npos);
}

// Puts PATH back when the test ends, however it ends.
class PathChange {
public:
    explicit PathChange(const std::string& path) : m_previous(std::getenv("PATH")) {
        ::setenv("PATH", path.c_str(), 1);
    }
    ~PathChange() { ::setenv("PATH", m_previous.c_str(), 1); }
    PathChange(const PathChange&) = delete;
    PathChange& operator=(const PathChange&) = delete;

private:
    // A copy of its own, because the pointer from getenv may no longer be valid once setenv has
    // replaced the value.
    std::string m_previous;
};

TEST(ExternalReaders, AMissingProgramIsAnErrorNotASkip) {
    TempDir dir;
    // Both files are good and are written before PATH changes, so the missing program is the only
    // reason left for a failure.
    const std::string stl = written(dir, "tetrahedron.stl", tetrahedronStl());
    const std::string glb = written(dir, "tetrahedron.glb", tetrahedronGlb());
    // The directory holds just the two mesh files, so a search of PATH finds no program. Being
    // declared after dir, this object is destroyed first, and PATH is back before the directory
    // object goes.
    const PathChange emptyPath(dir.path().string());
    EXPECT_NE(errorOf([&] { admeshReport(stl); }).find("cannot start admesh"), std::string::npos);
    EXPECT_NE(errorOf([&] { gltfValidatorReport(glb); }).find("cannot start node"), std::string::npos);
}

} // namespace
} // namespace testsupport
