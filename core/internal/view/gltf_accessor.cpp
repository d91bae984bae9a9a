// glTF accessors: elements of a buffer view read as floats or indices, and a part's vertices
// placed by its node's transform.
#include "core/internal/view/gltf_document.h"
#include "core/internal/view/gltf_json.h"
#include "core/internal/view/mesh_fault.h"
#include "core/internal/view/narrow_float.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace core {

namespace {

// Turns an accessor's JSON description into a pointer, count and stride checked against its
// buffer, then reads elements through them. gltfAccessor does the checking once; read and index
// trust its result and test nothing again, so an element number must be below count. GltfPart
// builds on these: place derives the normal matrix and the mirroring from a node's transform, and
// corner, position and normal apply them, so place has to run before the other three.
static_assert(std::endian::native == std::endian::little, "glTF's little-endian values are read as they are");

constexpr int kByte = 5120;
constexpr int kUnsignedByte = 5121;
constexpr int kShort = 5122;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
constexpr int kFloat = 5126;

// The default covers unsigned int and float. An unknown type also gets 4 here, but gltfAccessor
// has compared the type with its caller's list before it asks for a size.
std::size_t componentSize(int type) noexcept {
    switch (type) {
    case kByte:
    case kUnsignedByte:
        return 1;
    case kShort:
    case kUnsignedShort:
        return 2;
    default:
        return 4;
    }
}

// An unknown name gives 0, which gltfAccessor turns into a fault because it differs from the
// number of components its caller wants.
int componentsOf(const std::string& type) noexcept {
    static const struct {
        const char* name;
        int components;
    } kTypes[] = {{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}, {"MAT2", 4}, {"MAT3", 9}, {"MAT4", 16}};
    for (const auto& entry : kTypes) {
        if (type == entry.name) {
            return entry.components;
        }
    }
    return 0;
}

template <typename T>
T load(const char* p) noexcept {
    // Copied rather than read through a cast pointer, since nothing obliges an offset or stride to
    // be a multiple of the value's size.
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

} // namespace

// out needs room for components floats. Floats are copied as they are; integers are widened one by
// one, and scaled when normalized is set.
void GltfAccessor::read(std::uint64_t i, float* out) const noexcept {
    const char* element = data + i * stride;
    if (componentType == kFloat) {
        std::memcpy(out, element, static_cast<std::size_t>(components) * sizeof(float));
        return;
    }
    for (int k = 0; k < components; ++k) {
        float value = 0.0f;
        switch (componentType) {
        case kByte:
            value = static_cast<float>(load<std::int8_t>(element + k));
            // The signed range has one more value below zero than above: -128 / 127 is about
            // -1.008, so it is held at -1.
            value = normalized ? std::max(value / 127.0f, -1.0f) : value;
            break;
        case kUnsignedByte:
            value = static_cast<float>(load<std::uint8_t>(element + k));
            value = normalized ? value / 255.0f : value;
            break;
        case kShort:
            value = static_cast<float>(load<std::int16_t>(element + 2 * k));
            value = normalized ? std::max(value / 32767.0f, -1.0f) : value;
            break;
        case kUnsignedShort:
            value = static_cast<float>(load<std::uint16_t>(element + 2 * k));
            value = normalized ? value / 65535.0f : value;
            break;
        default:
            value = static_cast<float>(load<std::uint32_t>(element + 4 * k));
        }
        out[k] = value;
    }
}

// Returns the number as stored, without comparing it with the part's vertex count; that is left to
// whoever uses the corner.
std::uint32_t GltfAccessor::index(std::uint64_t i) const noexcept {
    const char* element = data + i * stride;
    switch (componentType) {
    case kUnsignedByte:
        return load<std::uint8_t>(element);
    case kUnsignedShort:
        return load<std::uint16_t>(element);
    case kUnsignedInt:
    default:
        return load<std::uint32_t>(element);
    }
}

// Follows the accessor to its buffer view and on to its buffer, checking each link before the next
// one is used: the element type first, then the view within the buffer, then the elements within
// the view. Any mismatch ends in a fault that names the item, so a returned accessor can be read
// without further bounds checks for element numbers below count.
GltfAccessor gltfAccessor(const JsonValue& document, std::uint64_t index, const std::vector<std::string_view>& buffers,
                          int components, std::initializer_list<int> types, const std::string& where) {
    const std::string name = "accessors[" + std::to_string(index) + "]";
    const JsonValue& accessor = gltfItem(document, "accessors", index, where);
    if (accessor.find("sparse") != nullptr) {
        meshFault(name + " is sparse, which is not supported");
    }
    GltfAccessor result;
    result.componentType = static_cast<int>(gltfRequiredCount(accessor, "componentType", name, 5126));
    result.count = gltfRequiredCount(accessor, "count", name);
    const JsonValue* type = accessor.find("type");
    result.components = type != nullptr && type->isString() ? componentsOf(type->string()) : 0;
    if (result.components != components || std::find(types.begin(), types.end(), result.componentType) == types.end()) {
        meshFault(name + " (" + where + ") has elements of the wrong type");
    }
    const JsonValue* normalized = accessor.find("normalized");
    result.normalized = normalized != nullptr && normalized->boolean();
    const std::optional<std::uint64_t> viewIndex = gltfCount(accessor, "bufferView", name);
    if (!viewIndex) {
        meshFault(name + " has no bufferView");
    }
    const std::string viewName = "bufferViews[" + std::to_string(*viewIndex) + "]";
    const JsonValue& view = gltfItem(document, "bufferViews", *viewIndex, name);
    const std::uint64_t buffer = gltfRequiredCount(view, "buffer", viewName);
    if (buffer >= buffers.size()) {
        meshFault(viewName + " refers to buffers[" + std::to_string(buffer) + "], which is not there");
    }
    const std::uint64_t viewOffset = gltfCount(view, "byteOffset", viewName).value_or(0);
    const std::uint64_t viewLength = gltfRequiredCount(view, "byteLength", viewName);
    // The offset is tested first so that the subtraction cannot wrap, and no sum of two numbers
    // from the file is formed that could overflow.
    if (viewOffset > buffers[buffer].size() || viewLength > buffers[buffer].size() - viewOffset) {
        meshFault(viewName + " reaches past the end of its buffer");
    }
    const std::size_t elementSize = componentSize(result.componentType) * static_cast<std::size_t>(components);
    // Without a byteStride the elements are packed. A stride is at least the element size and so
    // never zero, which the division below relies on.
    result.stride = static_cast<std::size_t>(gltfCount(view, "byteStride", viewName, 252).value_or(elementSize));
    if (result.stride < elementSize) {
        meshFault(viewName + " has a byteStride smaller than its elements");
    }
    const std::uint64_t offset = gltfCount(accessor, "byteOffset", name).value_or(0);
    // The last element needs its own size, not a whole stride. Three elements of 12 bytes at
    // stride 16 need 2 * 16 + 12 = 44 bytes: in a view of 44, (44 - 12) / 16 = 2 admits count - 1
    // = 2, and a fourth element fails. The division avoids the overflow that count * stride could
    // have. With a count of 0 nothing is checked, so data must not be read then.
    if (result.count > 0 && (offset > viewLength || elementSize > viewLength - offset ||
                             (result.count - 1) > (viewLength - offset - elementSize) / result.stride)) {
        meshFault(name + " reaches past the end of " + viewName);
    }
    result.data = buffers[buffer].data() + viewOffset + offset;
    return result;
}

// Sets matrix, identity, mirrored and normalMatrix together; changing matrix alone would leave the
// other three stale. Identity is an exact comparison, and lets position and normal return the
// file's values untouched.
void GltfPart::place(const std::array<double, 16>& world) noexcept {
    matrix = world;
    static constexpr std::array<double, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    identity = world == kIdentity;
    // The cofactors of the upper 3 x 3 are its inverse transposed times its determinant.
    const auto m = [&world](int row, int column) { return world[static_cast<std::size_t>(column * 4 + row)]; };
    std::array<double, 9> cofactors{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const int r1 = (row + 1) % 3, r2 = (row + 2) % 3, c1 = (column + 1) % 3, c2 = (column + 2) % 3;
            // Taking the next two rows and columns cyclically gives each cofactor its sign without
            // a separate factor. The result is stored column by column, like the matrix.
            cofactors[static_cast<std::size_t>(column * 3 + row)] = m(r1, c1) * m(r2, c2) - m(r1, c2) * m(r2, c1);
        }
    }
    // Expanded along row 0, whose cofactors lie at 0, 3 and 6 in the column order.
    const double determinant = m(0, 0) * cofactors[0] + m(0, 1) * cofactors[3] + m(0, 2) * cofactors[6];
    mirrored = determinant < 0.0;
    // A negative determinant would leave the normals pointing the wrong way. Scaling x by -1 gives
    // cofactors 1, -1, -1 on the diagonal; negated they are -1, 1, 1, the inverse transposed
    // itself.
    for (double& value : cofactors) {
        value = mirrored ? -value : value;
    }
    normalMatrix = cofactors;
}

// For a mirrored part corners 1 and 2 change places (3 - 1 = 2, 3 - 2 = 1) and corner 0 stays.
std::uint32_t GltfPart::corner(std::uint64_t t, int k) const noexcept {
    // A mirroring transform turns the triangles over: two corners swap to keep them facing out.
    const int at = mirrored && k > 0 ? 3 - k : k;
    // Triangle 5 takes entries 15 to 17, either of the index accessor or, without one, the
    // vertices of those numbers.
    const std::uint64_t i = 3 * t + static_cast<std::uint64_t>(at);
    return indices ? indices->index(i) : static_cast<std::uint32_t>(i);
}

void GltfPart::position(std::uint64_t i, float* out) const noexcept {
    positions.read(i, out);
    if (identity) {
        return;
    }
    // Copied before the loop, which overwrites out row by row while later rows still need the old
    // values.
    const double x = out[0], y = out[1], z = out[2];
    for (std::size_t row = 0; row < 3; ++row) {
        out[row] = narrowFloat(matrix[row] * x + matrix[4 + row] * y + matrix[8 + row] * z + matrix[12 + row]);
    }
}

// The part must have normals. The translation is left out, as a direction has no place, and the
// length is not brought back to 1 here.
void GltfPart::normal(std::uint64_t i, float* out) const noexcept {
    normals->read(i, out);
    if (identity) {
        return;
    }
    const double x = out[0], y = out[1], z = out[2];
    for (std::size_t row = 0; row < 3; ++row) {
        out[row] = narrowFloat(normalMatrix[row] * x + normalMatrix[3 + row] * y + normalMatrix[6 + row] * z);
    }
}

} // namespace core
