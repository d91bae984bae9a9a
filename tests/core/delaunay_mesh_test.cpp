// DelaunayMesh with its in-circle test taken on a lifting surface: pixels inserted in any order
// make a triangulation of the rectangle whose every flippable edge is Delaunay in the metric the
// lift stands for, checked against circles worked out here.
#include "core/internal/simplify/delaunay_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <utility>

namespace {

using core::DelaunayMesh;
using core::GridPoint;
using Vec3 = std::array<double, 3>;

constexpr std::int32_t kWidth = 64, kHeight = 48;

// Pixel x, y of a cap from 60 to 89 degrees of latitude, 90 degrees of longitude wide.
Vec3 onSphere(const GridPoint& p) {
    const double longitude = std::numbers::pi / 2 * p.x / (kWidth - 1);
    const double latitude = std::numbers::pi / 180 * (60.0 + 29.0 * p.y / (kHeight - 1));
    return {std::cos(latitude) * std::cos(longitude), std::cos(latitude) * std::sin(longitude), std::sin(latitude)};
}

struct Metric {
    const char* name;
    double columnScale; // > 0: the image with its columns scaled; 0: the sphere above
};

constexpr Metric kMetrics[] = {{"image", 1.0}, {"columns 3 long", 3.0}, {"columns 1/4 long", 0.25}, {"cap", 0.0}};

core::CircleLift liftOf(const Metric& metric) {
    if (metric.columnScale == 0.0) {
        return {onSphere, -1.0};
    }
    return {[s = metric.columnScale](const GridPoint& p) {
                const double u = s * p.x, v = p.y;
                return Vec3{u, v, u * u + v * v};
            },
            1.0};
}

// Whether d lies clearly inside the circle through a, b, c in the metric.
bool insideCircle(const Metric& metric, const GridPoint& a, const GridPoint& b, const GridPoint& c,
                  const GridPoint& d) {
    if (metric.columnScale == 0.0) {
        // The circle's centre on the sphere, on the side of the triangle.
        const Vec3 pa = onSphere(a), pb = onSphere(b), pc = onSphere(c), pd = onSphere(d);
        const Vec3 u{pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]}, w{pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
        Vec3 n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const double side = n[0] * pa[0] + n[1] * pa[1] + n[2] * pa[2] > 0 ? 1.0 : -1.0;
        const double length = std::hypot(n[0], n[1], n[2]);
        const auto cosine = [&](const Vec3& p) { return side * (n[0] * p[0] + n[1] * p[1] + n[2] * p[2]) / length; };
        return cosine(pd) > cosine(pa) + 1e-12;
    }
    const double s = metric.columnScale;
    const double ax = s * a.x, ay = a.y, bx = s * b.x, by = b.y, cx = s * c.x, cy = c.y;
    const double den = 2.0 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
    const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    const double ox = (a2 * (by - cy) + b2 * (cy - ay) + c2 * (ay - by)) / den;
    const double oy = (a2 * (cx - bx) + b2 * (ax - cx) + c2 * (bx - ax)) / den;
    const double r2 = (ax - ox) * (ax - ox) + (ay - oy) * (ay - oy);
    const double dx = s * d.x - ox, dy = d.y - oy;
    return dx * dx + dy * dy < r2 * (1.0 - 1e-9);
}

std::int64_t cross(const GridPoint& a, const GridPoint& b, const GridPoint& c) {
    return static_cast<std::int64_t>(b.x - a.x) * (c.y - a.y) - static_cast<std::int64_t>(b.y - a.y) * (c.x - a.x);
}

TEST(DelaunayMesh, EveryFlippableEdgeIsDelaunayInTheLiftedMetric) {
    for (const Metric& metric : kMetrics) {
        SCOPED_TRACE(metric.name);
        DelaunayMesh mesh(kWidth, kHeight, liftOf(metric));
        std::mt19937 random(5);
        std::set<std::pair<std::int32_t, std::int32_t>> used{
            {0, 0}, {kWidth - 1, 0}, {0, kHeight - 1}, {kWidth - 1, kHeight - 1}};
        std::vector<std::int32_t> changed;
        std::int32_t from = 0;
        while (used.size() < 400) {
            // Border pixels too, which split an edge of the rectangle.
            const GridPoint p{static_cast<std::int32_t>(random() % kWidth),
                              static_cast<std::int32_t>(random() % kHeight)};
            if (used.insert({p.x, p.y}).second) {
                from = mesh.locate(p, from);
                mesh.insert(from, p, changed);
            }
        }
        std::int64_t doubledArea = 0;
        for (std::int32_t t = 0; t < mesh.triangleCount(); ++t) {
            const std::int64_t area = cross(mesh.point(mesh.corner(3 * t)), mesh.point(mesh.corner(3 * t + 1)),
                                            mesh.point(mesh.corner(3 * t + 2)));
            EXPECT_GT(area, 0) << "triangle " << t;
            doubledArea += area;
        }
        EXPECT_EQ(doubledArea, 2 * (kWidth - 1) * (kHeight - 1));
        int notDelaunay = 0;
        for (std::int32_t e = 0; e < 3 * mesh.triangleCount(); ++e) {
            const std::int32_t o = mesh.twin(e);
            if (o == DelaunayMesh::kNone) {
                continue;
            }
            const GridPoint &a = mesh.point(mesh.corner(e)), &b = mesh.point(mesh.corner(DelaunayMesh::next(e)));
            const GridPoint& c = mesh.point(mesh.corner(DelaunayMesh::previous(e)));
            const GridPoint& d = mesh.point(mesh.corner(DelaunayMesh::previous(o)));
            const bool convex = cross(d, b, c) > 0 && cross(c, a, d) > 0;
            if (convex && insideCircle(metric, a, b, c, d)) {
                ++notDelaunay;
            }
        }
        EXPECT_EQ(notDelaunay, 0);
    }
}

} // namespace
