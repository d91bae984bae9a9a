// Cutting a triangle in clip space to the near plane and the guard band.
#include "core/internal/render/clip_polygon.h"

#include "core/internal/render/vec3_math.h"

namespace core::render {

namespace {

ClipVertex between(const ClipVertex& from, const ClipVertex& to, float t) noexcept {
    ClipVertex point;
    point.x = from.x + t * (to.x - from.x);
    point.y = from.y + t * (to.y - from.y);
    point.w = from.w + t * (to.w - from.w);
    point.normal = from.normal + (to.normal - from.normal) * t;
    point.u = from.u + t * (to.u - from.u);
    point.v = from.v + t * (to.v - from.v);
    return point;
}

// One pass of Sutherland-Hodgman: keeps the part where distance(corner) >= 0, distance being
// linear in clip space.
template <typename Distance>
ClipPolygon clipBy(const ClipPolygon& polygon, Distance&& distance) {
    ClipPolygon kept;
    for (std::size_t i = 0; i < polygon.size; ++i) {
        const ClipVertex& from = polygon.corners[i];
        const ClipVertex& to = polygon.corners[(i + 1) % polygon.size];
        const float dFrom = distance(from);
        const float dTo = distance(to);
        const bool fromIn = dFrom >= 0.0f;
        const bool toIn = dTo >= 0.0f;
        if (fromIn) {
            kept.corners[kept.size++] = from;
        }
        if (fromIn != toIn) {
            ClipVertex cut = between(from, to, dFrom / (dFrom - dTo));
            // Leaving, the side goes on along the cut; entering, it goes on along from's side.
            cut.edgeToNext = fromIn ? false : from.edgeToNext;
            kept.corners[kept.size++] = cut;
        }
    }
    return kept;
}

} // namespace

ClipPolygon clipTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, float nearW, float bandX,
                         float bandY) {
    ClipPolygon polygon;
    polygon.corners[0] = a;
    polygon.corners[1] = b;
    polygon.corners[2] = c;
    polygon.size = 3;
    polygon = clipBy(polygon, [nearW](const ClipVertex& p) { return p.w - nearW; });
    const auto planes = {
        +[](const ClipVertex& p, float bx, float) { return bx * p.w - p.x; },
        +[](const ClipVertex& p, float bx, float) { return bx * p.w + p.x; },
        +[](const ClipVertex& p, float, float by) { return by * p.w - p.y; },
        +[](const ClipVertex& p, float, float by) { return by * p.w + p.y; },
    };
    for (const auto plane : planes) {
        if (polygon.size < 3) {
            break;
        }
        polygon = clipBy(polygon, [&](const ClipVertex& p) { return plane(p, bandX, bandY); });
    }
    if (polygon.size < 3) {
        polygon.size = 0;
    }
    return polygon;
}

} // namespace core::render
