// The in-circle test that shapes a tile's triangles on the surface they are laid on: Delaunay in
// the image leaves slivers on a sphere, where a row shrinks with the cosine of its latitude.
#pragma once

#include "core/internal/simplify/delaunay_mesh.h"
#include "core/internal/simplify/relief_field.h"

namespace core {

// For the tile of width columns whose bottom-left pixel is column x0, row y0 counted up from the
// bottom: on a sphere, circles on the unit sphere. None (circles in the image) elsewhere: a plane
// or a cylinder is the image scaled by one length along the columns and another along the rows,
// and heights sampled pixel by pixel vary alike along both, so the image's circles fit them better
// than the surface's would. Nor on a sphere without extent along its columns or its rows, or for a
// tile of half a turn or more, whose columns may meet again on the sphere (the ends of a full
// turn): an edge across the tile would be short there and the flips would fold the mesh.
CircleLift surfaceCircles(const ReliefField& field, std::int32_t x0, std::int32_t y0, std::int32_t width);

} // namespace core
