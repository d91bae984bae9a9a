// The preview of a raster read through a core::HeightSource: its colours, or a grey shaded relief.
#include "ui/raster_preview.h"

#include "core/generation.h"
#include "core/shaded_relief.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace ui {

namespace {

// Which pixels of a side of length pixels stand for the blocks of factor pixels each.
std::vector<std::int32_t> sampledPixels(std::int32_t pixels, std::int32_t factor) {
    std::vector<std::int32_t> taken;
    for (std::int32_t first = 0; first < pixels; first += factor) {
        taken.push_back(first + (std::min(factor, pixels - first) - 1) / 2);
    }
    return taken;
}

QImage newImage(int width, int height, QImage::Format format) {
    QImage image(width, height, format);
    if (image.isNull()) {
        throw PictureError("Not enough memory to show the image");
    }
    return image;
}

// Model units between two neighbouring pixels of a side of a plane mesh made with the defaults.
double defaultSpacing(std::int32_t extent, std::int32_t pixels) {
    return pixels > 1 ? static_cast<double>(extent) / (pixels - 1) : 1.0;
}

QImage colourPicture(const std::vector<double>& values, int width, int height) {
    QImage image = newImage(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double* row = values.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            if (std::isnan(row[x])) {
                line[x] = qRgb(core::kNoDataGrey, core::kNoDataGrey, core::kNoDataGrey);
                continue;
            }
            // A colour value holds red in its lowest byte, then green, then blue.
            const auto value = static_cast<std::uint32_t>(row[x]);
            line[x] = qRgb(static_cast<int>(value & 0xFFu), static_cast<int>((value >> 8) & 0xFFu),
                           static_cast<int>((value >> 16) & 0xFFu));
        }
    }
    return image;
}

QImage reliefPicture(const std::vector<double>& values, int width, int height, const core::ReliefScale& scale) {
    QImage image = newImage(width, height, QImage::Format_Grayscale8);
    const auto rowAt = [&](int y) {
        return values.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    };
    for (int y = 0; y < height; ++y) {
        const double* row = rowAt(y);
        shadeReliefRow(y > 0 ? rowAt(y - 1) : row, row, y + 1 < height ? rowAt(y + 1) : row, width, scale,
                       image.scanLine(y));
    }
    return image;
}

} // namespace

Picture rasterPreview(core::HeightSource& source, int maxSide) {
    const std::int32_t width = source.width();
    const std::int32_t height = source.height();
    const QSize size(width, height);
    if (width <= 0 || height <= 0) {
        return {QImage(), size};
    }
    const std::int32_t longest = std::max(width, height);
    const std::int32_t factor = longest > maxSide ? (longest - 1) / maxSide + 1 : 1;
    const std::vector<std::int32_t> columns = sampledPixels(width, factor);
    const std::vector<std::int32_t> rows = sampledPixels(height, factor);
    const auto shrunkWidth = static_cast<int>(columns.size());
    const auto shrunkHeight = static_cast<int>(rows.size());

    std::vector<double> line(static_cast<std::size_t>(width));
    std::vector<double> values;
    values.reserve(columns.size() * rows.size());
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    for (const std::int32_t y : rows) {
        source.readRow(y, 0, width, line.data());
        for (const std::int32_t x : columns) {
            const double value = line[static_cast<std::size_t>(x)];
            // Infinities have no slope to light: they show as pixels without data.
            values.push_back(std::isfinite(value) ? value : std::numeric_limits<double>::quiet_NaN());
            if (std::isfinite(value)) {
                lowest = std::min(lowest, value);
                highest = std::max(highest, value);
            }
        }
    }
    if (source.colourValues()) {
        return {colourPicture(values, shrunkWidth, shrunkHeight), size};
    }
    // Lit as the mesh a run with the default settings makes: the value range spans Hmin..Hmax
    // over U x V, so a DEM in any unit looks as its mesh will.
    const core::GenerationParams defaults;
    core::ReliefScale scale;
    scale.dx = defaultSpacing(defaults.U, width) * factor;
    scale.dy = defaultSpacing(defaults.V, height) * factor;
    scale.dz = highest > lowest ? (static_cast<double>(defaults.Hmax) - defaults.Hmin) / (highest - lowest) : 0.0;
    return {reliefPicture(values, shrunkWidth, shrunkHeight, scale), size};
}

} // namespace ui
