// One mesh vertex and the vertex buffer type.
#pragma once

#include <vector>

namespace core {

struct TNode {
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;
};

using TNodes = std::vector<TNode>;

} // namespace core
