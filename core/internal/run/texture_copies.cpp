// TextureCopies: a copy for each welded vertex and u that a triangle asks for, made once.
#include "core/internal/run/texture_copies.h"

#include <bit>
#include <unordered_map>
#include <unordered_set>

namespace core {

// Rewrites each triangle's corners from welded vertices to copies with their own u, in two passes:
// the first averages u over the corners off the poles, the second asks copyOf for a number per
// seam or pole corner. Requests with the same vertex and u share one number, so neighbours stay
// joined there. corners must run parallel to triangles.
TextureCopies textureCopies(std::span<const MeshTriangle> triangles, std::span<const CornerCopies> corners,
                            std::span<const MeshVertex> relief) {
    TextureCopies copies;
    copies.triangles.reserve(triangles.size());
    std::unordered_map<std::uint64_t, std::uint32_t> numbers;
    std::unordered_set<std::uint32_t> movedPoles;
    const auto reliefCount = static_cast<std::uint32_t>(relief.size());
    const auto copyOf = [&](std::uint32_t vertex, float u, bool pole) {
        // The u is matched by its exact bits, so only identical floats share a copy.
        const std::uint64_t key = (std::uint64_t{vertex} << 32) | std::bit_cast<std::uint32_t>(u);
        const bool move = pole && movedPoles.insert(vertex).second;
        // With 100 relief vertices, pole 7 first asked for at u 0.125 stays 7; at 0.375 it becomes
        // 100.
        const auto [at, added] =
            numbers.try_emplace(key, move ? vertex : reliefCount + static_cast<std::uint32_t>(copies.u.size()));
        if (added && move) {
            copies.moved.emplace_back(vertex, u);
        } else if (added) {
            // copied and u grow together: copy n is entry n - reliefCount of both.
            copies.copied.push_back(vertex);
            copies.u.push_back(u);
        }
        return at->second;
    };
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        MeshTriangle triangle = triangles[t];
        const CornerCopies& kinds = corners[t];
        double sum = 0.0;
        int others = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            if (kinds[k] != CornerCopy::Pole) {
                // A seam corner counts as 1, not its welded u: 0.75 and the seam give 0.875.
                sum += kinds[k] == CornerCopy::Seam ? 1.0 : relief[triangle.index[k]].texCoord[0];
                ++others;
            }
        }
        // A triangle has at most one corner on each pole, so at least one of its corners is not.
        const auto poleU = static_cast<float>(sum / others);
        // Runs after the sum, since new numbers can lie past the end of relief.
        for (std::size_t k = 0; k < 3; ++k) {
            if (kinds[k] == CornerCopy::Seam) {
                triangle.index[k] = copyOf(triangle.index[k], 1.0f, false);
            } else if (kinds[k] == CornerCopy::Pole) {
                triangle.index[k] = copyOf(triangle.index[k], poleU, true);
            }
        }
        copies.triangles.push_back(triangle);
    }
    return copies;
}

} // namespace core
