// A grey shaded relief of a height field.
#include "core/shaded_relief.h"

#include <algorithm>
#include <cmath>

namespace core {

namespace {

// The light: azimuth 315 degrees (x east, y north), altitude 45 degrees.
constexpr double kLightX = -0.5;
constexpr double kLightY = 0.5;
constexpr double kLightZ = 0.70710678118654752;

double valueOr(double value, double fallback) {
    return std::isnan(value) ? fallback : value;
}

} // namespace

void shadeReliefRow(const double* above, const double* row, const double* below, std::int32_t width,
                    const ReliefScale& scale, std::uint8_t* grey) {
    for (std::int32_t x = 0; x < width; ++x) {
        const double centre = row[x];
        if (std::isnan(centre)) {
            grey[x] = kNoDataGrey;
            continue;
        }
        const std::int32_t left = std::max(x - 1, 0);
        const std::int32_t right = std::min(x + 1, width - 1);
        const double west = valueOr(row[left], centre);
        const double east = valueOr(row[right], centre);
        const double north = valueOr(above[x], centre);
        const double south = valueOr(below[x], centre);
        // Central differences, one-sided at an edge; rows run south.
        const double columns = std::max(right - left, 1);
        const double rows = (above == row ? 0 : 1) + (below == row ? 0 : 1);
        const double slopeX = (east - west) * scale.dz / (columns * scale.dx);
        const double slopeY = rows == 0 ? 0.0 : (north - south) * scale.dz / (rows * scale.dy);
        // The normal (-slopeX, -slopeY, 1), of unit length, against the light.
        const double lit = (-slopeX * kLightX - slopeY * kLightY + kLightZ) /
                           std::sqrt(slopeX * slopeX + slopeY * slopeY + 1.0);
        // A cliff of infinite slope gives NaN, which is in shadow like any face turned away.
        grey[x] = static_cast<std::uint8_t>(std::lround(255.0 * (lit > 0.0 ? std::min(lit, 1.0) : 0.0)));
    }
}

} // namespace core
