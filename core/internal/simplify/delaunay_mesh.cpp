// DelaunayMesh: point insertion into a triangle or onto an edge, then edge flips until every
// edge passes the in-circle test. Positions are whole pixels, so the tests in the image are exact;
// those among lifted points decide only what rounding cannot have decided.
#include "core/internal/simplify/delaunay_mesh.h"

#include <cmath>
#include <utility>

namespace core {

namespace {

__extension__ typedef __int128 Wide;

// Positive when d lies inside the circle through the counter-clockwise a, b, c. Differences under
// 2^13 keep every term under 2^55, so 64 bits hold it exactly; larger ones take 128.
bool inCircle(const GridPoint& a, const GridPoint& b, const GridPoint& c, const GridPoint& d) noexcept {
    const std::int64_t adx = a.x - d.x, ady = a.y - d.y;
    const std::int64_t bdx0 = b.x - d.x, bdy0 = b.y - d.y;
    const std::int64_t cdx0 = c.x - d.x, cdy0 = c.y - d.y;
    constexpr std::int64_t kSmall = std::int64_t{1} << 13;
    const auto small = [](std::int64_t v) { return v < kSmall && v > -kSmall; };
    if (small(adx) && small(ady) && small(bdx0) && small(bdy0) && small(cdx0) && small(cdy0)) {
        const std::int64_t ad = adx * adx + ady * ady;
        const std::int64_t bd = bdx0 * bdx0 + bdy0 * bdy0;
        const std::int64_t cd = cdx0 * cdx0 + cdy0 * cdy0;
        return ad * (bdx0 * cdy0 - cdx0 * bdy0) + bd * (cdx0 * ady - adx * cdy0) + cd * (adx * bdy0 - bdx0 * ady) > 0;
    }
    const std::int64_t bdx = b.x - d.x, bdy = b.y - d.y;
    const std::int64_t cdx = c.x - d.x, cdy = c.y - d.y;
    const Wide ad = Wide{adx} * adx + Wide{ady} * ady;
    const Wide bd = Wide{bdx} * bdx + Wide{bdy} * bdy;
    const Wide cd = Wide{cdx} * cdx + Wide{cdy} * cdy;
    const Wide det = ad * (Wide{bdx} * cdy - Wide{cdx} * bdy) + bd * (Wide{cdx} * ady - Wide{adx} * cdy) +
                     cd * (Wide{adx} * bdy - Wide{bdx} * ady);
    return det > 0;
}

using Lifted = std::array<double, 3>;

// The sign of the volume of (a - d, b - d, c - d), or 0 where rounding may have made it: the
// bound of the floating-point filter of the robust orientation test, (7 + 56 eps) eps times the
// permanent, taken a little larger.
int orient3d(const Lifted& a, const Lifted& b, const Lifted& c, const Lifted& d) noexcept {
    const double adx = a[0] - d[0], bdx = b[0] - d[0], cdx = c[0] - d[0];
    const double ady = a[1] - d[1], bdy = b[1] - d[1], cdy = c[1] - d[1];
    const double adz = a[2] - d[2], bdz = b[2] - d[2], cdz = c[2] - d[2];
    const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    const double cdxady = cdx * ady, adxcdy = adx * cdy;
    const double adxbdy = adx * bdy, bdxady = bdx * ady;
    const double det = adz * (bdxcdy - cdxbdy) + bdz * (cdxady - adxcdy) + cdz * (adxbdy - bdxady);
    const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * std::fabs(adz) +
                             (std::fabs(cdxady) + std::fabs(adxcdy)) * std::fabs(bdz) +
                             (std::fabs(adxbdy) + std::fabs(bdxady)) * std::fabs(cdz);
    constexpr double kBound = 8.0 * 0x1p-53;
    const double bound = kBound * permanent;
    return det > bound ? 1 : (det < -bound ? -1 : 0);
}

} // namespace

DelaunayMesh::DelaunayMesh(std::int32_t width, std::int32_t height, CircleLift lift) : m_lift(std::move(lift)) {
    for (const GridPoint p : {GridPoint{0, 0}, {width - 1, 0}, {width - 1, height - 1}, {0, height - 1}}) {
        addPoint(p);
    }
    addTriangle(0, 1, 2);
    addTriangle(0, 2, 3);
    link(2, 3); // the diagonal: 2 -> 0 in the first, 0 -> 2 in the second
}

std::int32_t DelaunayMesh::addTriangle(std::int32_t a, std::int32_t b, std::int32_t c) {
    const auto t = static_cast<std::int32_t>(m_corners.size() / 3);
    m_corners.insert(m_corners.end(), {a, b, c});
    m_twins.insert(m_twins.end(), {kNone, kNone, kNone});
    return t;
}

void DelaunayMesh::link(std::int32_t e, std::int32_t twin) noexcept {
    m_twins[static_cast<std::size_t>(e)] = twin;
    if (twin != kNone) {
        m_twins[static_cast<std::size_t>(twin)] = e;
    }
}

std::int32_t DelaunayMesh::addPoint(const GridPoint& p) {
    const auto v = static_cast<std::int32_t>(m_points.size());
    m_points.push_back(p);
    if (m_lift.lift) {
        m_lifted.push_back(m_lift.lift(p));
    }
    return v;
}

std::int32_t DelaunayMesh::locate(GridPoint p, std::int32_t start) const noexcept {
    // A walk that leaves each triangle by an edge p lies beyond ends in a Delaunay mesh.
    const auto holds = [this, &p](std::int32_t e) {
        return twin(e) == kNone || orient(point(corner(e)), point(corner(next(e))), p) >= 0;
    };
    std::int32_t t = start;
    for (std::int32_t steps = 0; steps <= triangleCount(); ++steps) {
        std::int32_t beyond = kNone;
        for (std::int32_t e = 3 * t; e < 3 * t + 3; ++e) {
            if (!holds(e)) {
                beyond = e;
                break;
            }
        }
        if (beyond == kNone) {
            return t;
        }
        t = twin(beyond) / 3;
    }
    for (t = 0;; ++t) {
        if (holds(3 * t) && holds(3 * t + 1) && holds(3 * t + 2)) {
            return t;
        }
    }
}

std::int32_t DelaunayMesh::insert(std::int32_t t, GridPoint p, std::vector<std::int32_t>& changed) {
    const std::int32_t v = addPoint(p);
    // The edge p lies on, if any.
    std::int32_t onEdge = kNone;
    for (std::int32_t e = 3 * t; e < 3 * t + 3; ++e) {
        if (orient(point(corner(e)), point(corner(next(e))), p) == 0) {
            onEdge = e;
        }
    }
    if (onEdge == kNone) {
        const std::int32_t a = corner(3 * t), b = corner(3 * t + 1), c = corner(3 * t + 2);
        const std::int32_t ab = twin(3 * t), bc = twin(3 * t + 1), ca = twin(3 * t + 2);
        // t becomes (a, b, v); two new ones (b, c, v) and (c, a, v).
        m_corners[static_cast<std::size_t>(3 * t + 2)] = v;
        const std::int32_t t1 = addTriangle(b, c, v);
        const std::int32_t t2 = addTriangle(c, a, v);
        link(3 * t, ab);
        link(3 * t1, bc);
        link(3 * t2, ca);
        link(3 * t + 1, 3 * t1 + 2);
        link(3 * t + 2, 3 * t2 + 1);
        link(3 * t1 + 1, 3 * t2 + 2);
        changed.insert(changed.end(), {t, t1, t2});
        legalize(3 * t, changed);
        legalize(3 * t1, changed);
        legalize(3 * t2, changed);
        return v;
    }
    // p on edge a -> b of t = (a, b, c), and of u = (b, a, d) across it unless it is the border.
    const std::int32_t e = onEdge;
    const std::int32_t a = corner(e), b = corner(next(e)), c = corner(previous(e));
    const std::int32_t bc = twin(next(e)), ca = twin(previous(e));
    const std::int32_t o = twin(e);
    // t becomes (c, a, v), a new one (c, v, b).
    const std::int32_t t1 = addTriangle(c, v, b);
    m_corners[static_cast<std::size_t>(3 * t)] = c;
    m_corners[static_cast<std::size_t>(3 * t + 1)] = a;
    m_corners[static_cast<std::size_t>(3 * t + 2)] = v;
    link(3 * t, ca);
    link(3 * t1 + 2, bc);
    link(3 * t + 2, 3 * t1);
    link(3 * t + 1, kNone);
    m_twins[static_cast<std::size_t>(3 * t1 + 1)] = kNone;
    changed.insert(changed.end(), {t, t1});
    if (o != kNone) {
        const std::int32_t u = o / 3;
        const std::int32_t d = corner(previous(o));
        const std::int32_t ad = twin(next(o)), db = twin(previous(o));
        // u becomes (d, b, v), a new one (d, v, a).
        const std::int32_t u1 = addTriangle(d, v, a);
        m_corners[static_cast<std::size_t>(3 * u)] = d;
        m_corners[static_cast<std::size_t>(3 * u + 1)] = b;
        m_corners[static_cast<std::size_t>(3 * u + 2)] = v;
        link(3 * u, db);
        link(3 * u1 + 2, ad);
        link(3 * u + 2, 3 * u1);
        link(3 * u + 1, 3 * t1 + 1); // b -> v and v -> b
        link(3 * u1 + 1, 3 * t + 1); // v -> a and a -> v
        changed.insert(changed.end(), {u, u1});
        legalize(3 * u, changed);
        legalize(3 * u1 + 2, changed);
    }
    legalize(3 * t, changed);
    legalize(3 * t1 + 2, changed);
    return v;
}

bool DelaunayMesh::flips(std::int32_t pr, std::int32_t pl, std::int32_t p0, std::int32_t p1) const noexcept {
    if (!m_lift.lift) {
        return inCircle(point(pr), point(pl), point(p0), point(p1));
    }
    if (orient(point(p1), point(pl), point(p0)) <= 0 || orient(point(p0), point(pr), point(p1)) <= 0) {
        return false; // the quadrilateral is not convex in the image
    }
    const auto lifted = [this](std::int32_t v) -> const Lifted& { return m_lifted[static_cast<std::size_t>(v)]; };
    return orient3d(lifted(pr), lifted(pl), lifted(p0), lifted(p1)) * m_lift.inside > 0.0;
}

// Edge e has the new point opposite it in its triangle.
void DelaunayMesh::legalize(std::int32_t first, std::vector<std::int32_t>& changed) {
    m_stack.clear();
    m_stack.push_back(first);
    while (!m_stack.empty()) {
        const std::int32_t a = m_stack.back();
        m_stack.pop_back();
        const std::int32_t b = twin(a);
        if (b == kNone) {
            continue;
        }
        const std::int32_t al = next(a), ar = previous(a);
        const std::int32_t br = next(b), bl = previous(b);
        const std::int32_t p0 = corner(ar), pr = corner(a), pl = corner(al), p1 = corner(bl);
        if (!flips(pr, pl, p0, p1)) {
            continue;
        }
        m_corners[static_cast<std::size_t>(a)] = p1;
        m_corners[static_cast<std::size_t>(b)] = p0;
        const std::int32_t hbl = twin(bl);
        const std::int32_t har = twin(ar);
        link(a, hbl);
        link(b, har);
        link(ar, bl);
        changed.push_back(a / 3);
        changed.push_back(b / 3);
        m_stack.push_back(a);
        m_stack.push_back(br);
    }
}

} // namespace core
