// TileSimplifier: every triangle knows its worst pixel; a heap gives the worst of all; it goes into
// the Delaunay mesh and the triangles that changed are scanned again, row by row between their
// edges, the edges stepped from row to row without a division.
#include "core/internal/simplify/tile_simplifier.h"

#include "core/internal/simplify/border_line.h"

#include <algorithm>
#include <cmath>

namespace core {

namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) noexcept {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The smallest float not below d: a triangle is split while this exceeds the bound, so rounding
// never lets a pixel past it.
float roundUp(double d) noexcept {
    auto f = static_cast<float>(d);
    if (static_cast<double>(f) < d) {
        f = std::nextafter(f, HUGE_VALF);
    }
    return f;
}

// floor((n0 + k * dx) / d) for row k = 0, 1, ..., one step a row.
struct EdgeStep {
    std::int64_t quotient;
    std::int64_t rest;
    std::int64_t quotientStep;
    std::int64_t restStep;
    std::int64_t divisor;
    std::int64_t base; // the edge's first x
    void next() noexcept {
        quotient += quotientStep;
        rest += restStep;
        if (rest >= divisor) {
            rest -= divisor;
            ++quotient;
        }
    }
};

struct Side {
    GridPoint from;
    std::int32_t dx, dy, count;
};

// The sides of a tile: rows run left to right and columns bottom to top, on both tiles that share
// one.
std::array<Side, 4> sidesOf(const TileRect& rect) noexcept {
    const std::int32_t w = rect.width, h = rect.height;
    return {{{{0, 0}, 1, 0, w}, {{w - 1, 0}, 0, 1, h}, {{0, h - 1}, 1, 0, w}, {{0, 0}, 0, 1, h}}};
}

} // namespace

TileSimplifier::TileSimplifier(const ReliefField& field, const TileRect& rect, const TileHeights& heights,
                               double floor)
    : m_field(field),
      m_rect(rect),
      m_heights(heights),
      m_floor(floor),
      m_mesh(rect.width, rect.height),
      m_sideLevel(HUGE_VAL) {
    for (const Side& side : sidesOf(rect)) {
        const LineSplit split = splitLine(sideLine(side.from, side.dx, side.dy, side.count), field.vertical(), floor);
        for (std::int32_t i = 1; i + 1 < side.count; ++i) {
            const double level = split.levels[static_cast<std::size_t>(i)];
            if (level > 0.0) {
                m_sides.push_back({{side.from.x + side.dx * i, side.from.y + side.dy * i}, level});
            }
        }
    }
}

std::vector<Point3> TileSimplifier::sideLine(GridPoint from, std::int32_t dx, std::int32_t dy,
                                             std::int32_t count) const {
    std::vector<Point3> line;
    line.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const GridPoint p{from.x + dx * i, from.y + dy * i};
        std::int32_t x = m_rect.x0 + p.x;
        if (m_field.periodic() && x == m_field.columns() - 1) {
            x = 0; // the end of a full turn is its first column, on the tile that starts it too
        }
        line.push_back(m_field.position(x, fieldRow(p.y), row(p.y)[p.x]));
    }
    return line;
}

bool TileSimplifier::onFieldBorder(const GridPoint& p) const noexcept {
    const std::int32_t x = m_rect.x0 + p.x, y = m_rect.y0 + p.y;
    return x == 0 || y == 0 || x == m_field.columns() - 1 || y == m_field.rows() - 1;
}

void TileSimplifier::insertSides(double level) {
    for (const SidePoint& s : m_sides) {
        if (s.level > level && s.level <= m_sideLevel) {
            insertPoint(s.point);
        }
    }
    m_sideLevel = std::min(m_sideLevel, level);
}

double TileSimplifier::pendingSideLevel() const noexcept {
    double pending = 0.0;
    for (const SidePoint& s : m_sides) {
        if (s.level <= m_sideLevel) {
            pending = std::max(pending, s.level);
        }
    }
    return pending;
}

// What a weld needs of a mesh so as not to fold it onto itself: the rings that close a full turn
// need three distinct columns or more, a globe as many between its poles, and a sphere between two
// poles points off them.
void TileSimplifier::closeWelds() {
    const std::int32_t top = m_rect.height - 1;
    if (m_field.poles()) {
        const std::int32_t middle = top / 2;
        if (!m_field.periodic()) {
            const auto& points = m_mesh.points();
            if (std::none_of(points.begin(), points.end(), [top](const GridPoint& p) { return p.y > 0 && p.y < top; })) {
                insertPoint({0, middle});
                insertPoint({m_rect.width - 1, middle});
            }
        } else if (distinctColumns(1, top - 1) < 3) {
            closeRing(middle);
        }
        return;
    }
    if (m_field.periodic()) {
        closeRing(0);
        closeRing(top);
    }
}

// The distinct columns of a full turn that the points of rows first .. last stand on, the last
// column being the first.
std::ptrdiff_t TileSimplifier::distinctColumns(std::int32_t first, std::int32_t last) const {
    const std::int32_t turn = m_rect.width - 1;
    std::vector<std::int32_t> columns;
    for (const GridPoint& p : m_mesh.points()) {
        if (p.y >= first && p.y <= last) {
            columns.push_back(p.x % turn);
        }
    }
    std::sort(columns.begin(), columns.end());
    return std::unique(columns.begin(), columns.end()) - columns.begin();
}

// Gives row y of a full turn columns 0, W / 3 and 2W / 3 where it has fewer than three.
void TileSimplifier::closeRing(std::int32_t y) {
    if (distinctColumns(y, y) >= 3) {
        return;
    }
    const std::int32_t turn = m_rect.width - 1;
    for (const std::int32_t x : {0, turn / 3, 2 * turn / 3}) {
        insertPoint({x, y});
        if (x == 0) {
            insertPoint({turn, y}); // a full turn's last column is its first
        }
    }
}

void TileSimplifier::insertPoint(const GridPoint& p) {
    const std::int32_t t = m_mesh.locate(p, m_walkFrom);
    for (std::int32_t e = 3 * t; e < 3 * t + 3; ++e) {
        const GridPoint& q = m_mesh.point(m_mesh.corner(e));
        if (q.x == p.x && q.y == p.y) {
            return;
        }
    }
    m_changed.clear();
    m_mesh.insert(t, p, m_changed);
    m_walkFrom = t;
    if (onFieldBorder(p)) {
        ++m_borderPoints;
    }
    if (m_scanned) {
        std::sort(m_changed.begin(), m_changed.end());
        m_changed.erase(std::unique(m_changed.begin(), m_changed.end()), m_changed.end());
        for (const std::int32_t c : m_changed) {
            rescan(c);
        }
    }
}

void TileSimplifier::prepare() {
    if (!m_scanned) {
        m_scanned = true;
        for (std::int32_t t = 0; t < m_mesh.triangleCount(); ++t) {
            rescan(t);
        }
    }
}

double TileSimplifier::worstInside() {
    prepare();
    return m_heap.empty() ? 0.0 : static_cast<double>(m_heap.top().error);
}

std::size_t TileSimplifier::insertInside(double level, std::size_t count, std::vector<float>* errors) {
    prepare();
    std::size_t done = 0;
    const auto w = static_cast<std::uint32_t>(m_rect.width);
    while (done < count && !m_heap.empty() && m_heap.top().error > level) {
        const WorstFirst::Entry top = m_heap.top();
        if (errors != nullptr) {
            errors->push_back(top.error);
        }
        const GridPoint p{static_cast<std::int32_t>(top.candidate % w), static_cast<std::int32_t>(top.candidate / w)};
        m_changed.clear();
        m_mesh.insert(top.triangle, p, m_changed);
        std::sort(m_changed.begin(), m_changed.end());
        m_changed.erase(std::unique(m_changed.begin(), m_changed.end()), m_changed.end());
        for (const std::int32_t c : m_changed) {
            rescan(c);
        }
        ++done;
    }
    return done;
}

void TileSimplifier::rescan(std::int32_t t) {
    const Scan s = scan(t);
    const auto index = static_cast<std::size_t>(t);
    if (m_errors.size() <= index) {
        m_errors.resize(index + 1);
    }
    const float error = roundUp(s.worst);
    m_errors[index] = error;
    m_heap.set(t, error, s.candidate, !(s.worst > m_floor));
}

// The worst pixel strictly inside the tile of triangle t. Over a triangle the mesh is an affine
// function of the image position, so each row steps it along instead of weighing the corners at
// every pixel.
TileSimplifier::Scan TileSimplifier::scan(std::int32_t t) const {
    const GridPoint q[3] = {m_mesh.point(m_mesh.corner(3 * t)), m_mesh.point(m_mesh.corner(3 * t + 1)),
                            m_mesh.point(m_mesh.corner(3 * t + 2))};
    const bool vertical = m_field.vertical();
    Point3 corners[3];
    for (int i = 0; i < 3; ++i) {
        corners[i] = vertical ? Point3{0.0, 0.0, row(q[i].y)[q[i].x]} : position(q[i].x, q[i].y);
    }
    const auto area = static_cast<double>(orient(q[0], q[1], q[2]));
    // value(x, y) = slopeX * x + slopeY * y + at0, per coordinate; w_i weighs corner i.
    const int first = vertical ? 2 : 0;
    double slopeX[3] = {}, slopeY[3] = {}, at0[3] = {};
    for (int k = first; k < 3; ++k) {
        for (int i = 0; i < 3; ++i) {
            const GridPoint& a = q[(i + 1) % 3];
            const GridPoint& b = q[(i + 2) % 3];
            // w_i(x, y) = (b.x - a.x)(y - a.y) - (b.y - a.y)(x - a.x)
            const double dx = b.x - a.x, dy = b.y - a.y;
            slopeX[k] += -dy * corners[i][static_cast<std::size_t>(k)];
            slopeY[k] += dx * corners[i][static_cast<std::size_t>(k)];
            at0[k] += (-dx * a.y + dy * a.x) * corners[i][static_cast<std::size_t>(k)];
        }
        slopeX[k] /= area;
        slopeY[k] /= area;
        at0[k] /= area;
    }
    Scan best;
    const std::int32_t yFirst = std::max({std::min({q[0].y, q[1].y, q[2].y}), 1});
    const std::int32_t yLast = std::min(std::max({q[0].y, q[1].y, q[2].y}), m_rect.height - 2);
    const std::int32_t xLow = std::max(std::min({q[0].x, q[1].x, q[2].x}), 1);
    const std::int32_t xHigh = std::min(std::max({q[0].x, q[1].x, q[2].x}), m_rect.width - 2);
    if (yFirst > yLast || xLow > xHigh) {
        return best;
    }
    // Edge i runs from q[i] to q[i+1]; a pixel is inside where every edge has it on its left: left
    // of an edge going up (x <= its x at the row) or right of one going down.
    EdgeStep rightEdges[2], leftEdges[2];
    int rights = 0, lefts = 0;
    for (int i = 0; i < 3; ++i) {
        const GridPoint& a = q[i];
        const GridPoint& b = q[(i + 1) % 3];
        const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
        if (dy == 0) {
            continue; // the triangle's top or bottom: every row in range lies on its inner side
        }
        const std::int64_t d = dy > 0 ? dy : -dy;
        const std::int64_t n0 = dx * (yFirst - a.y);
        EdgeStep step{floorDiv(n0, d), 0, floorDiv(dx, d), 0, d, a.x};
        step.rest = n0 - step.quotient * d;
        step.restStep = dx - step.quotientStep * d;
        (dy > 0 ? rightEdges[rights++] : leftEdges[lefts++]) = step;
    }
    const std::int32_t w = m_rect.width;
    for (std::int32_t y = yFirst; y <= yLast; ++y) {
        std::int64_t from = xLow, to = xHigh;
        for (int i = 0; i < rights; ++i) {
            to = std::min(to, rightEdges[i].base + rightEdges[i].quotient);
            rightEdges[i].next();
        }
        for (int i = 0; i < lefts; ++i) {
            from = std::max(from, leftEdges[i].base - leftEdges[i].quotient);
            leftEdges[i].next();
        }
        if (from > to) {
            continue;
        }
        const float* heights = row(y);
        if (vertical) {
            // The plane's case, the common one: heights along a row, the mesh's z stepping by its
            // slope.
            const double atRow = slopeY[2] * y + at0[2];
            for (std::int64_t x = from; x <= to; ++x) {
                const double error = std::fabs(heights[x] - (slopeX[2] * static_cast<double>(x) + atRow));
                if (error > best.worst) {
                    const auto px = static_cast<std::int32_t>(x);
                    // A corner is on the mesh; rounding must not make it a candidate.
                    const bool corner = (px == q[0].x && y == q[0].y) || (px == q[1].x && y == q[1].y) ||
                                        (px == q[2].x && y == q[2].y);
                    if (!corner) {
                        best = {error, static_cast<std::uint32_t>(y * w + px)};
                    }
                }
            }
            continue;
        }
        const std::int32_t fieldY = fieldRow(y);
        for (std::int64_t x = from; x <= to; ++x) {
            const auto px = static_cast<std::int32_t>(x);
            const Point3 full = m_field.position(m_rect.x0 + px, fieldY, heights[x]);
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) {
                const double d = full[static_cast<std::size_t>(k)] -
                                 (slopeX[k] * static_cast<double>(x) + slopeY[k] * y + at0[k]);
                sum += d * d;
            }
            const double error = std::sqrt(sum);
            if (error > best.worst) {
                const bool corner = (px == q[0].x && y == q[0].y) || (px == q[1].x && y == q[1].y) ||
                                    (px == q[2].x && y == q[2].y);
                if (!corner) {
                    best = {error, static_cast<std::uint32_t>(y * w + px)};
                }
            }
        }
    }
    return best;
}

double TileSimplifier::maxError() const {
    double worst = 0.0;
    float largest = 0.0f;
    for (const float e : m_errors) {
        largest = std::max(largest, e);
    }
    if (largest > 0.0f) {
        // Each error was rounded up by less than a step of the float: only the triangles at the
        // largest can hold the largest distance.
        const float below = std::nextafter(largest, 0.0f);
        for (std::size_t t = 0; t < m_errors.size(); ++t) {
            if (m_errors[t] >= below) {
                worst = std::max(worst, scan(static_cast<std::int32_t>(t)).worst);
            }
        }
    }
    for (const Side& side : sidesOf(m_rect)) {
        const std::vector<Point3> line = sideLine(side.from, side.dx, side.dy, side.count);
        worst = std::max(worst, splitLine(line, m_field.vertical(), m_sideLevel).remainder);
    }
    return worst;
}

void TileSimplifier::appendTo(ReliefMesh& mesh) const {
    const auto base = static_cast<std::uint32_t>(mesh.points.size());
    for (const GridPoint& p : m_mesh.points()) {
        mesh.points.push_back({m_rect.x0 + p.x, m_rect.y0 + p.y});
    }
    for (std::int32_t t = 0; t < m_mesh.triangleCount(); ++t) {
        mesh.triangles.push_back({base + static_cast<std::uint32_t>(m_mesh.corner(3 * t)),
                                  base + static_cast<std::uint32_t>(m_mesh.corner(3 * t + 1)),
                                  base + static_cast<std::uint32_t>(m_mesh.corner(3 * t + 2))});
    }
}

} // namespace core
