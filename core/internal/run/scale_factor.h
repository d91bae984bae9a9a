// The quotients that scale a run's grid and heights, and why one cannot be formed.
#pragma once

#include "core/error.h"

#include <cstdint>
#include <string>

namespace core {

inline constexpr const char* kTooNarrow = "the image is 1 pixel wide; a mesh needs at least 2 pixels in each direction";
inline constexpr const char* kTooLow = "the image is 1 pixel high; a mesh needs at least 2 pixels in each direction";
inline constexpr const char* kFlat = "every pixel has the same value, so heights cannot be scaled";

// Quotient of two integers in extended precision, rounded once to float. A zero divisor is a
// failure, never an infinity or NaN in the mesh; cause and advice say what made it zero.
inline float scaleFactor(std::int64_t dividend, std::int64_t divisor, Cause cause, const char* advice) {
    if (divisor == 0) {
        const std::string message = dividend == 0 ? "Invalid floating point operation" : "Division by zero";
        throw ArithmeticError(message, cause, std::string(advice) + " (" + message + ")");
    }
    return static_cast<float>(static_cast<long double>(dividend) / static_cast<long double>(divisor));
}

} // namespace core
