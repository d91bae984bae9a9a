// Decoding of a BMP file for the window's preview, shrunk to what a preview can show.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace core {

// A decoded picture: width * height pixel values (red + 256 * green + 65536 * blue), row 0 at the
// top, and the size of the picture in the file it came from.
struct RgbImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
    std::int32_t sourceWidth = 0;
    std::int32_t sourceHeight = 0;
};

// Decodes the BMP file at path with the same rules as the generation run. A picture with a side
// longer than maxSide is shrunk by the smallest whole factor k that brings both sides within it:
// each pixel is the rounded mean, channel by channel, of a k x k block (smaller at the right and
// bottom edges). Rows are read one at a time, so memory follows the result, not the file.
// Throws ImageError with the user-facing message when the file cannot be opened or decoded, or
// when the result does not fit into memory.
RgbImage decodeBmpFile(const std::string& path, std::int32_t maxSide = std::numeric_limits<std::int32_t>::max());

} // namespace core
