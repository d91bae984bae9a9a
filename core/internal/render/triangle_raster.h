// Filling one screen triangle of the software view: coverage by the top-left rule on a grid of
// sub-pixels, the depth test, and the shading of each pixel that the triangle wins.
#pragma once

#include "core/view_render.h"

#include <cstdint>
#include <vector>

namespace core::render {

// Bits of sub-pixel precision of the corners of screen triangles.
inline constexpr int kSubPixelBits = 8;
inline constexpr std::int64_t kSubPixels = std::int64_t{1} << kSubPixelBits;

// A triangle's corner on the screen: its position in sub-pixels (x right, y down from the top
// left corner), 1 / depth, and what is interpolated across the triangle: the normal in the
// camera's axes (right, screen up, towards the viewer), the texture coordinates.
struct RasterVertex {
    std::int64_t x = 0;
    std::int64_t y = 0;
    float inverseDepth = 0.0f;
    Vec3f normal{};
    float u = 0.0f;
    float v = 0.0f;
};

// Which sides of a triangle (corner 0 to 1, 1 to 2, 2 to 0) are edges of the mesh, drawn when
// edges are shown; a side made by clipping is none.
enum EdgeBits : unsigned { kEdge01 = 1u, kEdge12 = 2u, kEdge20 = 4u, kAllEdges = 7u };

// The picture being drawn and how each of its pixels is shaded.
class TriangleRaster {
public:
    // tanHalfFovX, tanHalfFovY: the view's extent at unit depth, to tell which way each pixel looks.
    TriangleRaster(const RenderOptions& options, float tanHalfFovX, float tanHalfFovY, bool draped);

    // Fills the pixels whose centres the triangle covers and that are nearer than what they show.
    // Each pixel's normal is turned over when it faces away from the viewer, so both sides of a
    // surface are lit alike; a corner without a normal is lit as if it faced the viewer.
    void draw(RasterVertex a, RasterVertex b, RasterVertex c, unsigned edges);

    // The picture; the raster is spent.
    RgbImage take();

private:
    Rgb8 shade(Vec3f normal, std::int64_t x, std::int64_t y, float u, float v) const noexcept;
    Rgb8 drapeTexel(float u, float v) const noexcept;

    int m_width;
    int m_height;
    Vec3f m_light; // the unit direction towards the light, in the camera's axes
    float m_pixelToTanX;
    float m_pixelToTanY;
    Rgb8 m_surface;
    const RgbImage* m_drape; // null when there is no picture to drape
    bool m_edges;
    std::vector<float> m_depth; // 1 / depth of what each pixel shows; 0 for the background
    RgbImage m_image;
};

} // namespace core::render
