// fillBudget: each try is a maximum-error mesh of every tile at once. The first takes no point
// the tiles' corners do not (the coarsest); the next ones close in on the budget between the
// largest error found too fine and the smallest found to fit, on the line through them in log-log
// scale (triangles go roughly as a power of the error), a tenth of the way in at least so that
// each try narrows the bracket.
#include "core/internal/simplify/triangle_budget.h"

#include "core/error.h"
#include "core/internal/simplify/tile_workers.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace core {

namespace {

// Tries stop once the smallest error that fits is within this factor of one that does not, or
// the budget is used to this fraction.
constexpr double kCloseEnough = 1.005;
constexpr double kUsedEnough = 0.98;
// Tries aim a little below the budget: a try that fits is worth more than one that does not.
constexpr double kAim = 0.995;
constexpr int kMostTries = 24;

struct Try {
    SimplifiedRelief relief;
    std::uint64_t fileTriangles = 0;
};

} // namespace

SimplifiedRelief fillBudget(const ReliefField& field, const HeightBand& all, const TileGrid& grid,
                            const SimplifyGoal& goal, bool closeWelds) {
    const std::uint64_t budget = goal.maxTriangles;
    TileWorkers workers(simplifyThreads(goal));
    std::size_t given = 0;
    auto attempt = [&](double error) {
        Try t;
        t.relief.parts.resize(grid.count());
        std::vector<TileSimplifier::Result> results(grid.count());
        for (std::size_t j = 0; j < grid.down(); ++j) {
            for (std::size_t i = 0; i < grid.across(); ++i) {
                const std::size_t k = j * grid.across() + i;
                const TileRect rect = grid.rect(i, j);
                workers.add([&, k, rect] {
                    results[k] =
                        simplifyTile(field, rect, all.heightsOf(field, rect), error, closeWelds, t.relief.parts[k]);
                });
            }
        }
        given += grid.count();
        workers.waitFor(given);
        // The tiles' corners on the border, and the points each put there besides.
        std::uint64_t relief = 0, border = 2 * (grid.across() + grid.down());
        for (const TileSimplifier::Result& r : results) {
            relief += r.triangles;
            border += r.borderPoints;
            t.relief.maxError = std::max(t.relief.maxError, r.maxError);
        }
        t.fileTriangles = goal.fileTriangles(relief, border);
        return t;
    };

    // A budget for every pixel's triangles needs no looking for: the mesh of error 0.
    const auto cellsX = static_cast<std::uint64_t>(field.columns() - 1),
               cellsY = static_cast<std::uint64_t>(field.rows() - 1);
    if (goal.fileTriangles(2 * cellsX * cellsY, 2 * (cellsX + cellsY)) <= budget) {
        return std::move(attempt(0.0).relief);
    }
    Try fits = attempt(HUGE_VAL);
    if (fits.fileTriangles > budget) {
        throw SettingsError("{maxTriangles} " + std::to_string(budget) + " is too few: the coarsest mesh has " +
                                std::to_string(fits.fileTriangles) + " triangles",
                            Cause::ImageTooSmall);
    }
    double fitting = fits.relief.maxError; // the mesh within it is the coarsest
    double fitBefore = 0.0;                // the fit before, to see how fast triangles grow
    std::uint64_t trianglesBefore = 0;
    double tooFine = 0.0; // none found yet
    std::uint64_t tooMany = 0;
    const double logBudget = std::log(kAim * static_cast<double>(budget));
    for (int tries = 0; tries < kMostTries && fitting > 0.0; ++tries) {
        if (static_cast<double>(fits.fileTriangles) >= kUsedEnough * static_cast<double>(budget) ||
            (tooFine > 0.0 && fitting <= kCloseEnough * tooFine)) {
            break;
        }
        const double logFit = std::log(fitting), logCount = std::log(static_cast<double>(fits.fileTriangles));
        double next = 0.0;
        if (tooFine == 0.0) {
            // Below every fit so far: as far as the last two fits' growth says, halving at first,
            // at most by 8 and at least by 1.05, until a mesh with too many has been found.
            double factor = 2.0;
            if (fitBefore > 0.0 && fits.fileTriangles > trianglesBefore) {
                const double growth = (logCount - std::log(static_cast<double>(trianglesBefore))) /
                                      (std::log(fitBefore) - logFit);
                // Short of a tenth of the budget the steps stay larger: a mesh near every pixel
                // grows more slowly than the growth so far says.
                const double shortest = logBudget - logCount > std::log(1.1) ? 1.5 : 1.05;
                factor = std::clamp(std::exp((logBudget - logCount) / growth), shortest, 8.0);
            }
            next = fitting / factor;
        } else {
            // Between the ends, on the line through them, a tenth of the way in at least.
            const double logFine = std::log(tooFine);
            const double slope = (std::log(static_cast<double>(tooMany)) - logCount) / (logFine - logFit);
            const double margin = 0.1 * (logFit - logFine);
            next = std::exp(std::clamp(logFit + (logBudget - logCount) / slope, logFine + margin, logFit - margin));
        }
        Try t = attempt(next);
        if (t.fileTriangles <= budget) {
            fitBefore = fitting;
            trianglesBefore = fits.fileTriangles;
            fits = std::move(t);
            fitting = fits.relief.maxError; // no more than next; 0 once every pixel is on the mesh
        } else {
            tooFine = next;
            tooMany = t.fileTriangles;
        }
    }
    return std::move(fits.relief);
}

} // namespace core
