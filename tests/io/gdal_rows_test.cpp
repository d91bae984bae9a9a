// Rows of tiled and striped rasters read in any order and through changing windows: every value
// where the file has it, whatever the blocks' size, the part blocks at the edges and the sample type.
#include "io/gdal_raster.h"

#include "tests/io/gdal_fixtures.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct LayoutCase {
    const char* name;
    GDALDataType type;
    std::vector<const char*> options;
    int width;
    int height;
    int bands;
    std::int32_t band; // the band read
    // Exact in the type; each pixel's own, so that a block put in the wrong place shows.
    double (*value)(int band, int x, int y);
    std::optional<double> noData;
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << c.name;
}

double int32Value(int band, int x, int y) {
    return -5000.0 + 1000.0 * y + 3.0 * x + 100000.0 * band;
}
double uint16Value(int, int x, int y) {
    return 1000.0 * y + 3.0 * x;
}
double int16Value(int, int x, int y) {
    return -16000.0 + 300.0 * y + x;
}
double uint32Value(int, int x, int y) {
    return 3000000000.0 + 1000.0 * y + x;
}
double float64Value(int, int x, int y) {
    return 0.25 * y - 1e-3 * x + 1234.5;
}
double byteValue(int band, int x, int y) {
    return (x + 3 * y + 40 * band) % 256;
}
double int64Value(int, int x, int y) {
    return -1000003.0 * (1000.0 * y + x);
}

const LayoutCase kCases[] = {
    // Part tiles at the right (53 = 3 x 16 + 5) and at the bottom (70 = 2 x 32 + 6).
    {"Int32TilesTallerThanWide",
     GDT_Int32,
     {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=32"},
     53,
     70,
     1,
     1,
     int32Value,
     int32Value(1, 5, 40)},
    // Strips of three rows, the last of two.
    {"UInt16StripsOfThreeRows", GDT_UInt16, {"BLOCKYSIZE=3"}, 41, 17, 1, 1, uint16Value, std::nullopt},
    {"Int16DeflateTiles",
     GDT_Int16,
     {"TILED=YES", "BLOCKXSIZE=32", "BLOCKYSIZE=16", "COMPRESS=DEFLATE"},
     40,
     50,
     1,
     1,
     int16Value,
     int16Value(1, 39, 49)},
    {"UInt32Tiles",
     GDT_UInt32,
     {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16"},
     33,
     17,
     1,
     1,
     uint32Value,
     std::nullopt},
    {"Float64Tiles",
     GDT_Float64,
     {"TILED=YES", "BLOCKXSIZE=32", "BLOCKYSIZE=16"},
     70,
     40,
     1,
     1,
     float64Value,
     float64Value(1, 64, 33)},
    // The second band of tiles that hold both bands pixel by pixel.
    {"BytePixelInterleavedSecondBand",
     GDT_Byte,
     {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16", "INTERLEAVE=PIXEL"},
     37,
     20,
     2,
     2,
     byteValue,
     std::nullopt},
    // 64-bit integers take GDAL's own conversion.
    {"Int64Tiles", GDT_Int64, {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16"}, 20, 35, 1, 1, int64Value, std::nullopt},
};

struct Request {
    std::int32_t y;
    std::int32_t x;
    std::int32_t count;
};

// Bottom to top through the whole width; top to bottom switching every row between the first
// column of a window alone and the whole window across block edges; then rows far apart,
// forwards and back, in windows that move by a column or shrink to the last one.
std::vector<Request> requests(int width, int height) {
    std::vector<Request> list;
    for (int y = height - 1; y >= 0; --y) {
        list.push_back({y, 0, width});
    }
    const int x = width / 3;
    for (int y = 0; y < height; ++y) {
        list.push_back({y, x, y % 2 == 0 ? 1 : width - x - 1});
    }
    for (int k = 0; k < height; ++k) {
        const int y = (k * 13 + 5) % height;
        list.push_back(k % 3 == 2 ? Request{y, width - 1, 1} : Request{y, k % 3, width - 1});
    }
    return list;
}

class GdalRows : public testing::TestWithParam<LayoutCase> {};

TEST_P(GdalRows, EveryRowAndWindowHoldsTheValuesWritten) {
    const LayoutCase& c = GetParam();
    const testsupport::TempDir dir;
    const auto raster = testsupport::memoryRaster(c.width, c.height, c.bands, c.type, c.value, c.noData);
    testsupport::save(*raster, "GTiff", dir.file("layout.tif"), c.options);

    const auto source = io::openGdalRaster(dir.file("layout.tif"), c.band);
    ASSERT_EQ(source->width(), c.width);
    ASSERT_EQ(source->height(), c.height);
    std::vector<double> row;
    for (const Request& r : requests(c.width, c.height)) {
        SCOPED_TRACE("row " + std::to_string(r.y) + ", columns " + std::to_string(r.x) + " to " +
                     std::to_string(r.x + r.count - 1));
        std::vector<double> expected;
        for (int x = r.x; x < r.x + r.count; ++x) {
            const double value = c.value(c.band, x, r.y);
            expected.push_back(c.noData && value == *c.noData ? std::numeric_limits<double>::quiet_NaN() : value);
        }
        // Filled with a value no pixel has, so that a column left unwritten shows.
        row.assign(static_cast<std::size_t>(r.count), -0.5);
        source->readRow(r.y, r.x, r.count, row.data());
        ASSERT_THAT(row, testing::Pointwise(testing::NanSensitiveDoubleEq(), expected));
    }
}

INSTANTIATE_TEST_SUITE_P(GdalRaster, GdalRows, testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
