// Tests of decodeBmpFile, the whole-picture decoding behind the window's preview.
#include "core/bmp_preview.h"

#include "core/error.h"
#include "tests/core/bmp_test_util.h"
#include "tests/support/bmp_builder.h"

#include <gtest/gtest.h>

namespace {

using testsupport::pixelValue;

TEST(BmpPreview, DecodesTheWholePictureTopRowFirst) {
    const core::RgbImage image = core::decodeBmpFile((bmptest::fixtureDir() / "im_rgb24_os2.bmp").string());
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{pixelValue(255, 0, 0), pixelValue(0, 255, 0),
                                                        pixelValue(0, 0, 255), pixelValue(10, 20, 30),
                                                        pixelValue(255, 255, 255), pixelValue(200, 100, 50)}));
}

TEST(BmpPreview, FailuresAreImageErrors) {
    const std::string missing = (bmptest::fixtureDir() / "no-such-file.bmp").string();
    try {
        core::decodeBmpFile(missing);
        FAIL() << "no error";
    } catch (const core::ImageError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + missing + "\"");
    }
}

} // namespace
