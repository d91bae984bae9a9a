// Facet normals of triangles, two at a time: an STL carries one for each of its millions of
// triangles, and a square root and three divisions each are most of its time. Both lanes do the
// operations of facetNormal in its order, so the floats are the same either way.
#pragma once

#include "core/internal/mesh/vec3.h"
#include "core/tnode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace core {

// The unit normal of a counter-clockwise triangle, or zero for one without area.
inline TNode facetNormal(const TNode (&p)[3]) noexcept {
    const Vec3 n = areaNormal(p[0], p[1], p[2]);
    const double length = n.length();
    if (!(length > 0.0)) {
        return TNode{};
    }
    return TNode{static_cast<float>(n.x / length), static_cast<float>(n.y / length), static_cast<float>(n.z / length)};
}

// facetNormal of a and of b.
inline void facetNormals(const TNode (&a)[3], const TNode (&b)[3], TNode& normalA, TNode& normalB) noexcept {
#if defined(__SSE2__)
    const auto lanes = [&](float TNode::*axis, int corner) {
        return _mm_set_pd(static_cast<double>(b[corner].*axis), static_cast<double>(a[corner].*axis));
    };
    const __m128d px = lanes(&TNode::X, 0);
    const __m128d py = lanes(&TNode::Y, 0);
    const __m128d pz = lanes(&TNode::Z, 0);
    const __m128d ux = _mm_sub_pd(lanes(&TNode::X, 1), px);
    const __m128d uy = _mm_sub_pd(lanes(&TNode::Y, 1), py);
    const __m128d uz = _mm_sub_pd(lanes(&TNode::Z, 1), pz);
    const __m128d vx = _mm_sub_pd(lanes(&TNode::X, 2), px);
    const __m128d vy = _mm_sub_pd(lanes(&TNode::Y, 2), py);
    const __m128d vz = _mm_sub_pd(lanes(&TNode::Z, 2), pz);
    const __m128d nx = _mm_sub_pd(_mm_mul_pd(uy, vz), _mm_mul_pd(uz, vy));
    const __m128d ny = _mm_sub_pd(_mm_mul_pd(uz, vx), _mm_mul_pd(ux, vz));
    const __m128d nz = _mm_sub_pd(_mm_mul_pd(ux, vy), _mm_mul_pd(uy, vx));
    const __m128d length =
        _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(nx, nx), _mm_mul_pd(ny, ny)), _mm_mul_pd(nz, nz)));
    // Lanes without a direction (no area, or not a number) become zero, as in facetNormal.
    const __m128 hasArea = _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(length, _mm_setzero_pd())),
                                                              _MM_SHUFFLE(3, 3, 2, 0)));
    const auto unit = [&](__m128d component) {
        return _mm_and_ps(_mm_cvtpd_ps(_mm_div_pd(component, length)), hasArea);
    };
    alignas(16) float x[4];
    alignas(16) float y[4];
    alignas(16) float z[4];
    _mm_store_ps(x, unit(nx));
    _mm_store_ps(y, unit(ny));
    _mm_store_ps(z, unit(nz));
    normalA = TNode{x[0], y[0], z[0]};
    normalB = TNode{x[1], y[1], z[1]};
#else
    normalA = facetNormal(a);
    normalB = facetNormal(b);
#endif
}

} // namespace core
