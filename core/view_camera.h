// The camera that looks at a mesh: an orbit about a target point, its first placement fitted to
// the mesh, and the matrices both the window's view and the offscreen picture draw with.
#pragma once

#include "core/view_mesh.h"

#include <array>

namespace core {

using Vec3f = std::array<float, 3>;
using Mat4f = std::array<float, 16>; // column-major, as OpenGL takes it

struct ViewCamera {
    Vec3f target{};                 // the point looked at and orbited about
    Vec3f up{0.0f, 0.0f, 1.0f};     // the mesh's up axis (+Z, or +Y for a Y-up file)
    Vec3f north{0.0f, 1.0f, 0.0f};  // the image's up on a plane (+Y, or -Z for a Y-up file)
    float distance = 1.0f;          // from the target to the eye
    float yaw = 0.0f;               // radians about up; 0 puts the eye south of the target, looking north
    float pitch = 0.0f;             // radians above the horizontal, within [-pi/2, pi/2]
    float fovY = 0.61086524f;       // vertical field of view, 35 degrees
    float sceneRadius = 1.0f;       // of the mesh's bounds, for the near and far planes

    Vec3f eye() const noexcept;
    Vec3f forward() const noexcept; // unit, from the eye to the target
    Vec3f right() const noexcept;   // unit, screen right
    Vec3f screenUp() const noexcept; // unit, screen up
    Mat4f viewMatrix() const noexcept;
    Mat4f projectionMatrix(float aspect) const noexcept; // aspect = width / height

    // Turns about the target: dYaw about up, dPitch towards looking down; pitch stays within
    // [-pi/2, pi/2].
    void orbit(float dYaw, float dPitch) noexcept;
    // Moves the target across the screen by fractions of the view's height.
    void pan(float dxFraction, float dyFraction) noexcept;
    // factor < 1 comes closer; the distance stays within a sensible range of the scene's size.
    void zoom(float factor) noexcept;
};

// The first view of a mesh: all of it in view at this aspect, a relief looked down on at an angle
// from the south (so a plane shows its image the right way up), a curved or closed mesh (a globe,
// a tube) from its equator.
ViewCamera firstCamera(const ViewMesh& mesh, float aspect);

} // namespace core
