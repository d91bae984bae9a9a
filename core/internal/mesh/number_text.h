// The figures in messages about mesh options: the shortest text that reads back as the number,
// free of the locale.
#pragma once

#include <charconv>
#include <string>

namespace core {

inline std::string numberText(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

} // namespace core
