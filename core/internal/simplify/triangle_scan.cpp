// TileSimplifier::scan: the worst pixel of a triangle, row by row between its edges. Over a
// triangle the mesh is an affine function of the image position, so along a row it steps by its
// slope instead of weighing the corners at every pixel.
#include "core/internal/simplify/tile_simplifier.h"
#include "core/internal/simplify/triangle_rows.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace core {

namespace {

// value(x, y) = slopeX * x + slopeY * y + at0 through the values at the counter-clockwise q.
struct Affine {
    double slopeX;
    double slopeY;
    double at0;
};

Affine affineThrough(const GridPoint (&q)[3], const double (&values)[3], double perArea) noexcept {
    // The weight of corner i at (x, y) is (b.x - a.x)(y - a.y) - (b.y - a.y)(x - a.x) over the
    // area, a and b being the other two corners in turn.
    Affine f{0.0, 0.0, 0.0};
    for (int i = 0; i < 3; ++i) {
        const GridPoint& a = q[(i + 1) % 3];
        const GridPoint& b = q[(i + 2) % 3];
        const double dx = b.x - a.x, dy = b.y - a.y;
        f.slopeX -= dy * values[i];
        f.slopeY += dx * values[i];
        f.at0 += (dy * a.x - dx * a.y) * values[i];
    }
    return {f.slopeX * perArea, f.slopeY * perArea, f.at0 * perArea};
}

} // namespace

TileSimplifier::Scan TileSimplifier::scan(std::int32_t t) const {
    const GridPoint q[3] = {m_mesh.point(m_mesh.corner(3 * t)), m_mesh.point(m_mesh.corner(3 * t + 1)),
                            m_mesh.point(m_mesh.corner(3 * t + 2))};
    const bool vertical = m_field.vertical();
    Scan best = vertical ? scanRows<true, false>(q) : scanRows<false, false>(q);
    const auto w = static_cast<std::uint32_t>(m_rect.width);
    for (const GridPoint& corner : q) {
        if (best.worst > 0.0 && best.candidate == static_cast<std::uint32_t>(corner.y) * w + corner.x) {
            // A corner lies on the mesh but for rounding, which then outweighed every pixel: the
            // rare scan again that leaves the corners out (each is at an end of its row).
            return vertical ? scanRows<true, true>(q) : scanRows<false, true>(q);
        }
    }
    return best;
}

template <bool kVertical, bool kLeaveOutCorners>
TileSimplifier::Scan TileSimplifier::scanRows(const GridPoint (&q)[3]) const {
    const double perArea = 1.0 / static_cast<double>(orient(q[0], q[1], q[2]));
    Affine plane[3];
    if constexpr (kVertical) {
        const double z[3] = {row(q[0].y)[q[0].x], row(q[1].y)[q[1].x], row(q[2].y)[q[2].x]};
        plane[2] = affineThrough(q, z, perArea);
    } else {
        const Point3 corners[3] = {position(q[0].x, q[0].y), position(q[1].x, q[1].y), position(q[2].x, q[2].y)};
        for (std::size_t k = 0; k < 3; ++k) {
            plane[k] = affineThrough(q, {corners[0][k], corners[1][k], corners[2][k]}, perArea);
        }
    }
    double worst = 0.0;
    std::uint32_t candidate = 0;
    const std::int32_t w = m_rect.width;
    // Pixels two at a time along a long row, each of two lanes with its own worst and where it
    // is, without a branch: the worst so far changes too often to be guessed.
    double laneWorst[2] = {0.0, 0.0};
    std::uint32_t laneAt[2] = {0, 0};
    TriangleRows rows(q[0], q[1], q[2], {1, w - 2, 1, m_rect.height - 2});
    std::int32_t y = 0, first = 0, last = 0;
    while (rows.next(y, first, last)) {
        if constexpr (kLeaveOutCorners) {
            for (const GridPoint& corner : q) {
                if (corner.y == y) {
                    first += corner.x == first ? 1 : 0;
                    last -= corner.x == last ? 1 : 0;
                }
            }
        }
        const float* heights = row(y);
        if constexpr (kVertical) {
            // The plane's case, the common one: only heights, the mesh's z stepping by its slope.
            const Affine& z = plane[2];
            double onMesh = z.slopeX * first + (z.slopeY * y + z.at0);
            std::int32_t x = first;
            if (last - first >= 3) {
                const double step = 2 * z.slopeX;
                auto at = static_cast<std::uint32_t>(y * w + x);
#if defined(__SSE2__)
                // The same operations as below, lane for lane, in one register.
                __m128d mesh = _mm_set_pd(onMesh + z.slopeX, onMesh);
                __m128d worstPair = _mm_loadu_pd(laneWorst);
                __m128d atPair = _mm_set_pd(static_cast<double>(laneAt[1]), static_cast<double>(laneAt[0]));
                __m128d pixel = _mm_set_pd(static_cast<double>(at) + 1, static_cast<double>(at));
                const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
                for (; x + 1 <= last; x += 2) {
                    double pairBits = 0.0;
                    std::memcpy(&pairBits, heights + x, sizeof pairBits);
                    const __m128d h = _mm_cvtps_pd(_mm_castpd_ps(_mm_set_sd(pairBits)));
                    const __m128d error = _mm_and_pd(_mm_sub_pd(h, mesh), magnitude);
                    const __m128d larger = _mm_cmpgt_pd(error, worstPair);
                    worstPair = _mm_or_pd(_mm_and_pd(larger, error), _mm_andnot_pd(larger, worstPair));
                    atPair = _mm_or_pd(_mm_and_pd(larger, pixel), _mm_andnot_pd(larger, atPair));
                    mesh = _mm_add_pd(mesh, _mm_set1_pd(step));
                    pixel = _mm_add_pd(pixel, _mm_set1_pd(2.0));
                }
                _mm_storeu_pd(laneWorst, worstPair);
                double lanePixel[2];
                _mm_storeu_pd(lanePixel, atPair);
                laneAt[0] = static_cast<std::uint32_t>(lanePixel[0]);
                laneAt[1] = static_cast<std::uint32_t>(lanePixel[1]);
                onMesh = _mm_cvtsd_f64(mesh);
#else
                double laneMesh[2] = {onMesh, onMesh + z.slopeX};
                for (; x + 1 <= last; x += 2, at += 2) {
                    for (int lane = 0; lane < 2; ++lane) {
                        const double error = std::fabs(heights[x + lane] - laneMesh[lane]);
                        const bool larger = error > laneWorst[lane];
                        laneWorst[lane] = larger ? error : laneWorst[lane];
                        laneAt[lane] = larger ? at + static_cast<std::uint32_t>(lane) : laneAt[lane];
                        laneMesh[lane] += step;
                    }
                }
                onMesh = laneMesh[0];
#endif
            }
            for (; x <= last; ++x, onMesh += z.slopeX) {
                const double error = std::fabs(heights[x] - onMesh);
                if (error > worst) {
                    worst = error;
                    candidate = static_cast<std::uint32_t>(y * w + x);
                }
            }
        } else {
            const std::int32_t fieldY = fieldRow(y);
            for (std::int32_t x = first; x <= last; ++x) {
                const Point3 full = m_field.position(m_rect.x0 + x, fieldY, heights[x]);
                double sum = 0.0;
                for (std::size_t k = 0; k < 3; ++k) {
                    const double d = full[k] - (plane[k].slopeX * x + plane[k].slopeY * y + plane[k].at0);
                    sum += d * d;
                }
                const double error = std::sqrt(sum);
                if (error > worst) {
                    worst = error;
                    candidate = static_cast<std::uint32_t>(y * w + x);
                }
            }
        }
    }
    // The lanes' worst against the one of single pixels; the lower pixel where they tie.
    for (int lane = 0; lane < 2; ++lane) {
        if (laneWorst[lane] > worst || (laneWorst[lane] == worst && worst > 0.0 && laneAt[lane] < candidate)) {
            worst = laneWorst[lane];
            candidate = laneAt[lane];
        }
    }
    return {worst, candidate};
}

} // namespace core
