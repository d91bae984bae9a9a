// Tests of openGdalRaster on rasters GDAL writes here, in the formats elevation comes in: the
// values the test wrote, NoData as NaN, colours, band choice, and files that cannot be read.
#include "io/gdal_raster.h"

#include "core/error.h"
#include "io/block_cache.h"
#include "tests/io/gdal_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <gdal_priv.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::memoryRaster;
using testsupport::save;
using testsupport::TempDir;
using testing::HasSubstr;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every row's values from column x on, count of them, top row first.
std::vector<double> readWindow(core::HeightSource& source, std::int32_t x, std::int32_t count) {
    std::vector<double> values;
    std::vector<double> row(static_cast<std::size_t>(count));
    for (std::int32_t y = 0; y < source.height(); ++y) {
        source.readRow(y, x, count, row.data());
        values.insert(values.end(), row.begin(), row.end());
    }
    return values;
}

std::vector<double> readAll(core::HeightSource& source) {
    return readWindow(source, 0, source.width());
}

// The same values, NaN where the other has NaN, nothing rounded.
auto sameValues(const std::vector<double>& expected) {
    return testing::Pointwise(testing::NanSensitiveDoubleNear(0.0), expected);
}

struct ValueCase {
    std::string name;
    std::string file;
    const char* driver;
    std::vector<const char*> options;
    GDALDataType type;
    int width;
    int height;
    std::function<double(int, int)> value; // as written, rounded to the type by GDAL
    std::optional<double> noData;
    std::int32_t x = 0; // the window read: columns x to x + count, all when count is 0
    std::int32_t count = 0;
    std::optional<std::array<double, 6>> geoTransform = std::nullopt;
};

void PrintTo(const ValueCase& c, std::ostream* out) {
    *out << c.name;
}

// What the raster holds as doubles: the written value in the sample type, NaN for NoData.
double expectedValue(const ValueCase& c, int x, int y) {
    const double written = c.value(x, y);
    const double stored = c.type == GDT_Float32 ? static_cast<double>(static_cast<float>(written)) : written;
    const double noData = c.noData && c.type == GDT_Float32 ? static_cast<double>(static_cast<float>(*c.noData))
                                                            : c.noData.value_or(kNaN);
    return stored == noData ? kNaN : stored;
}

// Negative heights, the type's ends, and NoData in the middle of a row.
double int16Value(int x, int y) {
    const double values[] = {-32767, -432, -9999, 0, 1, 8848, 32767, -1};
    return values[(x + 5 * y) % 8];
}

// Fractions a float cannot hold exactly, NaN, and -9999.9, whose float is not the double -9999.9.
double float32Value(int x, int y) {
    if ((x * 7 + y * 3) % 11 == 0) {
        return kNaN;
    }
    return (x + y) % 9 == 4 ? -9999.9 : 0.1 * x - 3.7 * y + 1234.56;
}

double uint16Value(int x, int y) {
    return x == 6 && y == 3 ? 65535.0 : 9000.0 * x + 13.0 * y;
}

double srtmValue(int x, int y) {
    return (x + y) % 97 == 0 ? -32768.0 : 3.0 * x - 5.0 * y + 100.0;
}

double asciiValue(int x, int y) {
    return x == 2 && y == 1 ? -9999.0 : 12.5 * x - 3.25 * y;
}

std::vector<ValueCase> valueCases() {
    // An SRTM tile must have the size, the name and the place of one; -32768 is its NoData.
    const std::array<double, 6> n35w098 = {-98.0 - 0.5 / 1200, 1.0 / 1200, 0.0, 36.0 + 0.5 / 1200, 0.0, -1.0 / 1200};
    return {
        {"Int16GeoTiffLzw", "dem.tif", "GTiff", {"COMPRESS=LZW"}, GDT_Int16, 5, 3, int16Value, -9999.0},
        // Tiles of 16 with a part tile at the right; the window crosses two tile edges.
        {"Float32TiledGeoTiffWindow",
         "tiled.tif",
         "GTiff",
         {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16"},
         GDT_Float32,
         37,
         20,
         float32Value,
         -9999.9,
         10,
         23},
        {"UInt16Png", "heights.png", "PNG", {}, GDT_UInt16, 7, 4, uint16Value, std::nullopt},
        {"SrtmHgt", "N35W098.hgt", "SRTMHGT", {}, GDT_Int16, 1201, 1201, srtmValue, -32768.0, 0, 0, n35w098},
        {"AsciiGrid", "grid.asc", "AAIGrid", {}, GDT_Float32, 6, 4, asciiValue, -9999.0},
    };
}

class ValueFiles : public testing::TestWithParam<ValueCase> {};

TEST_P(ValueFiles, ReadsTheValuesWrittenWithNoDataAsNaN) {
    const ValueCase& c = GetParam();
    const TempDir dir;
    const auto raster = memoryRaster(
        c.width, c.height, 1, c.type, [&](int, int x, int y) { return c.value(x, y); }, c.noData);
    if (c.geoTransform) {
        std::array<double, 6> transform = *c.geoTransform;
        raster->SetGeoTransform(transform.data());
        raster->SetProjection(SRS_WKT_WGS84_LAT_LONG);
    }
    save(*raster, c.driver, dir.file(c.file), c.options);

    const auto source = io::openGdalRaster(dir.file(c.file), 1);
    ASSERT_EQ(source->width(), c.width);
    ASSERT_EQ(source->height(), c.height);
    EXPECT_FALSE(source->colourValues());
    const std::int32_t count = c.count == 0 ? c.width : c.count;
    std::vector<double> expected;
    for (int y = 0; y < c.height; ++y) {
        for (int x = c.x; x < c.x + count; ++x) {
            expected.push_back(expectedValue(c, x, y));
        }
    }
    EXPECT_THAT(readWindow(*source, c.x, count), sameValues(expected));
    // Left at GDAL's default (5 % of the memory), the cache would keep every tile read.
    EXPECT_LE(GDALGetCacheMax64(), io::kMaxBlockCache);
}

INSTANTIATE_TEST_SUITE_P(GdalRaster, ValueFiles, testing::ValuesIn(valueCases()),
                         [](const auto& test) { return test.param.name; });

struct ColourCase {
    std::string name;
    std::string file;
    const char* driver;
    int bands;
    std::optional<double> noData;
};

void PrintTo(const ColourCase& c, std::ostream* out) {
    *out << c.name;
}

class ColourFiles : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourFiles, Band0GivesRedPlus256GreenPlus65536Blue) {
    const ColourCase& c = GetParam();
    // Each channel apart, all three together, black, and alpha from opaque to clear.
    const std::vector<std::array<int, 4>> pixels = {{255, 0, 0, 255},  {0, 255, 0, 128},    {0, 0, 255, 0},
                                                    {1, 2, 3, 255},    {0, 5, 0, 255},      {0, 0, 0, 255},
                                                    {200, 100, 50, 7}, {255, 255, 255, 255}};
    const int width = 4;
    const int height = 2;
    const TempDir dir;
    const auto raster = memoryRaster(
        width, height, c.bands, GDT_Byte,
        [&](int band, int x, int y) { return pixels[static_cast<std::size_t>(x + width * y)][band - 1]; }, c.noData);
    save(*raster, c.driver, dir.file(c.file));

    const auto source = io::openGdalRaster(dir.file(c.file), 0);
    EXPECT_TRUE(source->colourValues());
    std::vector<double> expected;
    for (const auto& p : pixels) {
        const bool missing = c.noData && p[0] == *c.noData && p[1] == *c.noData && p[2] == *c.noData;
        expected.push_back(missing ? kNaN : p[0] + 256.0 * p[1] + 65536.0 * p[2]);
    }
    EXPECT_THAT(readAll(*source), sameValues(expected));
}

INSTANTIATE_TEST_SUITE_P(GdalRaster, ColourFiles,
                         testing::Values(ColourCase{"RgbPng", "rgb.png", "PNG", 3, std::nullopt},
                                         ColourCase{"RgbaPng", "rgba.png", "PNG", 4, std::nullopt},
                                         // One NoData for all bands: only black is missing, not
                                         // every colour whose red is 0.
                                         ColourCase{"RgbGeoTiffNoData", "rgb.tif", "GTiff", 3, 0.0}),
                         [](const auto& test) { return test.param.name; });

TEST(GdalRaster, BandPicksOneBandAndBand0TakesBand1WhenNotColour) {
    const TempDir dir;
    const auto value = [](int band, int x, int y) { return 1000.0 * band + 10.0 * y + x; };
    const auto fraction = [&](int band, int x, int y) { return value(band, x, y) + 0.5; };
    const auto twoBands = memoryRaster(3, 2, 2, GDT_Float32, fraction);
    save(*twoBands, "GTiff", dir.file("two.tif"));
    const auto byte = [](int band, int x, int y) { return 50.0 * band + 10.0 * y + x; };
    const auto rgb = memoryRaster(3, 2, 3, GDT_Byte, byte);
    save(*rgb, "PNG", dir.file("rgb.png"));
    // Three 16-bit bands are not a colour.
    const auto rgb16 = memoryRaster(3, 2, 3, GDT_UInt16, value);
    save(*rgb16, "GTiff", dir.file("rgb16.tif"));

    const struct {
        std::string file;
        std::int32_t band;
        int expectedBand;
        std::function<double(int, int, int)> value;
    } cases[] = {
        {"two.tif", 0, 1, fraction}, {"two.tif", 2, 2, fraction}, {"rgb.png", 1, 1, byte},
        {"rgb.png", 3, 3, byte},     {"rgb16.tif", 0, 1, value},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " band " + std::to_string(c.band));
        const auto source = io::openGdalRaster(dir.file(c.file), c.band);
        EXPECT_FALSE(source->colourValues());
        std::vector<double> expected;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                expected.push_back(c.value(c.expectedBand, x, y));
            }
        }
        EXPECT_THAT(readAll(*source), sameValues(expected));
    }
}

// The failure of opening path with band, as cause and message.
std::optional<core::ImageError> openError(const std::string& path, std::int32_t band) {
    try {
        io::openGdalRaster(path, band);
    } catch (const core::ImageError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(GdalRaster, FilesThatAreNoRasterAndBandsThatAreNotThere) {
    const TempDir dir;
    testsupport::writeText(dir.file("notes.txt"), "Heights of the hills behind the house\n");
    // GDAL's XYZ driver takes a text of numbers for a grid of points, then finds no grid in it.
    testsupport::writeText(dir.file("numbers.txt"), "1 2 3\n4 5 6\n");
    const auto rgb = memoryRaster(2, 2, 3, GDT_Byte, [](int, int x, int) { return x; });
    save(*rgb, "PNG", dir.file("rgb.png"));
    const auto grey = memoryRaster(2, 2, 1, GDT_Byte, [](int, int x, int) { return x; });
    save(*grey, "PNG", dir.file("grey.png"));

    const struct {
        std::string file;
        std::int32_t band;
        core::Cause cause;
        std::string message;
    } cases[] = {
        {"notes.txt", 1, core::Cause::NotARaster, "not recognized as a supported file format"},
        {"numbers.txt", 1, core::Cause::NotARaster, "spacing"},
        {"missing.tif", 1, core::Cause::ImageUnreadable, "No such file or directory"},
        {"rgb.png", 4, core::Cause::NoSuchBand, "the raster has 3 bands; there is no band 4"},
        {"rgb.png", -1, core::Cause::NoSuchBand, "the raster has 3 bands; there is no band -1"},
        {"grey.png", 2, core::Cause::NoSuchBand, "the raster has 1 band; there is no band 2"},
    };
    // GDAL's messages go into the errors, not to stderr.
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " band " + std::to_string(c.band));
        const auto error = openError(dir.file(c.file), c.band);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->cause(), c.cause);
        EXPECT_THAT(error->what(), HasSubstr(c.message));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(GdalRaster, FifoIsRefusedWithoutWaitingForAWriter) {
    const TempDir dir;
    const std::string fifo = dir.file("pipe.tif");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto child = testsupport::runInChild([&] {
        const auto error = openError(fifo, 1);
        return error ? std::to_string(static_cast<int>(error->cause())) : std::string("opened");
    });
    ASSERT_TRUE(child.finished) << "signal " << child.signal;
    EXPECT_EQ(child.report, std::to_string(static_cast<int>(core::Cause::ImageUnreadable)));
}

// The first failure reading every row of path, after it opened.
std::optional<core::ImageError> readError(const std::string& path) {
    const auto source = io::openGdalRaster(path, 1);
    std::vector<double> row(static_cast<std::size_t>(source->width()));
    try {
        for (std::int32_t y = 0; y < source->height(); ++y) {
            source->readRow(y, 0, source->width(), row.data());
        }
    } catch (const core::ImageError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(GdalRaster, TruncatedFilesFailAsDamaged) {
    const TempDir dir;
    const auto raster = memoryRaster(64, 64, 1, GDT_UInt16, [](int, int x, int y) { return x * 64 + y; });
    const struct {
        std::string file;
        const char* driver;
        std::vector<const char*> options;
        std::string message; // the first of GDAL's, which says what went wrong
    } cases[] = {
        {"tiled.tif",
         "GTiff",
         {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16", "COMPRESS=DEFLATE"},
         "Read error at row"},
        {"strips.tif", "GTiff", {}, "Read error at scanline"},
        {"heights.png", "PNG", {}, "libpng: Read Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        save(*raster, c.driver, dir.file(c.file), c.options);
        // The header stays; the pixels stop half way.
        std::filesystem::resize_file(dir.file(c.file), std::filesystem::file_size(dir.file(c.file)) / 2);
        const auto error = readError(dir.file(c.file));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->cause(), core::Cause::DamagedImage);
        EXPECT_THAT(error->what(), HasSubstr(c.message));
    }
}

TEST(GdalRaster, SampleTerrainMatchesTheNpzItCameFrom) {
    const TempDir dir;
    const std::string tif = dir.file("jacksboro.tif");
    const std::string raw = dir.file("jacksboro.raw");
    const std::string command = std::string("'") + TERRAFOLD_GDAL_PYTHON + "' '" + TERRAFOLD_NPZ_TO_GEOTIFF + "' '" +
                                TERRAFOLD_SAMPLE_DEM + "' '" + tif + "' '" + raw + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    int width = 0;
    int height = 0;
    const int fields = std::fscanf(pipe, "%d %d", &width, &height);
    ASSERT_EQ(pclose(pipe), 0) << command;
    ASSERT_EQ(fields, 2);

    std::ifstream in(raw, std::ios::binary);
    std::vector<double> expected;
    std::array<unsigned char, 2> bytes{};
    while (in.read(reinterpret_cast<char*>(bytes.data()), 2)) {
        expected.push_back(static_cast<std::int16_t>(bytes[0] | bytes[1] << 8));
    }
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height));

    const auto source = io::openGdalRaster(tif, 0);
    EXPECT_EQ(source->width(), width);
    EXPECT_EQ(source->height(), height);
    EXPECT_FALSE(source->colourValues());
    EXPECT_THAT(readAll(*source), sameValues(expected));
}

TEST(BlockCache, TwoRowsOfBlocksBetweenTheFloorAndTheCeiling) {
    constexpr std::int64_t kMiB = 1 << 20;
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    const struct {
        std::int64_t blocksPerRow, blockWidth, blockHeight, sampleBytes, bands, expected;
    } cases[] = {
        {1, 37, 1, 4, 1, 8 * kMiB},           // one strip of one line
        {64, 256, 256, 4, 1, 32 * kMiB},      // 16384 columns of float tiles
        {64, 256, 256, 1, 3, 24 * kMiB},      // the same of 8-bit colour
        {20, 256, 256, 4, 1, 10 * kMiB},      // just above the floor
        {1, 16384, 16384, 4, 1, 256 * kMiB},  // one block for the whole raster
        {kMax, kMax, kMax, 8, 4, 256 * kMiB}, // a product far beyond 64 bits
        {0, 256, 256, 4, 1, 8 * kMiB},        // a driver that reports no block size
    };
    for (const auto& c : cases) {
        EXPECT_EQ(io::blockCacheBytes(c.blocksPerRow, c.blockWidth, c.blockHeight, c.sampleBytes, c.bands), c.expected)
            << c.blocksPerRow << " x " << c.blockWidth << " x " << c.blockHeight << " x " << c.sampleBytes << " x "
            << c.bands;
    }
}

} // namespace
