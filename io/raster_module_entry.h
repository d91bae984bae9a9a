// The one symbol the terrafold_raster module exports, shared by the module and its loader.
#pragma once

#include "core/height_source.h"

#include <cstdint>
#include <memory>
#include <string>

namespace io {

using RasterOpener = std::unique_ptr<core::HeightSource> (*)(const std::string& path, std::int32_t band);

// Raised whenever HeightSource, the opener's signature or the errors it throws change: a module
// left from another build would otherwise be called through a layout it does not have.
inline constexpr int kRasterModuleInterface = 2;

inline constexpr const char* kRasterModuleEntry = "terrafold_raster_opener";

} // namespace io

// The module's opener (io::openGdalRaster), or null when the caller expects another interface.
extern "C" io::RasterOpener terrafold_raster_opener(int expectedInterface);
