// simplifyRelief: the tiles of a maximum error go band by band, the heights of a band read while
// the tiles of the one above are simplified; a triangle budget keeps the whole image to look for
// the error it allows (triangle_budget.h). A mesh too coarse for its welds starts again as one
// tile from what they need.
#include "core/internal/simplify/greedy_simplifier.h"

#include "core/internal/simplify/height_band.h"
#include "core/internal/simplify/tile_grid.h"
#include "core/internal/simplify/tile_workers.h"
#include "core/internal/simplify/triangle_budget.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace core {

namespace {

// The distinct columns of a full turn that the points of rows first .. last stand on, the last
// column being the first.
std::ptrdiff_t distinctColumns(const ReliefField& field, const SimplifiedRelief& relief, std::int32_t first,
                               std::int32_t last) {
    const std::int32_t turn = field.columns() - 1;
    std::vector<std::int32_t> columns;
    for (const ReliefMesh& part : relief.parts) {
        for (const GridPoint& p : part.points) {
            if (p.y >= first && p.y <= last) {
                columns.push_back(p.x % turn);
            }
        }
    }
    std::sort(columns.begin(), columns.end());
    return std::unique(columns.begin(), columns.end()) - columns.begin();
}

// What a weld needs of a mesh so as not to fold it onto itself: the rings that close a full turn
// need three distinct columns or more, a globe as many between its poles, and a sphere between two
// poles points off them.
bool weldsClose(const ReliefField& field, const SimplifiedRelief& relief) {
    const std::int32_t top = field.rows() - 1;
    if (field.poles()) {
        if (field.periodic()) {
            return distinctColumns(field, relief, 1, top - 1) >= 3;
        }
        return std::any_of(relief.parts.begin(), relief.parts.end(), [top](const ReliefMesh& part) {
            return std::any_of(part.points.begin(), part.points.end(),
                               [top](const GridPoint& p) { return p.y > 0 && p.y < top; });
        });
    }
    return !field.periodic() ||
           (distinctColumns(field, relief, 0, 0) >= 3 && distinctColumns(field, relief, top, top) >= 3);
}

// Every pixel within the maximum error: the bands of tiles from the top, each tile on its own.
SimplifiedRelief byError(ReliefField& field, const HeightRowReader& readRow, const SimplifyGoal& goal,
                         const TileGrid& grid, bool closeWelds) {
    const std::int32_t top = field.rows() - 1;
    SimplifiedRelief relief;
    relief.parts.resize(grid.count());
    std::vector<double> errors(grid.count());
    HeightBand bands[2];
    std::vector<std::size_t> bandEnds; // tasks given up to the end of each band
    TileWorkers workers(simplifyThreads(goal));
    for (std::size_t k = 0; k < grid.down(); ++k) {
        const std::size_t j = grid.down() - 1 - k;
        if (k >= 2) {
            workers.waitFor(bandEnds[k - 2]); // the tiles that read the band this one replaces
        }
        HeightBand& band = bands[k % 2];
        band.read(field, readRow, top - grid.ys[j + 1], top - grid.ys[j], k > 0 ? &bands[(k - 1) % 2] : nullptr);
        for (std::size_t i = 0; i < grid.across(); ++i) {
            const TileRect rect = grid.rect(i, j);
            const TileHeights heights = band.heightsOf(field, rect);
            ReliefMesh& part = relief.parts[j * grid.across() + i];
            double& error = errors[j * grid.across() + i];
            workers.add([&field, &goal, &part, &error, rect, heights, closeWelds] {
                error = simplifyTile(field, rect, heights, goal.maxError, closeWelds, part).maxError;
            });
        }
        bandEnds.push_back(grid.count() - j * grid.across());
    }
    workers.waitFor(grid.count());
    relief.maxError = *std::max_element(errors.begin(), errors.end());
    return relief;
}

SimplifiedRelief run(ReliefField& field, const HeightRowReader& readRow, const SimplifyGoal& goal, bool closeWelds) {
    if (goal.maxError > 0.0) {
        const TileGrid grid = closeWelds ? tileGrid(field, std::numeric_limits<std::int32_t>::max(), 1)
                                         : tileGrid(field, goal.tileCells, std::numeric_limits<std::uint64_t>::max());
        return byError(field, readRow, goal, grid, closeWelds);
    }
    const TileGrid grid = closeWelds ? tileGrid(field, std::numeric_limits<std::int32_t>::max(), 1)
                                     : tileGrid(field, goal.tileCells, goal.maxTriangles / kTrianglesPerTile);
    HeightBand all;
    all.read(field, readRow, 0, field.rows() - 1, nullptr);
    return fillBudget(field, all, grid, goal, closeWelds);
}

} // namespace

unsigned simplifyThreads(const SimplifyGoal& goal) {
    if (goal.threads > 0) {
        return goal.threads;
    }
    return std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
}

SimplifiedRelief simplifyRelief(ReliefField& field, const HeightRowReader& readRow, const SimplifyGoal& goal) {
    SimplifiedRelief relief = run(field, readRow, goal, false);
    if (weldsClose(field, relief)) {
        return relief;
    }
    // Too coarse for its welds: again, from a mesh that has what they need.
    relief = SimplifiedRelief{};
    return run(field, readRow, goal, true);
}

} // namespace core
