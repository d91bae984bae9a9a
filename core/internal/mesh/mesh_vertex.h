// One vertex as the mesh rows make it: position, normal, texture coordinates and whether it has
// data. Writers read it through VertexStreams.
#pragma once

#include "core/tnode.h"

#include <cstdint>
#include <span>

namespace core {

struct MeshVertex {
    TNode position;
    TNode normal;
    float texCoord[2] = {}; // u: 0 at the left column, 1 at the right; v: 1 at the top row, 0 at the bottom
    bool valid = true;      // false for a pixel without data whose triangles are left out
};

// The vertices of the two rows of a row pair and the flat base's middle vertex, found by index.
struct PairVertices {
    std::uint64_t aboveStart = 0;
    std::span<const MeshVertex> above;
    std::uint64_t belowStart = 0;
    std::span<const MeshVertex> below;
    const MeshVertex* middle = nullptr;

    const MeshVertex& at(std::uint64_t index) const noexcept {
        if (index < belowStart) {
            return above[index - aboveStart];
        }
        const std::uint64_t i = index - belowStart;
        return i < below.size() ? below[i] : *middle;
    }
};

} // namespace core
