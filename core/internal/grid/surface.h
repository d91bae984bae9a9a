// Surface mappings: a pixel's base coordinates laid on a plane, a cylinder or a sphere segment.
#pragma once

#include "core/surface_code.h"
#include "core/tnode.h"

#include <cstdint>
#include <vector>

namespace core {

// 3.14159 / 180 as the nearest extended value, not pi / 180: every mesh Terrafold writes turns
// degrees into radians with this constant, so a full turn falls about 5.1e-6 radian short.
inline constexpr long double kDegToRad = 0.0174532777777777777777777777777777778L;

// Maps base coordinates (bx along the row, by up the image, bz the height) to vertices, a row at
// a time, for surface code surfType (a SurfaceCode) with base radius r and vertical extent v; any
// other code gives zero nodes. Arithmetic in extended precision; the angle, the latitude, the
// radius and each coordinate are rounded to float once. The angles of the columns and the
// latitude of a row are worked out once, not once per pixel.
class RowMapper {
public:
    // bx holds the base coordinate of every column; it must outlive the mapper.
    RowMapper(std::int32_t surfType, std::int32_t r, std::int32_t v, const std::vector<float>& bx);

    // Maps one row at base coordinate by with the heights bz (one per column) into out.
    void mapRow(float by, const float* bz, TNode* out) const;

private:
    std::int32_t m_surfType;
    std::int32_t m_r;
    std::int32_t m_v;
    const std::vector<float>& m_bx;
    std::vector<long double> m_cosA;
    std::vector<long double> m_sinA;
};

} // namespace core
