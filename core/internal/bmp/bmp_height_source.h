// BmpHeightSource: a BMP's pixel values as a HeightSource, read by the core's own decoder.
#pragma once

#include "core/height_source.h"
#include "core/internal/bmp/height_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace core {

class BmpHeightSource final : public HeightSource {
public:
    // Opens the BMP at path. Throws ImageError with the decoder's message.
    explicit BmpHeightSource(const std::string& path);

    std::int32_t width() const override { return m_image.width(); }
    std::int32_t height() const override { return m_image.height(); }
    // Pixel values, red + 256 * green + 65536 * blue: heights by the BMP's rule.
    bool colourValues() const override { return true; }
    void readRow(std::int32_t y, std::int32_t x, std::int32_t count, double* out) override;

private:
    HeightImage m_image;
    std::vector<std::uint32_t> m_pixels;
};

} // namespace core
