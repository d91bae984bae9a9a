// TileGrid: how a field is cut into tiles that are simplified apart. The cut depends on the field
// and the goal alone, never on the machine, so the mesh is the same on every run.
#pragma once

#include "core/internal/simplify/relief_field.h"
#include "core/internal/simplify/tile_simplifier.h"

#include <cstdint>
#include <vector>

namespace core {

inline constexpr std::int64_t kMostTilesAlong = 16;

struct TileGrid {
    std::vector<std::int32_t> xs; // the columns between tiles, from 0 to the field's last
    std::vector<std::int32_t> ys; // the rows between tiles counted up from the bottom, 0 to the top

    std::size_t across() const noexcept { return xs.size() - 1; }
    std::size_t down() const noexcept { return ys.size() - 1; }
    std::size_t count() const noexcept { return across() * down(); }
    // Tile i of row j (row 0 at the bottom); neighbours share their side.
    TileRect rect(std::size_t i, std::size_t j) const noexcept {
        return {xs[i], ys[j], xs[i + 1] - xs[i] + 1, ys[j + 1] - ys[j] + 1};
    }
};

// Tiles of at most about tileCells cells a side, but no more than kMostTilesAlong along a side
// (so that the points the sides between tiles add stay few where a large image has little detail
// a pixel), and made larger until there are no more than maxTiles. Along each side, their number
// depends on that side's length alone, so that regions of one image that share a side cut it
// alike. Cut into tiles, a full turn has three columns of them or more and a field between two
// poles two rows, so that the corners of the tiles alone hold the welds open.
TileGrid tileGrid(const ReliefField& field, std::int32_t tileCells, std::uint64_t maxTiles);

} // namespace core
