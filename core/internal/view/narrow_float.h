// A double as a float, beyond the floats' range infinite (a plain cast of such a value is undefined).
#pragma once

#include <limits>

namespace core {

inline float narrowFloat(double value) noexcept {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (value > kMax) {
        return std::numeric_limits<float>::infinity();
    }
    if (value < -kMax) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value); // NaN stays NaN
}

} // namespace core
