// One pixel's vertex on each surface, worked out pixel by pixel.
#include "tests/support/surface_reference.h"

#include <cmath>

namespace testsupport {

// Computes the vertex directly from its arguments, with no state kept between calls: surface 0
// passes the coordinates through, 1 wraps bx around an axis, and 2 also turns by into a latitude.
core::TNode referenceVertex(std::int32_t surfType, float bx, float by, float bz, std::int32_t r, std::int32_t v) {
    const long double degToRad = 3.14159L / 180.0L;
    const float rho = static_cast<float>(static_cast<long double>(r) + bz);
    const float a = static_cast<float>(bx * degToRad);
    switch (surfType) {
    case 0:
        return {bx, by, bz};
    case 1:
        return {static_cast<float>(std::cos(static_cast<long double>(a)) * rho),
                static_cast<float>(std::sin(static_cast<long double>(a)) * rho), by};
    case 2: {
        // Half of v is subtracted to centre the latitudes: with v = 100, by = 0 gives -50 degrees
        // and by = 100 gives 50.
        const float b = static_cast<float>((-static_cast<long double>(v) * 0.5L + by) * degToRad);
        const long double ring = std::cos(static_cast<long double>(b)) * rho;
        return {static_cast<float>(ring * std::cos(static_cast<long double>(a))),
                static_cast<float>(ring * std::sin(static_cast<long double>(a))),
                static_cast<float>(std::sin(static_cast<long double>(b)) * rho)};
    }
    default:
        return {};
    }
}

} // namespace testsupport
