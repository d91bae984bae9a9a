// What the software view's tests share: the expected colour of lit surfaces, a camera facing the
// plane z = 0, and counts of pixels.
#pragma once

#include "core/view_render.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>

namespace rendertest {

using core::Rgb8;

inline constexpr float kPi = std::numbers::pi_v<float>;

// The light's weight on a surface facing the viewer, from the constants.
inline float facingLight() {
    const core::Vec3f l = core::kViewLightInCamera;
    return core::kViewAmbient + core::kViewDiffuse * l[2] / std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
}

inline std::uint8_t lit(std::uint8_t channel, float light) {
    return static_cast<std::uint8_t>(std::lround(channel * light));
}

inline bool near(const Rgb8& a, const Rgb8& b, int tolerance) {
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::abs(a[i] - b[i]) > tolerance) {
            return false;
        }
    }
    return true;
}

inline std::string text(const Rgb8& c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

// A camera straight in front of the plane z = 0, looking down -Z at the origin, +X right.
inline core::ViewCamera facingCamera(float distance, float sceneRadius) {
    core::ViewCamera camera;
    camera.pitch = kPi / 2;
    camera.distance = distance;
    camera.sceneRadius = sceneRadius;
    return camera;
}

inline core::RgbImage uniformPicture(int width, int height, const Rgb8& colour) {
    core::RgbImage picture;
    picture.width = width;
    picture.height = height;
    for (int i = 0; i < width * height; ++i) {
        picture.rgb.insert(picture.rgb.end(), colour.begin(), colour.end());
    }
    return picture;
}

inline int countOf(const core::RgbImage& image, const Rgb8& colour, int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            count += image.at(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

} // namespace rendertest
