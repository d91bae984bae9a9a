// Whole-picture decoding of a BMP file for the window's preview.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace core {

// A decoded picture: width * height pixel values (red + 256 * green + 65536 * blue), row 0 at the top.
struct RgbImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
};

// Decodes the whole BMP file at path with the same rules as the generation run.
// Throws ImageError with the user-facing message when the file cannot be opened or decoded,
// or when the picture does not fit into memory.
RgbImage decodeBmpFile(const std::string& path);

} // namespace core
