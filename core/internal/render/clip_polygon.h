// Cutting a triangle in clip space to the part in front of the near plane and within a wide
// band around the picture, so that a triangle reaching behind the eye is drawn in part, not lost.
#pragma once

#include "core/view_camera.h"

#include <array>
#include <cstddef>

namespace core::render {

// A corner in clip space (x and y before the division by w; w is the depth in front of the
// eye) with what is interpolated across the triangle.
struct ClipVertex {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    Vec3f normal{};
    float u = 0.0f;
    float v = 0.0f;
    bool edgeToNext = true; // the side from this corner to the next is an edge of the mesh
};

// A triangle cut by up to five planes has at most eight corners.
struct ClipPolygon {
    std::array<ClipVertex, 8> corners{};
    std::size_t size = 0;
};

// The part of triangle (a, b, c) with w >= nearW, |x| <= bandX w and |y| <= bandY w; fewer than
// three corners when nothing is left. A side along a cut is no edge of the mesh.
ClipPolygon clipTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, float nearW, float bandX,
                         float bandY);

} // namespace core::render
