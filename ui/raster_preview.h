// The preview of a raster read through a core::HeightSource: its colours, or a grey shaded relief.
#pragma once

#include "core/height_source.h"
#include "ui/picture_loader.h"

namespace ui {

// The preview of source, shrunk as it is read to at most maxSide pixels a side by the smallest
// whole factor k that does it: the pixel in the middle of each k x k block (smaller at the right
// and bottom edges) stands for the block, so only one row in k is read and only the shrunk
// values are held. Colour values show as their colours; any other raster as a grey shaded relief
// (core/shaded_relief.h) of the mesh a run with the default settings makes of it, with a pixel
// without data in core::kNoDataGrey. size is the raster's own.
Picture rasterPreview(core::HeightSource& source, int maxSide = kPreviewMaxSide);

} // namespace ui
