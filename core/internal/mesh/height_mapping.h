// HeightMapping: how an image value becomes a height.
#pragma once

#include "core/internal/grid/surface.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace core {

struct HeightMapping {
    enum class Kind {
        Pixel,  // BMP pixel values: (value - pixMin) * heightScale + hmin, the exact OBJ's rule
        Linear, // hmin + (value - valueMin) * linearScale, linearScale = (hmax - hmin) / (valueMax - valueMin)
        Scaled, // hmin + zScale * value
    };
    Kind kind = Kind::Pixel;
    std::int32_t hmin = 0;
    std::int32_t hmax = 0;
    std::int32_t pixMin = 0;
    float heightScale = 0.0f;
    double valueMin = 0.0;
    double valueMax = 0.0;
    long double linearScale = 0.0L; // worked out once: a division per pixel would cost more than the rest
    double zScale = 0.0;
    float lowest = 0.0f; // the height of a pixel without data: the lowest height of the others

    // In extended precision, rounded to float once; NaN (no data) gives lowest.
    float heightOf(double value) const noexcept {
        if (std::isnan(value)) {
            return lowest;
        }
        switch (kind) {
        case Kind::Linear:
            return static_cast<float>((static_cast<long double>(value) - valueMin) * linearScale + hmin);
        case Kind::Scaled:
            return static_cast<float>(static_cast<long double>(hmin) + static_cast<long double>(zScale) * value);
        case Kind::Pixel:
            break;
        }
        return pixelHeight(static_cast<std::uint32_t>(value), pixMin, heightScale, hmin);
    }

    // heightOf for count values, with the choice of rule made once for the row.
    void heightsOf(const double* values, float* out, std::size_t count) const noexcept {
        PixelHeightCache none;
        heightsOf(values, out, count, none);
    }

    // The heights of recent pixel values: images with few distinct values (palettes, grey) work
    // out each once.
    struct PixelHeightCache {
        static constexpr unsigned kBits = 10;
        struct Entry {
            std::uint32_t pixel = 0xFFFFFFFFu; // no pixel value has the top byte set
            float height = 0.0f;
        };
        std::vector<Entry> entries;
    };

    // heightsOf, remembering pixel heights in cache (left alone when empty).
    void heightsOf(const double* values, float* out, std::size_t count, PixelHeightCache& cache) const noexcept {
        if (kind == Kind::Pixel && !cache.entries.empty()) {
            for (std::size_t i = 0; i < count; ++i) {
                if (std::isnan(values[i])) {
                    out[i] = lowest;
                    continue;
                }
                const auto pixel = static_cast<std::uint32_t>(values[i]);
                PixelHeightCache::Entry& entry = cache.entries[(pixel * 0x9E3779B1u) >> (32 - PixelHeightCache::kBits)];
                if (entry.pixel != pixel) {
                    entry.pixel = pixel;
                    entry.height = pixelHeight(pixel, pixMin, heightScale, hmin);
                }
                out[i] = entry.height;
            }
            return;
        }
        switch (kind) {
        case Kind::Pixel:
            for (std::size_t i = 0; i < count; ++i) {
                out[i] = std::isnan(values[i])
                             ? lowest
                             : pixelHeight(static_cast<std::uint32_t>(values[i]), pixMin, heightScale, hmin);
            }
            break;
        case Kind::Linear:
        case Kind::Scaled:
            for (std::size_t i = 0; i < count; ++i) {
                out[i] = heightOf(values[i]);
            }
            break;
        }
    }
};

} // namespace core
