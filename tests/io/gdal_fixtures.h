// Rasters GDAL writes for the io tests: made in memory, then saved in a driver's format.
#pragma once

#include <gdal_priv.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A raster in memory with the values of value(band, x, y) in each band, and NoData on each band.
GDALDatasetUniquePtr memoryRaster(int width, int height, int bands, GDALDataType type,
                                  const std::function<double(int, int, int)>& value,
                                  std::optional<double> noData = std::nullopt);

// Copies source to path in driver's format; the file is complete when this returns.
void save(GDALDataset& source, const char* driver, const std::string& path,
          const std::vector<const char*>& options = {});

} // namespace testsupport
