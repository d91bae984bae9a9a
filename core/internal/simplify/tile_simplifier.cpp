// TileSimplifier: every triangle knows its worst pixel; a heap gives the worst of all; it goes into
// the Delaunay mesh and the triangles that changed are scanned again, row by row between their
// edges, the edges stepped from row to row without a division.
#include "core/internal/simplify/tile_simplifier.h"

#include "core/internal/simplify/border_line.h"
#include "core/internal/simplify/surface_circles.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace core {

namespace {

// The smallest float not below d: a triangle is split while this exceeds the bound, so rounding
// never lets a pixel past it.
float roundUp(double d) noexcept {
    const auto f = static_cast<float>(d);
    // d is not negative: the next float up is the next bit pattern.
    return static_cast<double>(f) < d ? std::bit_cast<float>(std::bit_cast<std::uint32_t>(f) + 1) : f;
}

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

std::vector<float> copyHeights(const TileRect& rect, const TileHeights& heights) {
    std::vector<float> copy;
    copy.reserve(static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height));
    for (std::int32_t y = 0; y < rect.height; ++y) {
        const float* from = heights.top + static_cast<std::ptrdiff_t>(rect.height - 1 - y) * heights.stride;
        copy.insert(copy.end(), from, from + rect.width);
    }
    return copy;
}

} // namespace

TileSimplifier::TileSimplifier(const ReliefField& field, const TileRect& rect, const TileHeights& heights, double floor)
    : m_field(field),
      m_rect(rect),
      m_heights(copyHeights(rect, heights)),
      m_rows(m_heights.data()),
      m_floor(floor),
      m_mesh(rect.width, rect.height, surfaceCircles(field, rect.x0, rect.y0, rect.width)),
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

// What a weld needs of a mesh so as not to fold it onto itself: the rings that close a full turn
// need three distinct columns or more, a globe as many between its poles, and a sphere between two
// poles points off them.
void TileSimplifier::closeWelds() {
    const std::int32_t top = m_rect.height - 1;
    if (m_field.poles()) {
        const std::int32_t middle = top / 2;
        if (!m_field.periodic()) {
            const auto& points = m_mesh.points();
            if (std::none_of(points.begin(), points.end(),
                             [top](const GridPoint& p) { return p.y > 0 && p.y < top; })) {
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

void TileSimplifier::insertInside(double level) {
    prepare();
    const auto w = static_cast<std::uint32_t>(m_rect.width);
    while (!m_heap.empty() && m_heap.top().error > level) {
        const WorstFirst::Entry top = m_heap.top();
        const GridPoint p{static_cast<std::int32_t>(top.candidate % w), static_cast<std::int32_t>(top.candidate / w)};
        m_changed.clear();
        m_mesh.insert(top.triangle, p, m_changed);
        std::sort(m_changed.begin(), m_changed.end());
        m_changed.erase(std::unique(m_changed.begin(), m_changed.end()), m_changed.end());
        for (const std::int32_t c : m_changed) {
            rescan(c);
        }
    }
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
    mesh.points.reserve(mesh.points.size() + m_mesh.points().size());
    for (const GridPoint& p : m_mesh.points()) {
        mesh.points.push_back({m_rect.x0 + p.x, m_rect.y0 + p.y});
    }
    mesh.triangles.reserve(mesh.triangles.size() + static_cast<std::size_t>(m_mesh.triangleCount()));
    for (std::int32_t t = 0; t < m_mesh.triangleCount(); ++t) {
        mesh.triangles.push_back({base + static_cast<std::uint32_t>(m_mesh.corner(3 * t)),
                                  base + static_cast<std::uint32_t>(m_mesh.corner(3 * t + 1)),
                                  base + static_cast<std::uint32_t>(m_mesh.corner(3 * t + 2))});
    }
}

TileSimplifier::Result simplifyTile(const ReliefField& field, const TileRect& rect, const TileHeights& heights,
                                    double error, bool closeWelds, ReliefMesh& part) {
    TileSimplifier tile(field, rect, heights, error);
    tile.insertSides(error);
    if (closeWelds) {
        tile.closeWelds();
    }
    tile.insertInside(error);
    tile.appendTo(part);
    return {tile.maxError(), static_cast<std::uint64_t>(tile.triangleCount()), tile.borderPoints()};
}

} // namespace core
