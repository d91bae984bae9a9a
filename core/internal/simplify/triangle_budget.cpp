// fillBudget: each step lowers the level to the largest error still left over kLevelStep, on
// every tile at once. The step that overshoots is recorded, the level the budget allows is found
// from the record, and the step is taken again from the tiles as they were, that far.
#include "core/internal/simplify/triangle_budget.h"

#include "core/error.h"
#include "core/internal/simplify/tile_workers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace core {

namespace {

constexpr double kLevelStep = 1.5;

// Runs task(i) for every tile on the workers and waits for all of them.
template <class Task>
void forEachTile(TileWorkers& workers, std::size_t& given, std::size_t tiles, const Task& task) {
    for (std::size_t i = 0; i < tiles; ++i) {
        workers.add([&task, i] { task(i); });
    }
    given += tiles;
    workers.waitFor(given);
}

// The insertions a tile makes before it first reaches an error of level or less: its errors'
// running minimum falls, so the first at or below level is found by halving.
std::size_t insertionsAbove(const std::vector<float>& runningMin, double level) {
    return static_cast<std::size_t>(std::partition_point(runningMin.begin(), runningMin.end(),
                                                         [level](float e) { return e > level; }) -
                                    runningMin.begin());
}

} // namespace

SimplifiedRelief fillBudget(std::vector<TileSimplifier>& tiles, std::uint64_t cornerPoints, const SimplifyGoal& goal) {
    const std::uint64_t budget = goal.maxTriangles;
    auto border = [&] {
        std::uint64_t points = cornerPoints;
        for (const TileSimplifier& t : tiles) {
            points += t.borderPoints();
        }
        return points;
    };
    auto fileTriangles = [&] {
        std::uint64_t relief = 0;
        for (const TileSimplifier& t : tiles) {
            relief += static_cast<std::uint64_t>(t.triangleCount());
        }
        return goal.fileTriangles(relief, border());
    };
    if (fileTriangles() > budget) {
        throw SettingsError("{maxTriangles} " + std::to_string(budget) + " is too few: the coarsest mesh has " +
                                std::to_string(fileTriangles()) + " triangles",
                            Cause::ImageTooSmall);
    }
    TileWorkers workers(simplifyThreads(goal));
    std::size_t given = 0;
    const std::size_t count = tiles.size();
    std::vector<double> pending(count);
    std::vector<std::vector<float>> errors(count);
    std::vector<std::uint64_t> afterSides(count);
    for (;;) {
        forEachTile(workers, given, count,
                    [&](std::size_t i) { pending[i] = std::max(tiles[i].worstInside(), tiles[i].pendingSideLevel()); });
        const double highest = *std::max_element(pending.begin(), pending.end());
        if (highest <= 0.0) {
            break; // every pixel on the mesh
        }
        const double level = highest / kLevelStep;
        std::vector<TileSimplifier> saved(tiles);
        forEachTile(workers, given, count, [&](std::size_t i) {
            tiles[i].insertSides(level);
            afterSides[i] = static_cast<std::uint64_t>(tiles[i].triangleCount());
            errors[i].clear();
            tiles[i].insertInside(level, std::numeric_limits<std::size_t>::max(), &errors[i]);
        });
        if (fileTriangles() <= budget) {
            continue;
        }
        // Each insertion inside adds two triangles; the sides of the step come first.
        const std::uint64_t stepBorder = border();
        std::vector<float> levels;
        for (std::vector<float>& e : errors) {
            levels.insert(levels.end(), e.begin(), e.end());
            for (std::size_t k = 1; k < e.size(); ++k) {
                e[k] = std::min(e[k], e[k - 1]);
            }
        }
        auto fits = [&](double at) {
            std::uint64_t relief = 0;
            for (std::size_t i = 0; i < count; ++i) {
                relief += afterSides[i] + 2 * insertionsAbove(errors[i], at);
            }
            return goal.fileTriangles(relief, stepBorder) <= budget;
        };
        tiles.swap(saved);
        if (!fits(HUGE_VAL)) {
            break; // the sides alone would take too many: the level before
        }
        std::sort(levels.begin(), levels.end());
        levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
        const auto lowest = std::partition_point(levels.begin(), levels.end(), [&](float at) { return !fits(at); });
        const double chosen = lowest == levels.end() ? HUGE_VAL : static_cast<double>(*lowest);
        forEachTile(workers, given, count, [&](std::size_t i) {
            tiles[i].insertSides(level);
            tiles[i].insertInside(level, insertionsAbove(errors[i], chosen), nullptr);
        });
        break;
    }
    SimplifiedRelief relief;
    relief.parts.resize(count);
    std::vector<double> maxErrors(count);
    forEachTile(workers, given, count, [&](std::size_t i) {
        maxErrors[i] = tiles[i].maxError();
        tiles[i].appendTo(relief.parts[i]);
    });
    relief.maxError = *std::max_element(maxErrors.begin(), maxErrors.end());
    return relief;
}

} // namespace core
