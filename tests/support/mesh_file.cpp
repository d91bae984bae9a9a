// Readers of OBJ, PLY, STL and GLB, each written from the format's public definition and strict
// about what a writer could get wrong.
#include "tests/support/mesh_file.h"

#include "tests/support/temp_dir.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace testsupport {

namespace {

[[noreturn]] void fail(const std::string& why) {
    throw std::runtime_error(why);
}

// Little-endian fields from the file's bytes; reading past the end means a truncated file.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes, std::size_t offset = 0) : m_bytes(bytes), m_offset(offset) {}

    std::size_t offset() const { return m_offset; }
    std::size_t left() const { return m_bytes.size() - m_offset; }

    std::uint64_t unsignedField(std::size_t size) {
        if (size > left()) {
            fail("truncated: " + std::to_string(size) + " bytes needed at offset " + std::to_string(m_offset) +
                 ", the file has " + std::to_string(m_bytes.size()));
        }
        std::uint64_t value = 0;
        for (std::size_t i = size; i-- > 0;) {
            value = (value << 8) | static_cast<std::uint8_t>(m_bytes[m_offset + i]);
        }
        m_offset += size;
        return value;
    }
    std::uint32_t u32() { return static_cast<std::uint32_t>(unsignedField(4)); }
    float f32() { return std::bit_cast<float>(u32()); }

private:
    std::string_view m_bytes;
    std::size_t m_offset;
};

std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
            ++at;
        }
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') {
            ++at;
        }
        if (at > start) {
            words.push_back(line.substr(start, at - start));
        }
    }
    return words;
}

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
    long long uv = 0; // 0: not given
    long long normal = 0;
};

struct ObjFace {
    std::size_t line;
    std::array<ObjCorner, 3> corners;
};

ObjCorner parseCorner(std::string_view word, std::size_t line) {
    const auto bad = [&] { fail("line " + std::to_string(line) + ": bad face vertex '" + std::string(word) + "'"); };
    std::array<std::string_view, 3> parts;
    std::size_t count = 0;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= word.size(); ++at) {
        if (at == word.size() || word[at] == '/') {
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
        if (!value || *value == 0) {
            bad();
        }
        return *value;
    };
    // a, a/b, a//c, a/b/c
    if (parts[0].empty() || (count == 2 && parts[1].empty()) || (count == 3 && parts[2].empty())) {
        bad();
    }
    return {index(parts[0]), count >= 2 ? index(parts[1]) : 0, count == 3 ? index(parts[2]) : 0};
}

IndexedMesh readObj(std::string_view text) {
    IndexedMesh mesh;
    std::vector<ObjFace> faces;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::vector<std::string_view> words = splitWords(line);
        if (words.empty() || words[0][0] == '#') {
            continue;
        }
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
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
            faces.push_back({lineNumber,
                             {parseCorner(words[1], lineNumber), parseCorner(words[2], lineNumber),
                              parseCorner(words[3], lineNumber)}});
        } else if (words[0] != "o" && words[0] != "g" && words[0] != "s" && words[0] != "mtllib" &&
                   words[0] != "usemtl") {
            fail(where + "unknown statement '" + std::string(words[0]) + "'");
        }
    }

    // One index per corner is all IndexedMesh holds, so uv and normal indices must equal the
    // position index, and every vertex must have them when any has.
    const auto checkPerVertex = [&](std::size_t count, const char* what) {
        if (count != 0 && count != mesh.positions.size()) {
            fail(std::to_string(count) + " " + what + " lines for " + std::to_string(mesh.positions.size()) +
                 " positions");
        }
    };
    checkPerVertex(mesh.uvs.size(), "vt");
    checkPerVertex(mesh.normals.size(), "vn");
    const auto vertexCount = static_cast<long long>(mesh.positions.size());
    for (const ObjFace& face : faces) {
        const std::string where = "line " + std::to_string(face.line) + ": ";
        std::array<std::uint32_t, 3> triangle{};
        for (std::size_t i = 0; i < 3; ++i) {
            const ObjCorner& corner = face.corners[i];
            if (corner.position < 1 || corner.position > vertexCount) {
                fail(where + "index " + std::to_string(corner.position) + " out of range 1.." +
                     std::to_string(vertexCount));
            }
            const auto checkIndex = [&](long long index, bool present, const char* what) {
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
            triangle[i] = static_cast<std::uint32_t>(corner.position - 1);
        }
        mesh.triangles.push_back(triangle);
    }
    return mesh;
}

// --- PLY -------------------------------------------------------------------------------------

struct PlyProperty {
    std::string name;
    std::size_t size = 0;      // of a value, or of each list entry
    std::size_t countSize = 0; // of a list's count; 0 for a single value
    bool isSigned = false;
    bool isFloat = false;
};

struct PlyElement {
    std::string name;
    std::size_t count = 0;
    std::vector<PlyProperty> properties;
};

PlyProperty plyType(std::string_view name, std::size_t line) {
    static const std::map<std::string_view, PlyProperty> kTypes = {
        {"char", {"", 1, 0, true, false}},    {"int8", {"", 1, 0, true, false}},
        {"uchar", {"", 1, 0, false, false}},  {"uint8", {"", 1, 0, false, false}},
        {"short", {"", 2, 0, true, false}},   {"int16", {"", 2, 0, true, false}},
        {"ushort", {"", 2, 0, false, false}}, {"uint16", {"", 2, 0, false, false}},
        {"int", {"", 4, 0, true, false}},     {"int32", {"", 4, 0, true, false}},
        {"uint", {"", 4, 0, false, false}},   {"uint32", {"", 4, 0, false, false}},
        {"float", {"", 4, 0, true, true}},    {"float32", {"", 4, 0, true, true}},
        {"double", {"", 8, 0, true, true}},   {"float64", {"", 8, 0, true, true}},
    };
    const auto found = kTypes.find(name);
    if (found == kTypes.end()) {
        fail("header line " + std::to_string(line) + ": unknown type '" + std::string(name) + "'");
    }
    return found->second;
}

double readPlyValue(ByteReader& reader, std::size_t size, bool isSigned, bool isFloat) {
    const std::uint64_t bits = reader.unsignedField(size);
    if (isFloat) {
        return size == 4 ? std::bit_cast<float>(static_cast<std::uint32_t>(bits)) : std::bit_cast<double>(bits);
    }
    if (isSigned && size < 8 && (bits >> (size * 8 - 1)) != 0) {
        return static_cast<double>(bits) - static_cast<double>(std::uint64_t{1} << (size * 8));
    }
    return static_cast<double>(bits);
}

std::vector<PlyElement> readPlyHeader(ByteReader& reader, std::string_view bytes) {
    if (bytes.substr(0, 4) != "ply\n") {
        fail("does not start with \"ply\\n\"");
    }
    std::vector<PlyElement> elements;
    std::size_t at = 4;
    for (std::size_t lineNumber = 2;; ++lineNumber) {
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) {
            fail("no end_header line");
        }
        const std::string_view line = bytes.substr(at, end - at);
        at = end + 1;
        const std::vector<std::string_view> words = splitWords(line);
        const std::string where = "header line " + std::to_string(lineNumber) + ": ";
        if (line == "end_header") {
            break;
        }
        if (words.empty()) {
            fail(where + "empty");
        }
        if (words[0] == "comment" || words[0] == "obj_info") {
            continue;
        }
        if (words[0] == "format") {
            if (words.size() != 3 || words[1] != "binary_little_endian" || words[2] != "1.0") {
                fail(where + "only 'format binary_little_endian 1.0' is read");
            }
        } else if (words[0] == "element") {
            const auto count = words.size() == 3 ? parseNumber<std::size_t>(words[2]) : std::nullopt;
            if (!count) {
                fail(where + "bad element line");
            }
            elements.push_back({std::string(words[1]), *count, {}});
        } else if (words[0] == "property") {
            if (elements.empty()) {
                fail(where + "property before any element");
            }
            PlyProperty property;
            if (words.size() == 5 && words[1] == "list") {
                const PlyProperty count = plyType(words[2], lineNumber);
                if (count.isFloat) {
                    fail(where + "a list count must be an integer type");
                }
                property = plyType(words[3], lineNumber);
                property.countSize = count.size;
            } else if (words.size() == 3) {
                property = plyType(words[1], lineNumber);
            } else {
                fail(where + "bad property line");
            }
            property.name = std::string(words.back());
            elements.back().properties.push_back(property);
        } else {
            fail(where + "unknown keyword '" + std::string(words[0]) + "'");
        }
    }
    reader = ByteReader(bytes, at);
    return elements;
}

// Index of the first of names among the properties, or -1.
int findProperty(const PlyElement& element, std::initializer_list<std::string_view> names) {
    for (std::size_t i = 0; i < element.properties.size(); ++i) {
        if (std::find(names.begin(), names.end(), element.properties[i].name) != names.end()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

IndexedMesh readPly(std::string_view bytes) {
    ByteReader reader(bytes);
    const std::vector<PlyElement> elements = readPlyHeader(reader, bytes);
    const auto vertexElement =
        std::find_if(elements.begin(), elements.end(), [](const PlyElement& e) { return e.name == "vertex"; });
    if (vertexElement == elements.end()) {
        fail("no vertex element");
    }
    const auto find = [&](std::initializer_list<std::string_view> names) {
        return findProperty(*vertexElement, names);
    };
    const std::array<int, 3> position = {find({"x"}), find({"y"}), find({"z"})};
    const std::array<int, 3> normal = {find({"nx"}), find({"ny"}), find({"nz"})};
    const std::array<int, 2> uv = {find({"s", "u", "texture_u"}), find({"t", "v", "texture_v"})};
    const auto allOrNone = [](const auto& indices, const char* what) {
        const auto given = std::count_if(indices.begin(), indices.end(), [](int i) { return i >= 0; });
        if (given != 0 && given != static_cast<std::ptrdiff_t>(indices.size())) {
            fail(std::string("the vertex has some of the ") + what + " properties, not all");
        }
        return given != 0;
    };
    if (!allOrNone(position, "position")) {
        fail("the vertex has no x, y, z properties");
    }
    const bool hasNormals = allOrNone(normal, "normal");
    const bool hasUvs = allOrNone(uv, "texture coordinate");

    IndexedMesh mesh;
    const std::size_t vertexCount = vertexElement->count;
    for (const PlyElement& element : elements) {
        const bool isVertex = &element == &*vertexElement;
        const int indexList = element.name == "face" ? findProperty(element, {"vertex_indices", "vertex_index"}) : -1;
        if (element.name == "face" && (indexList < 0 || element.properties[indexList].countSize == 0)) {
            fail("the face element has no vertex_indices list");
        }
        std::vector<double> values(element.properties.size());
        for (std::size_t record = 0; record < element.count; ++record) {
            for (std::size_t p = 0; p < element.properties.size(); ++p) {
                const PlyProperty& property = element.properties[p];
                if (property.countSize == 0) {
                    values[p] = readPlyValue(reader, property.size, property.isSigned, property.isFloat);
                    continue;
                }
                const auto count = static_cast<std::size_t>(readPlyValue(reader, property.countSize, false, false));
                if (static_cast<int>(p) == indexList) {
                    if (count != 3) {
                        fail("face " + std::to_string(record) + " has " + std::to_string(count) +
                             " vertices, not a triangle");
                    }
                    std::array<std::uint32_t, 3> triangle{};
                    for (std::uint32_t& index : triangle) {
                        const double value = readPlyValue(reader, property.size, property.isSigned, property.isFloat);
                        if (!(value >= 0 && value < static_cast<double>(vertexCount)) || value != std::floor(value)) {
                            std::ostringstream text;
                            text << "face " << record << ": index " << std::setprecision(17) << value
                                 << " out of range for " << vertexCount << " vertices";
                            fail(text.str());
                        }
                        index = static_cast<std::uint32_t>(value);
                    }
                    mesh.triangles.push_back(triangle);
                } else {
                    for (std::size_t i = 0; i < count; ++i) {
                        readPlyValue(reader, property.size, property.isSigned, property.isFloat);
                    }
                }
            }
            if (isVertex) {
                const auto get = [&](int index) { return static_cast<float>(values[static_cast<std::size_t>(index)]); };
                mesh.positions.push_back({get(position[0]), get(position[1]), get(position[2])});
                if (hasNormals) {
                    mesh.normals.push_back({get(normal[0]), get(normal[1]), get(normal[2])});
                }
                if (hasUvs) {
                    mesh.uvs.push_back({get(uv[0]), get(uv[1])});
                }
            }
        }
    }
    if (reader.left() != 0) {
        fail(std::to_string(reader.left()) + " bytes after the last element");
    }
    return mesh;
}

// --- STL -------------------------------------------------------------------------------------

IndexedMesh readStl(std::string_view bytes) {
    constexpr std::size_t kHeaderSize = 84;
    constexpr std::size_t kRecordSize = 50;
    if (bytes.size() < kHeaderSize) {
        fail("shorter than the 84-byte header of a binary STL");
    }
    // Readers take a file starting with "solid" for ASCII STL.
    if (bytes.substr(0, 5) == "solid") {
        fail("the header starts with \"solid\"");
    }
    ByteReader reader(bytes, 80);
    const std::uint64_t count = reader.u32();
    const std::uint64_t expectedSize = kHeaderSize + count * kRecordSize;
    if (bytes.size() != expectedSize) {
        fail(std::to_string(count) + " triangles need " + std::to_string(expectedSize) + " bytes, the file has " +
             std::to_string(bytes.size()));
    }
    IndexedMesh mesh;
    std::map<std::array<std::uint32_t, 3>, std::uint32_t> seen;
    const auto vec3 = [&] { return std::array<float, 3>{reader.f32(), reader.f32(), reader.f32()}; };
    for (std::uint64_t t = 0; t < count; ++t) {
        mesh.facetNormals.push_back(vec3());
        std::array<std::uint32_t, 3> triangle{};
        for (std::uint32_t& index : triangle) {
            const std::array<float, 3> position = vec3();
            const std::array<std::uint32_t, 3> bits = {std::bit_cast<std::uint32_t>(position[0]),
                                                       std::bit_cast<std::uint32_t>(position[1]),
                                                       std::bit_cast<std::uint32_t>(position[2])};
            const auto [found, added] = seen.try_emplace(bits, static_cast<std::uint32_t>(mesh.positions.size()));
            if (added) {
                mesh.positions.push_back(position);
            }
            index = found->second;
        }
        mesh.triangles.push_back(triangle);
        reader.unsignedField(2); // attribute byte count
    }
    return mesh;
}

// --- GLB -------------------------------------------------------------------------------------

using Json = nlohmann::json;

constexpr std::uint32_t kGlbMagic = 0x46546C67;      // "glTF"
constexpr std::uint32_t kJsonChunkType = 0x4E4F534A; // "JSON"
constexpr std::uint32_t kBinChunkType = 0x004E4942;  // "BIN\0"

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
        fail("buffer 0 has " + std::to_string(bufferLength) + " bytes, the BIN chunk " + std::to_string(bin.size()));
    }
    const std::size_t viewOffset = unsignedOf(view, "byteOffset", 0);
    const std::size_t viewLength = unsignedOf(view, "byteLength");
    if (viewOffset > bufferLength || viewLength > bufferLength - viewOffset) {
        fail(viewName + "bytes " + std::to_string(viewOffset) + " + " + std::to_string(viewLength) +
             " run past the buffer's " + std::to_string(bufferLength));
    }
    result.view = bin.substr(viewOffset, viewLength);
    const std::size_t componentSize = result.componentType == 5121 ? 1 : result.componentType == 5123 ? 2 : 4;
    const std::size_t elementSize = componentSize * (std::string_view(type) == "VEC3"   ? 3
                                                     : std::string_view(type) == "VEC2" ? 2
                                                                                        : 1);
    result.stride = unsignedOf(view, "byteStride", elementSize);
    if (result.stride < elementSize) {
        fail(viewName + "byteStride " + std::to_string(result.stride) + " is less than an element");
    }
    const bool fits = result.count == 0 ||
                      (result.offset <= viewLength && result.count - 1 <= viewLength / result.stride &&
                       result.offset + (result.count - 1) * result.stride + elementSize <= viewLength);
    if (!fits) {
        fail(name + std::to_string(result.count) + " elements from byte " + std::to_string(result.offset) +
             " run past the bufferView's " + std::to_string(viewLength) + " bytes");
    }
    return result;
}

template <std::size_t N>
std::vector<std::array<float, N>> readFloats(const Json& gltf, std::string_view bin, std::size_t index) {
    const AccessorBytes bytes = accessorBytes(gltf, bin, index, N == 3 ? "VEC3" : "VEC2");
    if (bytes.componentType != 5126) {
        fail("accessor " + std::to_string(index) + ": componentType " + std::to_string(bytes.componentType) +
             ", expected 5126 (FLOAT)");
    }
    std::vector<std::array<float, N>> values(bytes.count);
    for (std::size_t i = 0; i < bytes.count; ++i) {
        ByteReader reader(bytes.view, bytes.offset + i * bytes.stride);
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
    if (unsignedOf(primitive, "mode", 4) != 4) {
        fail("primitive mode " + primitive.at("mode").dump() + ", expected 4 (TRIANGLES)");
    }
    const Json& attributes = primitive.at("attributes");
    IndexedMesh mesh;
    mesh.positions = readFloats<3>(gltf, bin, unsignedOf(attributes, "POSITION"));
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
        const std::size_t size = bytes.componentType == 5125 ? 4 : bytes.componentType == 5123 ? 2 : 1;
        if (bytes.componentType != 5125 && bytes.componentType != 5123 && bytes.componentType != 5121) {
            fail("indices: componentType " + std::to_string(bytes.componentType) + " is not an unsigned integer type");
        }
        for (std::size_t i = 0; i < bytes.count; ++i) {
            ByteReader reader(bytes.view, bytes.offset + i * bytes.stride);
            indices.push_back(static_cast<std::uint32_t>(reader.unsignedField(size)));
        }
    } else {
        for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
            indices.push_back(static_cast<std::uint32_t>(i));
        }
    }
    if (indices.size() % 3 != 0) {
        fail(std::to_string(indices.size()) + " indices are not a whole number of triangles");
    }
    for (std::size_t i = 0; i < indices.size(); i += 3) {
        for (std::size_t k = i; k < i + 3; ++k) {
            if (indices[k] >= mesh.positions.size()) {
                fail("index " + std::to_string(k) + " is " + std::to_string(indices[k]) + ", out of range for " +
                     std::to_string(mesh.positions.size()) + " vertices");
            }
        }
        mesh.triangles.push_back({indices[i], indices[i + 1], indices[i + 2]});
    }
    return mesh;
}

IndexedMesh readGlb(std::string_view bytes) {
    ByteReader reader(bytes);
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
    const auto chunk = [&](std::uint32_t type, const char* name) -> std::optional<std::string_view> {
        if (reader.left() == 0 && type == kBinChunkType) {
            return std::nullopt;
        }
        const std::uint32_t chunkLength = reader.u32();
        const std::uint32_t chunkType = reader.u32();
        if (chunkType != type) {
            fail(std::string("expected the ") + name + " chunk at offset " + std::to_string(reader.offset() - 8));
        }
        if (chunkLength % 4 != 0 || chunkLength > reader.left()) {
            fail(std::string("the ") + name + " chunk's length " + std::to_string(chunkLength) +
                 " is not a multiple of 4 or runs past the end");
        }
        const std::size_t start = reader.offset();
        reader = ByteReader(bytes, start + chunkLength);
        return bytes.substr(start, chunkLength);
    };
    const std::string_view json = *chunk(kJsonChunkType, "JSON");
    const std::string_view bin = chunk(kBinChunkType, "BIN").value_or(std::string_view());
    try {
        return readGltf(Json::parse(json), bin);
    } catch (const Json::exception& error) {
        fail(std::string("JSON: ") + error.what());
    }
}

} // namespace

IndexedMesh readMeshFile(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    using Reader = IndexedMesh (*)(std::string_view);
    const Reader reader = extension == ".obj"   ? readObj
                          : extension == ".ply" ? readPly
                          : extension == ".stl" ? readStl
                          : extension == ".glb" ? readGlb
                                                : nullptr;
    if (reader == nullptr) {
        fail(path + ": no reader for the extension '" + extension + "'");
    }
    const std::string bytes = readText(path);
    try {
        return reader(bytes);
    } catch (const std::exception& error) {
        fail(path + ": " + error.what());
    }
}

} // namespace testsupport
