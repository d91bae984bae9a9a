// A PNG reader for tests: 8-bit grey or RGB pictures without interlacing, every chunk's CRC and
// the zlib stream's Adler-32 checked, deflate blocks of all three kinds inflated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct PngPicture {
    int width = 0;
    int height = 0;
    int channels = 0;                 // 1 grey, 3 RGB
    std::vector<std::uint8_t> pixels; // rows top first, channels bytes a pixel
};

// The picture in bytes; throws std::runtime_error naming what is wrong with the file.
PngPicture readPng(const std::string& bytes);

// The bytes a zlib stream holds; throws std::runtime_error when it is not a valid one.
std::vector<std::uint8_t> inflateZlib(const std::vector<std::uint8_t>& stream);

} // namespace testsupport
