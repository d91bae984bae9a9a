// One pixel's vertex on each surface, worked out pixel by pixel: the reference the row mapping of
// the core is held against.
#pragma once

#include "core/tnode.h"

#include <cstdint>

namespace testsupport {

// The vertex of base coordinates (bx along the row, by up the image, bz the height) on surface
// code surfType with base radius r and vertical extent v; any other code gives a zero node.
// Angles are in degrees times 3.14159 / 180; the angle, the latitude, the radius and each
// coordinate are rounded to float once, everything else is in extended precision.
core::TNode referenceVertex(std::int32_t surfType, float bx, float by, float bz, std::int32_t r, std::int32_t v);

} // namespace testsupport
