// DelaunayMesh: a Delaunay triangulation of pixel positions in a rectangle, grown one point at a
// time, for the simplifier; Delaunay in the image, or in the metric of the surface it is laid on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace core {

struct GridPoint {
    std::int32_t x = 0;
    std::int32_t y = 0; // up: 0 is the image's bottom row
};

// Where the in-circle test of the flips is taken when the image's own metric would shape the
// triangles wrongly: among points lifted by lift, d lying in the circle through a, b, c when
// orient3d (the sign of the volume of a - d, b - d, c - d) of their lifts has the sign inside.
// Plane sections of the lifting surface are then the circles of the metric: the unit sphere's are
// circles on the sphere; those of the paraboloid z = x^2 + y^2 over a scaled image are circles
// there. A flip is made only where rounding cannot have decided it and where it leaves both
// triangles counter-clockwise in the image; each one raises the volume under the lifted
// triangles, so the flips end.
struct CircleLift {
    std::function<std::array<double, 3>(const GridPoint&)> lift; // empty: exactly in the image
    double inside = 1.0;
};

// Triangles are counter-clockwise with y up. Half-edge e of triangle e / 3 runs from vertex
// corner(e) to corner(next(e)); twin(e) is the same edge in the neighbouring triangle, or -1 on
// the rectangle's border.
class DelaunayMesh {
public:
    static constexpr std::int32_t kNone = -1;

    // The rectangle 0..width-1 x 0..height-1 (both at least 2) as two triangles over its corners.
    DelaunayMesh(std::int32_t width, std::int32_t height, CircleLift lift = {});

    std::int32_t triangleCount() const noexcept { return static_cast<std::int32_t>(m_corners.size() / 3); }
    const std::vector<GridPoint>& points() const noexcept { return m_points; }
    std::int32_t corner(std::int32_t halfEdge) const noexcept { return m_corners[static_cast<std::size_t>(halfEdge)]; }
    std::int32_t twin(std::int32_t halfEdge) const noexcept { return m_twins[static_cast<std::size_t>(halfEdge)]; }
    const GridPoint& point(std::int32_t vertex) const noexcept { return m_points[static_cast<std::size_t>(vertex)]; }

    // A triangle that holds p, inside or on an edge, found by walking from triangle start towards
    // it (or, should the walk circle in a mesh that is not Delaunay in the image, by looking at
    // every triangle). p lies in the rectangle.
    std::int32_t locate(GridPoint p, std::int32_t start) const noexcept;

    // Adds p, which lies inside triangle t or on one of its edges (not on a vertex), and restores
    // the Delaunay property. Returns the new vertex; changed holds every triangle made or changed.
    std::int32_t insert(std::int32_t t, GridPoint p, std::vector<std::int32_t>& changed);

    static std::int32_t next(std::int32_t e) noexcept { return e % 3 == 2 ? e - 2 : e + 1; }
    static std::int32_t previous(std::int32_t e) noexcept { return e % 3 == 0 ? e + 2 : e - 1; }

private:
    std::int32_t addTriangle(std::int32_t a, std::int32_t b, std::int32_t c);
    void link(std::int32_t e, std::int32_t twin) noexcept;
    void legalize(std::int32_t e, std::vector<std::int32_t>& changed);
    std::int32_t addPoint(const GridPoint& p);
    // Whether the edge between pr and pl, with p0 and p1 on either side, is to be flipped.
    bool flips(std::int32_t pr, std::int32_t pl, std::int32_t p0, std::int32_t p1) const noexcept;

    std::vector<GridPoint> m_points;
    std::vector<std::int32_t> m_corners;
    std::vector<std::int32_t> m_twins;
    std::vector<std::int32_t> m_stack;
    CircleLift m_lift;
    std::vector<std::array<double, 3>> m_lifted; // per point, with a lift
};

// Twice the signed area of (a, b, c): positive when counter-clockwise.
inline std::int64_t orient(const GridPoint& a, const GridPoint& b, const GridPoint& c) noexcept {
    return static_cast<std::int64_t>(b.x - a.x) * (c.y - a.y) - static_cast<std::int64_t>(b.y - a.y) * (c.x - a.x);
}

} // namespace core
