// Tests of decodeBmpFile, the decoding behind the window's preview.
#include "core/bmp_preview.h"

#include "core/error.h"
#include "tests/core/bmp_test_util.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using testsupport::pixelValue;

// Without a side limit the picture keeps its size, so both pairs of dimensions agree. Pixels run
// row by row: the first three are the top row, the last three the bottom one.
TEST(BmpPreview, DecodesTheWholePictureTopRowFirst) {
    const core::RgbImage image = core::decodeBmpFile((bmptest::fixtureDir() / "im_rgb24_os2.bmp").string());
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.sourceWidth, 3);
    EXPECT_EQ(image.sourceHeight, 2);
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{pixelValue(255, 0, 0), pixelValue(0, 255, 0),
                                                        pixelValue(0, 0, 255), pixelValue(10, 20, 30),
                                                        pixelValue(255, 255, 255), pixelValue(200, 100, 50)}));
}

// Only ImageError is caught, so an exception of another type would fail the test. The message must
// quote the path exactly as it was passed.
TEST(BmpPreview, FailuresAreImageErrors) {
    const std::string missing = (bmptest::fixtureDir() / "no-such-file.bmp").string();
    try {
        core::decodeBmpFile(missing);
        FAIL() << "no error";
    } catch (const core::ImageError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + missing + "\"");
    }
}

// One picture and the result expected of it. Both pixel lists run row by row from the top; maxSide
// is the limit handed to decodeBmpFile.
struct ShrinkCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    std::vector<std::uint32_t> pixels;
    std::int32_t maxSide;
    std::int32_t shrunkWidth;
    std::int32_t shrunkHeight;
    std::vector<std::uint32_t> expected;
};

// Each channel is averaged on its own over square blocks, cut short at the right and bottom edges,
// and rounded to nearest with halves up. In "tall", 5 rows with a limit of 2 need factor 3: red
// (10 + 20 + 30) / 3 = 20 on top, then green 4.5 becomes 5 and blue 227.5 becomes 228. A picture
// whose sides do not exceed the limit comes back unchanged.
TEST(BmpPreview, ShrinksALargePictureToBlockMeans) {
    const ShrinkCase cases[] = {
        // factor 3: a full 3 x 3 block and a 2 x 3 one at the right edge. Blue in the left block
        // has 5 ones in 9 (mean 0.56, rounds up); green in the right one 3 in 6 (0.5, rounds up).
        {"uneven width",
         5,
         3,
         {pixelValue(0, 255, 1), pixelValue(1, 255, 0), pixelValue(2, 255, 1), pixelValue(100, 0, 7),
          pixelValue(100, 0, 7), pixelValue(3, 255, 0), pixelValue(4, 255, 1), pixelValue(5, 255, 0),
          pixelValue(106, 0, 7), pixelValue(100, 1, 7), pixelValue(6, 255, 1), pixelValue(7, 255, 0),
          pixelValue(8, 255, 1), pixelValue(100, 1, 7), pixelValue(100, 1, 9)},
         2,
         2,
         1,
         {pixelValue(4, 255, 1), pixelValue(101, 1, 7)}},
        // the long side decides the factor; the last block holds the 2 bottom rows
        {"tall",
         1,
         5,
         {pixelValue(10, 0, 0), pixelValue(20, 0, 0), pixelValue(30, 0, 0), pixelValue(0, 4, 200),
          pixelValue(0, 5, 255)},
         2,
         1,
         2,
         {pixelValue(20, 0, 0), pixelValue(0, 5, 228)}},
        // blue 4 in 9 (0.44) rounds down
        {"rounds down",
         3,
         3,
         {pixelValue(0, 0, 1), pixelValue(0, 0, 1), pixelValue(0, 0, 1), pixelValue(0, 0, 1), 0, 0, 0, 0, 0},
         1,
         1,
         1,
         {0}},
        {"within the limit", 2, 2, {1, 2, 3, 4}, 2, 2, 2, {1, 2, 3, 4}},
    };
    testsupport::TempDir dir;
    for (const ShrinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("picture.bmp");
        // Each case overwrites the same file, so it must be written before its decode and not
        // shared between cases.
        testsupport::writeBytes(path, testsupport::makeBmp24(c.width, c.height, c.pixels));
        const core::RgbImage image = core::decodeBmpFile(path, c.maxSide);
        // The source size stays that of the file even when the picture is shrunk: 5 x 3 beside 2 x
        // 1 in the first case.
        EXPECT_EQ(image.sourceWidth, c.width);
        EXPECT_EQ(image.sourceHeight, c.height);
        EXPECT_EQ(image.width, c.shrunkWidth);
        EXPECT_EQ(image.height, c.shrunkHeight);
        EXPECT_EQ(image.pixels, c.expected);
    }
}

} // namespace
