// BlockRows: whole rows of blocks through ReadBlock, past GDAL's block cache, which allocates a
// fresh buffer for every block it loads and frees one for every block it drops: at one row of
// tiles per row of blocks the page faults of those buffers cost more than decoding the tiles.
#include "io/block_rows.h"

#include "core/error.h"
#include "io/gdal_library.h"

#include <gdal_priv.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace io {

namespace {

bool isReadType(GDALDataType type) {
    switch (type) {
    case GDT_Byte:
    case GDT_UInt16:
    case GDT_Int16:
    case GDT_UInt32:
    case GDT_Int32:
    case GDT_Float32:
    case GDT_Float64:
        return true;
    default:
        return false; // 64-bit integers and complex samples take GDAL's own conversion
    }
}

// NoData as NaN in the same pass; with no NoData, noData is NaN, which no sample equals.
template <typename Sample>
void widen(const unsigned char* in, std::int32_t count, double noData, double* out) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    for (std::int32_t i = 0; i < count; ++i) {
        Sample sample;
        std::memcpy(&sample, in + static_cast<std::size_t>(i) * sizeof(Sample), sizeof(Sample));
        const auto value = static_cast<double>(sample);
        out[i] = value == noData ? kNaN : value;
    }
}

void widen(GDALDataType type, const unsigned char* in, std::int32_t count, double noData, double* out) {
    switch (type) {
    case GDT_Byte:
        return widen<std::uint8_t>(in, count, noData, out);
    case GDT_UInt16:
        return widen<std::uint16_t>(in, count, noData, out);
    case GDT_Int16:
        return widen<std::int16_t>(in, count, noData, out);
    case GDT_UInt32:
        return widen<std::uint32_t>(in, count, noData, out);
    case GDT_Int32:
        return widen<std::int32_t>(in, count, noData, out);
    case GDT_Float32:
        return widen<float>(in, count, noData, out);
    default:
        return widen<double>(in, count, noData, out);
    }
}

// The block columns the window of count columns from x on lies in.
std::int32_t firstColumn(std::int32_t x, std::int32_t blockWidth) {
    return x / blockWidth;
}
std::int64_t columnCount(std::int32_t x, std::int32_t count, std::int32_t blockWidth) {
    return (std::int64_t{x} + count + blockWidth - 1) / blockWidth - firstColumn(x, blockWidth);
}

} // namespace

bool BlockRows::suits(GDALRasterBand& band, std::int32_t x, std::int32_t count, std::int64_t maxBytes) {
    if (!isReadType(band.GetRasterDataType())) {
        return false;
    }
    int blockWidth = 0;
    int blockHeight = 0;
    band.GetBlockSize(&blockWidth, &blockHeight);
    if (blockWidth <= 0 || blockHeight <= 0) {
        return false;
    }
    // In double, as the blocks of a whole large raster overflow 64 bits in bytes.
    const double bytes = static_cast<double>(columnCount(x, count, blockWidth)) * blockWidth * blockHeight *
                         GDALGetDataTypeSizeBytes(band.GetRasterDataType());
    return bytes <= static_cast<double>(maxBytes);
}

BlockRows::BlockRows(GDALRasterBand& band, std::optional<double> noData)
    : m_band(band),
      m_noData(noData),
      m_type(band.GetRasterDataType()),
      m_sampleBytes(GDALGetDataTypeSizeBytes(m_type)) {
    m_band.GetBlockSize(&m_blockWidth, &m_blockHeight);
}

void BlockRows::read(std::int32_t y, std::int32_t x, std::int32_t count, double* out) {
    if (count == 0) {
        return;
    }
    if (y < m_first || y >= m_first + m_blockHeight || x != m_x || count != m_count) {
        load(y, x, count);
    }
    const double noData = m_noData.value_or(std::numeric_limits<double>::quiet_NaN());
    const auto sample = static_cast<std::size_t>(m_sampleBytes);
    const std::size_t blockBytes = static_cast<std::size_t>(m_blockWidth) * static_cast<std::size_t>(m_blockHeight) *
                                   sample;
    const std::size_t rowInBlock = static_cast<std::size_t>(y - m_first) * static_cast<std::size_t>(m_blockWidth);
    // Each block's part of the row, straight from the block as ReadBlock left it.
    std::int32_t done = 0;
    for (std::size_t c = 0; done < count; ++c) {
        const std::int32_t left = (firstColumn(x, m_blockWidth) + static_cast<std::int32_t>(c)) * m_blockWidth;
        const std::int32_t from = x + done;
        const auto part =
            static_cast<std::int32_t>(std::min<std::int64_t>(count - done, std::int64_t{left} + m_blockWidth - from));
        const unsigned char* in = m_blocks.data() + c * blockBytes +
                                  (rowInBlock + static_cast<std::size_t>(from - left)) * sample;
        widen(m_type, in, part, noData, out + done);
        done += part;
    }
}

void BlockRows::load(std::int32_t y, std::int32_t x, std::int32_t count) {
    const std::int32_t blockRow = y / m_blockHeight;
    const auto columns = static_cast<std::size_t>(columnCount(x, count, m_blockWidth));
    const std::size_t blockBytes = static_cast<std::size_t>(m_blockWidth) * static_cast<std::size_t>(m_blockHeight) *
                                   static_cast<std::size_t>(m_sampleBytes);
    m_first = -1; // nothing is held until every block of the row is in
    core::withMemoryMessage(core::kNoMemoryForImage, [&] { m_blocks.resize(columns * blockBytes); });
    const GdalMessages messages;
    for (std::size_t c = 0; c < columns; ++c) {
        const std::int32_t column = firstColumn(x, m_blockWidth) + static_cast<std::int32_t>(c);
        if (m_band.ReadBlock(column, blockRow, m_blocks.data() + c * blockBytes) != CE_None) {
            throwGdalFailure(messages, "GDAL could not read row " + std::to_string(y), core::Cause::DamagedImage);
        }
    }
    m_first = blockRow * m_blockHeight;
    m_x = x;
    m_count = count;
}

} // namespace io
