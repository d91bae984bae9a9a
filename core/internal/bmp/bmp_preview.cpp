// Decoding of a BMP file for the window's preview, shrunk to what a preview can show.
#include "core/bmp_preview.h"

#include "core/error.h"
#include "core/internal/bmp/height_image.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace core {

namespace {

// Sums of the three channels of the pixels falling into each column of one row of blocks.
class BlockSums {
public:
    // Three sums are kept per block. The width must be sourceWidth / factor rounded up, since add
    // indexes by x / factor without a check: 10 columns with factor 4 need 3 blocks.
    BlockSums(std::int32_t sourceWidth, std::int32_t factor, std::int32_t width)
        : m_factor(factor), m_sums(static_cast<std::size_t>(width) * 3), m_sourceWidth(sourceWidth) {}

    // The sums are 64-bit because 32 bits would overflow once a block held more than 16843009
    // white pixels.
    void add(const std::uint32_t* row) {
        std::uint64_t* sums = m_sums.data();
        for (std::int32_t x = 0; x < m_sourceWidth; ++x) {
            std::uint64_t* block = sums + static_cast<std::size_t>(x / m_factor) * 3;
            const std::uint32_t value = row[x];
            block[0] += value & 0xFFu;
            block[1] += (value >> 8) & 0xFFu;
            block[2] += (value >> 16) & 0xFFu;
        }
    }

    // Writes the mean of each block, rows being how many source rows were added, and starts over.
    void takeMeans(std::int32_t rows, std::uint32_t* out) {
        const auto width = static_cast<std::int32_t>(m_sums.size() / 3);
        for (std::int32_t x = 0; x < width; ++x) {
            // The last block may be narrower: with 10 columns and factor 4, block 2 covers only 2,
            // and dividing by 4 would darken the right edge.
            const std::int32_t columns = std::min(m_factor, m_sourceWidth - x * m_factor);
            const auto count = static_cast<std::uint64_t>(columns) * static_cast<std::uint64_t>(rows);
            std::uint64_t* block = m_sums.data() + static_cast<std::size_t>(x) * 3;
            std::uint32_t value = 0;
            for (int channel = 0; channel < 3; ++channel) {
                // Adding half the count rounds to the nearest value: a sum of 7 over 2 pixels
                // gives 4. A mean stays at 255 or less, so it cannot spill into the next channel.
                // The count must not be 0, so rows has to be at least 1.
                value |= static_cast<std::uint32_t>((block[channel] + count / 2) / count) << (8 * channel);
                block[channel] = 0;
            }
            out[x] = value;
        }
    }

private:
    std::int32_t m_factor;
    std::vector<std::uint64_t> m_sums;
    std::int32_t m_sourceWidth;
};

} // namespace

// Shrinks both sides by one whole-number factor and averages square blocks, which keeps the
// proportions up to rounding. Source rows are read one at a time, so the full-size picture is not
// held here when it is shrunk.
RgbImage decodeBmpFile(const std::string& path, std::int32_t maxSide) {
    HeightImage image;
    image.loadFromFile(path);
    RgbImage result;
    result.sourceWidth = image.width();
    result.sourceHeight = image.height();
    const std::int32_t longest = std::max(result.sourceWidth, result.sourceHeight);
    // A maxSide of 0 or less would otherwise lead to a division by zero or a negative factor.
    const std::int32_t limit = std::max(maxSide, 1);
    // Rounds up without adding to longest first, which could overflow. For longest 1000 and limit
    // 300 this is 3 + 1 = 4, giving a side of 250; rounding down to 3 would give 334, over the
    // limit.
    const std::int32_t factor = longest <= limit ? 1 : longest / limit + (longest % limit != 0 ? 1 : 0);
    // Rounding up keeps the partial block at the edge, and a side of 0 stays 0.
    result.width = result.sourceWidth / factor + (result.sourceWidth % factor != 0 ? 1 : 0);
    result.height = result.sourceHeight / factor + (result.sourceHeight % factor != 0 ? 1 : 0);
    const auto width = static_cast<std::size_t>(result.width);
    withMemoryMessage(kNoMemoryForImage, [&] {
        result.pixels.resize(width * static_cast<std::size_t>(result.height));
        if (factor == 1) {
            for (std::int32_t y = 0; y < result.height; ++y) {
                image.readRow(y, result.pixels.data() + static_cast<std::size_t>(y) * width);
            }
            return;
        }
        std::vector<std::uint32_t> row(static_cast<std::size_t>(result.sourceWidth));
        BlockSums sums(result.sourceWidth, factor, result.width);
        for (std::int32_t y = 0; y < result.height; ++y) {
            const std::int32_t first = y * factor;
            // The bottom row of blocks may hold fewer source rows, but at least one, because
            // height was rounded up from sourceHeight.
            const std::int32_t rows = std::min(factor, result.sourceHeight - first);
            for (std::int32_t r = 0; r < rows; ++r) {
                image.readRow(first + r, row.data());
                sums.add(row.data());
            }
            // Must follow the last add of this block row, as it also clears the sums for the next
            // one.
            sums.takeMeans(rows, result.pixels.data() + static_cast<std::size_t>(y) * width);
        }
    });
    return result;
}

} // namespace core
