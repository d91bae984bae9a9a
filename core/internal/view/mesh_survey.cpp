// The first cells of clustering, from a surveyed surface.
#include "core/internal/view/mesh_survey.h"

#include <algorithm>
#include <cmath>

namespace core {

double clusterCellFor(const MeshSurvey& survey, std::uint64_t budget) noexcept {
    double area = survey.area;
    if (!(area > 0.0) && !survey.bounds.empty()) {
        // Nothing measured: the largest face of the bounds, as a relief's surface roughly is.
        std::array<float, 3> size = survey.bounds.size();
        std::sort(size.begin(), size.end());
        area = double(size[2]) * size[1];
    }
    constexpr double kAim = 0.65; // of the budget, for 2 A / s²: see the header
    const double aim = kAim * static_cast<double>(std::max<std::uint64_t>(budget, 1));
    return std::sqrt(2.0 * area / aim);
}

double triangleArea(const float* a, const float* b, const float* c) noexcept {
    const double ab[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double ac[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    const double x = ab[1] * ac[2] - ab[2] * ac[1];
    const double y = ab[2] * ac[0] - ab[0] * ac[2];
    const double z = ab[0] * ac[1] - ab[1] * ac[0];
    return 0.5 * std::sqrt(x * x + y * y + z * z);
}

} // namespace core
