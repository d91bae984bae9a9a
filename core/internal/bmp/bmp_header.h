// BmpLayout: what the headers and the palette of a BMP file say about its pixel data.
#pragma once

#include <array>
#include <cstdint>

namespace core {

class ByteSource;

// The widest image accepted: a run holds a few whole rows (pixel values, heights, vertices, angles).
inline constexpr std::int32_t kMaxRowPixels = 1 << 20;
// The tallest image accepted.
inline constexpr std::int32_t kMaxRows = 1 << 20;

// How stored pixels become pixel values; chosen once per image so rows convert in tight loops.
enum class BmpPixelFormat : std::uint8_t {
    Indexed1, // 1 bit per pixel, palette
    Indexed4, // 4 bits per pixel, palette
    Indexed8, // 8 bits per pixel, palette
    Rle4,     // run-length coded 4-bit palette indices
    Rle8,     // run-length coded 8-bit palette indices
    Masked16, // 16 bits with channel masks (5-5-5 when the file gives none)
    Bgr24,    // blue, green, red bytes
    Bgrx32,   // blue, green, red bytes and one ignored byte
    Masked32, // 32 bits with channel masks other than the plain byte layout
};

struct BmpLayout {
    std::int32_t width = 0;
    std::int32_t height = 0; // rows, always 0 or more
    bool bottomUp = true;    // the first stored row is the bottom row of the picture
    BmpPixelFormat format = BmpPixelFormat::Bgr24;
    std::uint64_t dataOffset = 0; // first byte of the pixel rows or of the run-length stream
    std::uint64_t stride = 0;     // bytes per stored row including its padding; 0 for run-length data
    std::uint64_t rowBytes = 0;   // bytes of a stored row that hold pixels
    // Pixel value of every palette index; entries the file does not supply stay black.
    std::array<std::uint32_t, 256> palette{};
    // Red, green and blue masks of the Masked16 and Masked32 formats.
    std::array<std::uint32_t, 3> masks{};
};

// Reads and checks the file header, the info header, the channel masks and the palette of a
// non-empty source, and checks that the source holds all uncompressed rows the header promises.
// Throws ImageError with the user-facing message when the file is no accepted bitmap.
BmpLayout readBmpLayout(ByteSource& source);

} // namespace core
