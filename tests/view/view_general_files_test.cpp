// Files as other programs write them, by hand: the forms each format allows beyond what Terrafold
// writes (OBJ's relative indices, polygons and slashes, ASCII STL, big-endian and ASCII PLY,
// glTF's data URIs, files beside it, node transforms and index types).
#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"
#include "tests/view/file_bytes.h"
#include "tests/view/view_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

namespace {

using viewtest::FileBytes;

// Holds small model files written by hand and the mesh each one must give. cases() lists them,
// with the builder functions above it making the binary PLY, glTF and GLB content. The one test
// writes a case's files to a folder of their own, reads the first through viewtest::read, and
// compares counts and bounds before running the case's own check. Those checks go by corner,
// because vertex numbers shift where the reader splits vertices.
struct File {
    std::string name;
    std::string bytes;
};

// Entries are plain brace lists, so field order matters: swapping vertices and triangles would
// still compile. files needs at least one entry, because the test takes its front.
struct Case {
    const char* name;
    std::vector<File> files; // the first is read
    // Counted after the reader has joined equal corners and split others: the binary PLY lists 5
    // vertices and gives 7.
    std::size_t vertices;
    std::size_t triangles;
    std::array<float, 3> min;
    std::array<float, 3> max;
    std::function<void(const core::ViewMesh&)> check;
};

// corner counts along indices, three to a triangle, so corner 8 is the last corner of triangle 2.
std::array<float, 3> positionOf(const core::ViewMesh& mesh, std::size_t corner) {
    const std::size_t v = mesh.indices[corner];
    return {mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]};
}

// Only for a mesh with texture coordinates, as uvs is empty otherwise. The second number counts
// down from the picture's top, so OBJ's vt 1 0 comes back as 1, 1.
std::array<float, 2> uvOf(const core::ViewMesh& mesh, std::size_t corner) {
    const std::size_t v = mesh.indices[corner];
    return {mesh.uvs[2 * v], mesh.uvs[2 * v + 1]};
}

// An element of no properties: its records take no bytes, however many there are.
constexpr const char* kEmptyElement = "element nothing 4611686018427387904\n";

// A PLY header for vertices of float x y z and an unused uchar, faces of a uint-counted list of
// ints (after the lines of between), and an edge element after them; the numbers follow in
// encoding.
std::string plyBinary(bool big, const std::string& between = "") {
    FileBytes bytes(big);
    bytes.text(std::string("ply\nformat ") + (big ? "binary_big_endian" : "binary_little_endian") +
               " 1.0\ncomment by hand\nelement vertex 5\nproperty float x\nproperty uchar quality\nproperty float y\n"
               "property float z\n" +
               between +
               "element face 2\nproperty list uint int vertex_indices\nelement edge 1\n"
               "property int vertex1\nproperty int vertex2\nend_header\n");
    // Four corners of a flat rectangle and an apex above it. Triangle 0 1 4 is tilted about 69
    // degrees against the quad, enough for the reader to split their shared edge.
    const float positions[5][3] = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}, {1, 1.5f, 4}};
    for (const auto& p : positions) {
        // The uchar sits between x and y, so a record is 4 + 1 + 4 + 4 = 13 bytes and y starts at
        // byte 5.
        bytes.put(p[0]).put(std::uint8_t{7}).put(p[1]).put(p[2]);
    }
    bytes.put(std::uint32_t{4}).put(0).put(1).put(2).put(3); // a quad: two triangles
    bytes.put(std::uint32_t{3}).put(0).put(1).put(4);
    bytes.put(0).put(4);
    return bytes.bytes();
}

// One triangle's buffer: three float positions, then ushort indices 0 1 2.
std::string triangleBuffer() {
    FileBytes bytes;
    bytes.floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
    // The fourth index is filler: 9 * 4 + 4 * 2 = 44 bytes, the byteLength in gltfJson and a
    // multiple of four, as glb needs. The accessor's count of 3 leaves it out.
    bytes.put(std::uint16_t{0}).put(std::uint16_t{1}).put(std::uint16_t{2}).put(std::uint16_t{0});
    return bytes.bytes();
}

// An empty bufferUri leaves uri out, which in a GLB means the buffer is the binary chunk. Both
// arguments enter the JSON unchanged, so a file name with a space must come percent-encoded. The
// scene starts at node 0, and other nodes count only as its descendants.
std::string gltfJson(const std::string& bufferUri, const std::string& nodes) {
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":)" + nodes +
           R"(,"meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1},{"attributes":{"POSITION":0},"mode":1}]}],)"
           R"("buffers":[{"byteLength":44)" +
           (bufferUri.empty() ? std::string() : R"(,"uri":")" + bufferUri + "\"") +
           R"(}],"bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":8}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},)"
           R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}]})";
}

// A 12-byte header, then two chunks, each led by 8 bytes of length and type. bin gets no padding
// here, so its size must already be a multiple of four.
std::string glb(const std::string& json, const std::string& bin) {
    std::string padded = json;
    // GLB chunks end on four-byte boundaries, and JSON is filled up with spaces: 401 characters
    // become (401 + 3) / 4 * 4 = 404.
    padded.resize((padded.size() + 3) / 4 * 4, ' ');
    FileBytes bytes;
    bytes.put(std::uint32_t{0x46546C67}).put(std::uint32_t{2});
    bytes.put(static_cast<std::uint32_t>(12 + 8 + padded.size() + 8 + bin.size()));
    bytes.put(static_cast<std::uint32_t>(padded.size())).put(std::uint32_t{0x4E4F534A}).text(padded);
    bytes.put(static_cast<std::uint32_t>(bin.size())).put(std::uint32_t{0x004E4942}).text(bin);
    return bytes.bytes();
}

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "not really a picture";

std::vector<Case> cases() {
    std::vector<Case> list;
    list.push_back({"obj quad, relative indices, CRLF, comments",
                    {{"quad.obj",
                      "# made by hand\r\no quad\r\nv 0 0 0\r\nv 2 0 0\r\nv 2 3 0\r\nv 0 3 0 1.0\r\n"
                      "g top\r\ns off\r\nf -4 -3 -2 -1\r\n"}},
                    4,
                    2,
                    {0, 0, 0},
                    {2, 3, 0},
                    [](const core::ViewMesh& mesh) {
                        // -4 to -1 count back from the last v, giving vertices 0 to 3. The polygon
                        // is cut as a fan from its first corner.
                        EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
                        EXPECT_EQ(mesh.up, core::UpAxis::Z);
                        EXPECT_TRUE(mesh.uvs.empty());
                    }});
    // Vertex 1 has two texture coordinates (a seam): it becomes two vertices. vt's v is turned.
    list.push_back({"obj a/b/c, a//c and a/b, a seam",
                    {{"seam.obj",
                      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0.25 0.75\n"
                      "vn 0 0 1\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\nf 2/4/1 4/4/1 1/1/1\n"}},
                    5,
                    3,
                    {0, 0, 0},
                    {1, 1, 1},
                    [](const core::ViewMesh& mesh) {
                        // Corner 1 is 2/2/1, corner 5 is 4/4/1 and corner 6 is 2/4/1. The distinct
                        // pairs 1/1, 2/2, 3/3, 4/4 and 2/4 make the 5 vertices.
                        EXPECT_EQ(uvOf(mesh, 1), (std::array<float, 2>{1.0f, 1.0f}));   // vt 1 0
                        EXPECT_EQ(uvOf(mesh, 5), (std::array<float, 2>{0.25f, 0.25f})); // vt 0.25 0.75
                        EXPECT_EQ(uvOf(mesh, 6), (std::array<float, 2>{0.25f, 0.25f})); // the seam
                        EXPECT_EQ(positionOf(mesh, 6), (std::array<float, 3>{1, 0, 0}));
                        EXPECT_TRUE(mesh.fileNormals);
                        EXPECT_EQ(mesh.normals[2], 1.0f);
                    }});
    list.push_back({"obj a//c and a/b without a picture",
                    {{"mixed.obj",
                      "mtllib gone.mtl\nusemtl stone\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvt 0 0\n"
                      "f 1//1 2//1 3//1\nf 1/1 3/1 2/1\n"}},
                    6,
                    2,
                    {0, 0, 0},
                    {1, 1, 0},
                    [](const core::ViewMesh& mesh) {
                        // Each position used with and without a texture coordinate: two vertices.
                        EXPECT_FALSE(mesh.fileNormals); // the second face has none
                        EXPECT_TRUE(mesh.texture.bytes.empty());
                    }});
    // usemtl second must win over the material listed first, so the two pictures differ in their
    // bytes. The options before the name have to be skipped, and the name keeps its space.
    list.push_back(
        {"obj material picture with options",
         {{"pic.obj", "mtllib pic.mtl\nusemtl second\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1 3/1\n"},
          {"pic.mtl",
           "newmtl first\nmap_Kd other.png\nnewmtl second\nKd 1 1 1\nmap_Kd -s 1 1 1 -clamp on my picture.png\n"},
          {"my picture.png", kPng},
          {"other.png", std::string("\x89PNG\r\n\x1a\n", 8) + "the other one"}},
         3,
         1,
         {0, 0, 0},
         {1, 1, 0},
         [](const core::ViewMesh& mesh) { EXPECT_EQ(mesh.texture.bytes, kPng); }});
    // The solid's name begins with a keyword, which must not be taken for a corner. The second
    // facet tilts by about 35 degrees, yet its corners on the shared edge stay joined: six
    // corners, 4 vertices.
    list.push_back({"ascii stl, two facets sharing an edge",
                    {{"pair.stl",
                      "solid vertex pair\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n"
                      "   vertex 1 0 0\n   vertex 1 1 0\n  endloop\n endfacet\n"
                      " facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 1 1 0\n"
                      "   vertex 0 1 0.5e0\n  endloop\n endfacet\nendsolid vertex pair\n"}},
                    4,
                    2,
                    {0, 0, 0},
                    {1, 1, 0.5f},
                    [](const core::ViewMesh& mesh) {
                        EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
                    }});
    // The steep triangle meets the flat quad at a crease: its corners on the quad get copies of
    // their own (5 and 6), so each side is lit by its own normal.
    list.push_back({"big-endian ply, a quad, other properties and elements",
                    {{"be.ply", plyBinary(true)}},
                    7,
                    3,
                    {0, 0, 0},
                    {2, 3, 4},
                    [](const core::ViewMesh& mesh) {
                        // The steep face 0 1 4 uses copies 5 and 6 in place of vertices 0 and 1
                        // but keeps 4, which no other face uses.
                        EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 5, 6, 4}));
                        EXPECT_EQ(positionOf(mesh, 8), (std::array<float, 3>{1, 1.5f, 4}));
                    }});
    list.push_back({"little-endian ply, the same", {{"le.ply", plyBinary(false)}}, 7, 3, {0, 0, 0}, {2, 3, 4}, {}});
    list.push_back({"little-endian ply with an element of 2^62 empty records",
                    {{"empty.ply", plyBinary(false, kEmptyElement)}},
                    7,
                    3,
                    {0, 0, 0},
                    {2, 3, 4},
                    {}});
    const auto asciiPly = [](const std::string& between) {
        return "ply\r\nformat ascii 1.0\r\ncomment TextureFile gone.png\r\nelement vertex 5\r\n"
               "property double x\r\nproperty double y\r\nproperty double z\r\nproperty float nx\r\n"
               "property float ny\r\nproperty float nz\r\nproperty float s\r\nproperty float t\r\n" +
               between +
               "element face 1\r\nproperty list uchar uint vertex_index\r\nend_header\r\n"
               "0 0 0 0 0 2 0 0\r\n1 0 0 0 0 2 1 0\r\n1.5 1 0 0 0 2 1 0.5\r\n"
               "0.5 2 0 0 0 2 0.5 1\r\n-0.5 1 0 0 0 2 0 0.5\r\n5 0 1 2 3 4\r\n";
    };
    const auto checkAsciiPly = [](const core::ViewMesh& mesh) {
        EXPECT_TRUE(mesh.fileNormals);
        // The file says 0 0 2, so 1 shows that normals are scaled to unit length.
        EXPECT_EQ(mesh.normals[2], 1.0f);
        EXPECT_EQ(uvOf(mesh, 0), (std::array<float, 2>{0, 1}));
        EXPECT_EQ(mesh.uvs[7], 0.0f); // vertex 3's t = 1: the top
    };
    // The face's 5 corners make 5 - 2 = 3 triangles. The picture named in the header isn't in the
    // folder, which must not stop the read.
    list.push_back({"ascii ply, normals, s t, a pentagon",
                    {{"ascii.ply", asciiPly("")}},
                    5,
                    3,
                    {-0.5f, 0, 0},
                    {1.5f, 2, 0},
                    checkAsciiPly});
    list.push_back({"ascii ply with an element of 2^62 empty records",
                    {{"empty_ascii.ply", asciiPly(kEmptyElement)}},
                    5,
                    3,
                    {-0.5f, 0, 0},
                    {1.5f, 2, 0},
                    checkAsciiPly});
    // Translated by 10 in x and scaled by 2: the node's transform places the triangle. The second
    // primitive draws lines and is passed over.
    list.push_back({"gltf with a data uri and a node transform",
                    {{"data.gltf",
                      gltfJson("data:application/octet-stream;base64," + viewtest::base64(triangleBuffer()),
                               R"([{"translation":[10,0,0],"scale":[2,2,2],"mesh":0}])")}},
                    3,
                    1,
                    {10, 0, 0},
                    {12, 2, 0},
                    [](const core::ViewMesh& mesh) {
                        EXPECT_EQ(mesh.up, core::UpAxis::Y);
                        // Scale goes first, then translation: 2 * 1 + 10 = 12, where the other
                        // order would give 22.
                        EXPECT_EQ(positionOf(mesh, 1), (std::array<float, 3>{12, 0, 0}));
                    }});
    // The mesh twice: once as it is, once mirrored in x, which turns its triangle over.
    list.push_back({"gltf with its buffer beside it, placed twice, once mirrored",
                    {{"twice.gltf",
                      gltfJson("my%20mesh.bin", R"([{"children":[1,2]},{"mesh":0},)"
                                                R"({"matrix":[-1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],"mesh":0}])")},
                     {"my mesh.bin", triangleBuffer()}},
                    6,
                    2,
                    {-1, 0, 0},
                    {1, 1, 0},
                    [](const core::ViewMesh& mesh) {
                        // Mirroring alone would leave the copy clockwise seen from +z, so its last
                        // two corners are swapped: 3 5 4 instead of 3 4 5.
                        EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 5, 4}));
                        EXPECT_EQ(mesh.normals[2], 1.0f);
                        EXPECT_EQ(mesh.normals[5 * 3 + 2], 1.0f); // still facing +z
                    }});
    // glTF stores matrices by columns, so the last four numbers hold the move by 3 in y. The
    // parent adds 5 in z, and the corner at 0 0 0 lands at 0 3 5.
    list.push_back({"glb with a nested node's matrix",
                    {{"nested.glb", glb(gltfJson("", R"([{"translation":[0,0,5],"children":[1]},)"
                                                     R"({"matrix":[1,0,0,0,0,1,0,0,0,0,1,0,0,3,0,1],"mesh":0}])"),
                                        triangleBuffer())}},
                    3,
                    1,
                    {0, 3, 5},
                    {1, 4, 5},
                    {}});
    return list;
}

TEST(ViewGeneralFiles, ReadAsOtherProgramsWriteThem) {
    // A reader that walks the empty records one by one would take centuries.
    const testsupport::Watchdog watchdog(std::chrono::seconds(120), "reading files as other programs write them");
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        for (const File& file : c.files) {
            testsupport::writeText(folder.file(file.name), file.bytes);
        }
        // The reader has to find the other files through the names inside this one. The default
        // budget is far above these triangle counts, so simplified must stay false.
        const core::ViewMesh mesh = viewtest::read(folder.file(c.files.front().name));
        EXPECT_EQ(mesh.vertexCount(), c.vertices);
        // An ASSERT, because the checks below index corners by number and could run past the end
        // of a shorter mesh. It ends the whole test, later cases included.
        ASSERT_EQ(mesh.triangleCount(), c.triangles);
        EXPECT_EQ(mesh.fileTriangles, c.triangles);
        EXPECT_FALSE(mesh.simplified);
        EXPECT_EQ(mesh.bounds.min, c.min);
        EXPECT_EQ(mesh.bounds.max, c.max);
        EXPECT_EQ(mesh.normals.size(), mesh.positions.size());
        if (c.check) {
            c.check(mesh);
        }
    }
}

} // namespace
