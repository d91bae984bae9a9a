// Whole-picture decoding of a BMP file for the window's preview.
#include "core/bmp_preview.h"

#include "core/error.h"
#include "core/internal/bmp_image.h"

#include <new>
#include <stdexcept>

namespace core {

// Loads a BMP, then has each row decoded straight into its slice of one contiguous pixel buffer.
RgbImage decodeBmpFile(const std::string& path) {
    HeightImage image;
    image.loadFromFile(path);
    RgbImage result;
    result.width = image.width();
    result.height = image.height();
    const auto width = static_cast<std::size_t>(result.width);
    try {
        // Widening before multiplying matters: 50,000 x 50,000 is 2,500,000,000, more than a
        // 32-bit signed integer holds. A size beyond the vector's limit raises length_error rather
        // than bad_alloc.
        result.pixels.resize(width * static_cast<std::size_t>(result.height));
    } catch (const std::bad_alloc&) {
        throw ImageError("Not enough memory to load the image");
    } catch (const std::length_error&) {
        throw ImageError("Not enough memory to load the image");
    }
    for (std::int32_t y = 0; y < result.height; ++y) {
        image.readRow(y, result.pixels.data() + static_cast<std::size_t>(y) * width);
    }
    return result;
}

} // namespace core
