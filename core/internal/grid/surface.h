// Surface mappings: a pixel's base coordinates laid on a plane, a cylinder or a sphere segment.
#pragma once

#include "core/surfaces.h"
#include "core/tnode.h"

#include <cstdint>
#include <vector>

namespace core {

// pi / 180 as the nearest extended value: the radians of a run with any mesh option (a format
// other than OBJ, normals, texture coordinates, welding, a solid or simplification).
inline constexpr long double kPiDegToRad = 0.0174532925199432957692369076848861271L;

// 3.14159 / 180 as the nearest extended value, not pi / 180, so a full turn falls about 5.1e-6
// radian short: the radians of the exact OBJ and of every other run without a mesh option (a
// raster, a band, a region, a fixed scale or no-data holes alone keep it), so that a raster copy
// of a BMP meshes as the BMP.
inline constexpr long double kDegToRad = 0.0174532777777777777777777777777777778L;

// Maps base coordinates (bx along the row, by up the image, bz the height) to vertices, a row at
// a time, for surface code surfType (a SurfaceCode) with base radius r and vertical extent v; any
// other code gives zero nodes. Arithmetic in extended precision; the angle, the latitude, the
// radius and each coordinate are rounded to float once. The angles of the columns and the
// latitude of a row are worked out once, not once per pixel.
class RowMapper {
public:
    // bx holds the base coordinate of every column; it must outlive the mapper. degToRad turns
    // degrees into radians.
    RowMapper(std::int32_t surfType, std::int32_t r, std::int32_t v, const std::vector<float>& bx,
              long double degToRad = kDegToRad);

    // Maps one row at base coordinate by with the heights bz (one per column) into out.
    void mapRow(float by, const float* bz, TNode* out) const;
    // The same into nodes at a stride, such as the positions of vertex records.
    void mapRow(float by, const float* bz, NodesOut out) const;

private:
    const SurfaceRow* m_surface; // none: every vertex at the origin
    std::int32_t m_r;
    std::int32_t m_v;
    long double m_degToRad;
    const std::vector<float>& m_bx;
    std::vector<long double> m_cosA;
    std::vector<long double> m_sinA;
};

// n * step in extended precision, rounded once: the base coordinate of column or row n.
inline float timesStep(std::int64_t n, float step) {
    return static_cast<float>(static_cast<long double>(n) * static_cast<long double>(step));
}

// The height of a pixel value: (pixel - pixMin) * heightScale + hmin in extended precision,
// rounded once.
inline float pixelHeight(std::uint32_t pixel, std::int32_t pixMin, float heightScale, std::int32_t hmin) {
    const auto height = static_cast<std::int32_t>(pixel) - pixMin;
    return static_cast<float>(static_cast<long double>(height) * static_cast<long double>(heightScale) +
                              static_cast<long double>(hmin));
}

} // namespace core
