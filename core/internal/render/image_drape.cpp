// The picture a textured run makes from its image, as pixels for the view to drape.
#include "core/view_render.h"

#include "core/internal/run/mesh_texture.h"

#include <algorithm>
#include <vector>

namespace core {

namespace {

// Rows of the picture, averaged in blocks of factor x factor pixels (fewer at the right and
// bottom edges) into an RGB image.
class DrapeRows : public PictureRows {
public:
    // The image is held by reference and must outlive this object. A side limit below 1 is raised
    // to 1, as begin divides by it.
    DrapeRows(RgbImage& image, int maxSide) : m_image(image), m_maxSide(std::max(maxSide, 1)) {}

    void begin(std::int32_t width, std::int32_t height, PngColour colour) override {
        m_width = width;
        m_height = height;
        m_channels = colour == PngColour::Rgb ? 3 : 1;
        const std::int32_t longest = std::max(width, height);
        // Rounded up so that the longer side fits the limit: 1000 pixels with a limit of 300 give
        // factor 4 and a side of 250.
        m_factor = (longest + m_maxSide - 1) / m_maxSide;
        m_image.width = (width + m_factor - 1) / m_factor;
        m_image.height = (height + m_factor - 1) / m_factor;
        m_image.rgb.assign(3 * static_cast<std::size_t>(m_image.width) * static_cast<std::size_t>(m_image.height), 0);
        m_sums.assign(3 * static_cast<std::size_t>(m_image.width), 0);
    }

    // Adds one source row to the sums; a row of blocks is written once factor rows are gathered or
    // the picture's last row is in. Rows must come from top to bottom, after begin.
    void addRow(const std::uint8_t* pixels) override {
        for (std::int32_t x = 0; x < m_width; ++x) {
            std::uint64_t* sum = &m_sums[3 * static_cast<std::size_t>(x / m_factor)];
            const std::uint8_t* pixel = pixels + static_cast<std::size_t>(x) * m_channels;
            for (std::size_t c = 0; c < 3; ++c) {
                // A picture with one channel repeats its value in all three colours.
                sum[c] += pixel[m_channels == 3 ? c : 0];
            }
        }
        ++m_row;
        if (m_row % m_factor != 0 && m_row != m_height) {
            return;
        }
        // The last block row may be shorter: with height 10 and factor 4 it gathers 2 rows and
        // lands in output row 2.
        const std::int32_t blockRows = m_row % m_factor == 0 ? m_factor : m_row % m_factor;
        std::uint8_t* out = m_image.rgb.data() + 3 * static_cast<std::size_t>((m_row - 1) / m_factor) * m_image.width;
        for (std::int32_t block = 0; block < m_image.width; ++block) {
            const std::int32_t blockColumns = std::min(m_factor, m_width - block * m_factor);
            const auto count = static_cast<std::uint64_t>(blockRows) * static_cast<std::uint64_t>(blockColumns);
            for (std::size_t c = 0; c < 3; ++c) {
                std::uint64_t& sum = m_sums[3 * static_cast<std::size_t>(block) + c];
                // Half the count is added to round to nearest: a sum of 7 over 4 pixels gives 2.
                // The sum is then cleared for the next block row.
                out[3 * static_cast<std::size_t>(block) + c] = static_cast<std::uint8_t>((sum + count / 2) / count);
                sum = 0;
            }
        }
    }

private:
    RgbImage& m_image;
    std::int32_t m_maxSide;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::size_t m_channels = 3;
    std::int32_t m_factor = 1;
    std::int32_t m_row = 0;
    std::vector<std::uint64_t> m_sums; // of the block row being gathered, three per block
};

} // namespace

RgbImage imageDrape(const GenerationParams& params, const HeightSourceOpener& openRaster, int maxSide) {
    RgbImage image;
    DrapeRows rows(image, maxSide);
    // The rows object fills image through its reference, so image is complete once this call
    // returns.
    imagePictureRows(params, openRaster ? &openRaster : nullptr, rows);
    return image;
}

} // namespace core
