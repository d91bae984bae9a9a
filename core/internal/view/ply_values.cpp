// Checks on PLY values and their faults.
#include "core/internal/view/ply_values.h"

#include "core/internal/view/mesh_fault.h"

#include <cmath>

namespace core {

// Checks numbers read from PLY data before they become mesh corners and vertices, and words the
// faults with records counted from 1.
bool plyIntegral(PlyType type) noexcept {
    return type != PlyType::Float32 && type != PlyType::Float64;
}

[[noreturn]] void plyCutShort(const std::string& element, std::uint64_t record) {
    meshFault("the data ends inside " + element + " " + std::to_string(record + 1));
}

std::uint32_t plyCorner(double value, std::uint64_t vertices, std::uint64_t face) {
    // Written as a negated >= so that NaN fails too; infinity falls to the last test. Of 8
    // vertices, 7 passes while 7.5, 8 and -1 are refused.
    if (!(value >= 0.0) || value != std::floor(value) || value >= static_cast<double>(vertices)) {
        meshFault("face " + std::to_string(face + 1) + " refers to vertex " +
                  (std::isfinite(value) ? std::to_string(static_cast<long long>(value)) : std::string("nan")) +
                  ", the file has " + std::to_string(vertices));
    }
    return static_cast<std::uint32_t>(value);
}

void plyFinishVertex(float* values, bool uvs, std::size_t uvAt, std::uint64_t vertex) {
    if (!std::isfinite(values[0]) || !std::isfinite(values[1]) || !std::isfinite(values[2])) {
        meshFault("vertex " + std::to_string(vertex + 1) + " has a coordinate that is not a finite number");
    }
    if (uvs) {
        // Only v is turned, so 0.25 becomes 0.75; u, at uvAt, stays.
        values[uvAt + 1] = 1.0f - values[uvAt + 1];
    }
}

} // namespace core
