// Loading a picture file for the preview: BMP through the core's decoder, elevation rasters through
// the raster module, the rest through Qt.
#pragma once

#include "core/height_source.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <stdexcept>
#include <string>

namespace ui {

// A picture file that cannot be shown; what() is the message for the user.
class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The longest side a preview keeps. The view is 256 x 256 before the screen's scaling, so a larger
// picture is shrunk as it loads rather than held whole (a 16384 x 16384 one would take 1 GiB).
inline constexpr int kPreviewMaxSide = 2048;

// A picture for the preview, and the size of the picture in its file.
struct Picture {
    QImage image;
    QSize size;
};

// Loads the picture at path, choosing the reader by the file name's extension (a file without one
// by its content), shrunk to at most kPreviewMaxSide pixels a side. A ".bmp" file, in any letter
// case, goes through the same decoder as a generation run, so the preview accepts and rejects
// exactly the files a run does, with the same messages. An elevation raster (a TIFF of any bit
// depth, see picture_formats.h) and a one-channel 16-bit picture such as a PNG of heights are
// opened with openRaster, as a run opens them, and show as rasterPreview draws them; other
// pictures (photographs) go through Qt, in colour. Throws core::ImageError for a BMP, what
// openRaster throws for a raster, and PictureError for the rest:
// "Unknown picture extension", "Unknown picture format", "Unable to open file "<path>"".
Picture loadPicture(const QString& path, const core::HeightSourceOpener& openRaster);

// The path as the operating system spells it, for the core's file functions.
std::string nativePath(const QString& path);

} // namespace ui
