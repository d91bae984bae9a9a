// The camera that looks at a mesh: an orbit about a target point, its first placement fitted to
// the mesh, and the matrices both the window's view and the offscreen picture draw with.
#pragma once

#include "core/view_mesh.h"

#include <array>

namespace core {

using Vec3f = std::array<float, 3>;
using Mat4f = std::array<float, 16>; // column-major, as OpenGL takes it

struct ViewCamera {
    Vec3f target{};                // the point looked at and orbited about
    Vec3f up{0.0f, 0.0f, 1.0f};    // the mesh's up axis (+Z, or +Y for a Y-up file)
    Vec3f north{0.0f, 1.0f, 0.0f}; // the image's up on a plane (+Y, or -Z for a Y-up file)
    float distance = 1.0f;         // from the target to the eye
    float yaw = 0.0f;              // radians about up; 0 puts the eye south of the target, looking north
    float pitch = 0.0f;            // radians above the horizontal, within [-pi/2, pi/2]
    float fovY = 0.61086524f;      // vertical field of view, 35 degrees
    float sceneRadius = 1.0f;      // of the mesh's bounds, for the near and far planes
    Vec3f sceneCentre{};           // of the mesh's bounds: the near and far planes enclose the
                                   // sphere of sceneRadius about it, wherever the target was panned

    Vec3f eye() const noexcept;
    Vec3f forward() const noexcept;  // unit, from the eye to the target
    Vec3f right() const noexcept;    // unit, screen right
    Vec3f screenUp() const noexcept; // unit, screen up
    Mat4f viewMatrix() const noexcept;
    Mat4f projectionMatrix(float aspect) const noexcept; // aspect = width / height
    // The near and far planes' distances from the eye along forward(): the scene's sphere between
    // them, near kept positive (a small fraction of sceneRadius when the eye is inside the sphere).
    float nearPlane() const noexcept;
    float farPlane() const noexcept;

    // Turns about the target: dYaw about up, dPitch towards looking down; pitch stays within
    // [-pi/2, pi/2].
    void orbit(float dYaw, float dPitch) noexcept;
    // Moves the target across the screen by fractions of the view's height at the target: by
    // dxFraction along right() and dyFraction along screenUp(), so the scene seems to slide the
    // other way (a pointer dragged dx right and dy down, in view heights, carries the scene with
    // it through pan(-dx, dy)).
    void pan(float dxFraction, float dyFraction) noexcept;
    // factor < 1 comes closer; the distance stays within [kMinZoom, kMaxZoom] times sceneRadius.
    // A factor that is not a positive number changes nothing, as do non-finite steps elsewhere.
    void zoom(float factor) noexcept;

    static constexpr float kMinZoom = 0.01f;
    static constexpr float kMaxZoom = 100.0f;
};

// The first view of a mesh: all of it in view at this aspect, a relief looked down on at an angle
// from the south (so a plane shows its image the right way up), a curved or closed mesh (a globe,
// a tube) from its equator, on the side it bulges to. A mesh is a relief when its extent along up
// is below kReliefFlatness times its larger horizontal extent. The distance is the least at which
// every corner of the bounds lies within the picture, kViewMargin of each side kept free.
ViewCamera firstCamera(const ViewMesh& mesh, float aspect);

inline constexpr float kReliefFlatness = 0.5f;
inline constexpr float kReliefPitch = 0.87266463f; // 50 degrees
inline constexpr float kViewMargin = 0.04f;

} // namespace core
