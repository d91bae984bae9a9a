// Tests of HeightImage reading files: ImageMagick-written fixtures, data offsets, paths that are no file.
#include "core/internal/bmp/height_image.h"

#include "core/error.h"
#include "tests/core/bmp_test_util.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using bmptest::decode;
using bmptest::Decoded;
using testsupport::bgr;
using testsupport::BmpBuilder;
using testsupport::pixelValue;

// Loads the file and collects its pixels while the image is still alive. The image has to outlive
// readAll(), because readRow() can still need the file after the load, as the shrinking test
// shows.
Decoded decodeFile(const std::string& path) {
    core::HeightImage image;
    image.loadFromFile(path);
    return bmptest::readAll(image);
}

// Gives the ImageError's text, or a fixed text when both the load and the reading of the rows
// succeed. Another kind of exception is not caught and fails the calling test.
std::string fileError(const std::string& path) {
    try {
        decodeFile(path);
    } catch (const core::ImageError& e) {
        return e.what();
    }
    return "(no error)";
}

// Colours the pictures of tests/data/bmp/make_fixtures.sh were made from.
const std::vector<std::uint32_t> kSix = {pixelValue(255, 0, 0),  pixelValue(0, 255, 0),     pixelValue(0, 0, 255),
                                         pixelValue(10, 20, 30), pixelValue(255, 255, 255), pixelValue(200, 100, 50)};
// Each value survives storage in 5, 6 and 5 bits. For (132, 65, 33) the stored numbers are 16, 16
// and 4: 16 * 8 + 16 / 4 = 132, 16 * 4 + 16 / 16 = 65 and 4 * 8 + 4 / 4 = 33.
const std::vector<std::uint32_t> kColours565 = {pixelValue(255, 0, 0),   pixelValue(0, 255, 0),
                                                pixelValue(0, 0, 255),   pixelValue(132, 65, 33),
                                                pixelValue(66, 162, 99), pixelValue(255, 255, 255)};
// With 5 bits for green as well, its values differ from the 565 list: 66 is stored as 8 and 132 as
// 16, whereas 65 and 162 need the sixth bit.
const std::vector<std::uint32_t> kColours555 = {pixelValue(255, 0, 0),   pixelValue(0, 255, 0),
                                                pixelValue(0, 0, 255),   pixelValue(132, 66, 33),
                                                pixelValue(66, 132, 99), pixelValue(255, 255, 255)};

std::vector<std::uint32_t> twenty() {
    std::vector<std::uint32_t> p;
    for (std::uint32_t i = 0; i < 20; ++i) {
        // Red grows by 10 a pixel up to 190, so no two of the 20 colours are equal and a swapped
        // pixel shows. Green falls to 122 without going below 0, and blue wraps: pixel 7 is (70,
        // 206, 3).
        p.push_back(pixelValue(10 * i, 255 - 7 * i, 37 * i % 256));
    }
    return p;
}

std::vector<std::uint32_t> runs() {
    const std::uint32_t r = pixelValue(255, 0, 0), g = pixelValue(0, 255, 0), b = pixelValue(0, 0, 255);
    const std::uint32_t w = pixelValue(255, 255, 255), s = pixelValue(0, 128, 255);
    // Top row first, 10 pixels a row. The rows mix long runs with single pixels; the last row is
    // one run across the full width.
    return {r, r, r, r, b, b, b, b, b, b, //
            r, g, b, w, 0, s, s, s, s, s, //
            w, w, w, w, w, w, w, w, w, w};
}

std::vector<std::uint32_t> blackAndWhite() {
    const std::uint32_t w = 0xFFFFFF;
    // At nine pixels a row the last one falls into a second byte, so the decoder has to go on past
    // the first byte and skip the unused bits behind it.
    return {0, w, w, 0, 0, 0, 0, 0, w, //
            w, 0, w, 0, w, 0, w, 0, 0};
}

TEST(HeightImage, ReadsImageMagickFiles) {
    struct Case {
        const char* file;
        std::int32_t width;
        std::int32_t height;
        std::vector<std::uint32_t> pixels;
    };
    // Six files hold the same picture in different headers and bit depths and must give identical
    // pixels. The 565 and 555 files have lists of their own because their channels keep fewer
    // bits.
    const Case cases[] = {
        {"im_rgb24_v3.bmp", 3, 2, kSix},      {"im_rgb24_v5.bmp", 3, 2, kSix},       {"im_rgb24_os2.bmp", 3, 2, kSix},
        {"im_pal4_v3.bmp", 3, 2, kSix},       {"im_pal4_os2.bmp", 3, 2, kSix},       {"im_argb32.bmp", 3, 2, kSix},
        {"im_rgb565.bmp", 3, 2, kColours565}, {"im_rgb555.bmp", 3, 2, kColours555},  {"im_pal8_v3.bmp", 5, 4, twenty()},
        {"im_rle8.bmp", 10, 3, runs()},       {"im_bw1.bmp", 9, 2, blackAndWhite()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Decoded d = decodeFile((bmptest::fixtureDir() / c.file).string());
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.pixels, c.pixels);
    }
}

TEST(HeightImage, FileAndMemoryGiveTheSamePixels) {
    testsupport::TempDir dir;
    std::vector<std::uint32_t> indices;
    for (std::uint32_t i = 0; i < 7 * 5; ++i) {
        // 11 and 16 have no common factor, so 16 pixels in a row use all 16 palette entries. At 7
        // pixels a row, the last byte of pixels is only half used.
        indices.push_back(i * 11 % 16);
    }
    std::vector<std::uint32_t> palette;
    for (std::uint32_t i = 0; i < 16; ++i) {
        palette.push_back(pixelValue(i * 16, 255 - i, i));
    }
    const std::vector<std::uint8_t> bytes = BmpBuilder(7, 5).bitCount(4).palette(palette).pixels(indices).build();
    testsupport::writeBytes(dir.file("p.bmp"), bytes);
    const Decoded fromFile = decodeFile(dir.file("p.bmp"));
    EXPECT_EQ(fromFile.width, 7);
    EXPECT_EQ(fromFile.height, 5);
    EXPECT_EQ(fromFile.pixels, decode(bytes).pixels);
    // Comparing with the palette as well catches a mistake that reading from a file and reading
    // from memory would share.
    for (std::size_t i = 0; i < indices.size(); ++i) {
        EXPECT_EQ(fromFile.pixels[i], palette[indices[i]]);
    }
}

TEST(HeightImage, DataOffsetPlacesThePixels) {
    const std::vector<std::uint32_t> palette = {pixelValue(1, 2, 3), pixelValue(4, 5, 6)};
    const std::vector<std::uint32_t> expected = {palette[1], palette[0], palette[1]};
    {
        SCOPED_TRACE("offset 0: data follows the palette");
        // The pixels have to be found at byte 62: 14 for the file header, 40 for the info header
        // and two palette entries of 4 bytes.
        const Decoded d = decode(
            BmpBuilder(3, 1).bitCount(8).coloursUsed(2).palette(palette).dataOffset(0).pixels({1, 0, 1}).build());
        EXPECT_EQ(d.pixels, expected);
    }
    {
        SCOPED_TRACE("offset behind a gap");
        // The 37 bytes are no multiple of four, so the stated offset has to be used as it is,
        // without rounding and without working it out from the palette.
        const Decoded d =
            decode(BmpBuilder(3, 1).bitCount(8).coloursUsed(2).palette(palette).gap(37).pixels({1, 0, 1}).build());
        EXPECT_EQ(d.pixels, expected);
    }
    {
        SCOPED_TRACE("24 bits, offset 0, a palette of 2 entries to skip");
        // True-colour pixels do not use the palette, yet its 8 bytes still lie before them.
        // Starting at byte 54 would read palette bytes as pixels.
        const Decoded d = decode(BmpBuilder(2, 1)
                                     .coloursUsed(2)
                                     .palette(palette)
                                     .dataOffset(0)
                                     .pixels({bgr(7, 8, 9), bgr(10, 11, 12)})
                                     .build());
        EXPECT_EQ(d.pixels, (std::vector<std::uint32_t>{pixelValue(7, 8, 9), pixelValue(10, 11, 12)}));
    }
    {
        SCOPED_TRACE("bit fields, offset 0: data follows the masks");
        // The three masks take 12 bytes behind the 40-byte header, so the pixels start at byte 66.
        // Red has the lowest mask and reads 0x10 from 0x00302010.
        const Decoded d = decode(BmpBuilder(1, 1)
                                     .bitCount(32)
                                     .compression(3)
                                     .masks(0xFF, 0xFF00, 0xFF0000)
                                     .dataOffset(0)
                                     .pixels({0x00302010})
                                     .build());
        EXPECT_EQ(d.pixels, (std::vector<std::uint32_t>{pixelValue(0x10, 0x20, 0x30)}));
    }
}

TEST(HeightImage, EmptyFileIsAnImageWithoutPixels) {
    testsupport::TempDir dir;
    testsupport::writeBytes(dir.file("empty.bmp"), {});
    core::HeightImage image;
    image.loadFromMemory(std::vector<std::uint8_t>{});
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.height(), 0);
    // A real picture goes in first, so the zeros after the empty file show that the load replaced
    // the old size.
    image.loadFromMemory(testsupport::makeBmp24(1, 1, std::vector<std::uint32_t>{5}));
    image.loadFromFile(dir.file("empty.bmp"));
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.height(), 0);
}

TEST(HeightImage, PathsThatAreNoReadableFileCannotBeOpened) {
    testsupport::TempDir dir;
    const std::string missing = dir.file("missing.bmp");
    EXPECT_EQ(fileError(missing), "Unable to open file \"" + missing + "\"");
    // On Linux a directory can be opened for reading, so a successful open is not enough to accept
    // a path.
    EXPECT_EQ(fileError(dir.path().string()), "Unable to open file \"" + dir.path().string() + "\"");
    // A FIFO without a writer would block a plain open; it must be refused at once.
    const std::string fifo = dir.file("fifo.bmp");
    // Without the FIFO, the next check would pass merely because the path does not exist, so the
    // test has to stop here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(fileError(fifo), "Unable to open file \"" + fifo + "\"");
    // Reading /dev/null gives zero bytes, just like the empty file that is accepted above. It has
    // to be refused for what it is, not for its content.
    EXPECT_EQ(fileError("/dev/null"), "Unable to open file \"/dev/null\"");
}

TEST(HeightImage, FileShrinkingAfterLoadingFailsTheRead) {
    testsupport::TempDir dir;
    const std::string path = dir.file("shrink.bmp");
    // Four pixels of 3 bytes fill 12 bytes, a multiple of four, so the rows have no padding and
    // the cut below is easy to place.
    std::vector<std::uint32_t> pixels(4 * 4, pixelValue(1, 2, 3));
    testsupport::writeBytes(path, testsupport::makeBmp24(4, 4, pixels));
    core::HeightImage image;
    image.loadFromFile(path);
    // Keep the headers and the first stored row, which is the bottom row.
    ASSERT_EQ(::truncate(path.c_str(), 54 + 12 + 5), 0);
    std::vector<std::uint32_t> row(4);
    // Row 3 is the bottom row and is stored first, at bytes 54 to 65, so the shortened file still
    // holds all of it.
    image.readRow(3, row.data());
    EXPECT_EQ(row, std::vector<std::uint32_t>(4, pixelValue(1, 2, 3)));
    // Row 2 has 5 of its 12 bytes left and row 0 has none. Both a partial and an absent row must
    // throw instead of returning old or incomplete values.
    EXPECT_THROW(image.readRow(2, row.data()), core::ImageError);
    EXPECT_THROW(image.readRow(0, row.data()), core::ImageError);
}

} // namespace
