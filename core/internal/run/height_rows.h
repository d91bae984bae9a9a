// HeightRows: the rows of values a mesh is made from, out of one height source (a BMP or a raster
// that a front end opens), cut to the region the run asks for.
#pragma once

#include "core/generation.h"
#include "core/height_source.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace core {

class HeightRows {
public:
    // Opens path: a BMP with the core's decoder, anything else with openRaster when there is one.
    // Throws ImageError, also when region does not lie within the image.
    void open(const std::string& path, const RasterOptions& options, const HeightSourceOpener* openRaster);

    // The meshed part.
    std::int32_t width() const noexcept { return m_region.width; }
    std::int32_t height() const noexcept { return m_region.height; }
    // Where it lies in the whole image.
    const RasterRegion& region() const noexcept { return m_region; }
    std::int32_t imageWidth() const noexcept { return m_imageWidth; }
    std::int32_t imageHeight() const noexcept { return m_imageHeight; }
    // Whether values are BMP pixel values (a BMP, or an 8-bit colour raster).
    bool pixelValues() const noexcept { return m_pixelValues; }

    // Writes the width() values of row y of the region to out; NaN where there is no data.
    void readRow(std::int32_t y, double* out);
    // HeightSource::lowestValue of the whole image; nothing for a BMP.
    std::optional<double> lowestValue() const { return m_source ? m_source->lowestValue() : std::nullopt; }

    void release() noexcept;

private:
    std::unique_ptr<HeightSource> m_source;
    RasterRegion m_region;
    std::int32_t m_imageWidth = 0;
    std::int32_t m_imageHeight = 0;
    bool m_pixelValues = true;
};

} // namespace core
