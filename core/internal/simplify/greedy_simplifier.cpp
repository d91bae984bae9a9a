// Greedy insertion: every triangle knows its worst pixel; a heap gives the worst of all; it goes
// into the Delaunay mesh and the triangles that changed are scanned again.
#include "core/internal/simplify/greedy_simplifier.h"

#include "core/error.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <string>

namespace core {

namespace {

// a / b rounded down and up, for b > 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

struct Candidate {
    GridPoint point;
    double error = -1.0; // none
};

struct HeapEntry {
    double error;
    std::int32_t triangle;
    std::uint32_t stamp;
    bool operator<(const HeapEntry& other) const noexcept {
        return error != other.error ? error < other.error : triangle > other.triangle;
    }
};

class Simplifier {
public:
    Simplifier(const ReliefField& field, const SimplifyGoal& goal)
        : m_field(field), m_goal(goal), m_result{DelaunayMesh(field.columns(), field.rows()), 0.0} {}

    SimplifiedRelief run() {
        const bool byError = m_goal.maxError > 0.0;
        if (byError) {
            insertBorders();
        } else if (fileTriangles() > m_goal.maxTriangles) {
            throw ImageError("--max-triangles " + std::to_string(m_goal.maxTriangles) +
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
            const HeapEntry top = m_heap.top();
            if (top.stamp != m_stamps[static_cast<std::size_t>(top.triangle)]) {
                m_heap.pop();
                continue;
            }
            if (byError ? top.error <= m_goal.maxError : !roomFor(top.triangle)) {
                break;
            }
            m_heap.pop();
            const GridPoint p = m_candidates[static_cast<std::size_t>(top.triangle)].point;
            changed.clear();
            mesh().insert(top.triangle, p, changed);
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
        while (!m_heap.empty() && m_heap.top().stamp != m_stamps[static_cast<std::size_t>(m_heap.top().triangle)]) {
            m_heap.pop();
        }
        const double inside = m_heap.empty() ? 0.0 : m_heap.top().error;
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
        const GridPoint& p = m_candidates[static_cast<std::size_t>(t)].point;
        const bool border = onBorder(p);
        const std::uint64_t copies = m_field.periodic() && p.x == 0 ? 2 : 1;
        const std::uint64_t relief = static_cast<std::uint64_t>(m_result.mesh.triangleCount()) + copies * (border ? 1 : 2);
        return m_goal.fileTriangles(relief, m_border + (border ? copies : 0)) <= m_goal.maxTriangles;
    }

    void countInsertion(const GridPoint& p) {
        if (onBorder(p)) {
            ++m_border;
        }
    }

    Point3 vertexPosition(std::int32_t v) const {
        const GridPoint& p = m_result.mesh.point(v);
        return m_field.position(p.x, m_field.rows() - 1 - p.y);
    }

    // The distance of pixel p from the point at its image position between the weighted corners.
    double errorAt(const GridPoint& p, const Point3 (&corners)[3], const std::int64_t (&weights)[3], double area) const {
        const double w[3] = {static_cast<double>(weights[0]), static_cast<double>(weights[1]),
                             static_cast<double>(weights[2])};
        const Point3 full = m_field.position(p.x, m_field.rows() - 1 - p.y);
        if (m_field.vertical()) {
            const double z = (w[0] * corners[0][2] + w[1] * corners[1][2] + w[2] * corners[2][2]) / area;
            return std::fabs(full[2] - z);
        }
        double sum = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double at = (w[0] * corners[0][k] + w[1] * corners[1][k] + w[2] * corners[2][k]) / area;
            sum += (full[k] - at) * (full[k] - at);
        }
        return std::sqrt(sum);
    }

    // The worst pixel of triangle t, rows by rows between its edges.
    void rescan(std::int32_t t) {
        const auto index = static_cast<std::size_t>(t);
        if (m_candidates.size() <= index) {
            m_candidates.resize(index + 1);
            m_stamps.resize(index + 1, 0);
        }
        const DelaunayMesh& m = m_result.mesh;
        const std::int32_t v[3] = {m.corner(3 * t), m.corner(3 * t + 1), m.corner(3 * t + 2)};
        const GridPoint q[3] = {m.point(v[0]), m.point(v[1]), m.point(v[2])};
        const Point3 corners[3] = {vertexPosition(v[0]), vertexPosition(v[1]), vertexPosition(v[2])};
        const auto area = static_cast<double>(orient(q[0], q[1], q[2]));
        Candidate best;
        const std::int32_t yMin = std::min({q[0].y, q[1].y, q[2].y});
        const std::int32_t yMax = std::max({q[0].y, q[1].y, q[2].y});
        const std::int32_t xLow = std::min({q[0].x, q[1].x, q[2].x});
        const std::int32_t xHigh = std::max({q[0].x, q[1].x, q[2].x});
        const bool skipLastColumn = m_field.periodic(); // a twin of column 0, never a candidate
        for (std::int32_t y = yMin; y <= yMax; ++y) {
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
                    to = std::min(to, floorDiv(k, dy));
                } else {
                    from = std::max(from, ceilDiv(-k, -dy));
                }
            }
            for (std::int64_t x = from; x <= to; ++x) {
                const GridPoint p{static_cast<std::int32_t>(x), y};
                if ((m_insideOnly && onBorder(p)) || (skipLastColumn && p.x == m_field.columns() - 1)) {
                    continue;
                }
                const std::int64_t w[3] = {orient(q[1], q[2], p), orient(q[2], q[0], p), orient(q[0], q[1], p)};
                if ((w[0] == 0 && w[1] == 0) || (w[1] == 0 && w[2] == 0) || (w[0] == 0 && w[2] == 0)) {
                    continue; // a corner
                }
                const double error = errorAt(p, corners, w, area);
                if (error > best.error) {
                    best = {p, error};
                }
            }
        }
        m_candidates[index] = best;
        ++m_stamps[index];
        if (best.error > 0.0) {
            m_heap.push({best.error, t, m_stamps[index]});
        }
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
            const bool between = std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
                                 std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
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
    SimplifiedRelief m_result;
    std::vector<Candidate> m_candidates;
    std::vector<std::uint32_t> m_stamps;
    std::priority_queue<HeapEntry> m_heap;
    std::uint64_t m_border = 4;
    bool m_insideOnly = false;
};

} // namespace

SimplifiedRelief simplifyRelief(const ReliefField& field, const SimplifyGoal& goal) {
    return Simplifier(field, goal).run();
}

} // namespace core
