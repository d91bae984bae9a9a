// What the window knows about its image when the user asks for "Generate as…".
#pragma once

#include "core/generation.h"

#include <QSize>

#include <optional>

namespace ui {

struct GenerateAsInput {
    core::GenerationParams base;                   // FileName, U, V, Hmin, Hmax, R, SurfType from the window
    bool raster = false;                           // the image is not a BMP (raster options apply)
    QSize imageSize;                               // pixels of the image (for the region's limits); may be empty
    std::optional<core::RasterRegion> drawnRegion; // a rectangle the user drew on the preview
};

} // namespace ui
