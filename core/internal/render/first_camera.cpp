// The first view of a mesh: which way it is looked at, and from how far.
#include "core/view_camera.h"

#include "core/internal/render/vec3_math.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace core {

namespace {

// Sums of float triples.
using namespace render;

// An offset of the vertices' centroid from the bounds' centre below this fraction of the radius
// is no bulge: a closed globe or tube, looked at from the south.
constexpr float kLeastBulge = 0.01f;

// The yaw that puts the eye on the side the surface bulges to: from the bounds' centre towards
// the vertices' centroid, across the horizontal plane.
float bulgeYaw(const ViewMesh& mesh, const ViewCamera& camera) {
    const std::size_t count = mesh.vertexCount();
    if (count == 0) {
        return 0.0f;
    }
    std::array<double, 3> sum{};
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            sum[axis] += mesh.positions[3 * i + axis];
        }
    }
    Vec3f offset{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        offset[axis] = static_cast<float>(sum[axis] / static_cast<double>(count)) - camera.sceneCentre[axis];
    }
    const float towardsNorth = dot(offset, camera.north);
    const float towardsEast = dot(offset, cross(camera.north, camera.up));
    if (std::hypot(towardsNorth, towardsEast) < kLeastBulge * camera.sceneRadius) {
        return 0.0f;
    }
    // The eye lies at -north cos(yaw) + east sin(yaw) from the target.
    return std::atan2(towardsEast, -towardsNorth);
}

// The least distance at which every corner of the box lies within the picture, the margin kept.
float fittingDistance(const ViewCamera& camera, const ViewBounds& bounds, float aspect) {
    const float usable = 1.0f - 2.0f * kViewMargin;
    const float tanY = std::tan(camera.fovY / 2.0f) * usable;
    const float tanX = std::tan(camera.fovY / 2.0f) * aspect * usable;
    const Vec3f right = camera.right();
    const Vec3f up = camera.screenUp();
    const Vec3f back = camera.forward() * -1.0f;
    float distance = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3f point{(corner & 1) != 0 ? bounds.max[0] : bounds.min[0],
                          (corner & 2) != 0 ? bounds.max[1] : bounds.min[1],
                          (corner & 4) != 0 ? bounds.max[2] : bounds.min[2]};
        const Vec3f offset = point - camera.target;
        // The corner's depth is distance - dot(offset, back); it needs |x| <= tanX depth, |y| <= tanY depth.
        const float needed = std::max(std::abs(dot(offset, right)) / tanX, std::abs(dot(offset, up)) / tanY);
        distance = std::max(distance, dot(offset, back) + needed);
    }
    return std::clamp(distance, ViewCamera::kMinZoom * camera.sceneRadius, ViewCamera::kMaxZoom * camera.sceneRadius);
}

} // namespace

ViewCamera firstCamera(const ViewMesh& mesh, float aspect) {
    ViewCamera camera;
    if (mesh.up == UpAxis::Y) {
        camera.up = {0.0f, 1.0f, 0.0f};
        camera.north = {0.0f, 0.0f, -1.0f};
    }
    if (!(aspect > 0.0f) || !std::isfinite(aspect)) {
        aspect = 1.0f;
    }
    ViewBounds bounds = mesh.bounds;
    if (bounds.empty()) {
        bounds.min = bounds.max = Vec3f{};
    }
    Vec3f size{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        camera.target[axis] = (bounds.min[axis] + bounds.max[axis]) / 2.0f;
        size[axis] = bounds.max[axis] - bounds.min[axis];
    }
    camera.sceneCentre = camera.target;
    const float radius = render::length(size) / 2.0f;
    // A single point still needs a scale to be looked at from.
    camera.sceneRadius = radius > 0.0f ? radius : std::max(1.0f, 1e-3f * render::length(camera.target));

    const float upExtent = std::abs(dot(size, camera.up));
    const float horizontalExtent =
        std::max(std::abs(dot(size, camera.north)), std::abs(dot(size, cross(camera.north, camera.up))));
    if (upExtent < kReliefFlatness * horizontalExtent) {
        camera.pitch = kReliefPitch;
    } else {
        camera.yaw = bulgeYaw(mesh, camera);
    }
    camera.distance = fittingDistance(camera, bounds, aspect);
    return camera;
}

} // namespace core
