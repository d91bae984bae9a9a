// Meshes for the view's tests, built by hand from their surfaces: a plane tile, a closed tube, a
// globe, single triangles; the bounds, normals and texture coordinates the file reader would give.
#pragma once

#include "core/view_mesh.h"

#include <array>
#include <functional>

namespace testsupport {

using Point = std::array<float, 3>;

// A grid of columns x rows vertices placed by place(s, t), s from 0 at the first column to 1 at
// the last, t from 0 at the top row to 1 at the bottom; texture coordinates (s, t). normal(s, t)
// is the outward normal; each triangle turns counter-clockwise seen from the side it points to.
// With wrap, the last column is joined to the first (a closed turn).
core::ViewMesh gridMesh(int columns, int rows, const std::function<Point(float, float)>& place,
                        const std::function<Point(float, float)>& normal, bool wrap = false);

// A flat tile size x size in the plane z = 0 (Y up: y = 0), x to the right, the top row at +y
// (Y up: -z), as a Z-up or Y-up file holds it.
core::ViewMesh planeTile(int cells, float size, core::UpAxis up);

// A tube about the Z axis from z = 0 to height, closed around (the seam joined).
core::ViewMesh closedTube(int segments, int rows, float radius, float height);

// A globe of radius about the origin, Z the pole axis.
core::ViewMesh globe(int segments, int rings, float radius);

// Triangles from a list of corners, three per triangle, each with the normal of its plane.
core::ViewMesh triangles(const std::vector<Point>& corners);

// Sets mesh.bounds from its positions.
void setBounds(core::ViewMesh& mesh);

} // namespace testsupport
