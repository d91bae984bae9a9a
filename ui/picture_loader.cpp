// Loading a picture file for the preview: BMP through the core's decoder, elevation rasters through
// the raster module, the rest through Qt.
#include "ui/picture_loader.h"

#include "core/bmp_preview.h"
#include "ui/picture_formats.h"
#include "ui/raster_preview.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ui {

namespace {

Picture decodeBmp(const QString& path) {
    // Shrunk while decoding: the whole picture is never in memory.
    const core::RgbImage decoded = core::decodeBmpFile(nativePath(path), kPreviewMaxSide);
    const QSize size(decoded.sourceWidth, decoded.sourceHeight);
    if (decoded.width == 0 || decoded.height == 0) {
        return {QImage(), size}; // a picture without pixels, such as a 0-byte file, shows nothing
    }
    QImage image(decoded.width, decoded.height, QImage::Format_RGB32);
    if (image.isNull()) {
        throw PictureError("Not enough memory to show the image");
    }
    const auto width = static_cast<std::size_t>(decoded.width);
    for (int y = 0; y < decoded.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::uint32_t* source = decoded.pixels.data() + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            // A pixel value holds red in its lowest byte, then green, then blue.
            const std::uint32_t value = source[x];
            line[x] = qRgb(static_cast<int>(value & 0xFFu), static_cast<int>((value >> 8) & 0xFFu),
                           static_cast<int>((value >> 16) & 0xFFu));
        }
    }
    return {image, size};
}

[[noreturn]] void unableToOpen(const QString& path) {
    throw PictureError("Unable to open file \"" + nativePath(path) + "\"");
}

Picture readWithQt(const QString& path, const QByteArray& format) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        unableToOpen(path);
    }
    QImageReader reader(&file, format);
    reader.setAutoTransform(true);
    if (format.isEmpty() && !reader.canRead()) {
        throw PictureError("Unknown picture format");
    }
    QImage image = reader.read();
    if (image.isNull()) {
        throw PictureError(reader.errorString().toStdString());
    }
    const QSize size = image.size();
    if (size.width() > kPreviewMaxSide || size.height() > kPreviewMaxSide) {
        image = image.scaled(kPreviewMaxSide, kPreviewMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return {image, size};
}

QByteArray firstBytes(const QString& path, qint64 count) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        unableToOpen(path);
    }
    return file.read(count);
}

bool isTiff(const QByteArray& start) {
    // Little- and big-endian TIFF, and BigTIFF.
    return start.startsWith("II*\0") || start.startsWith("MM\0*") || start.startsWith("II+\0") ||
           start.startsWith("MM\0+");
}

// A one-channel 16-bit picture (a PNG of heights) holds values, not grey shades.
bool holdsHeights(const QString& path, const QByteArray& format) {
    QImageReader reader(path, format);
    return reader.imageFormat() == QImage::Format_Grayscale16;
}

Picture readRaster(const QString& path, const core::HeightSourceOpener& openRaster) {
    firstBytes(path, 0); // a file that cannot be opened says so as any other picture does
    const std::unique_ptr<core::HeightSource> source = openRaster(nativePath(path), 0);
    return rasterPreview(*source);
}

} // namespace

std::string nativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

Picture loadPicture(const QString& path, const core::HeightSourceOpener& openRaster) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("bmp")) {
        return decodeBmp(path);
    }
    if (suffix.isEmpty()) {
        // Without an extension the content decides; a BMP still takes the generation's decoder.
        const QByteArray start = firstBytes(path, 4);
        if (start.startsWith("BM")) {
            return decodeBmp(path);
        }
        return isTiff(start) ? readRaster(path, openRaster) : readWithQt(path, {});
    }
    if (isRasterExtension(suffix)) {
        return readRaster(path, openRaster);
    }
    const QByteArray format = suffix.toLatin1();
    if (!QImageReader::supportedImageFormats().contains(format)) {
        throw PictureError("Unknown picture extension");
    }
    if (QFile::exists(path) && holdsHeights(path, format)) {
        return readRaster(path, openRaster);
    }
    return readWithQt(path, format);
}

} // namespace ui
