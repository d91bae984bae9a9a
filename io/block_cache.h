// How much of GDAL's block cache reading a raster row by row needs.
#pragma once

#include <cstdint>

namespace io {

inline constexpr std::int64_t kMinBlockCache = std::int64_t{8} << 20;
inline constexpr std::int64_t kMaxBlockCache = std::int64_t{256} << 20;

// Bytes for two rows of blocks (the row being read and the one it starts into): blocksPerRow
// blocks of blockWidth by blockHeight samples of sampleBytes in each of bands bands, kept between
// kMinBlockCache and kMaxBlockCache.
std::int64_t blockCacheBytes(std::int64_t blocksPerRow, std::int64_t blockWidth, std::int64_t blockHeight,
                             std::int64_t sampleBytes, std::int64_t bands);

// Raises GDAL's cache limit to bytes unless an earlier raster has raised it further. The limit is
// global: lowering it again would make a raster still open read every block once per row.
void reserveBlockCache(std::int64_t bytes);

} // namespace io
