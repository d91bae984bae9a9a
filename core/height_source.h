// HeightSource: rows of height values from a raster that a front end opens with an outside
// library; the core reads it as it reads BMP rows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace core {

class HeightSource {
public:
    virtual ~HeightSource() = default;

    virtual std::int32_t width() const = 0;
    virtual std::int32_t height() const = 0;

    // Whether the values are colour values of 8-bit red, green and blue (red + 256 * green +
    // 65536 * blue) that take heights by the BMP's rule, so that a lossless copy of a BMP gives
    // the BMP's mesh.
    virtual bool colourValues() const = 0;

    // Writes the values of count pixels of row y (0 at the top) from column x on to out, NaN for
    // a pixel without data. Throws ImageError when the raster cannot be read.
    virtual void readRow(std::int32_t y, std::int32_t x, std::int32_t count, double* out) = 0;

    // The lowest value with data in the whole raster, whichever part of it a run meshes, from the
    // raster's statistics (stored with the file, or else worked out from a sample of it, so it
    // may lie a little above the true lowest); nothing when the reader knows none. The same file
    // always gives the same value, so that tiles of it agree on it.
    virtual std::optional<double> lowestValue() { return std::nullopt; }
};

// Opens the raster at path, taking band (1 for the first) as its values, or its colour when
// band is 0 and the raster has three or four 8-bit bands. Throws ImageError.
using HeightSourceOpener = std::function<std::unique_ptr<HeightSource>(const std::string& path, std::int32_t band)>;

} // namespace core
