// splitLine: the segments still to split on a stack; each pixel's level is the smallest error of
// the splits that led to it, since a finer split only happens once the coarser ones have.
#include "core/internal/simplify/border_line.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace core {

LineSplit splitLine(const std::vector<Point3>& positions, bool vertical, double error) {
    LineSplit split;
    split.levels.assign(positions.size(), 0.0);
    if (positions.size() < 3) {
        return split;
    }
    struct Segment {
        std::size_t first;
        std::size_t last;
        double level; // the smallest error of the splits that made it
    };
    std::vector<Segment> segments{{0, positions.size() - 1, HUGE_VAL}};
    while (!segments.empty()) {
        const Segment s = segments.back();
        segments.pop_back();
        double worst = 0.0;
        std::size_t at = s.first;
        const Point3& a = positions[s.first];
        const Point3& b = positions[s.last];
        for (std::size_t i = s.first + 1; i < s.last; ++i) {
            const double t = static_cast<double>(i - s.first) / static_cast<double>(s.last - s.first);
            double distance = 0.0;
            if (vertical) {
                distance = std::fabs(positions[i][2] - ((1 - t) * a[2] + t * b[2]));
            } else {
                double sum = 0.0;
                for (std::size_t k = 0; k < 3; ++k) {
                    const double d = positions[i][k] - ((1 - t) * a[k] + t * b[k]);
                    sum += d * d;
                }
                distance = std::sqrt(sum);
            }
            if (distance > worst) {
                worst = distance;
                at = i;
            }
        }
        if (worst > error) {
            const double level = std::min(s.level, worst);
            split.levels[at] = level;
            segments.push_back({s.first, at, level});
            segments.push_back({at, s.last, level});
        } else {
            split.remainder = std::max(split.remainder, worst);
        }
    }
    return split;
}

} // namespace core
