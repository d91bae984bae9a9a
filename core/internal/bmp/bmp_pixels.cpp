// Conversion of stored BMP rows into pixel values: palette lookups, channel masks, byte layouts.
#include "core/internal/bmp/bmp_pixels.h"

#include <bit>

namespace core {

// Turns the stored bytes of a BMP row into pixel values with red in the lowest byte, green in the
// next and blue in the third. The constructor does the per-image work: makeChannel builds a table
// for each mask through widenChannel, and for 16-bit pixels maskedValue then fills a table of all
// 65536 results. After that convertStored picks one loop by format and only reads those tables.
// Run-length rows must arrive already unpacked to one palette index per byte.
std::uint8_t widenChannel(std::uint32_t value, unsigned bits) noexcept {
    if (bits == 0) {
        return 0;
    }
    if (bits >= 8) {
        return static_cast<std::uint8_t>(value >> (bits - 8));
    }
    // Append copies of the pattern until 8 bits are filled, then cut to the top 8.
    std::uint32_t filled = 0;
    unsigned length = 0;
    // The 5-bit value 22 becomes 726 (22 * 32 + 22) with length 10 after two rounds, and dropping
    // 2 bits gives 181. The value must fit in its bits, or the excess would spoil the copy before
    // it.
    while (length < 8) {
        filled = (filled << bits) | value;
        length += bits;
    }
    return static_cast<std::uint8_t>(filled >> (length - 8));
}

RowConverter::Channel RowConverter::makeChannel(std::uint32_t mask) {
    Channel c;
    c.mask = mask;
    // countr_zero gives 32 for an empty mask, and shifting by that is undefined. With shift and
    // drop left at 0 every lookup reads widen[0], which is 0.
    if (mask == 0) {
        return c; // the channel is always 0
    }
    c.shift = static_cast<unsigned>(std::countr_zero(mask));
    // A mask with holes counts from its lowest to its highest bit.
    const auto bits = static_cast<unsigned>(std::bit_width(mask >> c.shift));
    // Keeps the index within the 256 entries of widen: a 10-bit mask gets drop 2 and kept 8.
    c.drop = bits > 8 ? bits - 8 : 0;
    const unsigned kept = bits - c.drop;
    for (std::uint32_t v = 0; v < (1u << kept); ++v) {
        c.widen[v] = widenChannel(v, kept);
    }
    return c;
}

RowConverter::RowConverter(const BmpLayout& layout)
    : m_format(layout.format),
      m_palette(layout.palette),
      m_channels{makeChannel(layout.masks[0]), makeChannel(layout.masks[1]), makeChannel(layout.masks[2])} {
    if (m_format == BmpPixelFormat::Masked16) {
        // Needs m_channels complete, which holds because the body runs after the initialisers.
        m_table16.resize(65536);
        for (std::uint32_t p = 0; p < 65536; ++p) {
            m_table16[p] = maskedValue(p);
        }
    }
}

// With 5-5-5 masks the pixel 0x7C00 gives red index 31, widened to 255, and so the value 0x0000FF.
std::uint32_t RowConverter::maskedValue(std::uint32_t pixel) const noexcept {
    const Channel& r = m_channels[0];
    const Channel& g = m_channels[1];
    const Channel& b = m_channels[2];
    return static_cast<std::uint32_t>(r.widen[((pixel & r.mask) >> r.shift) >> r.drop]) |
           (static_cast<std::uint32_t>(g.widen[((pixel & g.mask) >> g.shift) >> g.drop]) << 8) |
           (static_cast<std::uint32_t>(b.widen[((pixel & b.mask) >> b.shift) >> b.drop]) << 16);
}

void RowConverter::convertIndices(const std::uint8_t* indices, std::uint32_t* out, std::size_t width) const noexcept {
    for (std::size_t x = 0; x < width; ++x) {
        out[x] = m_palette[indices[x]];
    }
}

void RowConverter::convertStored(const std::uint8_t* s, std::uint32_t* out, std::size_t width) const noexcept {
    switch (m_format) {
    case BmpPixelFormat::Indexed1:
        for (std::size_t x = 0; x < width; ++x) {
            // The leftmost pixel is the top bit: x = 10 reads s[1] shifted right by 5.
            out[x] = m_palette[(s[x >> 3] >> (7 - (x & 7))) & 1u];
        }
        break;
    case BmpPixelFormat::Indexed4:
        for (std::size_t x = 0; x < width; ++x) {
            // The left pixel of each pair sits in the high four bits: x = 4 takes the high half of
            // s[2], x = 5 the low half.
            out[x] = m_palette[(x & 1) != 0 ? (s[x >> 1] & 0x0Fu) : (s[x >> 1] >> 4)];
        }
        break;
    case BmpPixelFormat::Indexed8:
    case BmpPixelFormat::Rle4:
    case BmpPixelFormat::Rle8:
        convertIndices(s, out, width);
        break;
    case BmpPixelFormat::Masked16:
        for (std::size_t x = 0; x < width; ++x) {
            out[x] = m_table16[s[2 * x] | (s[2 * x + 1] << 8)];
        }
        break;
    case BmpPixelFormat::Bgr24:
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* p = s + 3 * x;
            out[x] = p[2] | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[0]) << 16);
        }
        break;
    case BmpPixelFormat::Bgrx32:
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* p = s + 4 * x;
            out[x] = p[2] | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[0]) << 16);
        }
        break;
    case BmpPixelFormat::Masked32:
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* p = s + 4 * x;
            out[x] = maskedValue(p[0] | (static_cast<std::uint32_t>(p[1]) << 8) |
                                 (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
        }
        break;
    }
}

} // namespace core
