// The software view: corners to clip space once each, triangles cut where they reach behind the
// eye, filled by the triangle raster.
#include "core/view_render.h"

#include "core/error.h"
#include "core/internal/render/clip_polygon.h"
#include "core/internal/render/triangle_raster.h"
#include "core/internal/render/vec3_math.h"

#include <cmath>
#include <string>
#include <vector>

namespace core {

namespace {

// Sums of float triples.
using namespace render;

// Corners further than this many pixels beyond the picture are cut off before the sub-pixel
// grid, so the edge functions' products stay well within 64 bits.
constexpr float kGuardBandPixels = 262144.0f;

// Column-major 4 x 4 product a b.
Mat4f multiply(const Mat4f& a, const Mat4f& b) noexcept {
    Mat4f m{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += a[static_cast<std::size_t>(k * 4 + row)] * b[static_cast<std::size_t>(column * 4 + k)];
            }
            m[static_cast<std::size_t>(column * 4 + row)] = sum;
        }
    }
    return m;
}

// The view and what the triangles' corners become in it.
class ViewDrawing {
public:
    ViewDrawing(const ViewMesh& mesh, const ViewCamera& camera, const RenderOptions& options)
        : m_mesh(mesh),
          m_width(static_cast<float>(options.width)),
          m_height(static_cast<float>(options.height)),
          m_near(camera.nearPlane()),
          m_bandX(2.0f * kGuardBandPixels / m_width),
          m_bandY(2.0f * kGuardBandPixels / m_height),
          m_hasNormals(mesh.normals.size() == mesh.positions.size()),
          m_draped(options.drape != nullptr && options.drape->width > 0 && options.drape->height > 0 &&
                   options.drape->rgb.size() ==
                       3 * static_cast<std::size_t>(options.drape->width) * options.drape->height &&
                   mesh.uvs.size() == 2 * mesh.vertexCount()),
          m_right(camera.right()),
          m_up(camera.screenUp()),
          m_back(camera.forward() * -1.0f),
          m_raster(options, std::tan(camera.fovY / 2.0f) * m_width / m_height, std::tan(camera.fovY / 2.0f), m_draped) {
        transformCorners(multiply(camera.projectionMatrix(m_width / m_height), camera.viewMatrix()));
    }

    void drawTriangles() {
        const std::size_t corners = m_mesh.vertexCount();
        for (std::size_t t = 0; t < m_mesh.triangleCount(); ++t) {
            const std::uint32_t* index = &m_mesh.indices[3 * t];
            if (index[0] >= corners || index[1] >= corners || index[2] >= corners) {
                continue;
            }
            if (m_onScreen[index[0]] && m_onScreen[index[1]] && m_onScreen[index[2]]) {
                m_raster.draw(m_screen[index[0]], m_screen[index[1]], m_screen[index[2]], kAllEdges);
            } else {
                drawCut(index);
            }
        }
    }

    RgbImage take() { return m_raster.take(); }

private:
    // The corner's normal in the camera's axes, where the light is given; none when the mesh has none.
    Vec3f normalOf(std::size_t corner) const noexcept {
        if (!m_hasNormals) {
            return {};
        }
        const Vec3f n{m_mesh.normals[3 * corner], m_mesh.normals[3 * corner + 1], m_mesh.normals[3 * corner + 2]};
        return {dot(n, m_right), dot(n, m_up), dot(n, m_back)};
    }

    // Clip space for every corner, and the screen for those well in front of the eye.
    void transformCorners(const Mat4f& m) {
        const std::size_t count = m_mesh.vertexCount();
        m_clip.resize(count);
        m_screen.resize(count);
        m_onScreen.assign(count, 0);
        for (std::size_t i = 0; i < count; ++i) {
            const float* p = &m_mesh.positions[3 * i];
            ClipVertex& clip = m_clip[i];
            clip.x = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
            clip.y = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
            clip.w = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
            clip.normal = normalOf(i);
            if (m_draped) {
                clip.u = m_mesh.uvs[2 * i];
                clip.v = m_mesh.uvs[2 * i + 1];
            }
            m_onScreen[i] = project(clip, m_screen[i]) ? 1 : 0;
        }
    }

    // The corner on the sub-pixel grid, when it lies in front of the near plane and within the
    // guard band (NaN never does).
    bool project(const ClipVertex& clip, RasterVertex& out) const noexcept {
        if (!(clip.w >= m_near) || !(std::abs(clip.x) <= m_bandX * clip.w) || !(std::abs(clip.y) <= m_bandY * clip.w)) {
            return false;
        }
        const float inverse = 1.0f / clip.w;
        const float x = (clip.x * inverse + 1.0f) * 0.5f * m_width;
        const float y = (1.0f - clip.y * inverse) * 0.5f * m_height;
        out.x = std::llround(x * static_cast<float>(kSubPixels));
        out.y = std::llround(y * static_cast<float>(kSubPixels));
        out.inverseDepth = inverse;
        out.normal = clip.normal;
        out.u = clip.u;
        out.v = clip.v;
        return true;
    }

    // A triangle reaching behind the near plane or far beyond the picture: the part left after
    // the cut, as a fan.
    void drawCut(const std::uint32_t* index) {
        // Nothing to cut when it lies wholly behind the eye or wholly to one side.
        const ClipVertex& a = m_clip[index[0]];
        const ClipVertex& b = m_clip[index[1]];
        const ClipVertex& c = m_clip[index[2]];
        if ((a.w < m_near && b.w < m_near && c.w < m_near) || (a.x > a.w && b.x > b.w && c.x > c.w) ||
            (a.x < -a.w && b.x < -b.w && c.x < -c.w) || (a.y > a.w && b.y > b.w && c.y > c.w) ||
            (a.y < -a.w && b.y < -b.w && c.y < -c.w)) {
            return;
        }
        const ClipPolygon polygon = clipTriangle(a, b, c, m_near, m_bandX, m_bandY);
        RasterVertex screen[8];
        // The cut corners lie on the planes, where rounding may leave them a hair outside.
        const float nearW = m_near;
        for (std::size_t i = 0; i < polygon.size; ++i) {
            ClipVertex corner = polygon.corners[i];
            corner.w = std::max(corner.w, nearW);
            corner.x = std::clamp(corner.x, -m_bandX * corner.w, m_bandX * corner.w);
            corner.y = std::clamp(corner.y, -m_bandY * corner.w, m_bandY * corner.w);
            if (!project(corner, screen[i])) {
                return;
            }
        }
        const std::size_t last = polygon.size - 1;
        for (std::size_t i = 1; i + 1 < polygon.size; ++i) {
            unsigned edges = 0;
            edges |= i == 1 && polygon.corners[0].edgeToNext ? kEdge01 : 0u;
            edges |= polygon.corners[i].edgeToNext ? kEdge12 : 0u;
            edges |= i + 1 == last && polygon.corners[last].edgeToNext ? kEdge20 : 0u;
            m_raster.draw(screen[0], screen[i], screen[i + 1], edges);
        }
    }

    const ViewMesh& m_mesh;
    float m_width;
    float m_height;
    float m_near;
    float m_bandX;
    float m_bandY;
    bool m_hasNormals;
    bool m_draped;
    Vec3f m_right;
    Vec3f m_up;
    Vec3f m_back;
    TriangleRaster m_raster;
    std::vector<ClipVertex> m_clip;
    std::vector<RasterVertex> m_screen;
    std::vector<unsigned char> m_onScreen;
};

} // namespace

Rgb8 RgbImage::at(int x, int y) const noexcept {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return {};
    }
    const std::size_t i = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x);
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

RgbImage renderView(const ViewMesh& mesh, const ViewCamera& camera, const RenderOptions& options) {
    if (options.width < 1 || options.height < 1 || options.width > kMaxRenderSide || options.height > kMaxRenderSide) {
        throw Error("A picture of " + std::to_string(options.width) + " x " + std::to_string(options.height) +
                        " pixels cannot be drawn: each side must be 1 to " + std::to_string(kMaxRenderSide),
                    Cause::ImageTooLarge);
    }
    ViewDrawing drawing(mesh, camera, options);
    drawing.drawTriangles();
    return drawing.take();
}

} // namespace core
