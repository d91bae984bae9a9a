// What the command line's picture needs from the core besides drawing: the image's own picture
// as pixels to drape, and a PNG file written in one piece.
#include "core/error.h"
#include "core/shaded_relief.h"
#include "core/view_render.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/png_reader.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using testsupport::TempDir;

// A raster of heights without colours: what GDAL would open, held in memory.
class HeightRaster : public core::HeightSource {
public:
    HeightRaster(std::int32_t width, std::int32_t height, std::vector<double> values)
        : m_width(width), m_height(height), m_values(std::move(values)) {}
    std::int32_t width() const override { return m_width; }
    std::int32_t height() const override { return m_height; }
    bool colourValues() const override { return false; }
    void readRow(std::int32_t y, std::int32_t x, std::int32_t count, double* out) override {
        std::copy_n(m_values.begin() + y * m_width + x, count, out);
    }

private:
    std::int32_t m_width;
    std::int32_t m_height;
    std::vector<double> m_values;
};

TEST(ImageDrape, ABmpGivesItsColoursAndALargeOneIsAveragedInBlocks) {
    TempDir dir;
    const std::uint32_t red = testsupport::pixelValue(255, 0, 0);
    const std::uint32_t blue = testsupport::pixelValue(0, 0, 255);
    const std::uint32_t grey = testsupport::pixelValue(90, 90, 90);
    // 5 x 3: the first three columns red and blue in turn, the last two grey.
    const std::vector<std::uint32_t> pixels{red,  blue, red, grey, grey, blue, red, blue,
                                            grey, grey, red, blue, red,  grey, grey};
    testsupport::writeBytes(dir.file("hill.bmp"), testsupport::makeBmp24(5, 3, pixels));
    core::GenerationParams params;
    params.FileName = dir.file("hill.bmp");
    // A region of the image still drapes all of it.
    params.Raster.region = core::RasterRegion{1, 1, 2, 2};

    const core::RgbImage whole = core::imageDrape(params, {});
    ASSERT_EQ(whole.width, 5);
    ASSERT_EQ(whole.height, 3);
    EXPECT_EQ(whole.at(0, 0), (core::Rgb8{255, 0, 0}));
    EXPECT_EQ(whole.at(1, 0), (core::Rgb8{0, 0, 255}));
    EXPECT_EQ(whole.at(4, 2), (core::Rgb8{90, 90, 90}));

    // At most 2 pixels a side: blocks of 3 x 3, the last one 2 wide.
    const core::RgbImage shrunk = core::imageDrape(params, {}, 2);
    ASSERT_EQ(shrunk.width, 2);
    ASSERT_EQ(shrunk.height, 1);
    // Five red and four blue pixels: red 5 * 255 / 9, blue 4 * 255 / 9, rounded.
    EXPECT_EQ(shrunk.at(0, 0), (core::Rgb8{142, 0, 113}));
    EXPECT_EQ(shrunk.at(1, 0), (core::Rgb8{90, 90, 90}));
}

TEST(ImageDrape, ARasterOfHeightsGivesItsShadedReliefInGrey) {
    const double nan = std::nan("");
    TempDir dir;
    core::GenerationParams params;
    params.FileName = dir.file("dem.tif");
    testsupport::writeText(params.FileName, "II*\0 not read here");
    const core::HeightSourceOpener open = [&](const std::string&, std::int32_t) {
        return std::make_unique<HeightRaster>(3, 2, std::vector<double>{5, 5, 5, 5, nan, 5});
    };
    const core::RgbImage relief = core::imageDrape(params, open);
    ASSERT_EQ(relief.width, 3);
    ASSERT_EQ(relief.height, 2);
    EXPECT_EQ(relief.at(0, 0), (core::Rgb8{core::kFlatGrey, core::kFlatGrey, core::kFlatGrey}));
    EXPECT_EQ(relief.at(1, 1), (core::Rgb8{core::kNoDataGrey, core::kNoDataGrey, core::kNoDataGrey}));
}

TEST(PngFileWrite, APictureReplacesTheFileOnlyWhenCompleteAndNeverTheProtectedOne) {
    TempDir dir;
    core::RgbImage image;
    image.width = 3;
    image.height = 2;
    image.rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    const std::string path = dir.file("view.png");
    testsupport::writeText(path, "an older picture");
    core::writePngFile(image, path, dir.file("hill.bmp"));
    const testsupport::PngPicture read = testsupport::readPng(testsupport::readText(path));
    EXPECT_EQ(read.pixels, image.rgb);

    // Refused: the image itself, a missing folder, a folder in the way. Nothing is left behind.
    testsupport::writeText(dir.file("hill.bmp"), "BM image");
    EXPECT_THROW(core::writePngFile(image, dir.file("hill.bmp"), dir.file("hill.bmp")), core::OutputError);
    EXPECT_EQ(testsupport::readText(dir.file("hill.bmp")), "BM image");
    try {
        core::writePngFile(image, dir.file("missing/view.png"), {});
        ADD_FAILURE() << "a missing folder was not refused";
    } catch (const core::OutputError& error) {
        EXPECT_NE(std::string(error.what()).find("missing/view.png"), std::string::npos) << error.what();
    }
    std::filesystem::create_directory(dir.file("folder.png"));
    EXPECT_THROW(core::writePngFile(image, dir.file("folder.png"), {}), core::OutputError);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder.png", "hill.bmp", "view.png"}));
}

} // namespace
