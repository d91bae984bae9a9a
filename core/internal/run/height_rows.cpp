// HeightRows: BMP pixel values or raster values, row by row, within the run's region.
#include "core/internal/run/height_rows.h"

#include "core/error.h"
#include "core/internal/bmp/bmp_height_source.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <limits>

namespace core {

// Supplies the height values of one image, row by row, cut to a region. open picks the source,
// judging first by the name's last four characters in any case and then by the file's first two
// bytes, and settles the region; readRow turns region rows into image rows and reads them through
// that source. It uses the source unchecked, so it needs a successful open before it and no
// release in between.
bool isBmpFile(const std::string& path) {
    std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : path;
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (tail == ".bmp") {
        return true;
    }
    std::ifstream file(path, std::ios::binary);
    char magic[2] = {};
    // Reading fewer than two bytes puts the stream in a failed state, so a one-byte file also
    // counts as a BMP.
    file.read(magic, 2);
    // A file that cannot be read at all is the decoder's to report, in its words.
    return !file || file.gcount() == 0 || (magic[0] == 'B' && magic[1] == 'M');
}

void HeightRows::open(const std::string& path, const RasterOptions& options, const HeightSourceOpener* openRaster) {
    // With the old source dropped first, an opener that throws leaves none behind.
    release();
    if (openRaster != nullptr && *openRaster && !isBmpFile(path)) {
        m_source = (*openRaster)(path, options.band);
    } else {
        if (options.band > 1) {
            throw ImageError("A BMP has one value per pixel; there is no band " + std::to_string(options.band),
                             Cause::NoSuchBand);
        }
        m_source = std::make_unique<BmpHeightSource>(path);
    }
    m_imageWidth = m_source->width();
    m_imageHeight = m_source->height();
    m_pixelValues = m_source->colourValues();
    m_region = RasterRegion{0, 0, m_imageWidth, m_imageHeight};
    if (options.region) {
        const RasterRegion& r = *options.region;
        const auto fits = [](std::int64_t start, std::int64_t size, std::int64_t whole) {
            // The sum is formed in 64 bits, so two 32-bit numbers cannot overflow it. Of 100
            // columns, start 90 with size 10 fits, size 11 does not.
            return start >= 0 && size >= 0 && start + size <= whole;
        };
        if (!fits(r.x, r.width, m_imageWidth) || !fits(r.y, r.height, m_imageHeight)) {
            throw ImageError("The region " + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                                 std::to_string(r.width) + "," + std::to_string(r.height) +
                                 " does not lie within the image of " + std::to_string(m_imageWidth) + " x " +
                                 std::to_string(m_imageHeight) + " pixels",
                             Cause::RegionOutside);
        }
        m_region = r;
    }
}

void HeightRows::readRow(std::int32_t y, double* out) {
    // With a region starting at y = 20, row 3 is image row 23.
    m_source->readRow(m_region.y + y, m_region.x, m_region.width, out);
    if (m_pixelValues) {
        return; // colour values are never infinite
    }
    // An infinite sample is no height: it counts as a pixel without data.
    for (std::int32_t x = 0; x < m_region.width; ++x) {
        if (std::isinf(out[x])) {
            out[x] = std::numeric_limits<double>::quiet_NaN();
        }
    }
}

// m_pixelValues keeps its last value until the next open.
void HeightRows::release() noexcept {
    m_source.reset();
    m_region = RasterRegion{};
    m_imageWidth = 0;
    m_imageHeight = 0;
}

} // namespace core
