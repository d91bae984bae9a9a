// The mesh file readers on hand-written files, good and broken.
#include "tests/support/mesh_file.h"

#include "tests/support/hand_written_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace testsupport {
namespace {

// Runs readMeshFile over the hand-written tetrahedron files, whole and damaged, each written to a
// temporary directory first. The first test compares the mesh member by member, so that a failure
// shows which part went wrong and in which file. The second makes broken files from good ones with
// small helpers that return new bytes and leave their input alone, and looks for the expected
// words in the exception's message.
TEST(MeshFile, ReadsEachFormatIntoTheMeshItHolds) {
    TempDir dir;
    for (const HandWrittenFile& file : tetrahedronFiles()) {
        const std::string path = dir.file(file.name);
        writeBytes(path, file.bytes);
        const IndexedMesh mesh = readMeshFile(path);
        EXPECT_EQ(mesh.positions, file.expected.positions) << file.name;
        EXPECT_EQ(mesh.normals, file.expected.normals) << file.name;
        EXPECT_EQ(mesh.uvs, file.expected.uvs) << file.name;
        EXPECT_EQ(mesh.triangles, file.expected.triangles) << file.name;
        EXPECT_EQ(mesh.facetNormals, file.expected.facetNormals) << file.name;
    }
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// Cuts count bytes off the end; count must not exceed the size, or the subtraction wraps.
std::vector<std::uint8_t> truncated(std::vector<std::uint8_t> bytes, std::size_t count) {
    bytes.resize(bytes.size() - count);
    return bytes;
}

// Overwrites without changing the length, so size checks still pass and the intended fault is the
// one found. The text must fit behind offset.
std::vector<std::uint8_t> withText(std::vector<std::uint8_t> bytes, std::size_t offset, const std::string& text) {
    std::memcpy(bytes.data() + offset, text.data(), text.size());
    return bytes;
}

// offset counts from the end when negative.
std::vector<std::uint8_t> withU32(std::vector<std::uint8_t> bytes, long offset, std::uint32_t value) {
    // An offset of -4 is the last four bytes, which in the PLY and GLB files hold the last index.
    const std::size_t at = offset < 0 ? bytes.size() - static_cast<std::size_t>(-offset) : std::size_t(offset);
    for (std::size_t i = 0; i < 4; ++i) {
        // Least significant byte first, as the binary formats here store it.
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return bytes;
}

// Replaces the first occurrence only. If from is missing, replace throws out_of_range, so a case
// cannot quietly run on an unchanged file.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

TEST(MeshFile, NamesTheFaultOfAMalformedFile) {
    const std::vector<std::uint8_t> stl = tetrahedronStl();
    const std::vector<std::uint8_t> ply = tetrahedronPly();
    const std::vector<std::uint8_t> glb = tetrahedronGlb();
    const std::string obj = tetrahedronObj(false, false);
    const std::string objWithUvs = tetrahedronObj(true, false);
    std::vector<std::uint8_t> plyQuad = ply;
    // A face is one count byte and three 4-byte indices, 13 bytes in all, so the count of the last
    // face lies 13 from the end.
    plyQuad[ply.size() - 13] = 4; // the last face's vertex count
    struct Malformed {
        // Doubles as the file name: its extension picks the reader, and the message must contain
        // it.
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    const Malformed cases[] = {
        {"short.stl", truncated(stl, 1), "4 triangles need 284 bytes, the file has 283"},
        {"ascii-looking.stl", withText(stl, 0, "solid"), "the header starts with \"solid\""},
        {"index.ply", withU32(ply, -4, 4), "face 3: index 4 out of range for 4 vertices"},
        {"short.ply", truncated(ply, 1), "truncated"},
        {"long.ply", bytesOf(std::string(ply.begin(), ply.end()) + '\0'), "1 bytes after the last element"},
        {"quad.ply", plyQuad, "face 3 has 4 vertices, not a triangle"},
        {"no-end.ply", bytesOf(replaced({ply.begin(), ply.end()}, "end_header", "end")), "unknown keyword 'end'"},
        {"uv-differ.ply",
         bytesOf(replaced({ply.begin(), ply.end()}, "texture_u\nproperty float texture_v",
                          "texture_v\nproperty float texture_u")),
         "vertex 1: texture_u texture_v differ from s t"},
        {"uv-half.ply", bytesOf(replaced({ply.begin(), ply.end()}, "texture_v", "texture_w")),
         "some of the texture coordinate (texture_u texture_v) properties, not all"},
        {"index.obj", bytesOf(obj + "f 1 2 5\r\n"), "line 10: index 5 out of range 1..4"},
        {"quad.obj", bytesOf(obj + "f 1 2 3 4\r\n"), "line 10: a face with 4 vertices, not a triangle"},
        {"number.obj", bytesOf(obj + "v 1 x 0\r\n"), "line 10: not a number: 'x'"},
        {"seam.obj", bytesOf(replaced(objWithUvs, "f 1/1", "f 1/2")), "uv index 2 differs from the position index 1"},
        {"uv-count.obj", bytesOf(objWithUvs + "vt 0 0\r\n"), "5 vt lines for 4 positions"},
        {"length.glb", withU32(glb, 8, static_cast<std::uint32_t>(glb.size() + 4)), "the header gives a length of"},
        {"index.glb", withU32(glb, -4, 4), "index 11 is 4, out of range for 4 vertices"},
        {"count.glb", tetrahedronGlb("[1,1,1]", 5), "accessor 0: 5 elements from byte 0 run past"},
        {"tetrahedron.xyz", bytesOf(obj), "no reader for the extension '.xyz'"},
    };
    TempDir dir;
    for (const Malformed& c : cases) {
        const std::string path = dir.file(c.name);
        writeBytes(path, c.bytes);
        // Stays in place when nothing is thrown; it matches none of the expected messages, so the
        // case fails and prints it.
        std::string message = "no error";
        try {
            readMeshFile(path);
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
        EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
        EXPECT_NE(message.find(c.name), std::string::npos) << c.name << ": " << message;
    }
}

} // namespace
} // namespace testsupport
