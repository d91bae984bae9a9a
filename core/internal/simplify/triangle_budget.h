// fillBudget: the mesh of at most a number of triangles, shared between tiles by one level of
// error that all of them reach.
#pragma once

#include "core/internal/simplify/greedy_simplifier.h"
#include "core/internal/simplify/tile_simplifier.h"

#include <cstdint>
#include <vector>

namespace core {

// A budget cuts the field into no more tiles than leave this many triangles to each.
inline constexpr std::uint64_t kTrianglesPerTile = 256;

// Lowers the level of error of every tile, sides and inside, step by step while the file's
// triangles stay within goal.maxTriangles; a step that would take too many is taken only as far as
// the budget allows, at one level for all tiles, so that the tiles share the budget by the errors
// they have. cornerPoints: the corners of the tiles on the field's border. Throws SettingsError
// when even the coarsest mesh has too many triangles.
SimplifiedRelief fillBudget(std::vector<TileSimplifier>& tiles, std::uint64_t cornerPoints, const SimplifyGoal& goal);

} // namespace core
