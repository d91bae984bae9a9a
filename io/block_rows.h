// BlockRows: one band's rows out of whole rows of blocks, each read once into a buffer of the
// band's own sample type and kept until a row outside it is asked for.
#pragma once

#include <gdal.h>

#include <cstdint>
#include <optional>
#include <vector>

class GDALRasterBand;

namespace io {

class BlockRows {
public:
    // Whether band can be read this way with at most maxBytes of blocks for a window of count
    // columns from x on: its samples are integers of up to 32 bits or real floats, and its
    // blocks are known.
    static bool suits(GDALRasterBand& band, std::int32_t x, std::int32_t count, std::int64_t maxBytes);

    // noData: the value a sample reads back as (as double) when it has no data.
    BlockRows(GDALRasterBand& band, std::optional<double> noData);

    // Writes the values of count pixels of row y from column x on to out, NaN for NoData. The
    // window must lie within the raster. Throws core::ImageError (and core::MemoryError).
    void read(std::int32_t y, std::int32_t x, std::int32_t count, double* out);

private:
    void load(std::int32_t y, std::int32_t x, std::int32_t count);

    GDALRasterBand& m_band;
    std::optional<double> m_noData;
    GDALDataType m_type;
    std::int32_t m_blockWidth = 0;
    std::int32_t m_blockHeight = 0;
    std::int32_t m_sampleBytes = 0;
    // The row of blocks held, from its first row m_first on, for the window of m_count columns
    // from m_x on: its blocks side by side, each whole as ReadBlock writes it.
    std::int32_t m_first = -1;
    std::int32_t m_x = 0;
    std::int32_t m_count = 0;
    std::vector<unsigned char> m_blocks;
};

} // namespace io
