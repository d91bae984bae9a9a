// Files that are not meshes, or broken ones: each gives a core::Error whose message and
// explanation name the file and say what is wrong, never a crash. And a read stopped through its
// progress report.
#include "core/error.h"
#include "tests/support/temp_dir.h"
#include "tests/view/file_bytes.h"
#include "tests/view/view_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

using viewtest::FileBytes;

// One broken input and the text its failure must contain. With an empty file name nothing is
// written and the test reads a path that does not exist.
struct Case {
    const char* name;
    std::string file; // created with bytes unless empty
    std::string bytes;
    const char* says; // in the explanation
    // Further files for the same folder, as name and bytes, such as a glTF buffer that is too
    // short. The default lets the other rows leave it out.
    std::vector<std::pair<std::string, std::string>> beside = {};
};

// The count in the header and the records written are independent, so the two can disagree. The
// header takes 84 bytes and a record 50: a count of 2 with one record claims 184 bytes in a file
// of 134.
std::string binaryStl(std::uint32_t count, std::size_t records) {
    FileBytes bytes;
    bytes.text(std::string(80, ' ')).put(count);
    for (std::size_t r = 0; r < records; ++r) {
        bytes.floats({0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0}).put(std::uint16_t{0});
    }
    return bytes.bytes();
}

// The counts are only declared here; the caller appends the data and may give less of it, or
// values that do not fit.
std::string plyHeader(const std::string& format, int vertices, int faces) {
    return "ply\nformat " + format + " 1.0\nelement vertex " + std::to_string(vertices) +
           "\nproperty float x\nproperty float y\nproperty float z\nelement face " + std::to_string(faces) +
           "\nproperty list uchar int vertex_indices\nend_header\n";
}

// One triangle whose third corner is the caller's: 2 is valid, while 3 and -1 fall outside the
// three vertices. The face takes 13 bytes, a count byte and three 4-byte indices, so a cut of 3
// leaves the last index with a single byte.
std::string plyBinary(int corner, std::size_t cut = 0) {
    FileBytes bytes;
    bytes.text(plyHeader("binary_little_endian", 3, 1));
    bytes.floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
    bytes.put(std::uint8_t{3}).put(0).put(1).put(corner);
    std::string text = bytes.bytes();
    text.resize(text.size() - cut);
    return text;
}

// A glTF document of one triangle whose buffer is given, with accessor 0's count and indices.
std::string gltf(const std::string& buffer, int count = 3, const std::string& indices = "") {
    // View 0 has 36 bytes, room for exactly three positions of 12 bytes, so a count of 4 needs 48
    // and runs past it. Accessor 1 reads three one-byte indices from byte 36 on, but the primitive
    // uses it only when the indices argument names it. That argument starts with its own comma
    // because it is pasted in after the attributes.
    return R"({"asset":{"version":"2.0"},"meshes":[{"primitives":[{"attributes":{"POSITION":0})" + indices +
           R"(}]}],"buffers":[)" + buffer +
           R"(],"bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":4}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":)" +
           std::to_string(count) +
           R"(,"type":"VEC3"},{"bufferView":1,"componentType":5121,"count":3,"type":"SCALAR"}]})";
}

// 1024 triangles placed 2^19 times by nodes that each place their child twice: a file of 4 KiB
// that stands for 2^29 triangles.
std::string manyPlaced() {
    // Node 0 names node 1 twice, node 1 names node 2 twice, and so on to node 19, which holds the
    // mesh; each level doubles the number of paths, giving 2^19. The chain is 20 nodes deep, well
    // under the 64 levels at which another case fails, so the triangle count is what ends this
    // read.
    std::string nodes;
    for (int level = 0; level < 19; ++level) {
        const std::string child = std::to_string(level + 1);
        nodes += R"({"children":[)" + child + "," + child + "]},";
    }
    // The buffer is 36 bytes of positions and 3072 one-byte indices, 3108 in all. Base64 turns 3
    // bytes into 4 characters, so that is 4 * 1036 characters with no padding. The letter A stands
    // for zero bits, which makes every index 0 and keeps it within the three vertices.
    return R"({"asset":{"version":"2.0"},"meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
           R"("buffers":[{"byteLength":3108,"uri":"data:;base64,)" +
           std::string(4 * 1036, 'A') +
           R"("}],"bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":3072}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},)"
           R"({"bufferView":1,"componentType":5121,"count":3072,"type":"SCALAR"}],"nodes":[)" +
           nodes + R"({"mesh":0}],"scenes":[{"nodes":[0]}]})";
}

// Three positions in 36 bytes, three one-byte indices and a filler byte: 40 bytes, as the two
// buffer views of gltf() expect. A lastIndex of 2 gives a valid triangle, 7 one that points past
// the vertices.
std::string triangleBytes(std::uint8_t lastIndex) {
    FileBytes bytes;
    bytes.floats({0, 0, 0, 1, 0, 0, 0, 1, 0})
        .put(std::uint8_t{0})
        .put(std::uint8_t{1})
        .put(lastIndex)
        .put(std::uint8_t{0});
    return bytes.bytes();
}

// The declared length is taken from the bytes themselves, so a case built on this buffer fails for
// its own fault and not for a wrong byteLength.
std::string dataBuffer(const std::string& bytes) {
    return R"({"byteLength":)" + std::to_string(bytes.size()) + R"(,"uri":"data:application/gltf-buffer;base64,)" +
           viewtest::base64(bytes) + R"("})";
}

std::vector<Case> cases() {
    const std::string triangle = dataBuffer(triangleBytes(2));
    // Three header fields of 4 bytes and two bytes of text make 14 bytes, while the third field
    // claims 5000.
    FileBytes glbTruncated;
    glbTruncated.put(std::uint32_t{0x46546C67}).put(std::uint32_t{2}).put(std::uint32_t{5000}).text("{}");
    // Messages count lines, faces and vertices of the data from 1, but PLY and glTF indices start
    // at 0, so index 3 is already past three vertices. In an OBJ file -1 is the latest vertex and
    // -3 the first of three, so -4 reaches too far back. The thirty-digit corner must be reported
    // as 10^18, a bounded value and not an overflowed one. The picture's bytes are given with
    // their length, 16, because a string built from the literal alone would end at its first zero
    // byte.
    return {
        {"missing file", "", "", "no such file"},
        {"unknown extension", "mesh.txt", "v 0 0 0", "not a mesh file: expected .obj, .stl, .ply, .gltf or .glb"},
        {"empty obj", "empty.obj", "", "holds no triangles"},
        {"obj of comments", "notes.obj", "# nothing here\n\n", "holds no triangles"},
        {"a picture named .obj", "picture.obj", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "holds no triangles"},
        {"obj corner past the vertices", "past.obj", "v 0 0 0\nv 1 0 0\nf 1 2 3\n",
         "line 3: a face refers to vertex 3 of 2"},
        {"obj corner counting back too far", "back.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf -1 -2 -4\n", "vertex -4 of 3"},
        {"obj corner of thirty digits", "digits.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 " + std::string(30, '9') + "\n",
         "vertex 1000000000000000000 of 3"},
        {"obj corner zero", "zero.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 0 1 2\n", "vertex 0 of 3"},
        {"obj texture coordinate past the end", "vt.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nf 1/1 2/2 3/1\n",
         "texture coordinate 2 of 1"},
        {"obj coordinate not a number", "nan.obj", "v nan 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n",
         "line 1: a coordinate that is not a finite number"},
        {"obj vertex of two numbers", "short.obj", "v 1 2\n", "line 1: a line of fewer than 3 numbers"},
        {"obj face of two corners", "two.obj", "v 0 0 0\nv 1 0 0\nf 1 2\n", "a face of fewer than three corners"},
        {"obj corner of letters", "letters.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 two 3\n", "not a vertex number"},
        {"stl cut short", "cut.stl", binaryStl(2, 1), "a binary STL of 2 triangles takes 184 bytes, the file has 134"},
        {"stl with bytes after its triangles", "long.stl", binaryStl(1, 1) + "xx",
         "a binary STL of 1 triangles takes 134 bytes, the file has 136"},
        {"stl shorter than its header", "tiny.stl", std::string(50, 'x'), "84 bytes of header"},
        {"stl claiming four billion triangles", "huge.stl", binaryStl(0xFFFFFFFF, 1), "4294967295 triangles"},
        {"ascii stl facet of two vertices", "two.stl",
         "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\nendfacet\nendsolid s\n",
         "line 2: a facet with 2 vertices instead of three"},
        {"ascii stl vertex not a number", "word.stl", "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 zero 0\n",
         "line 4: a vertex without three finite coordinates"},
        {"ply without end_header", "open.ply", "ply\nformat ascii 1.0\nelement vertex 0\n", "no \"end_header\""},
        {"ply of an unknown format", "middle.ply", "ply\nformat binary_middle_endian 1.0\nend_header\n",
         "unknown format \"binary_middle_endian\""},
        {"ply without x", "nox.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float y\nend_header\n1\n",
         "no x, y and z"},
        {"ply cut short", "cut.ply", plyBinary(2, 3), "the data ends inside face 1"},
        {"ply corner past the vertices", "past.ply", plyBinary(3), "face 1 refers to vertex 3, the file has 3"},
        {"ply negative corner", "negative.ply", plyBinary(-1), "face 1 refers to vertex -1"},
        {"ply list of a negative count", "count.ply",
         FileBytes()
             .text("ply\nformat binary_little_endian 1.0\nelement vertex 0\nproperty float x\nproperty float y\n"
                   "property float z\nelement face 1\nproperty list short int vertex_indices\nend_header\n")
             .put(std::int16_t{-3})
             .bytes(),
         "face 1 has a list of -3 items"},
        {"ascii ply word for a number", "word.ply", plyHeader("ascii", 3, 1) + "0 0 0\n1 zero 0\n",
         "vertex 2 holds a value that is not a number"},
        {"ascii ply cut short", "cut_ascii.ply", plyHeader("ascii", 3, 1) + "0 0 0\n1 0 0\n0 1 0\n3 0 1",
         "the data ends inside face 1"},
        {"not a ply", "text.ply", "solid s\n", "it does not start with \"ply\""},
        {"gltf not json", "broken.gltf", "{\"asset\": [1, 2", "JSON: an array without its ']'"},
        {"gltf nested too deep", "deep.gltf", std::string(100000, '['), "JSON: values nested too deep"},
        {"gltf accessor past its view", "past.gltf", gltf(triangle, 4),
         "accessors[0] reaches past the end of bufferViews[0]"},
        {"gltf index past the vertices", "index.gltf", gltf(dataBuffer(triangleBytes(7)), 3, R"(,"indices":1)"),
         "triangle 1 refers to vertex 7, the primitive has 3"},
        {"gltf buffer file missing", "gone.gltf", gltf(R"({"byteLength":40,"uri":"gone.bin"})"),
         "buffers[0] is the file"},
        {"gltf buffer file short",
         "short.gltf",
         gltf(R"({"byteLength":40,"uri":"short.bin"})"),
         "buffers[0] has 8 bytes, its byteLength is 40",
         {{"short.bin", "12345678"}}},
        {"gltf broken base64", "b64.gltf", gltf(R"({"byteLength":40,"uri":"data:;base64,AAAA*AAA"})"),
         "base64 text holds '*'"},
        {"gltf of version 1", "old.gltf", R"({"asset":{"version":"1.0"}})", "it is glTF 1.0, not 2.0"},
        {"gltf node its own child", "loop.gltf",
         R"({"asset":{"version":"2.0"},"nodes":[{"children":[0]}],"scenes":[{"nodes":[0]}]})", "deeper than 64 levels"},
        {"gltf placing a mesh too often", "many.gltf", manyPlaced(), "the nodes place more than 268435456 triangles"},
        {"glb cut short", "cut.glb", glbTruncated.bytes(), "the header gives a length of 5000 bytes, the file has 14"},
        {"glb not a glb", "text.glb", "{\"asset\":{}} padding padding", "it does not start with a GLB header"},
    };
}

TEST(ViewFaults, EachFileGivesAnErrorNamingIt) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps files of earlier cases out, so that absent.obj and
        // gone.bin really are missing.
        testsupport::TempDir folder;
        const std::string path = folder.file(c.file.empty() ? "absent.obj" : c.file);
        if (!c.file.empty()) {
            testsupport::writeText(path, c.bytes);
        }
        // Written before the read, which looks for them next to the document.
        for (const auto& [name, bytes] : c.beside) {
            testsupport::writeText(folder.file(name), bytes);
        }
        const viewtest::Failure failure = viewtest::readFailure(path);
        // The cause is the same for all rows, from a missing file to a bad index; only the
        // explanation tells them apart. The path must be in both texts, the row's own words in the
        // explanation.
        EXPECT_EQ(failure.cause, core::Cause::MeshUnreadable);
        EXPECT_NE(failure.message.find(path), std::string::npos) << failure.message;
        EXPECT_NE(failure.explanation.find(path), std::string::npos) << failure.explanation;
        EXPECT_NE(failure.explanation.find(c.says), std::string::npos) << failure.explanation;
    }
}

TEST(ViewFaults, AFolderIsNoMesh) {
    testsupport::TempDir folder;
    // The name ends in .stl, a known extension, so the read has to fail on the folder itself and
    // not on the name.
    const std::string path = folder.file("folder.stl");
    std::filesystem::create_directory(path);
    const viewtest::Failure failure = viewtest::readFailure(path);
    EXPECT_EQ(failure.cause, core::Cause::MeshUnreadable);
    EXPECT_NE(failure.explanation.find("\"" + path + "\" cannot be read: it is a folder"), std::string::npos)
        << failure.explanation;
}

// The progress goes up in steps of about 1 % to 1 over both passes of a file over the budget, and
// a report that returns false stops the read.
TEST(ViewFaults, ProgressRisesAndStops) {
    testsupport::TempDir folder;
    const std::string path = folder.file("hills.obj");
    // Written once and read four times: for each budget one read runs to its end and one is
    // stopped.
    viewtest::generate(viewtest::writeHills(folder, 200, 150), path, {});
    // The larger budget is meant to keep the mesh whole and the smaller one to have it simplified;
    // the check on simplified below ties the result to the file's own triangle count.
    for (const std::uint64_t budget : {std::uint64_t{1'000'000}, std::uint64_t{5'000}}) {
        SCOPED_TRACE(budget);
        std::vector<double> reports;
        core::ViewMeshOptions options;
        options.triangleBudget = budget;
        options.progress = [&reports](double fraction) {
            reports.push_back(fraction);
            return true;
        };
        const core::ViewMesh mesh = core::readViewMesh(path, options);
        EXPECT_EQ(mesh.simplified, budget < mesh.fileTriangles);
        // Has to be an ASSERT: with no reports at all, the call to back() below would be
        // undefined.
        ASSERT_GE(reports.size(), 50u);
        // Steps of 1 % make about 100 reports, and the limit leaves room for one at either end. A
        // report for each block or line read would go far past it.
        EXPECT_LE(reports.size(), 102u);
        EXPECT_EQ(reports.back(), 1.0);
        for (std::size_t i = 1; i < reports.size(); ++i) {
            // Strictly greater, so a repeated value fails as well, and so does a second pass that
            // starts again from 0.
            ASSERT_GT(reports[i], reports[i - 1]);
            ASSERT_LE(reports[i] - reports[i - 1], 0.05) << "report " << i;
        }

        int calls = 0;
        // Returns true for the first two reports and false for the third. Only the callback is
        // replaced; the budget set above still holds, so the stop is tried on both kinds of read.
        options.progress = [&calls](double) { return ++calls < 3; };
        try {
            core::readViewMesh(path, options);
            ADD_FAILURE() << "not stopped";
        } catch (const core::Error& error) {
            // A stop has a cause of its own, which lets a caller tell it from a file that cannot
            // be read.
            EXPECT_EQ(error.cause(), core::Cause::Stopped);
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
        // The report that returned false must be the last: a fourth call would mean that the read
        // went on after it was told to stop.
        EXPECT_EQ(calls, 3);
    }
}

} // namespace
