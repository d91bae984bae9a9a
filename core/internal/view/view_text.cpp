// The triangle counts the view shows: "5,390 triangles", "shown at 1.0 M of 33.5 M triangles".
#include "core/view_mesh.h"

#include <charconv>
#include <cmath>
#include <iterator>

namespace core {

namespace {

// 5390 -> "5,390".
std::string grouped(std::uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    return text;
}

// 512 -> "512", 20000 -> "20.0 k", 33538050 -> "33.5 M": one decimal, the unit chosen after rounding
// (999,960 is "1.0 M", not "1000.0 k").
std::string rounded(std::uint64_t count) {
    if (count < 1000) {
        return std::to_string(count);
    }
    const char* units[] = {"k", "M", "G", "T"};
    double value = static_cast<double>(count) / 1000.0;
    std::size_t unit = 0;
    while (std::round(value * 10.0) >= 10000.0 && unit + 1 < std::size(units)) {
        value /= 1000.0;
        ++unit;
    }
    // to_chars, not printf: the decimal point whatever the locale.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1).ptr;
    return std::string(text, end) + " " + units[unit];
}

} // namespace

std::string viewTriangleText(const ViewMesh& mesh) {
    if (!mesh.simplified) {
        const std::uint64_t count = mesh.triangleCount();
        return grouped(count) + (count == 1 ? " triangle" : " triangles");
    }
    return "shown at " + rounded(mesh.triangleCount()) + " of " + rounded(mesh.fileTriangles) +
           (mesh.fileTriangles == 1 ? " triangle" : " triangles");
}

} // namespace core
