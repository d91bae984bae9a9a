// BmpBuilder: BMP file bytes made in memory for tests.
#include "tests/support/bmp_builder.h"

#include <algorithm>
#include <utility>

namespace testsupport {

namespace {
// Produces BMP files as byte vectors, either as a plain 24-bit picture in one call or through a
// builder that can set header fields to values that disagree with the rest. The builder's setters
// only store values and return the builder, so they can be chained in any order and a repeated
// call replaces the earlier value. The build step then appends header, masks, palette, gap and
// pixel bytes in file order, and fills in the data offset and file size once those positions are
// known. The small write helpers put the low byte first, as BMP requires, whatever the machine's
// own byte order.
void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v & 0xFFFFu);
    put16(b, v >> 16);
}
// Overwrites four bytes that must already exist; it does not grow the vector.
void set32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}
// Bytes a reader must skip: padding and unused bits are never zero, so reading them shows.
constexpr std::uint8_t kPadByte = 0xA5;
// Differs from kPadByte, so a wrongly read byte tells whether it came from the gap or from row
// padding.
constexpr std::uint8_t kFillerByte = 0xCC;
} // namespace

// Pixels are given top row first with red in the lowest byte, then green, then blue: 0x0000FF is
// pure red. There must be width x height of them; the count is not checked.
std::vector<std::uint8_t> makeBmp24(std::int32_t width, std::int32_t height, std::span<const std::uint32_t> pixels) {
    // Rows are rounded up to a multiple of four bytes: width 2 needs 6 bytes and takes 8, so a 2 x
    // 2 picture makes a file of 54 + 16 = 70 bytes.
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3u + 3u) & ~3u;
    std::vector<std::uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    put32(b, 54 + stride * static_cast<std::uint32_t>(height));
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(width));
    put32(b, static_cast<std::uint32_t>(height));
    put16(b, 1);
    put16(b, 24);
    // The rest of the 40-byte header: compression, image size, two resolutions and two colour
    // counts. Zero compression means plain pixels.
    for (int i = 0; i < 6; ++i) {
        put32(b, 0);
    }
    // A positive height in the header means the bottom row is stored first, so the rows are walked
    // backwards.
    for (std::int32_t y = height - 1; y >= 0; --y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t p =
                pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
            b.push_back(static_cast<std::uint8_t>(p >> 16)); // blue
            b.push_back(static_cast<std::uint8_t>(p >> 8));  // green
            b.push_back(static_cast<std::uint8_t>(p));       // red
        }
        for (std::uint32_t pad = static_cast<std::uint32_t>(width) * 3u; pad < stride; ++pad) {
            b.push_back(0);
        }
    }
    return b;
}

BmpBuilder::BmpBuilder(std::int32_t width, std::int32_t height) : m_width(width), m_height(height) {}

BmpBuilder& BmpBuilder::headerSize(std::uint32_t size) {
    m_headerSize = size;
    return *this;
}
BmpBuilder& BmpBuilder::bitCount(std::uint16_t bits) {
    m_bitCount = bits;
    return *this;
}
BmpBuilder& BmpBuilder::compression(std::uint32_t compression) {
    m_compression = compression;
    return *this;
}
BmpBuilder& BmpBuilder::planes(std::uint16_t planes) {
    m_planes = planes;
    return *this;
}
BmpBuilder& BmpBuilder::coloursUsed(std::uint32_t count) {
    m_coloursUsed = count;
    return *this;
}
BmpBuilder& BmpBuilder::palette(std::vector<std::uint32_t> colours) {
    m_palette = std::move(colours);
    return *this;
}
// Where the masks go, and whether alpha is written at all, depends on the header size at build
// time.
BmpBuilder& BmpBuilder::masks(std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint32_t alpha) {
    m_hasMasks = true;
    m_masks[0] = red;
    m_masks[1] = green;
    m_masks[2] = blue;
    m_masks[3] = alpha;
    return *this;
}
// Changes only the offset written in the file header; the pixel bytes do not move. The flag lets 0
// be written as an explicit offset.
BmpBuilder& BmpBuilder::dataOffset(std::uint32_t offset) {
    m_hasOffset = true;
    m_offset = offset;
    return *this;
}
// Unlike an explicit offset, this really moves the pixel bytes, and the computed offset follows
// them.
BmpBuilder& BmpBuilder::gap(std::uint32_t bytes) {
    m_gap = bytes;
    return *this;
}
// One value per pixel, top row first, holding the raw bits to store: a palette index or a packed
// colour, depending on the bit count.
BmpBuilder& BmpBuilder::pixels(std::vector<std::uint32_t> units) {
    m_units = std::move(units);
    return *this;
}
// Replaces the packed rows entirely and is written as it is, without padding. Because of the flag,
// an empty vector gives a file with no pixel bytes.
BmpBuilder& BmpBuilder::data(std::vector<std::uint8_t> bytes) {
    m_data = std::move(bytes);
    m_hasData = true;
    return *this;
}

std::vector<std::uint8_t> BmpBuilder::packedRows() const {
    std::vector<std::uint8_t> out;
    if (m_units.empty() || m_width <= 0) {
        return out;
    }
    const auto width = static_cast<std::size_t>(m_width);
    // The row count comes from the pixels given, not from the height, so a header can promise more
    // or fewer rows than the file holds. Values that do not fill a row are dropped.
    const std::size_t rows = m_units.size() / width;
    const std::size_t bits = m_bitCount;
    const std::size_t stride = (width * bits + 31) / 32 * 4;
    for (std::size_t stored = 0; stored < rows; ++stored) {
        // Only the sign of the height is used here: negative stores the top row first. With three
        // rows and a positive height, the first stored row is y = 2.
        const std::size_t y = m_height < 0 ? stored : rows - 1 - stored;
        std::vector<std::uint8_t> row(stride, kPadByte);
        if (bits < 8) {
            // Pixels fill each byte from its top bit; bits behind the last pixel stay set.
            const std::size_t used = (width * bits + 7) / 8;
            // Ten 1-bit pixels use 2 bytes of a 4-byte row: those two start as 0xFF and the other
            // two keep the pad byte. The last 6 bits of the second byte stay set.
            for (std::size_t i = 0; i < used; ++i) {
                row[i] = 0xFF;
            }
            for (std::size_t x = 0; x < width; ++x) {
                const std::size_t bit = x * bits;
                // With 4 bits, pixel 0 gets shift 4 and mask 0xF0, pixel 1 shift 0 and mask 0x0F.
                // The mask also cuts off value bits too high for the pixel, so a neighbour is not
                // overwritten.
                const auto shift = static_cast<unsigned>(8 - bits - bit % 8);
                const auto mask = static_cast<std::uint8_t>(((1u << bits) - 1u) << shift);
                const auto value = static_cast<std::uint8_t>((m_units[y * width + x] << shift) & mask);
                row[bit / 8] = static_cast<std::uint8_t>((row[bit / 8] & ~mask) | value);
            }
        } else {
            for (std::size_t x = 0; x < width; ++x) {
                for (std::size_t k = 0; k < bits / 8; ++k) {
                    // Low byte first: a 16-bit value 0x7C00 is stored as 00, 7C.
                    row[x * bits / 8 + k] = static_cast<std::uint8_t>(m_units[y * width + x] >> (8 * k));
                }
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<std::uint8_t> BmpBuilder::build() const {
    const bool os2 = m_headerSize == 12;
    std::vector<std::uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    put32(b, 0); // file size, set below
    put32(b, 0);
    put32(b, 0); // data offset, set below
    const std::size_t header = b.size();
    // Room for the size field even when the size itself is nonsense.
    b.resize(header + std::max<std::uint32_t>(m_headerSize, 4), 0);
    set32(b, header, m_headerSize);
    // The 12-byte header has 16-bit sizes and no compression or colour count, so those settings
    // are not written and larger sizes lose their upper bits.
    if (os2) {
        b[header + 4] = static_cast<std::uint8_t>(m_width);
        b[header + 5] = static_cast<std::uint8_t>(m_width >> 8);
        b[header + 6] = static_cast<std::uint8_t>(m_height);
        b[header + 7] = static_cast<std::uint8_t>(m_height >> 8);
        b[header + 8] = static_cast<std::uint8_t>(m_planes);
        b[header + 9] = static_cast<std::uint8_t>(m_planes >> 8);
        b[header + 10] = static_cast<std::uint8_t>(m_bitCount);
        b[header + 11] = static_cast<std::uint8_t>(m_bitCount >> 8);
    } else if (m_headerSize >= 36) {
        // The colour count ends at byte 36, hence the limit above; a shorter header other than the
        // 12-byte one carries only its size. Fields not set here stay zero.
        set32(b, header + 4, static_cast<std::uint32_t>(m_width));
        set32(b, header + 8, static_cast<std::uint32_t>(m_height));
        b[header + 12] = static_cast<std::uint8_t>(m_planes);
        b[header + 13] = static_cast<std::uint8_t>(m_planes >> 8);
        b[header + 14] = static_cast<std::uint8_t>(m_bitCount);
        b[header + 15] = static_cast<std::uint8_t>(m_bitCount >> 8);
        set32(b, header + 16, m_compression);
        set32(b, header + 32, m_coloursUsed);
    }
    if (m_hasMasks) {
        // From 52 bytes on, the colour masks lie inside the header, and alpha needs 56. With a
        // smaller header the three colour masks follow it as extra bytes, which push the palette
        // and pixels back by 12, and alpha is left out.
        if (m_headerSize >= 52) {
            for (std::size_t i = 0; i < 3; ++i) {
                set32(b, header + 40 + 4 * i, m_masks[i]);
            }
            if (m_headerSize >= 56) {
                set32(b, header + 52, m_masks[3]);
            }
        } else {
            for (std::size_t i = 0; i < 3; ++i) {
                put32(b, m_masks[i]);
            }
        }
    }
    for (const std::uint32_t c : m_palette) {
        b.push_back(static_cast<std::uint8_t>(c >> 16)); // blue
        b.push_back(static_cast<std::uint8_t>(c >> 8));  // green
        b.push_back(static_cast<std::uint8_t>(c));       // red
        // Palette entries are three bytes after the 12-byte header and four after the others.
        if (!os2) {
            b.push_back(0xEE); // reserved byte, ignored by readers
        }
    }
    b.insert(b.end(), m_gap, kFillerByte);
    // Taken after everything that precedes the pixels: a 40-byte header with two palette colours
    // and no masks or gap gives 14 + 40 + 8 = 62.
    set32(b, 10, m_hasOffset ? m_offset : static_cast<std::uint32_t>(b.size()));
    const std::vector<std::uint8_t> rows = m_hasData ? m_data : packedRows();
    b.insert(b.end(), rows.begin(), rows.end());
    // Comes last because it records the true length, even when other header fields disagree with
    // the contents.
    set32(b, 2, static_cast<std::uint32_t>(b.size()));
    return b;
}

} // namespace testsupport
