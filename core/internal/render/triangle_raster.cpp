// Filling one screen triangle of the software view.
#include "core/internal/render/triangle_raster.h"

#include "core/internal/render/vec3_math.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace core::render {

namespace {

// Pixels nearer than this to a mesh edge, in pixels, show the edge.
constexpr float kEdgeHalfWidth = 0.5f;

// One side of a triangle as an edge function: twice the signed area of (from, to, p), in square
// sub-pixels, positive inside a triangle of positive area.
struct EdgeFunction {
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    std::int64_t atOrigin = 0; // the value at sub-pixel (0, 0)
    std::int64_t bias = 0;     // 0 on a top or left side, which keeps pixel centres lying on it; else -1

    EdgeFunction(const RasterVertex& from, const RasterVertex& to) noexcept
        : dx(to.x - from.x), dy(to.y - from.y), atOrigin(dx * -from.y - dy * -from.x) {
        // With y down and a positive area, a top side runs right along a row and a left side runs up.
        const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        bias = topLeft ? 0 : -1;
    }

    std::int64_t at(std::int64_t x, std::int64_t y) const noexcept { return atOrigin + dx * y - dy * x; }
};

std::uint8_t scaled(std::uint8_t channel, float factor) noexcept {
    return static_cast<std::uint8_t>(std::min(255.0f, static_cast<float>(channel) * factor + 0.5f));
}

// x clamped to [0, limit]; NaN gives 0.
float clampedTexel(float x, float limit) noexcept {
    return x >= 0.0f ? std::min(x, limit) : 0.0f;
}

} // namespace

TriangleRaster::TriangleRaster(const RenderOptions& options, float tanHalfFovX, float tanHalfFovY, bool draped)
    : m_width(options.width),
      m_height(options.height),
      m_light(normalised(kViewLightInCamera)),
      m_pixelToTanX(2.0f * tanHalfFovX / static_cast<float>(options.width)),
      m_pixelToTanY(2.0f * tanHalfFovY / static_cast<float>(options.height)),
      m_surface(options.surface),
      m_drape(draped ? options.drape : nullptr),
      m_edges(options.edges) {
    const auto pixels = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
    m_depth.assign(pixels, 0.0f);
    m_image.width = m_width;
    m_image.height = m_height;
    m_image.rgb.resize(3 * pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        std::copy(kViewBackground.begin(), kViewBackground.end(), m_image.rgb.begin() + static_cast<long>(3 * i));
    }
}

RgbImage TriangleRaster::take() {
    return std::move(m_image);
}

Rgb8 TriangleRaster::drapeTexel(float u, float v) const noexcept {
    const RgbImage& picture = *m_drape;
    // Texel centres lie at half-integers; v = 0 is the picture's top row.
    const float x = clampedTexel(u * static_cast<float>(picture.width) - 0.5f, static_cast<float>(picture.width - 1));
    const float y = clampedTexel(v * static_cast<float>(picture.height) - 0.5f, static_cast<float>(picture.height - 1));
    const int x0 = static_cast<int>(x);
    const int y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, picture.width - 1);
    const int y1 = std::min(y0 + 1, picture.height - 1);
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    const std::uint8_t* row0 = picture.rgb.data() + 3 * static_cast<std::size_t>(y0) * picture.width;
    const std::uint8_t* row1 = picture.rgb.data() + 3 * static_cast<std::size_t>(y1) * picture.width;
    Rgb8 texel{};
    for (int channel = 0; channel < 3; ++channel) {
        const float top = row0[3 * x0 + channel] + fx * (row0[3 * x1 + channel] - row0[3 * x0 + channel]);
        const float bottom = row1[3 * x0 + channel] + fx * (row1[3 * x1 + channel] - row1[3 * x0 + channel]);
        texel[static_cast<std::size_t>(channel)] = static_cast<std::uint8_t>(top + fy * (bottom - top) + 0.5f);
    }
    return texel;
}

Rgb8 TriangleRaster::shade(Vec3f normal, std::int64_t x, std::int64_t y, float u, float v) const noexcept {
    const Rgb8 base = m_drape != nullptr ? drapeTexel(u, v) : m_surface;
    // From the pixel's centre towards the eye, in the camera's axes.
    const Vec3f towardsEye{(static_cast<float>(m_width) / 2.0f - static_cast<float>(x) - 0.5f) * m_pixelToTanX,
                           (static_cast<float>(y) + 0.5f - static_cast<float>(m_height) / 2.0f) * m_pixelToTanY, 1.0f};
    const float size = length(normal);
    normal = size > 0.0f ? normal * (1.0f / size) : normalised(towardsEye);
    if (dot(normal, towardsEye) < 0.0f) {
        normal = normal * -1.0f;
    }
    const float light = kViewAmbient + kViewDiffuse * std::max(0.0f, dot(normal, m_light));
    return {scaled(base[0], light), scaled(base[1], light), scaled(base[2], light)};
}

void TriangleRaster::draw(RasterVertex a, RasterVertex b, RasterVertex c, unsigned edges) {
    std::int64_t area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (area == 0) {
        return;
    }
    // With y down, a triangle counter-clockwise to the viewer has a negative area: put its
    // corners the other way round, so that inside is where every edge function is positive.
    if (area < 0) {
        std::swap(b, c);
        area = -area;
        edges = (edges & kEdge12) | ((edges & kEdge01) != 0 ? kEdge20 : 0u) | ((edges & kEdge20) != 0 ? kEdge01 : 0u);
    }
    // Pixel centres lie at half a pixel; the box of those the triangle may cover.
    const std::int64_t half = kSubPixels / 2;
    const std::int64_t minX =
        std::max<std::int64_t>((std::min({a.x, b.x, c.x}) - half + kSubPixels - 1) >> kSubPixelBits, 0);
    const std::int64_t maxX = std::min<std::int64_t>((std::max({a.x, b.x, c.x}) - half) >> kSubPixelBits, m_width - 1);
    const std::int64_t minY =
        std::max<std::int64_t>((std::min({a.y, b.y, c.y}) - half + kSubPixels - 1) >> kSubPixelBits, 0);
    const std::int64_t maxY = std::min<std::int64_t>((std::max({a.y, b.y, c.y}) - half) >> kSubPixelBits, m_height - 1);
    if (minX > maxX || minY > maxY) {
        return;
    }
    // e0 weighs corner a (it is the side opposite), e1 corner b, e2 corner c.
    const EdgeFunction e0(b, c);
    const EdgeFunction e1(c, a);
    const EdgeFunction e2(a, b);
    const float inverseArea = 1.0f / static_cast<float>(area);
    // For edges: the distance in pixels is the edge function over the side's length, both in sub-pixels.
    float toPixels[3] = {0.0f, 0.0f, 0.0f};
    if (m_edges) {
        const EdgeFunction* sides[3] = {&e0, &e1, &e2};
        const unsigned bits[3] = {kEdge12, kEdge20, kEdge01};
        for (int i = 0; i < 3; ++i) {
            const double length = std::hypot(static_cast<double>(sides[i]->dx), static_cast<double>(sides[i]->dy));
            toPixels[i] = (edges & bits[i]) != 0 ? static_cast<float>(1.0 / (length * kSubPixels)) : 0.0f;
        }
    }
    const std::int64_t stepX = kSubPixels;
    for (std::int64_t y = minY; y <= maxY; ++y) {
        const std::int64_t sampleY = y * kSubPixels + half;
        const std::int64_t sampleX = minX * kSubPixels + half;
        std::int64_t w0 = e0.at(sampleX, sampleY);
        std::int64_t w1 = e1.at(sampleX, sampleY);
        std::int64_t w2 = e2.at(sampleX, sampleY);
        std::size_t pixel = static_cast<std::size_t>(y) * m_width + static_cast<std::size_t>(minX);
        for (std::int64_t x = minX; x <= maxX;
             ++x, ++pixel, w0 -= e0.dy * stepX, w1 -= e1.dy * stepX, w2 -= e2.dy * stepX) {
            if (w0 + e0.bias < 0 || w1 + e1.bias < 0 || w2 + e2.bias < 0) {
                continue;
            }
            const float b0 = static_cast<float>(w0) * inverseArea;
            const float b1 = static_cast<float>(w1) * inverseArea;
            const float b2 = static_cast<float>(w2) * inverseArea;
            const float inverseDepth = b0 * a.inverseDepth + b1 * b.inverseDepth + b2 * c.inverseDepth;
            if (!(inverseDepth > m_depth[pixel])) {
                continue;
            }
            m_depth[pixel] = inverseDepth;
            std::uint8_t* out = m_image.rgb.data() + 3 * pixel;
            if (m_edges) {
                const float nearest =
                    std::min({toPixels[0] > 0.0f ? static_cast<float>(w0) * toPixels[0] : kEdgeHalfWidth,
                              toPixels[1] > 0.0f ? static_cast<float>(w1) * toPixels[1] : kEdgeHalfWidth,
                              toPixels[2] > 0.0f ? static_cast<float>(w2) * toPixels[2] : kEdgeHalfWidth});
                if (nearest < kEdgeHalfWidth) {
                    std::copy(kViewEdge.begin(), kViewEdge.end(), out);
                    continue;
                }
            }
            // Interpolated in 3D rather than on the screen: weights over depth, renormalised.
            const float toWeights = 1.0f / inverseDepth;
            const float p0 = b0 * a.inverseDepth * toWeights;
            const float p1 = b1 * b.inverseDepth * toWeights;
            const float p2 = b2 * c.inverseDepth * toWeights;
            const Vec3f normal = a.normal * p0 + b.normal * p1 + c.normal * p2;
            const Rgb8 colour =
                m_drape != nullptr ? shade(normal, x, y, p0 * a.u + p1 * b.u + p2 * c.u, p0 * a.v + p1 * b.v + p2 * c.v)
                                   : shade(normal, x, y, 0.0f, 0.0f);
            std::copy(colour.begin(), colour.end(), out);
        }
    }
}

} // namespace core::render
