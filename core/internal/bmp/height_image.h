// HeightImage: a BMP decoder that hands out pixel values row by row.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace core {

class ByteSource;

// Reads Windows and OS/2 bitmaps (1/4/8 bpp with palette, 16/24/32 bpp, RLE8, RLE4, bit fields,
// top-down). Uncompressed rows are read from the source on demand; run-length images are decoded
// at loading into one palette index per pixel. A pixel value is red + 256 * green + 65536 * blue.
class HeightImage {
public:
    HeightImage();
    ~HeightImage();
    HeightImage(const HeightImage&) = delete;
    HeightImage& operator=(const HeightImage&) = delete;

    // Opens and decodes the headers of the BMP file at path; a 0-byte file gives a 0 x 0 image.
    // Throws ImageError with the user-facing message when the file cannot be opened or decoded.
    void loadFromFile(const std::string& path);

    // Same as loadFromFile, from bytes in memory (copied). Throws ImageError.
    void loadFromMemory(std::span<const std::uint8_t> bytes);

    std::int32_t width() const noexcept;
    std::int32_t height() const noexcept;

    // Writes the width() pixel values of row y (0 = top row as displayed) to out.
    // Throws ImageError when the file can no longer be read.
    void readRow(std::int32_t y, std::uint32_t* out);

    // Frees the decoded data and closes the file; width and height become 0.
    void release() noexcept;

private:
    // Reads the headers from source; keeps it for uncompressed rows, decodes run-length data.
    void load(std::unique_ptr<ByteSource> source);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace core
