// Rasters GDAL writes for the io tests.
#include "tests/io/gdal_fixtures.h"

#include <gtest/gtest.h>

namespace testsupport {

// Builds test rasters in GDAL's MEM driver and copies them to disk through a named format driver.
// The drivers are registered only in memoryRaster, so it has to run before save looks one up.
GDALDatasetUniquePtr memoryRaster(int width, int height, int bands, GDALDataType type,
                                  const std::function<double(int, int, int)>& value, std::optional<double> noData) {
    GDALAllRegister();
    GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDatasetUniquePtr raster(mem->Create("", width, height, bands, type, nullptr));
    std::vector<double> row(static_cast<std::size_t>(width));
    for (int band = 1; band <= bands; ++band) {
        GDALRasterBand* b = raster->GetRasterBand(band);
        if (noData) {
            b->SetNoDataValue(*noData);
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                row[static_cast<std::size_t>(x)] = value(band, x, y);
            }
            // The row is handed over as doubles and GDAL converts it to the band's type, so one
            // buffer serves every type.
            EXPECT_EQ(b->RasterIO(GF_Write, 0, y, width, 1, row.data(), width, 1, GDT_Float64, 0, 0, nullptr), CE_None);
        }
    }
    return raster;
}

void save(GDALDataset& source, const char* driver, const std::string& path, const std::vector<const char*>& options) {
    std::vector<char*> list;
    for (const char* option : options) {
        list.push_back(const_cast<char*>(option));
    }
    // GDAL finds the end of the options by this null; without options it is the sole entry.
    list.push_back(nullptr);
    GDALDriver* d = GetGDALDriverManager()->GetDriverByName(driver);
    ASSERT_NE(d, nullptr) << driver;
    // FALSE lets the driver adapt what its format cannot hold exactly. The file is flushed and
    // closed when copy is destroyed on return.
    GDALDatasetUniquePtr copy(d->CreateCopy(path.c_str(), &source, FALSE, list.data(), nullptr, nullptr));
    ASSERT_NE(copy, nullptr) << CPLGetLastErrorMsg();
}

} // namespace testsupport
