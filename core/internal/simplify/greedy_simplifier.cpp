// Greedy insertion: every triangle knows its worst pixel; a heap gives the worst of all; it goes
// into the Delaunay mesh and the triangles that changed are scanned again.
#include "core/internal/simplify/greedy_simplifier.h"

#include "core/error.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace core {

namespace {

// The largest x with b * x <= a, and the smallest with b * x >= a, for b > 0. A division in double
// is much quicker than in 64-bit integers; the result is put right by the exact test.
std::int64_t boundBelow(std::int64_t a, std::int64_t b) {
    auto x = static_cast<std::int64_t>(std::floor(static_cast<double>(a) / static_cast<double>(b)));
    while (b * x > a) {
        --x;
    }
    while (b * (x + 1) <= a) {
        ++x;
    }
    return x;
}
std::int64_t boundAbove(std::int64_t a, std::int64_t b) {
    auto x = static_cast<std::int64_t>(std::ceil(static_cast<double>(a) / static_cast<double>(b)));
    while (b * x < a) {
        ++x;
    }
    while (b * (x - 1) >= a) {
        --x;
    }
    return x;
}

// The triangles with a candidate, the worst first: one slot per triangle, moved in place when its
// candidate changes, so the heap never holds more than the mesh has triangles.
class WorstFirst {
public:
    bool empty() const noexcept { return m_heap.empty(); }
    std::int32_t top() const noexcept { return m_heap.front(); }
    double topError() const noexcept { return m_errors[static_cast<std::size_t>(m_heap.front())]; }

    // Sets the error of t; an error of 0 or less takes t out.
    void set(std::int32_t t, double error) {
        const auto index = static_cast<std::size_t>(t);
        if (m_slots.size() <= index) {
            m_slots.resize(index + 1, kOut);
            m_errors.resize(index + 1, 0.0);
        }
        m_errors[index] = error;
        std::int32_t slot = m_slots[index];
        if (error <= 0.0) {
            if (slot != kOut) {
                remove(slot);
            }
            return;
        }
        if (slot == kOut) {
            slot = static_cast<std::int32_t>(m_heap.size());
            m_heap.push_back(t);
            m_slots[index] = slot;
        }
        up(down(slot));
    }

private:
    static constexpr std::int32_t kOut = -1;

    bool before(std::int32_t a, std::int32_t b) const noexcept {
        const double ea = m_errors[static_cast<std::size_t>(a)], eb = m_errors[static_cast<std::size_t>(b)];
        return ea != eb ? ea > eb : a < b;
    }
    void place(std::int32_t slot, std::int32_t t) noexcept {
        m_heap[static_cast<std::size_t>(slot)] = t;
        m_slots[static_cast<std::size_t>(t)] = slot;
    }
    std::int32_t up(std::int32_t slot) noexcept {
        const std::int32_t t = m_heap[static_cast<std::size_t>(slot)];
        while (slot > 0) {
            const std::int32_t parent = (slot - 1) / 2;
            if (!before(t, m_heap[static_cast<std::size_t>(parent)])) {
                break;
            }
            place(slot, m_heap[static_cast<std::size_t>(parent)]);
            slot = parent;
        }
        place(slot, t);
        return slot;
    }
    std::int32_t down(std::int32_t slot) noexcept {
        const std::int32_t t = m_heap[static_cast<std::size_t>(slot)];
        const auto size = static_cast<std::int32_t>(m_heap.size());
        for (;;) {
            std::int32_t child = 2 * slot + 1;
            if (child >= size) {
                break;
            }
            if (child + 1 < size &&
                before(m_heap[static_cast<std::size_t>(child + 1)], m_heap[static_cast<std::size_t>(child)])) {
                ++child;
            }
            if (!before(m_heap[static_cast<std::size_t>(child)], t)) {
                break;
            }
            place(slot, m_heap[static_cast<std::size_t>(child)]);
            slot = child;
        }
        place(slot, t);
        return slot;
    }
    void remove(std::int32_t slot) {
        const std::int32_t t = m_heap[static_cast<std::size_t>(slot)];
        const std::int32_t last = m_heap.back();
        m_heap.pop_back();
        m_slots[static_cast<std::size_t>(t)] = kOut;
        if (slot < static_cast<std::int32_t>(m_heap.size())) {
            place(slot, last);
            up(down(slot));
        }
    }

    std::vector<std::int32_t> m_heap;
    std::vector<std::int32_t> m_slots;
    std::vector<double> m_errors;
};

// What a weld needs of a mesh so as not to fold it onto itself: the rings that close a full
// turn need three distinct columns or more, a globe as many between its poles, and a sphere
// between two poles points off them.

bool anyPointBetweenPoles(const ReliefField& field, const DelaunayMesh& mesh) {
    const std::int32_t top = field.rows() - 1;
    return std::any_of(mesh.points().begin(), mesh.points().end(),
                       [top](const GridPoint& p) { return p.y > 0 && p.y < top; });
}

// The distinct columns of a full turn that the points of rows first .. last stand on, the last
// column being the first.
std::ptrdiff_t distinctColumns(const ReliefField& field, const DelaunayMesh& mesh, std::int32_t first,
                               std::int32_t last) {
    const std::int32_t turn = field.columns() - 1;
    std::vector<std::int32_t> columns;
    for (const GridPoint& p : mesh.points()) {
        if (p.y >= first && p.y <= last) {
            columns.push_back(p.x % turn);
        }
    }
    std::sort(columns.begin(), columns.end());
    return std::unique(columns.begin(), columns.end()) - columns.begin();
}

bool weldsClose(const ReliefField& field, const DelaunayMesh& mesh) {
    const std::int32_t top = field.rows() - 1;
    if (field.poles()) {
        return field.periodic() ? distinctColumns(field, mesh, 1, top - 1) >= 3 : anyPointBetweenPoles(field, mesh);
    }
    return !field.periodic() ||
           (distinctColumns(field, mesh, 0, 0) >= 3 && distinctColumns(field, mesh, top, top) >= 3);
}

class Simplifier {
public:
    // With closeWelds, the mesh starts from the points a weld needs.
    Simplifier(const ReliefField& field, const SimplifyGoal& goal, bool closeWelds)
        : m_field(field),
          m_goal(goal),
          m_closeWelds(closeWelds),
          m_result{DelaunayMesh(field.columns(), field.rows()), 0.0} {}

    SimplifiedRelief run() {
        const bool byError = m_goal.maxError > 0.0;
        if (byError) {
            insertBorders();
        }
        if (m_closeWelds) {
            closeWelds();
        }
        if (!byError && fileTriangles() > m_goal.maxTriangles) {
            throw SettingsError("{maxTriangles} " + std::to_string(m_goal.maxTriangles) +
                                    " is too few: the coarsest mesh has " + std::to_string(fileTriangles()) +
                                    " triangles",
                                Cause::ImageTooSmall);
        }
        m_insideOnly = byError;
        for (std::int32_t t = 0; t < mesh().triangleCount(); ++t) {
            rescan(t);
        }
        std::vector<std::int32_t> changed;
        while (!m_heap.empty()) {
            const std::int32_t top = m_heap.top();
            if (byError ? m_heap.topError() <= m_goal.maxError : !roomFor(top)) {
                break;
            }
            const GridPoint p = m_candidates[static_cast<std::size_t>(top)];
            changed.clear();
            mesh().insert(top, p, changed);
            countInsertion(p);
            if (m_field.periodic() && p.x == 0) {
                insertTwin(p, changed); // a full turn's last column is its first
            }
            std::sort(changed.begin(), changed.end());
            changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
            for (const std::int32_t t : changed) {
                rescan(t);
            }
        }
        // What is left in the heap is the largest error inside; the borders had theirs.
        const double inside = m_heap.empty() ? 0.0 : m_heap.topError();
        m_result.maxError = std::max(m_result.maxError, std::max(inside, 0.0));
        return std::move(m_result);
    }

private:
    DelaunayMesh& mesh() { return m_result.mesh; }

    std::uint64_t fileTriangles() const {
        return m_goal.fileTriangles(static_cast<std::uint64_t>(m_result.mesh.triangleCount()), m_border);
    }

    bool onBorder(const GridPoint& p) const {
        return p.x == 0 || p.y == 0 || p.x == m_field.columns() - 1 || p.y == m_field.rows() - 1;
    }

    // Whether inserting the candidate of t keeps the file within maxTriangles.
    bool roomFor(std::int32_t t) const {
        const GridPoint& p = m_candidates[static_cast<std::size_t>(t)];
        const bool border = onBorder(p);
        const std::uint64_t copies = m_field.periodic() && p.x == 0 ? 2 : 1;
        const std::uint64_t relief = static_cast<std::uint64_t>(m_result.mesh.triangleCount()) +
                                     copies * (border ? 1 : 2);
        return m_goal.fileTriangles(relief, m_border + (border ? copies : 0)) <= m_goal.maxTriangles;
    }

    void countInsertion(const GridPoint& p) {
        if (onBorder(p)) {
            ++m_border;
        }
    }

    // The worst pixel of triangle t, row by row between its edges. Over a triangle the mesh is an
    // affine function of the image position, so each row steps it along instead of weighing the
    // corners at every pixel.
    void rescan(std::int32_t t) {
        const auto index = static_cast<std::size_t>(t);
        if (m_candidates.size() <= index) {
            m_candidates.resize(index + 1);
        }
        const DelaunayMesh& m = m_result.mesh;
        const GridPoint q[3] = {m.point(m.corner(3 * t)), m.point(m.corner(3 * t + 1)), m.point(m.corner(3 * t + 2))};
        const Point3 corners[3] = {m_field.position(q[0].x, m_field.rows() - 1 - q[0].y),
                                   m_field.position(q[1].x, m_field.rows() - 1 - q[1].y),
                                   m_field.position(q[2].x, m_field.rows() - 1 - q[2].y)};
        const auto area = static_cast<double>(orient(q[0], q[1], q[2]));
        // value(x, y) = slopeX * x + slopeY * y + at0, per coordinate; w_i weighs corner i.
        const int first = m_field.vertical() ? 2 : 0;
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
        GridPoint best{};
        double worst = 0.0;
        const std::int32_t top = m_field.rows() - 1;
        const std::int32_t yMin = std::min({q[0].y, q[1].y, q[2].y});
        const std::int32_t yMax = std::max({q[0].y, q[1].y, q[2].y});
        const std::int32_t xLow = std::min({q[0].x, q[1].x, q[2].x});
        // A full turn's last column is a twin of column 0, never a candidate of its own.
        const std::int32_t lastColumn = m_field.columns() - 1 - (m_field.periodic() ? 1 : 0);
        const std::int32_t xHigh = std::min(std::max({q[0].x, q[1].x, q[2].x}), lastColumn);
        for (std::int32_t y = yMin; y <= yMax; ++y) {
            if (m_insideOnly && (y == 0 || y == top)) {
                continue;
            }
            // Edge i runs from q[i] to q[i+1]; a pixel is inside where every edge has it on its left.
            std::int64_t from = xLow, to = xHigh;
            for (int i = 0; i < 3; ++i) {
                const GridPoint& a = q[i];
                const GridPoint& b = q[(i + 1) % 3];
                const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
                const std::int64_t k = dx * (y - a.y) + dy * a.x; // left when k - dy * x >= 0
                if (dy == 0) {
                    if (k < 0) {
                        from = 1;
                        to = 0;
                    }
                } else if (dy > 0) {
                    to = std::min(to, boundBelow(k, dy));
                } else {
                    from = std::max(from, boundAbove(-k, -dy));
                }
            }
            if (m_insideOnly) {
                from = std::max<std::int64_t>(from, 1);
                to = std::min<std::int64_t>(to, m_field.columns() - 2);
            }
            if (from > to) {
                continue;
            }
            const std::int32_t row = top - y;
            if (m_field.vertical()) {
                // The plane's case, the common one: heights along a row, the mesh's z stepping by
                // its slope. The last column of a full turn never comes here.
                const float* heights = m_field.rowHeights(row);
                const double atRow = slopeY[2] * y + at0[2];
                for (std::int64_t x = from; x <= to; ++x) {
                    const double error = std::fabs(heights[x] - (slopeX[2] * static_cast<double>(x) + atRow));
                    if (error > worst) {
                        const auto px = static_cast<std::int32_t>(x);
                        const bool corner = (px == q[0].x && y == q[0].y) || (px == q[1].x && y == q[1].y) ||
                                            (px == q[2].x && y == q[2].y);
                        if (!corner) {
                            worst = error;
                            best = {px, y};
                        }
                    }
                }
                continue;
            }
            for (std::int64_t x = from; x <= to; ++x) {
                const auto px = static_cast<std::int32_t>(x);
                double error = 0.0;
                {
                    const Point3 full = m_field.position(px, row);
                    double sum = 0.0;
                    for (int k = 0; k < 3; ++k) {
                        const double d = full[static_cast<std::size_t>(k)] -
                                         (slopeX[k] * static_cast<double>(x) + slopeY[k] * y + at0[k]);
                        sum += d * d;
                    }
                    error = std::sqrt(sum);
                }
                if (error > worst) {
                    // A corner is on the mesh; rounding must not make it a candidate.
                    const bool corner = (px == q[0].x && y == q[0].y) || (px == q[1].x && y == q[1].y) ||
                                        (px == q[2].x && y == q[2].y);
                    if (!corner) {
                        worst = error;
                        best = {px, y};
                    }
                }
            }
        }
        m_candidates[index] = best;
        m_heap.set(t, worst);
    }

    // Adds to the mesh what a weld needs of it: columns 0, W / 3 and 2W / 3 on a ring that has
    // fewer than three, the middle row of a globe, or the middle of a sphere's two meridians.
    void closeWelds() {
        const std::int32_t top = m_field.rows() - 1;
        if (m_field.poles()) {
            const std::int32_t middle = top / 2;
            if (!m_field.periodic()) {
                if (!anyPointBetweenPoles(m_field, m_result.mesh)) {
                    std::vector<std::int32_t> changed;
                    insertOnBorder({0, middle}, changed);
                    insertOnBorder({m_field.columns() - 1, middle}, changed);
                    m_border += 2;
                }
            } else if (distinctColumns(m_field, m_result.mesh, 1, top - 1) < 3) {
                closeRing(middle);
            }
            return;
        }
        if (m_field.periodic()) {
            closeRing(0);
            closeRing(top);
        }
    }

    // Gives row y of a full turn columns 0, W / 3 and 2W / 3 where it has fewer than three.
    void closeRing(std::int32_t y) {
        if (distinctColumns(m_field, m_result.mesh, y, y) >= 3) {
            return;
        }
        const std::int32_t turn = m_field.columns() - 1;
        const std::int32_t top = m_field.rows() - 1;
        std::vector<std::int32_t> changed;
        for (const std::int32_t x : {0, turn / 3, 2 * turn / 3}) {
            const GridPoint p{x, y};
            const auto& points = m_result.mesh.points();
            if (std::any_of(points.begin(), points.end(),
                            [&p](const GridPoint& q) { return q.x == p.x && q.y == p.y; })) {
                continue;
            }
            if (x == 0 || y == 0 || y == top) {
                insertOnBorder(p, changed);
                countInsertion(p);
                if (x == 0) {
                    insertTwin(p, changed);
                }
            } else {
                mesh().insert(triangleHolding(p), p, changed);
            }
        }
    }

    // A triangle that holds p inside or on an edge.
    std::int32_t triangleHolding(const GridPoint& p) const {
        const DelaunayMesh& m = m_result.mesh;
        for (std::int32_t t = 0; t < m.triangleCount(); ++t) {
            const GridPoint& a = m.point(m.corner(3 * t));
            const GridPoint& b = m.point(m.corner(3 * t + 1));
            const GridPoint& c = m.point(m.corner(3 * t + 2));
            if (orient(a, b, p) >= 0 && orient(b, c, p) >= 0 && orient(c, a, p) >= 0) {
                return t;
            }
        }
        return 0; // not reached: the triangles cover the rectangle
    }

    // The twin of a point on column 0 on the last column, in the triangle that holds it.
    void insertTwin(const GridPoint& p, std::vector<std::int32_t>& changed) {
        const GridPoint twin{m_field.columns() - 1, p.y};
        insertOnBorder(twin, changed);
        ++m_border;
    }

    // Inserts p, which lies on the border, on the border edge that holds it.
    void insertOnBorder(const GridPoint& p, std::vector<std::int32_t>& changed) {
        DelaunayMesh& m = mesh();
        for (std::int32_t e = 0; e < 3 * m.triangleCount(); ++e) {
            if (m.twin(e) != DelaunayMesh::kNone) {
                continue;
            }
            const GridPoint& a = m.point(m.corner(e));
            const GridPoint& b = m.point(m.corner(DelaunayMesh::next(e)));
            const bool between = std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
                                 p.y <= std::max(a.y, b.y);
            if (between && orient(a, b, p) == 0 && !(a.x == p.x && a.y == p.y) && !(b.x == p.x && b.y == p.y)) {
                m.insert(e / 3, p, changed);
                return;
            }
        }
    }

    // The pixels of one border, from first to last: which of them the border keeps, each segment
    // split at its worst pixel until every pixel is within the error. Decided from this border's
    // pixels alone.
    void simplifyBorder(const std::vector<GridPoint>& line, std::vector<GridPoint>& kept) {
        std::vector<Point3> positions;
        positions.reserve(line.size());
        for (const GridPoint& p : line) {
            positions.push_back(m_field.position(p.x, m_field.rows() - 1 - p.y));
        }
        std::vector<std::pair<std::size_t, std::size_t>> segments{{0, line.size() - 1}};
        std::vector<char> keep(line.size(), 0);
        while (!segments.empty()) {
            const auto [first, last] = segments.back();
            segments.pop_back();
            double worst = 0.0;
            std::size_t at = first;
            for (std::size_t i = first + 1; i < last; ++i) {
                const double t = static_cast<double>(i - first) / static_cast<double>(last - first);
                double error = 0.0;
                if (m_field.vertical()) {
                    error = std::fabs(positions[i][2] - ((1 - t) * positions[first][2] + t * positions[last][2]));
                } else {
                    double sum = 0.0;
                    for (int k = 0; k < 3; ++k) {
                        const double d = positions[i][k] - ((1 - t) * positions[first][k] + t * positions[last][k]);
                        sum += d * d;
                    }
                    error = std::sqrt(sum);
                }
                if (error > worst) {
                    worst = error;
                    at = i;
                }
            }
            if (worst > m_goal.maxError) {
                keep[at] = 1;
                segments.push_back({first, at});
                segments.push_back({at, last});
            } else {
                m_result.maxError = std::max(m_result.maxError, worst);
            }
        }
        for (std::size_t i = 1; i + 1 < line.size(); ++i) {
            if (keep[i] != 0) {
                kept.push_back(line[i]);
            }
        }
    }

    void insertBorders() {
        const std::int32_t right = m_field.columns() - 1, top = m_field.rows() - 1;
        std::vector<GridPoint> kept;
        auto side = [&](GridPoint from, std::int32_t dx, std::int32_t dy, std::int32_t count) {
            std::vector<GridPoint> line;
            for (std::int32_t i = 0; i < count; ++i) {
                line.push_back({from.x + dx * i, from.y + dy * i});
            }
            simplifyBorder(line, kept);
        };
        side({0, 0}, 1, 0, right + 1);   // bottom row
        side({0, top}, 1, 0, right + 1); // top row
        side({0, 0}, 0, 1, top + 1);     // first column
        if (m_field.periodic()) {
            // The last column of a full turn is the first again: the same vertices.
            const std::size_t firstColumn = kept.size();
            side({0, 0}, 0, 1, top + 1);
            for (std::size_t i = firstColumn; i < kept.size(); ++i) {
                kept[i].x = right;
            }
        } else {
            side({right, 0}, 0, 1, top + 1);
        }
        std::vector<std::int32_t> changed;
        for (const GridPoint& p : kept) {
            insertOnBorder(p, changed);
            ++m_border;
        }
    }

    const ReliefField& m_field;
    const SimplifyGoal& m_goal;
    bool m_closeWelds;
    SimplifiedRelief m_result;
    std::vector<GridPoint> m_candidates;
    WorstFirst m_heap;
    std::uint64_t m_border = 4;
    bool m_insideOnly = false;
};

} // namespace

SimplifiedRelief simplifyRelief(const ReliefField& field, const SimplifyGoal& goal) {
    SimplifiedRelief relief = Simplifier(field, goal, false).run();
    if (weldsClose(field, relief.mesh)) {
        return relief;
    }
    // Too coarse for its welds: again, from a mesh that has what they need.
    return Simplifier(field, goal, true).run();
}

} // namespace core
