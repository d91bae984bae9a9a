// Rasters through the terrafold_raster module, loaded when the first one is opened: a program that
// only meets BMPs never maps GDAL and the hundred libraries it pulls in.
#pragma once

#include "core/height_source.h"

#include <cstdint>
#include <memory>
#include <string>

namespace io {

// Fits core::HeightSourceOpener. The first call, from any thread, loads the module from the
// executable's own folder (the build tree) or from ../lib/terrafold beside it (an installed
// program); never from the current folder or a path the environment names. Throws
// core::ImageError when the module cannot be loaded, and whatever the module's opener throws.
std::unique_ptr<core::HeightSource> openRasterWithModule(const std::string& path, std::int32_t band);

} // namespace io
