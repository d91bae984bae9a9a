// BmpHeightSource: decoded rows of pixel values widened to the values every source hands out.
#include "core/internal/bmp/bmp_height_source.h"

namespace core {

BmpHeightSource::BmpHeightSource(const std::string& path) {
    m_image.loadFromFile(path);
    // Without rows no pixel is read: a width alone must not allocate anything.
    m_pixels.resize(static_cast<std::size_t>(m_image.height() > 0 ? m_image.width() : 0));
}

void BmpHeightSource::readRow(std::int32_t y, std::int32_t x, std::int32_t count, double* out) {
    m_image.readRow(y, m_pixels.data());
    const std::uint32_t* pixels = m_pixels.data() + x;
    for (std::int32_t i = 0; i < count; ++i) {
        out[i] = pixels[i];
    }
}

} // namespace core
