// The view's PNG pictures, read back by the tests' own PNG reader: every pixel as drawn, and
// compressed well below the pixels' own size where a picture repeats itself.
#include "core/error.h"
#include "core/view_render.h"
#include "tests/render/view_meshes.h"
#include "tests/support/png_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

// Calls channel row by row, then by column, then by channel, so the value for (x, y, c) lands at
// index 3 * (y * width + x) + c. The parameter is a plain function pointer, so a lambda passed
// here cannot capture anything.
core::RgbImage picture(int width, int height, std::uint8_t (*channel)(int x, int y, int c)) {
    core::RgbImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                image.rgb.push_back(channel(x, y, c));
            }
        }
    }
    return image;
}

// Compares the vectors inside EXPECT_TRUE, so a mismatch gives one short message instead of a dump
// of pixel values.
void expectReadBack(const core::RgbImage& image, const std::string& png) {
    const testsupport::PngPicture read = testsupport::readPng(png);
    EXPECT_EQ(read.width, image.width);
    EXPECT_EQ(read.height, image.height);
    EXPECT_EQ(read.channels, 3);
    EXPECT_TRUE(read.pixels == image.rgb) << "pixels differ";
}

TEST(PngFile, EveryPixelReadsBackAsItWasDrawn) {
    struct Case {
        const char* name;
        core::RgbImage image;
    };
    // Static, because the captureless noise lambda below could not use an automatic local; the
    // fixed seed repeats the same bytes on each run.
    static std::mt19937 noise(11);
    const Case cases[] = {
        {"one pixel", picture(1, 1, [](int, int, int c) { return static_cast<std::uint8_t>(40 * c + 3); })},
        {"noise, nothing to match",
         picture(97, 61, [](int, int, int) { return static_cast<std::uint8_t>(noise() & 0xFFu); })},
        {"gradients and stripes",
         picture(300, 200,
                 [](int x, int y, int c) {
                     // The cast wraps red past column 255, so x = 299 gives 43. Green steps
                     // through 0, 90 and 180: x = 7, y = 1 gives (1 + 1) % 3 * 90 = 180.
                     return static_cast<std::uint8_t>(c == 0 ? x : c == 1 ? (x / 7 + y) % 3 * 90 : y);
                 })},
        // Over a megabyte of rows: compressed in more than one piece, matches reaching back across.
        {"large, in pieces",
         picture(700, 600,
                 [](int x, int y, int c) { return static_cast<std::uint8_t>((x * x + y * 3 + c * 50) % 251); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectReadBack(c.image, core::pngBytes(c.image));
    }
}

TEST(PngFile, ARenderedViewIsAFractionOfItsPixelsSize) {
    const core::ViewMesh tile = testsupport::planeTile(40, 1000.0f, core::UpAxis::Z);
    core::RenderOptions options; // 1024 x 768
    // The camera is fitted for 4:3, the proportions of 1024 x 768.
    const core::RgbImage image = core::renderView(tile, core::firstCamera(tile, 4.0f / 3.0f), options);
    const std::string png = core::pngBytes(image);
    expectReadBack(image, png);
    // 1024 * 768 * 3 is 2359296 bytes, so the PNG must stay below 117964.
    EXPECT_LT(png.size(), image.rgb.size() / 20) << png.size() << " bytes";
}

TEST(PngFile, APictureWithoutPixelsIsRefused) {
    core::RgbImage empty;
    EXPECT_THROW(core::pngBytes(empty), core::Error);
    core::RgbImage short3 = picture(2, 2, [](int, int, int) { return std::uint8_t{0}; });
    // Leaves 11 bytes where 2 x 2 pixels need 12, so the size no longer matches the dimensions.
    short3.rgb.pop_back();
    EXPECT_THROW(core::pngBytes(short3), core::Error);
}

} // namespace
