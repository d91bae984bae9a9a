// Rasters for the window's tests, written by GDAL itself.
#include "tests/ui/raster_files.h"

#include <QFile>

#include <gdal_priv.h>

#include <stdexcept>
#include <string>

namespace uitest {

// Creates a GeoTIFF with GDAL's GTiff driver and fills it band by band from one flat array of
// doubles. An array of the wrong size throws std::invalid_argument before GDAL is called; a failed
// create or write throws std::runtime_error with GDAL's last message.
void writeGeoTiff(const QString& path, int width, int height, GDALDataType type, const std::vector<double>& values,
                  std::optional<double> noData, int bands) {
    if (values.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * bands) {
        throw std::invalid_argument("writeGeoTiff: values do not fill the raster");
    }
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    const std::string name = QFile::encodeName(path).toStdString();
    GDALDatasetUniquePtr raster(driver->Create(name.c_str(), width, height, bands, type, nullptr));
    if (!raster) {
        throw std::runtime_error("cannot create " + name + ": " + CPLGetLastErrorMsg());
    }
    for (int band = 1; band <= bands; ++band) {
        GDALRasterBand* b = raster->GetRasterBand(band);
        if (noData) {
            b->SetNoDataValue(*noData);
        }
        // Bands count from 1: in a 4 x 3 raster, band 2 starts at value 12. RasterIO takes a
        // non-const buffer even for writing, hence the cast, and converts the doubles to the
        // band's type.
        auto* first = const_cast<double*>(values.data()) + static_cast<std::size_t>(band - 1) * width * height;
        if (b->RasterIO(GF_Write, 0, 0, width, height, first, width, height, GDT_Float64, 0, 0, nullptr) != CE_None) {
            throw std::runtime_error("cannot write " + name + ": " + CPLGetLastErrorMsg());
        }
    }
    raster.reset(); // complete on disk once closed
}

} // namespace uitest
