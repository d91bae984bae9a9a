// Vertex normals of the meshes the view shows.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace core {

// Area-weighted unit normals of an indexed mesh, x, y, z per vertex: each vertex's is the sum of
// its triangles' cross products, scaled to unit length. A vertex without one (no triangle, or
// triangles that cancel) gets (0, 0, 1).
std::vector<float> areaWeightedNormals(std::span<const float> positions, std::span<const std::uint32_t> indices);

// Scales each of normals (x, y, z per vertex) to unit length. One of zero or not finite length
// takes the area-weighted normal of that vertex instead.
void makeUnitNormals(std::vector<float>& normals, std::span<const float> positions,
                     std::span<const std::uint32_t> indices);

} // namespace core
