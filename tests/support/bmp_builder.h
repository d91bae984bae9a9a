// BmpBuilder: BMP file bytes made in memory for tests, for every header, depth and compression.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace testsupport {

// A plain 24-bit bottom-up BMP with a 40-byte header; pixels are pixel values
// (red + 256 * green + 65536 * blue), row 0 at the top, width * height entries.
std::vector<std::uint8_t> makeBmp24(std::int32_t width, std::int32_t height, std::span<const std::uint32_t> pixels);

// Stored 24- or 32-bit unit of a colour (blue in the lowest byte, as the file holds it).
constexpr std::uint32_t bgr(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return b | (g << 8) | (r << 16);
}
// Pixel value of a colour: red + 256 * green + 65536 * blue.
constexpr std::uint32_t pixelValue(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return r + 256 * g + 65536 * b;
}

// Builds a BMP file field by field. Defaults: 40-byte header, 24 bits, no compression, one plane,
// no palette, data offset pointing right behind the palette. Any field may be set to a value a
// valid file never has, to provoke errors.
class BmpBuilder {
public:
    // height < 0 makes a top-down file (Windows headers only).
    BmpBuilder(std::int32_t width, std::int32_t height);

    // 12 (OS/2: 16-bit sizes, 3-byte palette entries), 40, 52, 56, 108, 124 or any other value.
    BmpBuilder& headerSize(std::uint32_t size);
    BmpBuilder& bitCount(std::uint16_t bits);
    BmpBuilder& compression(std::uint32_t compression);
    BmpBuilder& planes(std::uint16_t planes);
    BmpBuilder& coloursUsed(std::uint32_t count);
    // Palette entries as pixel values, written in the entry size of the header.
    BmpBuilder& palette(std::vector<std::uint32_t> colours);
    // Channel masks: into the header when it has 52 bytes or more, else as 12 bytes behind it.
    BmpBuilder& masks(std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint32_t alpha = 0);
    // The data offset field, written as given (0 means "behind the palette"); without it the field
    // holds the true position of the data.
    BmpBuilder& dataOffset(std::uint32_t offset);
    // Filler bytes between the palette and the data.
    BmpBuilder& gap(std::uint32_t bytes);
    // One stored unit per pixel, rows from the top as displayed: palette indices for 1/4/8 bits,
    // the 16-bit word, the 24-bit bgr() value, the 32-bit word. Rows are packed and padded.
    BmpBuilder& pixels(std::vector<std::uint32_t> units);
    // Pixel data written verbatim instead of rows, for run-length streams.
    BmpBuilder& data(std::vector<std::uint8_t> bytes);

    std::vector<std::uint8_t> build() const;

private:
    std::vector<std::uint8_t> packedRows() const;

    std::int32_t m_width;
    std::int32_t m_height;
    std::uint32_t m_headerSize = 40;
    std::uint16_t m_bitCount = 24;
    std::uint32_t m_compression = 0;
    std::uint16_t m_planes = 1;
    std::uint32_t m_coloursUsed = 0;
    std::vector<std::uint32_t> m_palette;
    bool m_hasMasks = false;
    std::uint32_t m_masks[4] = {0, 0, 0, 0};
    bool m_hasOffset = false;
    std::uint32_t m_offset = 0;
    std::uint32_t m_gap = 0;
    std::vector<std::uint32_t> m_units;
    std::vector<std::uint8_t> m_data;
    bool m_hasData = false;
};

} // namespace testsupport
