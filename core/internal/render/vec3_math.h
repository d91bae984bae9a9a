// Small vector sums of the view's camera and renderer, on float triples.
#pragma once

#include "core/view_camera.h"

#include <cmath>

namespace core::render {

inline Vec3f operator+(const Vec3f& a, const Vec3f& b) noexcept {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

inline Vec3f operator-(const Vec3f& a, const Vec3f& b) noexcept {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

inline Vec3f operator*(const Vec3f& a, float s) noexcept {
    return {a[0] * s, a[1] * s, a[2] * s};
}

inline float dot(const Vec3f& a, const Vec3f& b) noexcept {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline Vec3f cross(const Vec3f& a, const Vec3f& b) noexcept {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline float length(const Vec3f& a) noexcept {
    return std::sqrt(dot(a, a));
}

// a scaled to unit length; a itself when it has none.
inline Vec3f normalised(const Vec3f& a) noexcept {
    const float size = length(a);
    return size > 0.0f ? a * (1.0f / size) : a;
}

} // namespace core::render
