// Formats by name and by a path's extension, from the format table.
#include "core/mesh_formats.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace core {

// formatRow looks a format up by its number.
static_assert([] {
    for (std::size_t i = 0; i < std::size(kFormatRows); ++i) {
        if (static_cast<std::size_t>(kFormatRows[i].format) != i) {
            return false;
        }
    }
    return true;
}());

std::optional<MeshFormat> formatNamed(std::string_view name) noexcept {
    for (const FormatRow& row : kFormatRows) {
        if (name == row.name) {
            return row.format;
        }
    }
    return std::nullopt;
}

std::optional<MeshFormat> formatOfPath(std::string_view path) noexcept {
    const std::size_t dot = path.find_last_of("./");
    if (dot == std::string_view::npos || path[dot] != '.') {
        return std::nullopt;
    }
    std::string extension(path.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return formatNamed(extension);
}

} // namespace core
