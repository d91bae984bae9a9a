// Vec3: a vector in double precision, for normals made from float positions.
#pragma once

#include "core/tnode.h"

#include <cmath>

namespace core {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    static Vec3 of(const TNode& p) noexcept { return {p.X, p.Y, p.Z}; }

    Vec3 operator-(const Vec3& o) const noexcept { return {x - o.x, y - o.y, z - o.z}; }
    Vec3& operator+=(const Vec3& o) noexcept {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    double length() const noexcept { return std::sqrt(x * x + y * y + z * z); }
    // Whether it has a direction: a length above 0 and finite.
    bool hasDirection() const noexcept {
        const double l = length();
        return l > 0.0 && std::isfinite(l);
    }
};

inline Vec3 cross(const Vec3& u, const Vec3& v) noexcept {
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

// The cross product of the edges p -> q and p -> s: twice the area of triangle p, q, s, pointing
// to the side from which its corners run counter-clockwise.
inline Vec3 areaNormal(const TNode& p, const TNode& q, const TNode& s) noexcept {
    const Vec3 origin = Vec3::of(p);
    return cross(Vec3::of(q) - origin, Vec3::of(s) - origin);
}

// A vertex normal from the sum of its triangles' area normals: unit length, or +Z for a vertex
// of no area.
inline TNode vertexNormal(const Vec3& sum) noexcept {
    if (!sum.hasDirection()) {
        return TNode{0.0f, 0.0f, 1.0f};
    }
    const double scale = 1.0 / sum.length();
    return TNode{static_cast<float>(sum.x * scale), static_cast<float>(sum.y * scale),
                 static_cast<float>(sum.z * scale)};
}

} // namespace core
