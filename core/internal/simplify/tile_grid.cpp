// tileGrid: as many tiles along each side as the size asks for, their sides at even steps.
#include "core/internal/simplify/tile_grid.h"

#include <algorithm>

namespace core {

namespace {

std::vector<std::int32_t> steps(std::int64_t cells, std::int64_t count) {
    std::vector<std::int32_t> at;
    for (std::int64_t i = 0; i <= count; ++i) {
        at.push_back(static_cast<std::int32_t>(i * cells / count));
    }
    return at;
}

} // namespace

TileGrid tileGrid(const ReliefField& field, std::int32_t tileCells, std::uint64_t maxTiles) {
    const std::int64_t cellsX = field.columns() - 1, cellsY = field.rows() - 1;
    std::int64_t across = 1, down = 1;
    for (std::int64_t size = std::max(tileCells, 1);; size *= 2) {
        across = std::clamp<std::int64_t>((cellsX + size - 1) / size, 1, kMostTilesAlong);
        down = std::clamp<std::int64_t>((cellsY + size - 1) / size, 1, kMostTilesAlong);
        if (across * down > 1) {
            across = std::max<std::int64_t>(across, field.periodic() ? 3 : 1);
            down = std::max<std::int64_t>(down, field.poles() ? 2 : 1);
        }
        if (across > cellsX || down > cellsY) {
            across = down = 1; // too narrow for the tiles a weld needs
        }
        if (static_cast<std::uint64_t>(across * down) <= std::max<std::uint64_t>(maxTiles, 1)) {
            break;
        }
    }
    return {steps(cellsX, across), steps(cellsY, down)};
}

} // namespace core
