// Decoding of run-length coded BMP pixel data (RLE8 and RLE4) into palette indices.
#pragma once

#include <cstdint>
#include <span>

namespace core {

class ByteSource;

// Decodes the run-length stream that starts at offset in source into indices: one palette index
// per pixel, width per row, rows in the order they are stored. The caller zeroes indices;
// pixels the stream never sets keep index 0. Runs reaching past the end of a row are clipped,
// and rows past the last one are ignored; nothing is written outside indices.
// Throws ImageError "RLE code #2 is not supported" for the delta code and
// "Bitmap data is truncated" when the stream ends before its end-of-bitmap code.
void decodeRle(ByteSource& source, std::uint64_t offset, bool fourBit, std::uint64_t width, std::uint64_t height,
               std::span<std::uint8_t> indices);

} // namespace core
