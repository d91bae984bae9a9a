// The box around a mesh the view shows.
#include "core/view_mesh.h"

#include <algorithm>
#include <cmath>

namespace core {

// Grows a box point by point, the first point setting both corners, and derives its centre, size
// and radius, which are all zero while the box is empty.
void ViewBounds::add(float x, float y, float z) noexcept {
    if (empty()) {
        min = {x, y, z};
        max = {x, y, z};
        return;
    }
    const float p[3] = {x, y, z};
    for (std::size_t k = 0; k < 3; ++k) {
        min[k] = std::min(min[k], p[k]);
        max[k] = std::max(max[k], p[k]);
    }
}

std::array<float, 3> ViewBounds::centre() const noexcept {
    if (empty()) {
        return {0.0f, 0.0f, 0.0f};
    }
    return {(min[0] + max[0]) / 2, (min[1] + max[1]) / 2, (min[2] + max[2]) / 2};
}

std::array<float, 3> ViewBounds::size() const noexcept {
    if (empty()) {
        return {0.0f, 0.0f, 0.0f};
    }
    return {max[0] - min[0], max[1] - min[1], max[2] - min[2]};
}

float ViewBounds::radius() const noexcept {
    const std::array<float, 3> s = size();
    // Half the diagonal, the radius of the sphere through the box's corners: a size of 2, 3, 6
    // gives 3.5.
    return 0.5f * std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
}

} // namespace core
