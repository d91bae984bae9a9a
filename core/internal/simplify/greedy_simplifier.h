// Greedy simplification of a relief: the pixel farthest from the mesh goes in next, until every
// pixel is within the error asked for, or the triangles asked for are used up.
#pragma once

#include "core/internal/simplify/delaunay_mesh.h"
#include "core/internal/simplify/relief_field.h"

#include <cstdint>
#include <functional>

namespace core {

struct SimplifyGoal {
    double maxError = 0.0;          // > 0: every pixel within this of the mesh
    std::uint64_t maxTriangles = 0; // > 0 instead: at most this many triangles in the file
    // The file's triangles for a relief of this many triangles and border edges (walls and base
    // of a solid come with the border).
    std::function<std::uint64_t(std::uint64_t relief, std::uint64_t border)> fileTriangles;
};

struct SimplifiedRelief {
    DelaunayMesh mesh;     // in the field's columns, y up
    double maxError = 0.0; // the largest distance of any pixel from the mesh
};

// Simplifies field. With a maximum error, each border of the image is simplified first by itself,
// from its own pixels alone, so that two parts of one image that share a border pick the same
// border vertices; the inside follows. Throws ImageError when even the coarsest mesh has more
// triangles than maxTriangles allows.
SimplifiedRelief simplifyRelief(const ReliefField& field, const SimplifyGoal& goal);

} // namespace core
