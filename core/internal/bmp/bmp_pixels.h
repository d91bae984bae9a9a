// Conversion of stored BMP rows into pixel values (red + 256 * green + 65536 * blue).
#pragma once

#include "core/internal/bmp/bmp_header.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace core {

// Widens a channel of bits bits (0 to 32) to 8 bits: fewer bits are repeated from the top
// (5-bit v gives v * 8 + v / 4), more bits keep their top 8. 0 bits give 0.
std::uint8_t widenChannel(std::uint32_t value, unsigned bits) noexcept;

// Turns stored rows of one image into pixel values. Built once per image: palettes and
// 16-bit pixels become lookup tables, so each row is one loop without per-pixel dispatch.
class RowConverter {
public:
    explicit RowConverter(const BmpLayout& layout);

    // Converts one stored row (layout.rowBytes bytes) into width pixel values.
    void convertStored(const std::uint8_t* stored, std::uint32_t* out, std::size_t width) const noexcept;

    // Converts width palette indices, one byte each, into pixel values.
    void convertIndices(const std::uint8_t* indices, std::uint32_t* out, std::size_t width) const noexcept;

private:
    // One channel of a masked format: ((pixel & mask) >> shift) >> drop indexes widen.
    struct Channel {
        std::uint32_t mask = 0;
        unsigned shift = 0;
        unsigned drop = 0;
        std::array<std::uint8_t, 256> widen{};
    };
    static Channel makeChannel(std::uint32_t mask);
    std::uint32_t maskedValue(std::uint32_t pixel) const noexcept;

    BmpPixelFormat m_format;
    std::array<std::uint32_t, 256> m_palette;
    std::array<Channel, 3> m_channels;
    std::vector<std::uint32_t> m_table16; // pixel value of every 16-bit pixel
};

} // namespace core
