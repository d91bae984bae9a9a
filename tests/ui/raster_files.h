// Rasters for the window's tests, written by GDAL itself (not by the code under test).
#pragma once

#include <gdal.h>

#include <QString>

#include <optional>
#include <vector>

namespace uitest {

// Writes a GeoTIFF of width x height pixels with bands bands of type: values holds band 1's
// pixels row by row from the top, then band 2's, and so on. NaN stays NaN in a float band;
// noData, when given, is every band's NoData value.
void writeGeoTiff(const QString& path, int width, int height, GDALDataType type, const std::vector<double>& values,
                  std::optional<double> noData = std::nullopt, int bands = 1);

} // namespace uitest
