// Reading glTF's JSON: members that must be there, items of the top-level arrays by index, and the
// meshes the nodes place with their transforms. Each fault names what it is about
// ("accessors[3].count").
#pragma once

#include "core/internal/view/json_value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The whole number member key of object (named where in faults) from 0 to max, or nothing when absent.
std::optional<std::uint64_t> gltfCount(const JsonValue& object, std::string_view key, const std::string& where,
                                       std::uint64_t max = UINT64_MAX);
// The same, required.
std::uint64_t gltfRequiredCount(const JsonValue& object, std::string_view key, const std::string& where,
                                std::uint64_t max = UINT64_MAX);
// Object index of the document's top-level array name ("accessors"), referred to from where.
const JsonValue& gltfItem(const JsonValue& document, std::string_view name, std::uint64_t index,
                          const std::string& where);

// A mesh placed by a node, with the node's transform to world space (column by column).
struct GltfInstance {
    std::uint64_t mesh = 0;
    std::array<double, 16> matrix{};
};

// The meshes the default scene's nodes place, through the node hierarchy; every mesh once, in
// place, when the document has no nodes.
std::vector<GltfInstance> gltfInstances(const JsonValue& document);

} // namespace core
