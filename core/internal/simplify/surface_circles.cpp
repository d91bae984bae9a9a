// surfaceCircles: the sphere's own points, whose plane sections are its circles.
#include "core/internal/simplify/surface_circles.h"

#include <numbers>

namespace core {

CircleLift surfaceCircles(const ReliefField& field, std::int32_t x0, std::int32_t y0, std::int32_t width) {
    const double span = field.columnAngle() * (width - 1);
    if (!field.sphere() || !(field.columnAngle() > 0.0 && field.rowAngle() > 0.0) || !(span < std::numbers::pi)) {
        return {};
    }
    // Counter-clockwise in the image is counter-clockwise seen from outside, where the small cap
    // of a circle lies: orient3d is negative inside it.
    const std::int32_t top = field.rows() - 1;
    return {[&field, x0, y0, top](const GridPoint& p) { return field.direction(x0 + p.x, top - (y0 + p.y)); }, -1.0};
}

} // namespace core
