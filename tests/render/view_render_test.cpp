// The software view: what a picture shows of a mesh (colours, lighting, drape, depth) and where
// the mesh lands in it.
#include "core/error.h"
#include "core/view_render.h"
#include "tests/render/render_checks.h"
#include "tests/render/view_meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using core::Rgb8;
using namespace rendertest;
using testsupport::Point;

TEST(RenderView, ATriangleFacingTheCameraShowsItsLitColourInTheMiddleAndBackgroundInTheCorners) {
    const Rgb8 red{220, 0, 0};
    core::ViewMesh mesh = testsupport::triangles({{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}});
    mesh.uvs = {0, 0, 1, 0, 0.5f, 1};
    const core::RgbImage redPicture = uniformPicture(4, 4, red);
    const Rgb8 expected{lit(220, facingLight()), 0, 0};
    struct Case {
        const char* name;
        core::RenderOptions options;
        bool flipped;   // the triangle seen from its back
        bool noNormals; // lit as facing the viewer
    };
    core::RenderOptions surface;
    surface.width = 120;
    surface.height = 90;
    surface.surface = red;
    core::RenderOptions draped = surface;
    draped.surface = core::kViewSurface;
    draped.drape = &redPicture;
    const Case cases[] = {{"red surface", surface, false, false},
                          {"red drape", draped, false, false},
                          {"from behind", surface, true, false},
                          {"without normals", surface, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::ViewMesh shown = mesh;
        if (c.flipped) {
            std::swap(shown.indices[1], shown.indices[2]);
            for (float& n : shown.normals) {
                n = -n;
            }
        }
        if (c.noNormals) {
            shown.normals.clear();
        }
        const core::RgbImage image = core::renderView(shown, facingCamera(6.0f, 2.0f), c.options);
        ASSERT_EQ(image.width, 120);
        ASSERT_EQ(image.height, 90);
        ASSERT_EQ(image.rgb.size(), 120u * 90u * 3u);
        EXPECT_TRUE(near(image.at(60, 45), expected, 1)) << text(image.at(60, 45)) << " for " << text(expected);
        for (const auto& [x, y] : {std::pair{0, 0}, {119, 0}, {0, 89}, {119, 89}}) {
            EXPECT_EQ(image.at(x, y), core::kViewBackground) << x << ", " << y;
        }
    }
}

TEST(RenderView, EachPixelsNormalIsTurnedOverWhereItFacesAwayFromTheEye) {
    // A square filling the view, facing the camera, its normals tilted far to the right: at the
    // left edge they still face the eye, at the right edge the eye sees them from behind.
    core::ViewMesh square =
        testsupport::triangles({{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, -5, 0}, {5, 5, 0}, {-5, 5, 0}});
    const float tilt = 0.15f;
    const float size = std::sqrt(1.0f + tilt * tilt);
    for (std::size_t i = 0; i < square.normals.size(); i += 3) {
        square.normals[i] = 1.0f / size;
        square.normals[i + 2] = tilt / size;
    }
    core::RenderOptions options;
    options.width = 200;
    options.height = 100;
    const core::ViewCamera camera = facingCamera(6.0f, 8.0f);
    const core::RgbImage image = core::renderView(square, camera, options);
    const core::Vec3f l = core::kViewLightInCamera;
    const float norm = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    const float facing = (l[0] + tilt * l[2]) / size / norm; // n . L, negative
    ASSERT_LT(facing, 0.0f);
    const std::uint8_t surface = core::kViewSurface[0];
    EXPECT_NEAR(image.at(2, 50)[0], lit(surface, core::kViewAmbient), 1);
    EXPECT_NEAR(image.at(197, 50)[0], lit(surface, core::kViewAmbient - core::kViewDiffuse * facing), 1);
}

// Picture quadrants: red top left, green top right, blue bottom left, yellow bottom right.
TEST(RenderView, ADrapedPlaneFromTheFirstCameraShowsItsImageTheRightWayUp) {
    core::RgbImage quadrants;
    quadrants.width = quadrants.height = 2;
    quadrants.rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    for (const core::UpAxis up : {core::UpAxis::Z, core::UpAxis::Y}) {
        SCOPED_TRACE(up == core::UpAxis::Z ? "Z up" : "Y up");
        const core::ViewMesh tile = testsupport::planeTile(8, 1000.0f, up);
        core::RenderOptions options;
        options.width = 400;
        options.height = 300;
        options.drape = &quadrants;
        const core::RgbImage image = core::renderView(tile, core::firstCamera(tile, 4.0f / 3.0f), options);
        // The centre of each quadrant's pixels, told by which channels are lit.
        double sumX[4] = {};
        double sumY[4] = {};
        int count[4] = {};
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const Rgb8 c = image.at(x, y);
                const bool r = c[0] > 60 && c[0] > 3 * c[2];
                const bool g = c[1] > 60 && c[1] > 3 * c[2];
                const bool b = c[2] > 60 && c[2] > 3 * c[0] && c[2] > 3 * c[1];
                const int quadrant = r && !g && c[1] * 3 < c[0]   ? 0
                                     : g && !r && c[0] * 3 < c[1] ? 1
                                     : b                          ? 2
                                     : r && g                     ? 3
                                                                  : -1;
                if (quadrant >= 0) {
                    sumX[quadrant] += x;
                    sumY[quadrant] += y;
                    ++count[quadrant];
                }
            }
        }
        for (int q = 0; q < 4; ++q) {
            ASSERT_GT(count[q], 1000) << "quadrant " << q;
            sumX[q] /= count[q];
            sumY[q] /= count[q];
        }
        EXPECT_LT(sumX[0] + 40, sumX[1]) << "top left is left of top right";
        EXPECT_LT(sumX[2] + 40, sumX[3]) << "bottom left is left of bottom right";
        EXPECT_LT(sumY[0] + 20, sumY[2]) << "top left is above bottom left";
        EXPECT_LT(sumY[1] + 20, sumY[3]) << "top right is above bottom right";
        // Seen from the south at an angle, the far (top) half looks smaller.
        EXPECT_LT(count[0], count[2]);
        EXPECT_EQ(image.at(0, 0), core::kViewBackground);
    }
}

TEST(RenderView, AGlobeIsRound) {
    const core::ViewMesh ball = testsupport::globe(96, 48, 100.0f);
    core::RenderOptions options;
    options.width = 640;
    options.height = 480;
    const core::RgbImage image = core::renderView(ball, core::firstCamera(ball, 4.0f / 3.0f), options);
    int left = image.width;
    int right = -1;
    int top = image.height;
    int bottom = -1;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.at(x, y) != core::kViewBackground) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    EXPECT_NEAR(width, height, 2);
    EXPECT_GT(height, 200) << "the globe fills a good part of the view";
    EXPECT_NEAR((left + right) / 2.0, image.width / 2.0, 1.5);
    EXPECT_NEAR((top + bottom) / 2.0, image.height / 2.0, 1.5);

    // Lit from over the viewer's left shoulder: the brightest pixels are where the globe's normal
    // points at the light, kViewLightInCamera of its radius up and left of its centre on the screen.
    int brightest = 0;
    for (std::size_t i = 0; i < image.rgb.size(); i += 3) {
        brightest = std::max<int>(brightest, image.rgb[i]);
    }
    double sumX = 0;
    double sumY = 0;
    int count = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.at(x, y)[0] >= brightest - 1) {
                sumX += x + 0.5;
                sumY += y + 0.5;
                ++count;
            }
        }
    }
    const core::Vec3f l = core::kViewLightInCamera;
    const double norm = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    const double radiusPixels = height / 2.0;
    EXPECT_NEAR(sumX / count, image.width / 2.0 + l[0] / norm * radiusPixels, 0.1 * radiusPixels);
    EXPECT_NEAR(sumY / count, image.height / 2.0 - l[1] / norm * radiusPixels, 0.1 * radiusPixels);
}

TEST(RenderView, ADrapeFollowsTheSurfaceInDepthNotTheScreen) {
    // One square of two triangles, seen from the first camera at a slant; the picture red above,
    // blue below, so the colours cross over at v = 1/2: the square's middle line, wherever the
    // perspective puts it, not halfway between its near and far sides on the screen.
    const core::ViewMesh square = testsupport::planeTile(1, 1000.0f, core::UpAxis::Z);
    core::RgbImage halves;
    halves.width = 1;
    halves.height = 2;
    halves.rgb = {255, 0, 0, 0, 0, 255};
    core::RenderOptions options;
    options.width = 400;
    options.height = 300;
    options.drape = &halves;
    const core::ViewCamera camera = core::firstCamera(square, 4.0f / 3.0f);
    const core::RgbImage image = core::renderView(square, camera, options);
    int crossing = -1;
    for (int y = 0; y < image.height && crossing < 0; ++y) {
        if (image.at(200, y) != core::kViewBackground && image.at(200, y)[2] >= image.at(200, y)[0]) {
            crossing = y;
        }
    }
    // The middle line's point (500, 500, 0) through the camera's matrices.
    const core::Mat4f view = camera.viewMatrix();
    const core::Mat4f projection = camera.projectionMatrix(4.0f / 3.0f);
    const float eyeY = view[1] * 500 + view[5] * 500 + view[13];
    const float eyeZ = view[2] * 500 + view[6] * 500 + view[14];
    const float ndcY = projection[5] * eyeY / -eyeZ;
    EXPECT_NEAR(crossing, (1.0f - ndcY) * 150.0f, 1.5f);
}

TEST(RenderView, TheNearerOfTwoOverlappingTrianglesShowsWhicheverIsDrawnFirst) {
    const Point a[3] = {{-2, -2, 0}, {2, -2, 0}, {0, 2, 0}};
    const Point b[3] = {{-2, 2, 1}, {0, -2, 1}, {2, 2, 1}}; // nearer to the camera above
    core::RenderOptions options;
    options.width = options.height = 64;
    for (const bool nearFirst : {false, true}) {
        SCOPED_TRACE(nearFirst ? "nearer drawn first" : "nearer drawn last");
        core::ViewMesh mesh = nearFirst ? testsupport::triangles({b[0], b[1], b[2], a[0], a[1], a[2]})
                                        : testsupport::triangles({a[0], a[1], a[2], b[0], b[1], b[2]});
        // Colour them apart: the nearer one through a drape of green, the other red.
        core::RgbImage picture;
        picture.width = 2;
        picture.height = 1;
        picture.rgb = {255, 0, 0, 0, 255, 0};
        const float nearU = 0.75f;
        const float farU = 0.25f;
        mesh.uvs.clear();
        for (int i = 0; i < 6; ++i) {
            mesh.uvs.insert(mesh.uvs.end(), {(i < 3) == nearFirst ? nearU : farU, 0.5f});
        }
        options.drape = &picture;
        const core::RgbImage image = core::renderView(mesh, facingCamera(10.0f, 3.0f), options);
        // Both cover the centre; the nearer is green there.
        const Rgb8 centre = image.at(32, 32);
        EXPECT_GT(centre[1], 100) << text(centre);
        EXPECT_EQ(centre[0], 0) << text(centre);
    }
}

TEST(RenderView, ASideOutsideOneToTheLargestIsRefused) {
    const core::ViewMesh mesh = testsupport::triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    for (const auto& [width, height] : {std::pair{0, 10}, {10, 0}, {-3, 10}, {core::kMaxRenderSide + 1, 10}}) {
        core::RenderOptions options;
        options.width = width;
        options.height = height;
        EXPECT_THROW(core::renderView(mesh, facingCamera(5.0f, 1.0f), options), core::Error) << width << "x" << height;
    }
}

} // namespace
