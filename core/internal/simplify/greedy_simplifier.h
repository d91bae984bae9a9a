// Greedy simplification of a relief: the pixel farthest from the mesh goes in next, until every
// pixel is within the error asked for; a triangle budget looks for the smallest error whose mesh
// it holds (triangle_budget.h). The field is cut
// into tiles that are simplified apart, on as many threads as there are cores, and meet without a
// crack: each side of a tile is simplified first by itself, from its own pixels alone, so the
// two tiles that share it keep the same points on it.
#pragma once

#include "core/internal/simplify/relief_field.h"
#include "core/internal/simplify/tile_simplifier.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace core {

struct SimplifyGoal {
    double maxError = 0.0;          // > 0: every pixel within this of the mesh
    std::uint64_t maxTriangles = 0; // > 0 instead: at most this many triangles in the file
    // The file's triangles for a relief of this many triangles and border edges (walls and base
    // of a solid come with the border).
    std::function<std::uint64_t(std::uint64_t relief, std::uint64_t border)> fileTriangles;
    unsigned threads = 0;         // 0: one for each core; any number gives the same mesh
    std::int32_t tileCells = 128; // the tiles' size, cells a side, where the image has many of them
};

struct SimplifiedRelief {
    // The tiles' meshes, in the order of the tiles; a point on a side between two tiles is in
    // both, at the same pixel.
    std::vector<ReliefMesh> parts;
    double maxError = 0.0; // the largest distance of any pixel from the mesh
};

// Writes the field's heights of row (0 at the top) to heights, one per image column. Called on
// the thread that calls simplifyRelief, a row at a time, and again for a row it has read before
// only when a weld asks for a second run.
using HeightRowReader = std::function<void(std::int32_t row, float* heights)>;

// Simplifies the field whose heights readRow gives; sets the heights of its poles. With a
// maximum error, the border of the field is simplified like the sides of tiles, so that two
// parts of one image that share a border keep the same points on it. Throws SettingsError when
// even the coarsest mesh has more triangles than maxTriangles allows.
SimplifiedRelief simplifyRelief(ReliefField& field, const HeightRowReader& readRow, const SimplifyGoal& goal);

// The threads the goal asks for.
unsigned simplifyThreads(const SimplifyGoal& goal);

} // namespace core
