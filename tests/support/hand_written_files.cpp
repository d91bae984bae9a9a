// Mesh files put together byte by byte from the formats' public definitions.
#include "tests/support/hand_written_files.h"

#include "tests/support/solid_fixtures.h"

#include <bit>
#include <cstdio>
#include <sstream>

namespace testsupport {

namespace {

// One normal per triangle, in the order of the tetrahedron's triangles. Three faces lie in the
// coordinate planes and point down the negative axes; the slanted one has three equal components
// of 1 / sqrt(3). The STL bytes and the mesh expected from them both use this table, so they agree
// bit for bit.
const std::vector<std::array<float, 3>> kTetrahedronFacetNormals = {
    {0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, {0.57735027f, 0.57735027f, 0.57735027f}};

void putU8(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
}

// Low byte first: 0x1234 becomes 34 12. Bits above the sixteenth are dropped by putU8.
void putU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    putU8(out, value & 0xFF);
    putU8(out, value >> 8);
}

// Shifting instead of copying memory gives little-endian bytes on any host, as binary PLY with
// this header, STL and GLB require.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        putU8(out, (value >> shift) & 0xFF);
    }
}

// Keeps the exact bits of the float, so tests may compare what is read back with ==. 1.0f is
// 0x3F800000 and is written as 00 00 80 3F.
void putF32(std::vector<std::uint8_t>& out, float value) {
    putU32(out, std::bit_cast<std::uint32_t>(value));
}

void putText(std::vector<std::uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// " 1.000000000E+00", "-2.500000000E-01"
std::string objNumber(float value) {
    char text[32];
    // Ten significant digits are more than the nine a float needs to survive the way through text.
    // The space flag puts a blank where a minus would stand, so the length is 16 characters for
    // either sign and fits the buffer.
    std::snprintf(text, sizeof text, "% .9E", static_cast<double>(value));
    return text;
}

// Vertex properties as "type name" (float, or uchar for "flags", which holds 7); the face list
// as "list uchar <indexType> vertex_indices".
std::vector<std::uint8_t> plyBytes(const std::vector<std::string>& vertexProperties, const std::string& indexType,
                                   const std::string& comment) {
    const IndexedMesh mesh = tetrahedronWithNormalsAndUvs();
    // comment is inserted as whole header lines: it is either empty or must end with a newline, or
    // it would swallow the element line.
    std::string header = "ply\nformat binary_little_endian 1.0\n" + comment + "element vertex 4\n";
    for (const std::string& property : vertexProperties) {
        header += "property " + property + "\n";
    }
    header += "element face 4\nproperty list uchar " + indexType + " vertex_indices\nend_header\n";
    std::vector<std::uint8_t> out = bytesOf(header);
    for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
        for (const std::string& property : vertexProperties) {
            std::string type, name;
            std::istringstream(property) >> type >> name;
            const auto& p = mesh.positions[v];
            const auto& n = mesh.normals[v];
            const auto& uv = mesh.uvs[v];
            // Decided by type before any name is looked at, since "flags" would otherwise fall
            // through to the last branch below and be written as a 4-byte float.
            if (type == "uchar") {
                putU8(out, 7);
                continue;
            }
            // The last branch takes every name not listed, which is how t, v and texture_v get the
            // second coordinate. A misspelt property would silently get it too.
            const float value = name == "x"                                         ? p[0]
                                : name == "y"                                       ? p[1]
                                : name == "z"                                       ? p[2]
                                : name == "nx"                                      ? n[0]
                                : name == "ny"                                      ? n[1]
                                : name == "nz"                                      ? n[2]
                                : name == "s" || name == "u" || name == "texture_u" ? uv[0]
                                                                                    : uv[1];
            putF32(out, value);
        }
    }
    for (const auto& t : mesh.triangles) {
        putU8(out, 3);
        for (const std::uint32_t index : t) {
            // indexType changes the header alone; four bytes are written whatever it says. It
            // therefore has to name a 4-byte type, and for these small indices int and uint have
            // the same bits.
            putU32(out, index);
        }
    }
    return out;
}

} // namespace

IndexedMesh tetrahedronWithNormalsAndUvs() {
    IndexedMesh mesh = tetrahedron();
    // Each normal has length 1, for example 0.6² + 0.8² = 1, but they are not the geometric
    // normals of the corners. All four differ, so a reader that mixes up vertices or recomputes
    // normals is noticed.
    mesh.normals = {{-0.6f, 0, -0.8f}, {1, 0, 0}, {0, 0.8f, 0.6f}, {0.6f, 0, 0.8f}};
    // The values are exact in binary, and -0.75 lies outside 0 to 1, so clamping or wrapping would
    // show.
    mesh.uvs = {{0, 0}, {1, 0}, {0, 1}, {0.25f, -0.75f}};
    return mesh;
}

std::string tetrahedronObj(bool uvs, bool normals) {
    const IndexedMesh mesh = tetrahedronWithNormalsAndUvs();
    std::string text = "# corner tetrahedron\r\n";
    // OBJ numbers v, vt and vn lines separately, so they may alternate. The n-th line of each kind
    // belongs to vertex n, which lets a face corner use one number for all three.
    for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
        const auto& p = mesh.positions[v];
        text += "v " + objNumber(p[0]) + " " + objNumber(p[1]) + " " + objNumber(p[2]) + "\r\n";
        if (uvs) {
            text += "vt " + objNumber(mesh.uvs[v][0]) + " " + objNumber(mesh.uvs[v][1]) + "\r\n";
        }
        if (normals) {
            const auto& n = mesh.normals[v];
            text += "vn " + objNumber(n[0]) + " " + objNumber(n[1]) + " " + objNumber(n[2]) + "\r\n";
        }
    }
    for (const auto& t : mesh.triangles) {
        text += "f";
        for (const std::uint32_t index : t) {
            // OBJ counts from 1, the mesh from 0.
            const std::string i = std::to_string(index + 1);
            // Index 2 gives "3" alone, "3/3" with uvs, "3//3" with normals and "3/3/3" with both.
            // With normals only, the empty middle field comes from the single "/" followed by
            // "/3".
            text += " " + i + (uvs ? "/" + i : normals ? "/" : "") + (normals ? "/" + i : "");
        }
        text += "\r\n";
    }
    return text;
}

std::vector<std::uint8_t> tetrahedronPly() {
    // The texture coordinates appear twice, as s t and as texture_u texture_v, with equal values.
    // A vertex is thus 10 floats, or 40 bytes.
    return plyBytes({"float x", "float y", "float z", "float nx", "float ny", "float nz", "float s", "float t",
                     "float texture_u", "float texture_v"},
                    "uint", "");
}

std::vector<std::uint8_t> stlBytes(const IndexedMesh& mesh) {
    std::vector<std::uint8_t> out = bytesOf("binary STL written by hand");
    // The header must be exactly 80 bytes, because the facet count is read right after it. Its
    // text does not begin with "solid", the word that opens a text STL.
    out.resize(80, ' ');
    putU32(out, static_cast<std::uint32_t>(mesh.triangles.size()));
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        // Without facet normals every record gets a zero normal. Otherwise there must be one
        // normal for each triangle.
        const std::array<float, 3> normal = mesh.facetNormals.empty() ? std::array<float, 3>{} : mesh.facetNormals[t];
        for (const float value : normal) {
            putF32(out, value);
        }
        for (const std::uint32_t index : mesh.triangles[t]) {
            for (const float value : mesh.positions[index]) {
                putF32(out, value);
            }
        }
        // The attribute byte count closes the record: 12 bytes of normal, 36 of corners and these
        // 2 make 50.
        putU16(out, 0);
    }
    return out;
}

std::vector<std::uint8_t> tetrahedronStl() {
    IndexedMesh mesh = tetrahedron();
    mesh.facetNormals = kTetrahedronFacetNormals;
    return stlBytes(mesh);
}

// positionMax and positionCount go into the JSON as given and do not affect the binary data, so a
// caller can make the file contradict itself.
std::vector<std::uint8_t> tetrahedronGlb(const std::string& positionMax, int positionCount) {
    const IndexedMesh mesh = tetrahedronWithNormalsAndUvs();
    // 4 vertices of 32 bytes (position, normal, uv), then 12 indices.
    std::vector<std::uint8_t> bin;
    for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
        for (const float value : mesh.positions[v]) {
            putF32(bin, value);
        }
        for (const float value : mesh.normals[v]) {
            putF32(bin, value);
        }
        for (const float value : mesh.uvs[v]) {
            putF32(bin, value);
        }
    }
    for (const auto& t : mesh.triangles) {
        for (const std::uint32_t index : t) {
            putU32(bin, index);
        }
    }
    // The fixed numbers must follow the layout above: 4 * 32 = 128 bytes of vertices and 12 * 4 =
    // 48 of indices, 176 together, with normals 12 and uvs 24 bytes into each vertex. Changing the
    // mesh or the vertex layout means changing them here.
    std::string json =
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2},"indices":3,"mode":4}]}],)"
        R"("buffers":[{"byteLength":176}],"bufferViews":[)"
        R"({"buffer":0,"byteOffset":0,"byteLength":128,"byteStride":32,"target":34962},)"
        R"({"buffer":0,"byteOffset":128,"byteLength":48,"target":34963}],"accessors":[)"
        R"({"bufferView":0,"byteOffset":0,"componentType":5126,"count":)" +
        std::to_string(positionCount) + R"(,"type":"VEC3","min":[0,0,0],"max":)" + positionMax +
        R"(},{"bufferView":0,"byteOffset":12,"componentType":5126,"count":4,"type":"VEC3"},)"
        R"({"bufferView":0,"byteOffset":24,"componentType":5126,"count":4,"type":"VEC2"},)"
        R"({"bufferView":1,"byteOffset":0,"componentType":5125,"count":12,"type":"SCALAR"}]})";
    // GLB chunks end on a multiple of 4 bytes, and JSON is padded with spaces. A size of 701
    // becomes 704, while 704 stays. This has to happen before the lengths below are taken; the
    // binary chunk's 176 bytes need no padding.
    json.resize((json.size() + 3) / 4 * 4, ' ');

    std::vector<std::uint8_t> out;
    putU32(out, 0x46546C67); // "glTF"
    putU32(out, 2);
    // The whole file: 12 bytes of file header, then each chunk with 8 bytes of its own header. The
    // chunk lengths that follow leave those 8 bytes out.
    putU32(out, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
    putU32(out, static_cast<std::uint32_t>(json.size()));
    putU32(out, 0x4E4F534A); // "JSON"
    putText(out, json);
    putU32(out, static_cast<std::uint32_t>(bin.size()));
    putU32(out, 0x004E4942); // "BIN\0"
    out.insert(out.end(), bin.begin(), bin.end());
    return out;
}

std::vector<HandWrittenFile> tetrahedronFiles() {
    const IndexedMesh full = tetrahedronWithNormalsAndUvs();
    // Copies the full mesh and strips what the file variant does not store, so the expected mesh
    // has empty lists there.
    const auto only = [&](bool uvs, bool normals) {
        IndexedMesh mesh = full;
        if (!uvs) {
            mesh.uvs.clear();
        }
        if (!normals) {
            mesh.normals.clear();
        }
        return mesh;
    };
    // STL's vertices in order of first appearance: 0, 2, 1, 3.
    IndexedMesh stl;
    // STL stores no indices, so a reader numbers corners as it meets them. The first triangle is
    // 0, 2, 1 in the original numbering and becomes 0, 1, 2; the second, 0, 1, 3, becomes 0, 2, 3.
    stl.positions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    stl.triangles = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {2, 1, 3}};
    stl.facetNormals = kTetrahedronFacetNormals;
    // Extensions come in mixed case on purpose of coverage: a reader that compares them literally
    // fails on some. In reordered.PLY the single flags byte makes a vertex 33 bytes long and puts
    // x at offset 5, so assuming aligned floats or a fixed property order gives wrong values.
    return {
        {"plain.obj", bytesOf(tetrahedronObj(false, false)), only(false, false)},
        {"uvs.OBJ", bytesOf(tetrahedronObj(true, false)), only(true, false)},
        {"normals.obj", bytesOf(tetrahedronObj(false, true)), only(false, true)},
        {"both.Obj", bytesOf(tetrahedronObj(true, true)), full},
        {"tetrahedron.ply", tetrahedronPly(), full},
        {"reordered.PLY",
         plyBytes({"float s", "uchar flags", "float x", "float nz", "float y", "float t", "float nx", "float z",
                   "float ny"},
                  "int", "comment properties in another order\n"),
         full},
        {"u-v.ply",
         plyBytes({"float x", "float y", "float z", "float nx", "float ny", "float nz", "float u", "float v"}, "uint",
                  "comment texture coordinates as u v alone\n"),
         full},
        {"tetrahedron.STL", tetrahedronStl(), stl},
        {"tetrahedron.glb", tetrahedronGlb(), full},
    };
}

} // namespace testsupport
