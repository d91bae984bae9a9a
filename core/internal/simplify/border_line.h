// Simplification of one border line of a tile: which of its pixels a mesh keeps, decided from the
// line's own pixels alone, so that the two tiles (or regions) that share it keep the same ones.
#pragma once

#include "core/internal/simplify/relief_field.h"

#include <cstdint>
#include <vector>

namespace core {

struct LineSplit {
    // Per pixel of the line, the largest error at which the mesh keeps it (0: not kept, nor the
    // two ends, which are always vertices).
    std::vector<double> levels;
    // The largest distance from the line's mesh of a pixel left out at the error asked for.
    double remainder = 0.0;
};

// Splits the segment between the line's ends at its pixel farthest from it while that is more
// than error away, and each part again. positions are the pixels' vertices in order, vertical
// whether only their z counts.
LineSplit splitLine(const std::vector<Point3>& positions, bool vertical, double error);

} // namespace core
