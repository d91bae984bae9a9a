// The orbit camera: its basis from yaw and pitch, its matrices and the moves of the view.
#include "core/view_camera.h"

#include "core/internal/render/vec3_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace core {

namespace {

// Sums of float triples.
using namespace render;

constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;
// The nearest the near plane comes, as a fraction of the scene's radius: a camera inside a tube
// still sees the wall in front of it, and the depth range stays within what a float holds.
constexpr float kNearestFraction = 1e-3f;

// East on a plane: screen right when looking north.
Vec3f east(const ViewCamera& camera) noexcept {
    return cross(camera.north, camera.up);
}

} // namespace

// The eye's direction from the target is built from yaw and pitch directly, never from a world up,
// so the basis stays whole looking straight down or up.
Vec3f ViewCamera::forward() const noexcept {
    const float horizontal = std::cos(pitch);
    const Vec3f away = (north * -std::cos(yaw) + east(*this) * std::sin(yaw)) * horizontal + up * std::sin(pitch);
    return away * -1.0f;
}

Vec3f ViewCamera::right() const noexcept {
    return east(*this) * std::cos(yaw) + north * std::sin(yaw);
}

Vec3f ViewCamera::screenUp() const noexcept {
    return cross(right(), forward());
}

Vec3f ViewCamera::eye() const noexcept {
    return target - forward() * distance;
}

Mat4f ViewCamera::viewMatrix() const noexcept {
    const Vec3f r = right();
    const Vec3f u = screenUp();
    const Vec3f b = forward() * -1.0f;
    const Vec3f e = eye();
    return {r[0], u[0], b[0], 0.0f, r[1],       u[1],       b[1],       0.0f,
            r[2], u[2], b[2], 0.0f, -dot(r, e), -dot(u, e), -dot(b, e), 1.0f};
}

float ViewCamera::nearPlane() const noexcept {
    const float centreDepth = dot(sceneCentre - eye(), forward());
    return std::max(centreDepth - sceneRadius, kNearestFraction * sceneRadius);
}

float ViewCamera::farPlane() const noexcept {
    const float centreDepth = dot(sceneCentre - eye(), forward());
    return std::max(centreDepth + sceneRadius, 2.0f * nearPlane());
}

Mat4f ViewCamera::projectionMatrix(float aspect) const noexcept {
    const float n = nearPlane();
    const float f = farPlane();
    const float focal = 1.0f / std::tan(fovY / 2.0f);
    Mat4f m{};
    m[0] = focal / aspect;
    m[5] = focal;
    m[10] = (f + n) / (n - f);
    m[11] = -1.0f;
    m[14] = 2.0f * f * n / (n - f);
    return m;
}

void ViewCamera::orbit(float dYaw, float dPitch) noexcept {
    if (!std::isfinite(dYaw) || !std::isfinite(dPitch)) {
        return;
    }
    yaw = std::remainder(yaw + dYaw, 2.0f * std::numbers::pi_v<float>);
    pitch = std::clamp(pitch + dPitch, -kHalfPi, kHalfPi);
}

void ViewCamera::pan(float dxFraction, float dyFraction) noexcept {
    if (!std::isfinite(dxFraction) || !std::isfinite(dyFraction)) {
        return;
    }
    const float viewHeight = 2.0f * distance * std::tan(fovY / 2.0f);
    target = target + (right() * dxFraction + screenUp() * dyFraction) * viewHeight;
}

void ViewCamera::zoom(float factor) noexcept {
    if (!(factor > 0.0f) || !std::isfinite(factor)) {
        return;
    }
    distance = std::clamp(distance * factor, kMinZoom * sceneRadius, kMaxZoom * sceneRadius);
}

} // namespace core
