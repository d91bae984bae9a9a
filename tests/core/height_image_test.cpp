// Tests of HeightImage decoding BMP bytes: every accepted variant, channel widening, run-length data.
#include "core/internal/bmp/height_image.h"

#include "core/error.h"
#include "core/internal/bmp/bmp_pixels.h"
#include "tests/core/bmp_test_util.h"
#include "tests/support/bmp_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using testsupport::bgr;
using testsupport::BmpBuilder;
using testsupport::pixelValue;
using bmptest::decode;
using bmptest::Decoded;

// Widening by repeating the bits from the top: output bit k (counted from the top) is input bit
// n-1 - (k mod n).
std::uint32_t repeatBits(std::uint32_t v, unsigned n) {
    std::uint32_t r = 0;
    for (unsigned k = 0; k < 8; ++k) {
        // With n = 5 and v = 16, the bits 10000 become 10000100, which is 132. n must be at least
        // 1, since k % n would otherwise divide by zero.
        r |= ((v >> (n - 1 - k % n)) & 1u) << (7 - k);
    }
    return r;
}

std::uint32_t widen5(std::uint32_t v) {
    // The same result as repeating the bits: the value moves up three places and its top three
    // bits fill the gap. So 31 gives 248 + 7 = 255 and 16 gives 128 + 4 = 132.
    return v * 8 + v / 4;
}
std::uint32_t widen6(std::uint32_t v) {
    // Two places are free here, filled by the top two bits: 63 gives 252 + 3 = 255 and 16 gives 64
    // + 1 = 65.
    return v * 4 + v / 16;
}

// A palette of distinct colours.
std::vector<std::uint32_t> distinctPalette(std::size_t n) {
    std::vector<std::uint32_t> p;
    for (std::uint32_t i = 0; i < n; ++i) {
        // Green alone keeps the colours distinct, for up to 256 entries; beyond that 255 - i would
        // wrap. None of them is black: where green reaches 0, at entry 255, red is 250. So an
        // entry that was not read cannot pass for a real one.
        p.push_back(pixelValue((i * 7 + 1) % 256, 255 - i, (i * 13 + 5) % 256));
    }
    return p;
}

TEST(HeightImage, RepeatsBitsBelowEightAndKeepsTopBitsAbove) {
    for (unsigned n = 1; n <= 8; ++n) {
        // Tries every value of each width. At 8 bits nothing is repeated and the value must come
        // back unchanged.
        for (std::uint32_t v = 0; v < (1u << n); ++v) {
            SCOPED_TRACE("bits " + std::to_string(n) + " value " + std::to_string(v));
            EXPECT_EQ(core::widenChannel(v, n), repeatBits(v, n));
        }
    }
    // The shift formulas are checked against the decoder as well, because the 16-bit tests below
    // build their expected colours from them.
    for (std::uint32_t v = 0; v < 32; ++v) {
        EXPECT_EQ(core::widenChannel(v, 5), widen5(v));
    }
    for (std::uint32_t v = 0; v < 64; ++v) {
        EXPECT_EQ(core::widenChannel(v, 6), widen6(v));
    }
    EXPECT_EQ(core::widenChannel(0x3FF, 10), 0xFF);
    // The low bits are cut off, not rounded: 0x203 is 515, and 515 / 4 gives 128 with 3 left over.
    EXPECT_EQ(core::widenChannel(0x203, 10), 0x80);
    EXPECT_EQ(core::widenChannel(0xABCDEF12u, 32), 0xAB);
    // A channel without any bits gives 0 and must not end in a shift or division by its width.
    EXPECT_EQ(core::widenChannel(0, 0), 0);
}

// One palette picture to build. topDown is kept apart from the size because it is passed on as a
// negative height.
struct PaletteCase {
    const char* name;
    std::uint32_t headerSize;
    std::uint16_t bits;
    std::int32_t width;
    bool topDown;
};

// The widths make rows end inside a byte or before a multiple of four bytes: 11 pixels of 1 bit
// use 3 bits of a second byte, 5 pixels of 4 bits use half of a third, and 3 pixels of 8 bits need
// one byte of padding. The OS/2 cases are all bottom-up because their height has no sign.
constexpr PaletteCase kPaletteCases[] = {
    {"OS/2 1 bit", 12, 1, 11, false},
    {"Windows 1 bit", 40, 1, 11, false},
    {"Windows 1 bit top-down", 40, 1, 17, true},
    {"OS/2 4 bits", 12, 4, 5, false},
    {"Windows 4 bits", 40, 4, 5, false},
    {"OS/2 8 bits", 12, 8, 3, false},
    {"Windows 8 bits", 40, 8, 3, false},
    {"124-byte header 8 bits top-down", 124, 8, 6, true},
};

TEST(HeightImage, PaletteDepthsGiveTheEntryOfEachIndex) {
    for (const PaletteCase& c : kPaletteCases) {
        SCOPED_TRACE(c.name);
        constexpr std::int32_t kHeight = 3;
        const std::uint32_t entries = 1u << c.bits;
        const std::vector<std::uint32_t> palette = distinctPalette(entries);
        std::vector<std::uint32_t> indices;
        std::vector<std::uint32_t> expected;
        for (std::int32_t y = 0; y < kHeight; ++y) {
            for (std::int32_t x = 0; x < c.width; ++x) {
                // Neighbours in a row and in a column get different indices, so shifted pixels or
                // swapped rows show. At 1 bit this gives a checkerboard; at 8 bits the largest
                // index used is 26.
                const std::uint32_t index = static_cast<std::uint32_t>(x * 3 + y * 5 + 1) % entries;
                indices.push_back(index);
                expected.push_back(palette[index]);
            }
        }
        const Decoded d = decode(BmpBuilder(c.width, c.topDown ? -kHeight : kHeight)
                                     .headerSize(c.headerSize)
                                     .bitCount(c.bits)
                                     .palette(palette)
                                     .pixels(indices)
                                     .build());
        EXPECT_EQ(d.width, c.width);
        // The height must come back positive for top-down pictures too; the sign only tells the
        // order of the rows.
        EXPECT_EQ(d.height, kHeight);
        EXPECT_EQ(d.pixels, expected);
    }
}

TEST(HeightImage, PaletteEntriesTheFileDoesNotSupplyAreBlack) {
    const std::vector<std::uint32_t> all = distinctPalette(16);
    std::vector<std::uint32_t> sixteen;
    for (std::uint32_t i = 0; i < 16; ++i) {
        sixteen.push_back(i);
    }
    {
        SCOPED_TRACE("colours used 3 of 4 bits");
        // The indices 3 to 15 are valid for 4 bits but have no entry in the file, so they must
        // give black rather than an error or the bytes that follow the palette.
        const Decoded d = decode(
            BmpBuilder(16, 1).bitCount(4).coloursUsed(3).palette({all[0], all[1], all[2]}).pixels(sixteen).build());
        std::vector<std::uint32_t> expected(16, 0);
        expected[0] = all[0], expected[1] = all[1], expected[2] = all[2];
        EXPECT_EQ(d.pixels, expected);
    }
    {
        SCOPED_TRACE("8 bits, data offset right behind 4 entries");
        // No colour count is given, so 8 bits would mean 256 entries. The data offset leaves room
        // for just four, and the palette must stop there; otherwise pixel bytes would be read as
        // colours.
        const Decoded d =
            decode(BmpBuilder(16, 1).bitCount(8).palette({all[0], all[1], all[2], all[3]}).pixels(sixteen).build());
        std::vector<std::uint32_t> expected(16, 0);
        std::copy(all.begin(), all.begin() + 4, expected.begin());
        EXPECT_EQ(d.pixels, expected);
    }
    {
        SCOPED_TRACE("OS/2 1 bit with one entry");
        // The 12-byte header has no field for the number of colours, so the data offset alone
        // shows that there is one entry. Index 1 is then black and index 0 gets the entry.
        const Decoded d = decode(BmpBuilder(2, 1).headerSize(12).bitCount(1).palette({all[5]}).pixels({1, 0}).build());
        EXPECT_EQ(d.pixels, (std::vector<std::uint32_t>{0, all[5]}));
    }
}

TEST(HeightImage, TrueColourRowsTopDownAndBottomUp) {
    // Width 5: 24-bit rows need one byte of padding.
    std::vector<std::uint32_t> units;
    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 0; i < 15; ++i) {
        // The three channels follow different patterns, so a swap of red and blue or a shift by
        // one byte changes the result.
        const std::uint32_t r = i * 17, g = 255 - i * 3, b = (i * 71) % 256;
        units.push_back(bgr(r, g, b));
        expected.push_back(pixelValue(r, g, b));
    }
    // makeBmp24() takes colours in the form the decoder returns, while the builder below takes
    // units in the file's byte order. Hence the two lists.
    EXPECT_EQ(decode(testsupport::makeBmp24(5, 3, expected)).pixels, expected);
    for (const std::int32_t height : {3, -3}) {
        for (const std::uint32_t header : {12u, 40u, 108u}) {
            if (header == 12 && height < 0) {
                continue; // OS/2 heights are unsigned
            }
            SCOPED_TRACE("height " + std::to_string(height) + " header " + std::to_string(header));
            // The same units and the same expected pixels serve both signs of the height: the
            // stored order differs, but the picture must not.
            const Decoded d = decode(BmpBuilder(5, height).headerSize(header).pixels(units).build());
            EXPECT_EQ(d.height, 3);
            EXPECT_EQ(d.pixels, expected);
        }
    }
}

TEST(HeightImage, ThePlanesFieldIsNotChecked) {
    // Writers put all sorts of values there; the decoder reads the pixels all the same.
    const std::vector<std::uint32_t> expected = {pixelValue(1, 2, 3), pixelValue(40, 50, 60)};
    const std::vector<std::uint32_t> units = {bgr(1, 2, 3), bgr(40, 50, 60)};
    for (const std::uint16_t planes : {std::uint16_t{0}, std::uint16_t{2}, std::uint16_t{0xFFFF}}) {
        // The two headers keep this field at different places, so both layouts are tried with each
        // value.
        for (const std::uint32_t header : {12u, 40u}) {
            SCOPED_TRACE("planes " + std::to_string(planes) + " header " + std::to_string(header));
            EXPECT_EQ(decode(BmpBuilder(2, 1).headerSize(header).planes(planes).pixels(units).build()).pixels,
                      expected);
        }
    }
}

TEST(HeightImage, ThirtyTwoBitsIgnoreTheFourthByteAndAlpha) {
    // The fourth byte is 0xFF, 0x7F and 0 in turn. Any trace of it in a result would give a value
    // above 0xFFFFFF.
    const std::vector<std::uint32_t> units = {bgr(1, 2, 3) | 0xFF000000u, bgr(250, 128, 0) | 0x7F000000u,
                                              bgr(0, 0, 255)};
    const std::vector<std::uint32_t> expected = {pixelValue(1, 2, 3), pixelValue(250, 128, 0), pixelValue(0, 0, 255)};
    EXPECT_EQ(decode(BmpBuilder(3, 1).bitCount(32).pixels(units).build()).pixels, expected);
    // The same units with an explicit alpha mask must give the same colours, so alpha is neither
    // returned nor blended in.
    EXPECT_EQ(decode(BmpBuilder(3, 1)
                         .headerSize(108)
                         .bitCount(32)
                         .compression(3)
                         .masks(0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
                         .pixels(units)
                         .build())
                  .pixels,
              expected);
    // Masks in another byte order: red lowest.
    const std::vector<std::uint32_t> swapped = {0x00030201, 0x0000FFFF, 0xAB000000};
    // Red now comes from the lowest byte: 0x00030201 reads as (1, 2, 3). The last unit has bits
    // only outside the three masks and must give black.
    EXPECT_EQ(decode(BmpBuilder(3, 1)
                         .bitCount(32)
                         .compression(3)
                         .masks(0x000000FF, 0x0000FF00, 0x00FF0000)
                         .pixels(swapped)
                         .build())
                  .pixels,
              (std::vector<std::uint32_t>{pixelValue(1, 2, 3), pixelValue(255, 255, 0), 0}));
}

TEST(HeightImage, SixteenBitsWithoutMasksAre555) {
    // Red 31, green 0, blue 16: 255 + 65536 * 132.
    const Decoded example = decode(BmpBuilder(1, 1).bitCount(16).pixels({(31u << 10) | 16u}).build());
    // In a result red is the lowest byte and blue the third. Red 31 widens to 255 and blue 16 to
    // 132, so blue adds 132 * 65536.
    EXPECT_EQ(example.pixels, (std::vector<std::uint32_t>{255 + 65536 * 132}));

    // Row 0 walks red through all 32 values, row 1 green, row 2 blue; bit 15 is set and ignored.
    std::vector<std::uint32_t> units;
    std::vector<std::uint32_t> expected;
    for (unsigned channel = 0; channel < 3; ++channel) {
        for (std::uint32_t v = 0; v < 32; ++v) {
            // The shift is 10 for red, 5 for green and 0 for blue. In the result the order is
            // reversed: red stays in the low byte and blue moves up by 16.
            units.push_back(0x8000u | (v << (10 - 5 * channel)));
            expected.push_back(widen5(v) << (8 * channel));
        }
    }
    EXPECT_EQ(decode(BmpBuilder(32, 3).bitCount(16).pixels(units).build()).pixels, expected);
    // Masks of a long header count only with bit-field compression.
    EXPECT_EQ(decode(BmpBuilder(32, 3).headerSize(124).bitCount(16).masks(0xF800, 0x07E0, 0x001F).pixels(units).build())
                  .pixels,
              expected);
}

TEST(HeightImage, BitFields565FromEveryHeaderSize) {
    // Row 0: green through all 64 values; row 1: red and blue through all 32.
    std::vector<std::uint32_t> units;
    std::vector<std::uint32_t> expected;
    for (std::uint32_t v = 0; v < 64; ++v) {
        // Green starts at bit 5 and has 6 bits, so 63 << 5 is 0x07E0, the full green mask.
        units.push_back(v << 5);
        expected.push_back(widen6(v) << 8);
    }
    for (std::uint32_t v = 0; v < 64; ++v) {
        // Red rises while blue falls, so the two differ in each pixel and a swap cannot go
        // unnoticed. The 32 values are walked twice to fill the row: v = 5 and v = 37 both give
        // red 5 and blue 26.
        const std::uint32_t r = v % 32, b = 31 - v % 32;
        units.push_back((r << 11) | b);
        expected.push_back(widen5(r) | (widen5(b) << 16));
    }
    // A 40-byte header has its masks right behind it, and the longer ones hold them as part of the
    // header. Both ways the masks start at byte 54, but the header's end differs.
    for (const std::uint32_t header : {40u, 52u, 56u, 108u, 124u}) {
        SCOPED_TRACE("header " + std::to_string(header));
        const Decoded d = decode(BmpBuilder(64, 2)
                                     .headerSize(header)
                                     .bitCount(16)
                                     .compression(3)
                                     .masks(0xF800, 0x07E0, 0x001F)
                                     .pixels(units)
                                     .build());
        EXPECT_EQ(d.pixels, expected);
    }
}

TEST(HeightImage, BitFieldsOfOtherWidths) {
    // Widths and shifts repeat what the masks say, so the test can build units without working the
    // masks out: 0x7F00 is 7 bits wide and starts at bit 8.
    struct Case {
        const char* name;
        std::uint16_t bits;
        std::uint32_t masks[3];
        unsigned widths[3];
        unsigned shifts[3];
    };
    constexpr Case kCases[] = {
        {"16-bit 4-4-4", 16, {0x0F00, 0x00F0, 0x000F}, {4, 4, 4}, {8, 4, 0}},
        {"16-bit 1-7-3", 16, {0x8000, 0x7F00, 0x0007}, {1, 7, 3}, {15, 8, 0}},
        {"32-bit 10-10-10", 32, {0x3FF00000, 0x000FFC00, 0x000003FF}, {10, 10, 10}, {20, 10, 0}},
        {"32-bit 2-16-12", 32, {0xC0000000, 0x3FFFC000, 0x00000FFF}, {2, 16, 12}, {30, 14, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> units;
        std::vector<std::uint32_t> expected;
        for (std::uint32_t i = 0; i < 40; ++i) {
            std::uint32_t unit = 0;
            std::uint32_t value = 0;
            for (unsigned ch = 0; ch < 3; ++ch) {
                const std::uint32_t max = (1u << c.widths[ch]) - 1;
                // The remainder keeps the value inside its channel, so it cannot spill into the
                // neighbouring bits when it is shifted into place.
                const std::uint32_t v = (i * (97 + 31 * ch) + ch) % (max + 1);
                unit |= v << c.shifts[ch];
                // Channels wider than 8 bits keep their top 8: a 10-bit 515 becomes 515 >> 2 =
                // 128. Narrower ones repeat their bits, and at exactly 8 bits repeatBits() returns
                // the value as it is.
                const std::uint32_t wide = c.widths[ch] > 8 ? v >> (c.widths[ch] - 8) : repeatBits(v, c.widths[ch]);
                value |= wide << (8 * ch);
            }
            units.push_back(unit);
            expected.push_back(value);
        }
        const Decoded d = decode(BmpBuilder(8, 5)
                                     .bitCount(c.bits)
                                     .compression(3)
                                     .masks(c.masks[0], c.masks[1], c.masks[2])
                                     .pixels(units)
                                     .build());
        EXPECT_EQ(d.pixels, expected);
    }
}

// A palette whose entry 0 is not black, so pixels the stream never sets show up.
const std::vector<std::uint32_t> kRlePalette = [] {
    std::vector<std::uint32_t> p = distinctPalette(16);
    // Pixels the stream skips are expected to take entry 0, so this grey tells them apart from
    // black, the value of an entry that is absent.
    p[0] = pixelValue(9, 9, 9);
    return p;
}();

// Turns a picture written as palette indices into the colours the decoder must return. Each index
// must be below 16, as the lookup has no range check.
std::vector<std::uint32_t> fromIndices(const std::vector<std::uint32_t>& indices) {
    std::vector<std::uint32_t> out;
    for (const std::uint32_t i : indices) {
        out.push_back(kRlePalette[i]);
    }
    return out;
}

TEST(HeightImage, Rle8RunsAbsoluteRunsLineEndsAndClipping) {
    const std::vector<std::uint8_t> stream = {
        0x03, 0x01, 0x00, 0x03, 0x02, 0x03, 0x01, 0x00, 0x00, 0x00, // bottom row: run, odd absolute run + pad
        0x02, 0x02, 0x00, 0x00,                                     // two pixels, rest never set
        0x08, 0x03, 0x02, 0x01, 0x00, 0x00,                         // runs past the row end are cut
        0x00, 0x07, 0x01, 0x02, 0x03, 0x01, 0x02, 0x03, 0x03, 0x00, // absolute run past the row end
        0x00, 0x00, 0x05, 0x02,                                     // a row below the picture is ignored
        0x00, 0x01};
    // Listed from the top, so the first row of the stream is the last one here. There 0x03 0x01
    // gives 1 1 1, and the absolute run of three gives 2 3 1. In the row above it the stream stops
    // after two pixels and the other four keep index 0.
    const std::vector<std::uint32_t> expected = fromIndices({
        1, 2, 3, 1, 2, 3, //
        3, 3, 3, 3, 3, 3, //
        2, 2, 0, 0, 0, 0, //
        1, 1, 1, 2, 3, 1, //
    });
    // Only the height varies, so both row orders are decoded from the same stream.
    const auto file = [&](std::int32_t height) {
        return BmpBuilder(6, height)
            .bitCount(8)
            .compression(1)
            .coloursUsed(16)
            .palette(kRlePalette)
            .data(stream)
            .build();
    };
    const Decoded d = decode(file(4));
    EXPECT_EQ(d.width, 6);
    EXPECT_EQ(d.height, 4);
    EXPECT_EQ(d.pixels, expected);

    // Top-down run-length data: the first stored row is the top one.
    std::vector<std::uint32_t> flipped;
    for (int y = 3; y >= 0; --y) {
        // Row y takes the six values from 6 * y on. Copying the rows from 3 down to 0 turns the
        // picture upside down without mirroring the rows.
        flipped.insert(flipped.end(), expected.begin() + 6 * y, expected.begin() + 6 * y + 6);
    }
    EXPECT_EQ(decode(file(-4)).pixels, flipped);
}

TEST(HeightImage, Rle4NibbleRunsAndAbsoluteRuns) {
    const std::vector<std::uint8_t> stream = {
        0x04, 0x12, 0x00, 0x03, 0x34, 0x50, 0x00, 0x00, // bottom row: 1 2 1 2 then 3 4 5 (no pad)
        0x00, 0x05, 0xAB, 0xCD, 0xE0, 0x00, 0x03, 0xF7, // A B C D E + pad, then F 7 F cut after F 7
        0x00, 0x01};
    // Nibbles are read high half first, and a run repeats its two nibbles in turn: 0x04 0x12 gives
    // 1 2 1 2. The last run, 0x03 0xF7, would give F 7 F, but five pixels are already set and the
    // row has room for just two more.
    const Decoded d = decode(BmpBuilder(7, 2).bitCount(4).compression(2).palette(kRlePalette).data(stream).build());
    // The second stored row is the upper one and comes first. No line end follows it: the end code
    // 0x00 0x01 may close the picture directly after a run.
    EXPECT_EQ(d.pixels, fromIndices({10, 11, 12, 13, 14, 15, 7, 1, 2, 1, 2, 3, 4, 5}));
}

TEST(HeightImage, RleStreamErrors) {
    // Wraps a stream in a valid 4 by 2 picture, so that an error can come only from the stream.
    const auto rle8 = [](std::vector<std::uint8_t> stream) {
        return BmpBuilder(4, 2).bitCount(8).compression(1).palette(kRlePalette).data(std::move(stream)).build();
    };
    EXPECT_EQ(bmptest::errorOf(rle8({0x02, 0x01, 0x00, 0x02, 0x01, 0x01, 0x00, 0x01})), "RLE code #2 is not supported");
    // Both rows are finished here, but the end code 0x00 0x01 is absent. A full picture does not
    // make up for it.
    EXPECT_EQ(bmptest::errorOf(rle8({0x02, 0x01, 0x00, 0x00, 0x04, 0x01, 0x00, 0x00})), "Bitmap data is truncated");
    // The absolute run announces five pixels and the data ends after two of them.
    EXPECT_EQ(bmptest::errorOf(rle8({0x00, 0x05, 0x01, 0x02})), "Bitmap data is truncated");
    EXPECT_EQ(bmptest::errorOf(rle8({})), "Bitmap data is truncated");
}

} // namespace
