// fillBudget: the mesh of at most a number of triangles, found as the mesh of a maximum error: the
// smallest error whose mesh the budget holds, looked for over the whole image at once. Every tile
// meets that one error, so the tiles share the budget as one mesh would, and their sides agree.
#pragma once

#include "core/internal/simplify/greedy_simplifier.h"
#include "core/internal/simplify/height_band.h"
#include "core/internal/simplify/tile_grid.h"

#include <cstdint>

namespace core {

// A budget cuts the field into no more tiles than leave this many triangles to each.
inline constexpr std::uint64_t kTrianglesPerTile = 256;

// The mesh of the smallest error found whose file has no more than goal.maxTriangles triangles,
// from the heights in all, cut by grid (closeWelds: one tile that starts from what its welds
// need). Throws SettingsError when even the coarsest mesh has too many.
SimplifiedRelief fillBudget(const ReliefField& field, const HeightBand& all, const TileGrid& grid,
                            const SimplifyGoal& goal, bool closeWelds);

} // namespace core
