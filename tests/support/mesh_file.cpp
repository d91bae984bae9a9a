// Readers of OBJ, PLY, STL and GLB, each written from the format's public definition and strict
// about what a writer could get wrong (PLY through the reader tools/mesh_error uses too).
#include "tests/support/mesh_file.h"

#include "tests/support/temp_dir.h"
#include "tools/ply_reader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

namespace testsupport {

namespace {

// Turns the bytes of an OBJ, PLY, STL or GLB file into one IndexedMesh and refuses what does not
// fit. readMeshFile picks a reader by extension, hands it the whole file as a string_view and puts
// the path in front of whatever message comes back. Faults found here go through fail, which
// throws, so the first one ends the reading and no half-built mesh gets out. OBJ is parsed line by
// line with its faces checked at the end, STL and GLB are walked with tools::ByteReader, and PLY
// decoding is left to tools/ply_reader.
[[noreturn]] void fail(const std::string& why) {
    throw std::runtime_error(why);
}

// The whole text must be the number: from_chars stops at the first character it cannot use, so
// "1.5x" leaves end short and gives nullopt. Empty text, a leading '+' or space, and values out of
// T's range give nullopt too.
template <typename T>
std::optional<T> parseNumber(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// --- OBJ -------------------------------------------------------------------------------------

struct ObjCorner {
    long long position = 0;
    // Zero can stand for "not given" because OBJ counts from 1 and parseCorner refuses a written
    // 0.
    long long uv = 0; // 0: not given
    long long normal = 0;
};

// Keeps its line number because the indices are checked only after the whole file is read, when
// the line itself is gone.
struct ObjFace {
    std::size_t line;
    std::array<ObjCorner, 3> corners;
};

// Splits word at its slashes and keeps empty parts, since their place tells uv from normal: "3//7"
// gives "3", "" and "7", hence position 3, uv 0, normal 7.
ObjCorner parseCorner(std::string_view word, std::size_t line) {
    const auto bad = [&] { fail("line " + std::to_string(line) + ": bad face vertex '" + std::string(word) + "'"); };
    std::array<std::string_view, 3> parts;
    std::size_t count = 0;
    std::size_t start = 0;
    // Runs one step past the last character so that the end of the word closes the last part just
    // as a slash would.
    for (std::size_t at = 0; at <= word.size(); ++at) {
        if (at == word.size() || word[at] == '/') {
            // A fourth part would be written past the end of parts; bad throws before that.
            if (count == parts.size()) {
                bad();
            }
            parts[count++] = word.substr(start, at - start);
            start = at + 1;
        }
    }
    const auto index = [&](std::string_view text) -> long long {
        if (text.empty()) {
            return 0;
        }
        const auto value = parseNumber<long long>(text);
        // A written 0 would be mistaken for an index left out. Negative numbers pass here and are
        // caught by the range check in readObj.
        if (!value || *value == 0) {
            bad();
        }
        return *value;
    };
    // a, a/b, a//c, a/b/c
    if (parts[0].empty() || (count == 2 && parts[1].empty()) || (count == 3 && parts[2].empty())) {
        // Refuses "1/", "1//" and "1/2/", where a slash announces an index that does not follow.
        // Only the middle part may be empty.
        bad();
    }
    return {index(parts[0]), count >= 2 ? index(parts[1]) : 0, count == 3 ? index(parts[2]) : 0};
}

// Collects vertices and faces in one pass and builds the triangles afterwards, when the counts are
// known. A face may therefore stand before the vertices it names.
IndexedMesh readObj(std::string_view text) {
    IndexedMesh mesh;
    std::vector<ObjFace> faces;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        // Without a final newline find returns npos, and the minimum makes the rest of the text
        // the last line.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // Drops the newline as well. On a last line without one, end + 1 would be past the text,
        // which remove_prefix does not allow.
        text.remove_prefix(std::min(end + 1, text.size()));
        ++lineNumber;
        // Lines may end in CRLF; the '\r' would otherwise stick to the last word or make a blank
        // line look filled.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::vector<std::string_view> words = tools::splitWords(line);
        if (words.empty() || words[0][0] == '#') {
            continue;
        }
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        // Reads the numbers behind the statement's keyword. The count must match exactly, so a "v"
        // with a fourth number is refused; expected may be at most 3, the size of values, and
        // slots beyond it stay 0.
        const auto numbers = [&](std::size_t expected) {
            if (words.size() != expected + 1) {
                fail(where + "'" + std::string(words[0]) + "' needs " + std::to_string(expected) + " numbers");
            }
            std::array<float, 3> values{};
            for (std::size_t i = 0; i < expected; ++i) {
                const auto value = parseNumber<float>(words[i + 1]);
                if (!value) {
                    fail(where + "not a number: '" + std::string(words[i + 1]) + "'");
                }
                values[i] = *value;
            }
            return values;
        };
        if (words[0] == "v") {
            mesh.positions.push_back(numbers(3));
        } else if (words[0] == "vn") {
            mesh.normals.push_back(numbers(3));
        } else if (words[0] == "vt") {
            const auto uv = numbers(2);
            mesh.uvs.push_back({uv[0], uv[1]});
        } else if (words[0] == "f") {
            if (words.size() != 4) {
                fail(where + "a face with " + std::to_string(words.size() - 1) + " vertices, not a triangle");
            }
            // The corners are only parsed here. Whether the vertices exist is settled below, so a
            // malformed corner is reported before an out-of-range index on an earlier line.
            faces.push_back({lineNumber,
                             {parseCorner(words[1], lineNumber), parseCorner(words[2], lineNumber),
                              parseCorner(words[3], lineNumber)}});
        } else if (words[0] != "o" && words[0] != "g" && words[0] != "s" && words[0] != "mtllib" &&
                   words[0] != "usemtl") {
            // Names, groups, smoothing and materials do not change the geometry and are passed
            // over; a statement outside that list is an error rather than silently lost.
            fail(where + "unknown statement '" + std::string(words[0]) + "'");
        }
    }

    // One index per corner is all IndexedMesh holds, so uv and normal indices must equal the
    // position index, and every vertex must have them when any has.
    const auto checkPerVertex = [&](std::size_t count, const char* what) {
        // Zero is fine and leaves the vector empty, which is how IndexedMesh says that the file
        // has none.
        if (count != 0 && count != mesh.positions.size()) {
            fail(std::to_string(count) + " " + what + " lines for " + std::to_string(mesh.positions.size()) +
                 " positions");
        }
    };
    checkPerVertex(mesh.uvs.size(), "vt");
    checkPerVertex(mesh.normals.size(), "vn");
    // Signed, so that it compares with corner.position without turning a negative index into a
    // huge one.
    const auto vertexCount = static_cast<long long>(mesh.positions.size());
    for (const ObjFace& face : faces) {
        const std::string where = "line " + std::to_string(face.line) + ": ";
        std::array<std::uint32_t, 3> triangle{};
        for (std::size_t i = 0; i < 3; ++i) {
            const ObjCorner& corner = face.corners[i];
            // Also turns away OBJ's negative indices, which count back from the latest vertex.
            if (corner.position < 1 || corner.position > vertexCount) {
                fail(where + "index " + std::to_string(corner.position) + " out of range 1.." +
                     std::to_string(vertexCount));
            }
            const auto checkIndex = [&](long long index, bool present, const char* what) {
                // Once the file has uvs or normals, a corner that leaves the index out fails here
                // as well: its 0 differs from a position index, which is at least 1 by now.
                if (present && index != corner.position) {
                    fail(where + what + " index " + std::to_string(index) + " differs from the position index " +
                         std::to_string(corner.position));
                }
                if (!present && index != 0) {
                    fail(where + what + " index " + std::to_string(index) + " but the file has no " + what + "s");
                }
            };
            checkIndex(corner.uv, !mesh.uvs.empty(), "uv");
            checkIndex(corner.normal, !mesh.normals.empty(), "normal");
            // From OBJ's 1-based to the mesh's 0-based index; the range check above keeps the
            // subtraction from going below 0.
            triangle[i] = static_cast<std::uint32_t>(corner.position - 1);
        }
        mesh.triangles.push_back(triangle);
    }
    return mesh;
}

// --- PLY -------------------------------------------------------------------------------------

IndexedMesh readPly(std::string_view bytes) {
    // The header decides which properties to ask for; the data is then read once, with the vertex
    // callback filling mesh while readPlyData returns the triangles.
    const tools::PlyHeader header = tools::readPlyHeader(bytes);
    const auto find = [&](std::string_view name) { return header.vertices().find({name}); };
    // The properties to fetch, in the order the callback picks them out: position, then normal if
    // there is one, then each uv pair. With normals and two pairs the values are 0-2, 3-5, 6-7 and
    // 8-9. The calls of allOrNone must keep this order.
    std::vector<int> columns;
    // Appends the named properties to columns when the vertex has all of them, returns false when
    // it has none, and fails on a mix such as nx and ny without nz.
    const auto allOrNone = [&](std::initializer_list<std::string_view> names, const std::string& what) {
        const auto given = std::count_if(names.begin(), names.end(), [&](std::string_view n) { return find(n) >= 0; });
        if (given != 0 && given != static_cast<std::ptrdiff_t>(names.size())) {
            fail("the vertex has some of the " + what + " properties, not all");
        }
        if (given != 0) {
            for (const std::string_view name : names) {
                columns.push_back(find(name));
            }
        }
        return given != 0;
    };
    if (!allOrNone({"x", "y", "z"}, "position")) {
        fail("the vertex has no x, y, z properties");
    }
    const bool hasNormals = allOrNone({"nx", "ny", "nz"}, "normal");
    // Readers differ in the names they take, so a file may hold the coordinates under several.
    constexpr std::array<std::array<std::string_view, 2>, 3> kUvNames = {
        {{"s", "t"}, {"u", "v"}, {"texture_u", "texture_v"}}};
    // Names of the pairs found, in the order of their columns; the first one supplies mesh.uvs and
    // the others are only compared with it.
    std::vector<std::string> uvPairs;
    for (const auto& [u, v] : kUvNames) {
        const std::string pair = std::string(u) + " " + std::string(v);
        if (allOrNone({u, v}, "texture coordinate (" + pair + ")")) {
            uvPairs.push_back(pair);
        }
    }

    IndexedMesh mesh;
    mesh.triangles = tools::readPlyData(bytes, header, columns, [&](std::span<const double> values) {
        const auto get = [&](std::size_t index) { return static_cast<float>(values[index]); };
        mesh.positions.push_back({get(0), get(1), get(2)});
        if (hasNormals) {
            mesh.normals.push_back({get(3), get(4), get(5)});
        }
        // The uvs start right behind the normals, or behind the position when there are no
        // normals.
        const std::size_t at = hasNormals ? 6 : 3;
        for (std::size_t pair = 0; pair < uvPairs.size(); ++pair) {
            const std::array<float, 2> uv = {get(at + 2 * pair), get(at + 2 * pair + 1)};
            if (pair == 0) {
                mesh.uvs.push_back(uv);
            } else if (uv != mesh.uvs.back()) {
                // This vertex's uv is already stored, so size() - 1 is its 0-based number. The
                // comparison is exact: the pairs must hold the same floats.
                fail("vertex " + std::to_string(mesh.uvs.size() - 1) + ": " + uvPairs[pair] + " differ from " +
                     uvPairs[0]);
            }
        }
    });
    return mesh;
}

// --- STL -------------------------------------------------------------------------------------

IndexedMesh readStl(std::string_view bytes) {
    // 80 bytes of free text and a 32-bit triangle count make 84; a record is twelve floats, 48
    // bytes, and a 2-byte attribute count.
    constexpr std::size_t kHeaderSize = 84;
    constexpr std::size_t kRecordSize = 50;
    if (bytes.size() < kHeaderSize) {
        fail("shorter than the 84-byte header of a binary STL");
    }
    // Readers take a file starting with "solid" for ASCII STL.
    if (bytes.substr(0, 5) == "solid") {
        fail("the header starts with \"solid\"");
    }
    tools::ByteReader reader(bytes, 80);
    // Held in 64 bits so that the size below cannot wrap for any 32-bit count. Four triangles give
    // 84 + 4 * 50 = 284.
    const std::uint64_t count = reader.u32();
    const std::uint64_t expectedSize = kHeaderSize + count * kRecordSize;
    // The size must match exactly. Once it does, the loop over count records ends at the last byte
    // of the file.
    if (bytes.size() != expectedSize) {
        fail(std::to_string(count) + " triangles need " + std::to_string(expectedSize) + " bytes, the file has " +
             std::to_string(bytes.size()));
    }
    IndexedMesh mesh;
    // From a position's bits to its index in mesh.positions. Keying on bits rather than floats
    // keeps 0.0 and -0.0 apart and gives even a NaN, which has no place in an ordering of floats,
    // a usable key.
    std::map<std::array<std::uint32_t, 3>, std::uint32_t> seen;
    // The reads must happen in the order x, y, z; a braced list guarantees left to right, which
    // function arguments would not.
    const auto vec3 = [&] { return std::array<float, 3>{reader.f32(), reader.f32(), reader.f32()}; };
    for (std::uint64_t t = 0; t < count; ++t) {
        mesh.facetNormals.push_back(vec3());
        std::array<std::uint32_t, 3> triangle{};
        for (std::uint32_t& index : triangle) {
            const std::array<float, 3> position = vec3();
            const std::array<std::uint32_t, 3> bits = {std::bit_cast<std::uint32_t>(position[0]),
                                                       std::bit_cast<std::uint32_t>(position[1]),
                                                       std::bit_cast<std::uint32_t>(position[2])};
            // Offers the next free index: a new position takes it, a known one keeps the index it
            // was given first. A closed tetrahedron's 12 corners shrink to 4 positions this way.
            const auto [found, added] = seen.try_emplace(bits, static_cast<std::uint32_t>(mesh.positions.size()));
            if (added) {
                mesh.positions.push_back(position);
            }
            index = found->second;
        }
        mesh.triangles.push_back(triangle);
        // Its value is ignored, but the two bytes must be consumed or the next record would be
        // read out of step.
        reader.unsignedField(2); // attribute byte count
    }
    return mesh;
}

// --- GLB -------------------------------------------------------------------------------------

using Json = nlohmann::json;

// These are the four characters read as a little-endian word: 'g' is 0x67 and ends up lowest.
constexpr std::uint32_t kGlbMagic = 0x46546C67;      // "glTF"
constexpr std::uint32_t kJsonChunkType = 0x4E4F534A; // "JSON"
constexpr std::uint32_t kBinChunkType = 0x004E4942;  // "BIN\0"

// Reads a non-negative integer member, or fallback when the key is absent. Without a fallback the
// key is required. A value that is present but negative, fractional or a string fails even if
// there is a fallback.
std::size_t unsignedOf(const Json& object, const char* key, std::optional<std::size_t> fallback = std::nullopt) {
    if (!object.contains(key)) {
        if (!fallback) {
            fail(std::string("missing \"") + key + "\"");
        }
        return *fallback;
    }
    const Json& value = object.at(key);
    if (!value.is_number_unsigned()) {
        fail(std::string("\"") + key + "\" is not an unsigned integer: " + value.dump());
    }
    return value.get<std::size_t>();
}

// The bytes of one accessor's elements: element i starts at offset + i * stride in view.
struct AccessorBytes {
    std::string_view view;
    std::size_t offset = 0;
    std::size_t stride = 0;
    std::size_t count = 0;
    std::uint64_t componentType = 0;
};

// Follows accessor, bufferView and buffer, and checks each against the next, so that the callers
// can read count elements without leaving the view. A missing key or index makes at() throw a
// Json::exception, which readGlb turns into a fail.
AccessorBytes accessorBytes(const Json& gltf, std::string_view bin, std::size_t index, const char* type) {
    const std::string name = "accessor " + std::to_string(index) + ": ";
    const Json& accessor = gltf.at("accessors").at(index);
    if (accessor.at("type") != type) {
        fail(name + "type " + accessor.at("type").dump() + ", expected \"" + type + "\"");
    }
    if (accessor.contains("sparse")) {
        fail(name + "sparse accessors are not read");
    }
    AccessorBytes result;
    result.componentType = unsignedOf(accessor, "componentType");
    result.count = unsignedOf(accessor, "count");
    // glTF lets byteOffset be left out, meaning 0.
    result.offset = unsignedOf(accessor, "byteOffset", 0);
    const std::size_t viewIndex = unsignedOf(accessor, "bufferView");
    const Json& view = gltf.at("bufferViews").at(viewIndex);
    const std::string viewName = "bufferView " + std::to_string(viewIndex) + ": ";
    if (unsignedOf(view, "buffer") != 0 || gltf.at("buffers").size() != 1 || gltf.at("buffers")[0].contains("uri")) {
        fail(viewName + "only the one buffer of the BIN chunk is read");
    }
    const std::size_t bufferLength = unsignedOf(gltf.at("buffers")[0], "byteLength");
    // The chunk may hold up to 3 bytes of padding behind the buffer.
    if (bufferLength > bin.size() || bin.size() - bufferLength > 3) {
        // A 125-byte buffer goes with a 128-byte chunk; one of 132 bytes would leave 7 bytes
        // unaccounted for.
        fail("buffer 0 has " + std::to_string(bufferLength) + " bytes, the BIN chunk " + std::to_string(bin.size()));
    }
    const std::size_t viewOffset = unsignedOf(view, "byteOffset", 0);
    const std::size_t viewLength = unsignedOf(view, "byteLength");
    // Compares with what is left behind viewOffset instead of adding the two, since the sum of two
    // huge values could wrap and look small.
    if (viewOffset > bufferLength || viewLength > bufferLength - viewOffset) {
        fail(viewName + "bytes " + std::to_string(viewOffset) + " + " + std::to_string(viewLength) +
             " run past the buffer's " + std::to_string(bufferLength));
    }
    result.view = bin.substr(viewOffset, viewLength);
    // Types other than 5121 and 5123 are sized as 4 bytes; the callers refuse those they cannot
    // read.
    const std::size_t componentSize = result.componentType == 5121 ? 1 : result.componentType == 5123 ? 2 : 4;
    const std::size_t elementSize = componentSize * (std::string_view(type) == "VEC3"   ? 3
                                                     : std::string_view(type) == "VEC2" ? 2
                                                                                        : 1);
    // Without byteStride the elements are packed tightly, so a VEC3 of floats advances by 12
    // bytes. Interleaved position, normal and uv need 32.
    result.stride = unsignedOf(view, "byteStride", elementSize);
    if (result.stride < elementSize) {
        fail(viewName + "byteStride " + std::to_string(result.stride) + " is less than an element");
    }
    // The last element needs only its own size, not a full stride: 4 VEC3 at offset 12 with stride
    // 32 end at 12 + 3 * 32 + 12 = 120. The division comes first so that the product after it
    // cannot wrap, and stride is at least elementSize, so never 0.
    const bool fits = result.count == 0 ||
                      (result.offset <= viewLength && result.count - 1 <= viewLength / result.stride &&
                       result.offset + (result.count - 1) * result.stride + elementSize <= viewLength);
    if (!fits) {
        fail(name + std::to_string(result.count) + " elements from byte " + std::to_string(result.offset) +
             " run past the bufferView's " + std::to_string(viewLength) + " bytes");
    }
    return result;
}

// Used with N of 3 and 2. The vector is sized only after accessorBytes has held count against the
// view, so a wildly wrong count fails before it asks for memory.
template <std::size_t N>
std::vector<std::array<float, N>> readFloats(const Json& gltf, std::string_view bin, std::size_t index) {
    const AccessorBytes bytes = accessorBytes(gltf, bin, index, N == 3 ? "VEC3" : "VEC2");
    if (bytes.componentType != 5126) {
        fail("accessor " + std::to_string(index) + ": componentType " + std::to_string(bytes.componentType) +
             ", expected 5126 (FLOAT)");
    }
    std::vector<std::array<float, N>> values(bytes.count);
    for (std::size_t i = 0; i < bytes.count; ++i) {
        // A new reader per element jumps over whatever other attributes lie between two strides.
        tools::ByteReader reader(bytes.view, bytes.offset + i * bytes.stride);
        for (float& value : values[i]) {
            value = reader.f32();
        }
    }
    return values;
}

IndexedMesh readGltf(const Json& gltf, std::string_view bin) {
    const Json& meshes = gltf.at("meshes");
    if (meshes.size() != 1 || meshes[0].at("primitives").size() != 1) {
        fail("expected one mesh with one primitive");
    }
    const Json& primitive = meshes[0].at("primitives")[0];
    // A missing mode means 4. The message can rely on the key being there, because only a written
    // mode can differ from 4.
    if (unsignedOf(primitive, "mode", 4) != 4) {
        fail("primitive mode " + primitive.at("mode").dump() + ", expected 4 (TRIANGLES)");
    }
    const Json& attributes = primitive.at("attributes");
    IndexedMesh mesh;
    mesh.positions = readFloats<3>(gltf, bin, unsignedOf(attributes, "POSITION"));
    // Leaves target empty when the attribute is absent. It compares with mesh.positions, which
    // must therefore be read first.
    const auto perVertex = [&](const char* name, auto& target, auto reader) {
        if (!attributes.contains(name)) {
            return;
        }
        target = reader(gltf, bin, unsignedOf(attributes, name));
        if (target.size() != mesh.positions.size()) {
            fail(std::string(name) + " has " + std::to_string(target.size()) + " elements, POSITION " +
                 std::to_string(mesh.positions.size()));
        }
    };
    perVertex("NORMAL", mesh.normals, readFloats<3>);
    perVertex("TEXCOORD_0", mesh.uvs, readFloats<2>);

    std::vector<std::uint32_t> indices;
    if (primitive.contains("indices")) {
        const std::size_t accessor = unsignedOf(primitive, "indices");
        const AccessorBytes bytes = accessorBytes(gltf, bin, accessor, "SCALAR");
        // The fallback of 1 also covers unsupported types, but the next check throws before size
        // is used.
        const std::size_t size = bytes.componentType == 5125 ? 4 : bytes.componentType == 5123 ? 2 : 1;
        if (bytes.componentType != 5125 && bytes.componentType != 5123 && bytes.componentType != 5121) {
            fail("indices: componentType " + std::to_string(bytes.componentType) + " is not an unsigned integer type");
        }
        for (std::size_t i = 0; i < bytes.count; ++i) {
            tools::ByteReader reader(bytes.view, bytes.offset + i * bytes.stride);
            indices.push_back(static_cast<std::uint32_t>(reader.unsignedField(size)));
        }
    } else {
        // Without indices the vertices form triangles in file order: six positions make 0 1 2 and
        // 3 4 5.
        for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
            indices.push_back(static_cast<std::uint32_t>(i));
        }
    }
    // The loop below takes three indices at a time and would read past the end on a remainder.
    if (indices.size() % 3 != 0) {
        fail(std::to_string(indices.size()) + " indices are not a whole number of triangles");
    }
    for (std::size_t i = 0; i < indices.size(); i += 3) {
        for (std::size_t k = i; k < i + 3; ++k) {
            if (indices[k] >= mesh.positions.size()) {
                // The number k is the place in the index list, not a vertex: the last of 12
                // indices is "index 11".
                fail("index " + std::to_string(k) + " is " + std::to_string(indices[k]) + ", out of range for " +
                     std::to_string(mesh.positions.size()) + " vertices");
            }
        }
        mesh.triangles.push_back({indices[i], indices[i + 1], indices[i + 2]});
    }
    return mesh;
}

// Reads the three header words, then the JSON chunk and the optional BIN chunk, and hands both to
// readGltf.
IndexedMesh readGlb(std::string_view bytes) {
    tools::ByteReader reader(bytes);
    if (reader.u32() != kGlbMagic) {
        fail("no \"glTF\" magic");
    }
    const std::uint32_t version = reader.u32();
    if (version != 2) {
        fail("version " + std::to_string(version) + ", expected 2");
    }
    const std::uint32_t length = reader.u32();
    if (length != bytes.size()) {
        fail("the header gives a length of " + std::to_string(length) + ", the file has " +
             std::to_string(bytes.size()));
    }
    // Returns the payload of the chunk at the reader's position and moves the reader behind it, so
    // the calls must follow the file's order. Only BIN may be absent, and only when the file ends
    // there.
    const auto chunk = [&](std::uint32_t type, const char* name) -> std::optional<std::string_view> {
        if (reader.left() == 0 && type == kBinChunkType) {
            return std::nullopt;
        }
        const std::uint32_t chunkLength = reader.u32();
        const std::uint32_t chunkType = reader.u32();
        if (chunkType != type) {
            // Both chunk words have been read by now, so the chunk itself began 8 bytes back.
            fail(std::string("expected the ") + name + " chunk at offset " + std::to_string(reader.offset() - 8));
        }
        if (chunkLength % 4 != 0 || chunkLength > reader.left()) {
            fail(std::string("the ") + name + " chunk's length " + std::to_string(chunkLength) +
                 " is not a multiple of 4 or runs past the end");
        }
        const std::size_t start = reader.offset();
        // The payload is taken as a view into bytes, so the reader is set up anew behind it rather
        // than read through it.
        reader = tools::ByteReader(bytes, start + chunkLength);
        return bytes.substr(start, chunkLength);
    };
    // nullopt is returned for BIN alone, so the JSON result can be dereferenced directly.
    const std::string_view json = *chunk(kJsonChunkType, "JSON");
    // With no BIN chunk the view is empty, and an accessor into a buffer with a length then fails
    // in accessorBytes.
    const std::string_view bin = chunk(kBinChunkType, "BIN").value_or(std::string_view());
    try {
        return readGltf(Json::parse(json), bin);
    } catch (const Json::exception& error) {
        // Covers text that does not parse as well as keys that readGltf misses. The runtime_error
        // from fail is not a Json::exception and passes by with its own message.
        fail(std::string("JSON: ") + error.what());
    }
}

} // namespace

IndexedMesh readMeshFile(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // tolower is undefined for negative values other than EOF, so the characters go in as unsigned
    // char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    using Reader = IndexedMesh (*)(std::string_view);
    const Reader reader = extension == ".obj"   ? readObj
                          : extension == ".ply" ? readPly
                          : extension == ".stl" ? readStl
                          : extension == ".glb" ? readGlb
                                                : nullptr;
    if (reader == nullptr) {
        // Decided before the file is opened, so an unknown extension is reported whatever the file
        // holds.
        fail(path + ": no reader for the extension '" + extension + "'");
    }
    // Must live until the reader returns, since the readers work on views into it; the mesh they
    // return holds its own copies.
    const std::string bytes = readText(path);
    try {
        return reader(bytes);
    } catch (const std::exception& error) {
        // Rethrows any standard exception as runtime_error with the path in front, which gives
        // callers one type to catch.
        fail(path + ": " + error.what());
    }
}

} // namespace testsupport
