// The rows of a triangle of pixels: on each row, the first and last pixel inside it or on an
// edge, found by stepping the edges from row to row in fixed point: a division an edge, an
// addition a row.
#pragma once

#include "core/internal/simplify/delaunay_mesh.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace core {

// The pixels a scan keeps to: columns xMin .. xMax of rows yMin .. yMax.
struct RowClip {
    std::int32_t xMin;
    std::int32_t xMax;
    std::int32_t yMin;
    std::int32_t yMax;
};

namespace detail {

// floor(x0 + dx * k / dy) at row k = 0, 1, ... of an edge dy > 0 rows high, for coordinates under
// 2^21. The step is rounded up to kFraction bits, so the walk is never below the edge and above
// it by less than dy steps of 2^-kFraction; the edge's x at a row is a whole number or at least
// 1 / dy below one, which dy * dy < 2^kFraction keeps the floor from crossing.
class EdgeWalk {
public:
    static constexpr int kFraction = 42;

    EdgeWalk(std::int32_t x0, std::int32_t dx, std::int32_t dy) noexcept
        : m_x(std::int64_t{x0} * kOne), m_step(ceilDiv(std::int64_t{dx} * kOne, dy)) {}
    std::int32_t x() const noexcept { return static_cast<std::int32_t>(m_x >> kFraction); }
    void next() noexcept { m_x += m_step; }

private:
    static constexpr std::int64_t kOne = std::int64_t{1} << kFraction;
    static std::int64_t ceilDiv(std::int64_t a, std::int64_t b) noexcept {
        return a >= 0 ? (a + b - 1) / b : -(-a / b);
    }

    std::int64_t m_x;
    std::int64_t m_step;
};

// The edge from p up to q as the last pixel of a row (right) or, mirrored, the first (left).
inline EdgeWalk walk(GridPoint p, GridPoint q, bool right) noexcept {
    const std::int32_t dy = std::max(q.y - p.y, 1); // a flat edge stays at p
    return right ? EdgeWalk(p.x, q.x - p.x, dy) : EdgeWalk(-p.x, p.x - q.x, dy);
}

} // namespace detail

// The rows of the counter-clockwise triangle (a, b, c) within clip that have a pixel inside it or
// on an edge, from the bottom up; coordinates are under 2^20. Meant to live in a local, so that
// its walks stay in registers.
class TriangleRows {
public:
    TriangleRows(GridPoint a, GridPoint b, GridPoint c, const RowClip& clip) noexcept
        : m_clip(clip), m_left(0, 0, 1), m_right(0, 0, 1) {
        // Lowest, middle and highest by row; the long edge from the lowest to the highest is on
        // the right when the middle corner lies left of it.
        m_v[0] = a;
        m_v[1] = b;
        m_v[2] = c;
        if (m_v[1].y < m_v[0].y) {
            std::swap(m_v[0], m_v[1]);
        }
        if (m_v[2].y < m_v[1].y) {
            std::swap(m_v[1], m_v[2]);
        }
        if (m_v[1].y < m_v[0].y) {
            std::swap(m_v[0], m_v[1]);
        }
        m_longRight = orient(m_v[0], m_v[2], m_v[1]) > 0;
        (m_longRight ? m_right : m_left) = detail::walk(m_v[0], m_v[2], m_longRight);
        m_y = m_v[0].y;
        m_yEnd = std::min(m_v[2].y, clip.yMax);
        startPart(0);
    }

    // The next row: its y and its pixels first .. last; false after the last row.
    bool next(std::int32_t& y, std::int32_t& first, std::int32_t& last) noexcept {
        for (;;) {
            if (m_y > m_partEnd) {
                if (m_part == 1) {
                    return false;
                }
                startPart(1);
                continue;
            }
            const std::int32_t from = std::max(-m_left.x(), m_clip.xMin);
            const std::int32_t to = std::min(m_right.x(), m_clip.xMax);
            y = m_y++;
            m_left.next();
            m_right.next();
            if (from <= to) {
                first = from;
                last = to;
                return true;
            }
        }
    }

private:
    // The lower part runs up to the middle row (not included), the upper one to the top.
    void startPart(int part) noexcept {
        m_part = part;
        m_partEnd = part == 0 ? std::min(m_v[1].y - 1, m_yEnd) : m_yEnd;
        (m_longRight ? m_left : m_right) = detail::walk(m_v[part], m_v[part + 1], !m_longRight);
        for (; m_y <= m_partEnd && m_y < m_clip.yMin; ++m_y) {
            m_left.next();
            m_right.next();
        }
    }

    RowClip m_clip;
    GridPoint m_v[3];
    bool m_longRight;
    int m_part = 0;
    std::int32_t m_y;
    std::int32_t m_yEnd;
    std::int32_t m_partEnd = 0;
    detail::EdgeWalk m_left;
    detail::EdgeWalk m_right;
};

} // namespace core
