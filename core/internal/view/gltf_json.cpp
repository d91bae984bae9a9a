// glTF JSON members and the node hierarchy's transforms.
#include "core/internal/view/gltf_json.h"

#include "core/internal/view/mesh_fault.h"

#include <cmath>

namespace core {

namespace {

using Matrix = std::array<double, 16>; // column by column

// Parent of the root nodes, and the transform of the meshes of a document without nodes.
constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Root nodes are at depth 0, so a node at depth 64 is still placed and one at 65 is a fault. This
// also ends the recursion for a node that is its own descendant, since the depth grows by one with
// every child.
constexpr int kMaxDepth = 64;
// Nodes placed at most: a node may be a child of several, and a hostile file could make the
// placements grow exponentially with the depth.
constexpr std::size_t kMaxPlacements = 1 << 20;

// The matrix that applies b first, then a. Element (row, column) is at column * 4 + row, so m[12],
// the x translation, is a[0]*b[12] + a[4]*b[13] + a[8]*b[14] + a[12]*b[15].
Matrix product(const Matrix& a, const Matrix& b) noexcept {
    Matrix m{};
    for (std::size_t column = 0; column < 4; ++column) {
        for (std::size_t row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (std::size_t k = 0; k < 4; ++k) {
                sum += a[k * 4 + row] * b[column * 4 + k];
            }
            m[column * 4 + row] = sum;
        }
    }
    return m;
}

// The numbers of member key, an array of count finite numbers, or fallback when absent.
template <std::size_t N>
std::array<double, N> numbers(const JsonValue& node, std::string_view key, const std::array<double, N>& fallback,
                              const std::string& where) {
    const JsonValue* value = node.find(key);
    if (value == nullptr) {
        return fallback;
    }
    // The type has to be tested as well as the size: the parser keeps an object's member values in
    // the same items, so an object with three members would otherwise pass for three numbers.
    if (!value->isArray() || value->items().size() != N) {
        meshFault(where + "." + std::string(key) + " is not " + std::to_string(N) + " numbers");
    }
    std::array<double, N> result{};
    for (std::size_t i = 0; i < N; ++i) {
        if (!value->items()[i].isNumber()) {
            meshFault(where + "." + std::string(key) + " is not " + std::to_string(N) + " numbers");
        }
        result[i] = value->items()[i].number();
    }
    return result;
}

// A node's own transform: its matrix, or translation * rotation * scale.
Matrix localMatrix(const JsonValue& node, const std::string& where) {
    // A matrix wins: translation, rotation and scale are then not even looked at, so faults in
    // them go unreported.
    if (node.find("matrix") != nullptr) {
        return numbers<16>(node, "matrix", kIdentity, where);
    }
    // The defaults are the neutral values, so a node with none of the three members gets the
    // identity.
    const auto t = numbers<3>(node, "translation", {0, 0, 0}, where);
    const auto q = numbers<4>(node, "rotation", {0, 0, 0, 1}, where);
    const auto s = numbers<3>(node, "scale", {1, 1, 1}, where);
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    // Each group of four values is a column, the image of one axis. The formula is a pure rotation
    // for a quaternion of length 1; nothing here normalises it. With z = w = 0.7071 the first
    // column is (0, 1, 0): x turns to y, a quarter turn about z.
    const Matrix rotation = {1 - 2 * (y * y + z * z),
                             2 * (x * y + z * w),
                             2 * (x * z - y * w),
                             0,
                             2 * (x * y - z * w),
                             1 - 2 * (x * x + z * z),
                             2 * (y * z + x * w),
                             0,
                             2 * (x * z + y * w),
                             2 * (y * z - x * w),
                             1 - 2 * (x * x + y * y),
                             0,
                             0,
                             0,
                             0,
                             1};
    const Matrix scale = {s[0], 0, 0, 0, 0, s[1], 0, 0, 0, 0, s[2], 0, 0, 0, 0, 1};
    const Matrix translation = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, t[0], t[1], t[2], 1};
    // Read from the right: scale in the node's own axes, then turn, then move. In another order
    // the scale would also stretch the translation or act along turned axes.
    return product(translation, product(rotation, scale));
}

// Places node index and then, depth first, its children, appending an instance for every node that
// names a mesh. parent is the product of all transforms above it. instances and placements are
// shared by the whole recursion; a fault leaves it by exception.
void placeNode(const JsonValue& document, std::uint64_t index, const Matrix& parent, int depth,
               std::vector<GltfInstance>& instances, std::size_t& placements) {
    const std::string where = "nodes[" + std::to_string(index) + "]";
    if (depth > kMaxDepth) {
        meshFault("the node hierarchy is deeper than " + std::to_string(kMaxDepth) + " levels at " + where);
    }
    // Counted before the node is looked up, and also for nodes without a mesh, because those cost
    // time too and can have children.
    if (++placements > kMaxPlacements) {
        meshFault("the nodes place more than " + std::to_string(kMaxPlacements) + " nodes");
    }
    const JsonValue& node = gltfItem(document, "nodes", index, where);
    // The parent's matrix stands on the left, so a point goes through the node's own transform
    // first and then through those above it.
    const Matrix world = product(parent, localMatrix(node, where));
    // The mesh number is passed on as read; it is not compared with the meshes array here.
    if (const std::optional<std::uint64_t> mesh = gltfCount(node, "mesh", where)) {
        instances.push_back({*mesh, world});
    }
    if (const JsonValue* children = node.find("children")) {
        for (const JsonValue& child : children->items()) {
            // Refuses negative and fractional numbers and other types. Whether the node exists is
            // checked by gltfItem in the call below.
            const std::optional<std::uint64_t> number = child.count();
            if (!number) {
                meshFault(where + ".children holds a value that is not a node number");
            }
            placeNode(document, *number, world, depth + 1, instances, placements);
        }
    }
}

} // namespace

// Keeps two cases apart: an absent member gives nothing, so that the caller can choose a default,
// while a member that is present but negative, fractional, above max or no number is a fault.
std::optional<std::uint64_t> gltfCount(const JsonValue& object, std::string_view key, const std::string& where,
                                       std::uint64_t max) {
    const JsonValue* value = object.find(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> count = value->count(max);
    if (!count) {
        meshFault(where + "." + std::string(key) + " is not a whole number up to " + std::to_string(max));
    }
    return count;
}

std::uint64_t gltfRequiredCount(const JsonValue& object, std::string_view key, const std::string& where,
                                std::uint64_t max) {
    // A malformed member already faults in gltfCount, so an empty result here means that the
    // member is absent.
    const std::optional<std::uint64_t> count = gltfCount(object, key, where, max);
    if (!count) {
        meshFault(where + " has no " + std::string(key));
    }
    return *count;
}

const JsonValue& gltfItem(const JsonValue& document, std::string_view name, std::uint64_t index,
                          const std::string& where) {
    const JsonValue* array = document.find(name);
    // The order of the tests matters: the array must exist before its size is read, and the index
    // must be within it before the item is. The result refers into document and is valid as long
    // as that is.
    if (array == nullptr || index >= array->items().size() || !array->items()[index].isObject()) {
        meshFault(where + " refers to " + std::string(name) + "[" + std::to_string(index) + "], which is not there");
    }
    return array->items()[index];
}

// Finds the root nodes, then lets placeNode walk down from each. The roots are those of the chosen
// scene or, without scenes, the nodes that are nobody's child. A mesh placed by several nodes
// appears once for each placement.
std::vector<GltfInstance> gltfInstances(const JsonValue& document) {
    std::vector<GltfInstance> instances;
    const JsonValue* nodes = document.find("nodes");
    const JsonValue* scenes = document.find("scenes");
    if (nodes == nullptr || nodes->items().empty()) {
        const JsonValue* meshes = document.find("meshes");
        for (std::size_t mesh = 0; meshes != nullptr && mesh < meshes->items().size(); ++mesh) {
            instances.push_back({mesh, kIdentity});
        }
        return instances;
    }
    std::vector<std::uint64_t> roots;
    if (scenes != nullptr && !scenes->items().empty()) {
        // Without a scene member the first scene is taken. A scene that lists no nodes leaves
        // roots empty, and the result has no instances.
        const std::uint64_t scene = gltfCount(document, "scene", "the document").value_or(0);
        const JsonValue& chosen = gltfItem(document, "scenes", scene, "the document's scene");
        if (const JsonValue* list = chosen.find("nodes")) {
            for (const JsonValue& node : list->items()) {
                const std::optional<std::uint64_t> number = node.count();
                if (!number) {
                    meshFault("scenes[" + std::to_string(scene) + "].nodes holds a value that is not a node number");
                }
                roots.push_back(*number);
            }
        }
    } else {
        // No scene: every node that is no other node's child.
        std::vector<bool> child(nodes->items().size(), false);
        for (const JsonValue& node : nodes->items()) {
            const JsonValue* children = node.find("children");
            for (std::size_t i = 0; children != nullptr && i < children->items().size(); ++i) {
                // The size is at least 1 here, as an empty nodes array returned above, so the
                // subtraction cannot wrap. Values that are no valid node number are passed over;
                // placeNode faults on them when it reaches their parent.
                const std::optional<std::uint64_t> number = children->items()[i].count(child.size() - 1);
                if (number) {
                    child[*number] = true;
                }
            }
        }
        // With three nodes of which node 0 has the children [1], the roots are 0 and 2.
        for (std::size_t i = 0; i < child.size(); ++i) {
            if (!child[i]) {
                roots.push_back(i);
            }
        }
    }
    // One count for all roots, so the limit holds for the document and not for each root.
    std::size_t placements = 0;
    for (const std::uint64_t root : roots) {
        placeNode(document, root, kIdentity, 0, instances, placements);
    }
    return instances;
}

} // namespace core
