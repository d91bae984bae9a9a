// GDAL's block cache, kept to what row-by-row reading needs.
#include "io/block_cache.h"

#include <gdal.h>

#include <algorithm>
#include <mutex>

namespace io {

std::int64_t blockCacheBytes(std::int64_t blocksPerRow, std::int64_t blockWidth, std::int64_t blockHeight,
                             std::int64_t sampleBytes, std::int64_t bands) {
    // Each step is checked against the ceiling before multiplying, so nothing overflows.
    std::int64_t bytes = 2;
    for (const std::int64_t factor : {blocksPerRow, blockWidth, blockHeight, sampleBytes, bands}) {
        if (factor <= 0) {
            return kMinBlockCache;
        }
        if (bytes > kMaxBlockCache / factor) {
            return kMaxBlockCache;
        }
        bytes *= factor;
    }
    return std::clamp(bytes, kMinBlockCache, kMaxBlockCache);
}

void reserveBlockCache(std::int64_t bytes) {
    // GDAL's default is 5 % of the memory, and row-by-row reading of a tiled raster keeps every
    // tile it has read until that fills; a limit of one row of tiles bounds the memory instead.
    static std::mutex mutex;
    static std::int64_t reserved = 0;
    const std::lock_guard lock(mutex);
    if (bytes > reserved) {
        reserved = bytes;
        GDALSetCacheMax64(static_cast<GIntBig>(bytes));
    }
}

} // namespace io
