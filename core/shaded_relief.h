// A grey shaded relief (hillshade) of a height field: each pixel lit as the surface around it
// faces a light from the north-west (the top left of the picture), 45 degrees above the horizon.
#pragma once

#include <cstdint>

namespace core {

// The spacing of the height field, in one unit of length: between columns, between rows, and
// the height of one unit of value.
struct ReliefScale {
    double dx = 1.0;
    double dy = 1.0;
    double dz = 1.0;
};

// The grey of flat ground (255 sin 45 degrees).
inline constexpr std::uint8_t kFlatGrey = 180;
// The grey of a pixel without data (NaN): a mid-grey, darker than flat ground and lighter than
// any slope that turns away from the light.
inline constexpr std::uint8_t kNoDataGrey = 128;

// The greys of row, width values, from it and the rows above and below it (row itself where the
// field has none). A neighbour without data, or beyond the edge, counts as the pixel's own value.
void shadeReliefRow(const double* above, const double* row, const double* below, std::int32_t width,
                    const ReliefScale& scale, std::uint8_t* grey);

} // namespace core
