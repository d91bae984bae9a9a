// Rasters in the formats GDAL reads (GeoTIFF, PNG, SRTM tiles, ASCII grids, ...) as the core's
// HeightSource.
#pragma once

#include "core/height_source.h"

#include <cstdint>
#include <memory>
#include <string>

namespace io {

// Opens path read-only. Band 1 and up takes that band's values; band 0 takes the colour of a
// raster with three or four 8-bit bands and band 1 of any other. Throws core::ImageError (and
// core::MemoryError). Fits core::HeightSourceOpener.
std::unique_ptr<core::HeightSource> openGdalRaster(const std::string& path, std::int32_t band);

} // namespace io
