// Which picture files the window offers and which reader takes each: the BMP decoder, GDAL through
// the raster module, or Qt.
#pragma once

#include <QStringList>

#include <array>
#include <string_view>

class QString;

namespace ui {

// Extensions (lower case) of the elevation rasters the window reads through the raster module:
// GeoTIFF, SRTM tiles, ASCII and other grids, USGS DEM, Erdas Imagine, GDAL's virtual rasters, raw
// grids with a header beside them, DTED, Terragen and VTP terrains.
inline constexpr std::array<std::string_view, 15> kRasterExtensions = {
    "tif", "tiff", "hgt", "asc", "dem", "img", "vrt", "bil", "flt", "grd", "dt0", "dt1", "dt2", "ter", "bt"};

// Whether suffix (without its dot, any letter case) names an elevation raster.
bool isRasterExtension(const QString& suffix);

// The open dialog's filters, in order: BMP files (chosen at first), elevation rasters (with
// 16-bit PNG heights among them) and every file.
QStringList openDialogFilters();

} // namespace ui
