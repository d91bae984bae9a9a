// The software view's raster: no pixel lost between triangles or behind the eye, and mesh edges
// drawn where they are and nowhere else.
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

TEST(RenderView, FromInsideAClosedTubeItsInnerWallFillsTheViewAroundTheFarOpening) {
    // Two rows only: every wall triangle reaches from the far end to behind the eye, so nothing
    // is seen unless triangles are cut at the near plane.
    const core::ViewMesh tube = testsupport::closedTube(48, 2, 100.0f, 1000.0f);
    core::ViewCamera camera = core::firstCamera(tube, 4.0f / 3.0f);
    camera.orbit(0.0f, kPi / 2);
    camera.distance = 300.0f; // the eye on the axis at z = 800, looking down at the open end z = 0
    core::RenderOptions options;
    options.width = 200;
    options.height = 150;
    const core::RgbImage image = core::renderView(tube, camera, options);
    // The far opening, 100 / 800 of the way to the edge of a 35 degree view, shows the background.
    EXPECT_EQ(image.at(100, 75), core::kViewBackground);
    const float openingPixels = 75.0f * (100.0f / 800.0f) / std::tan(camera.fovY / 2);
    int brighter = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const float r = std::hypot(static_cast<float>(x) + 0.5f - 100.0f, static_cast<float>(y) + 0.5f - 75.0f);
            if (r < openingPixels + 2.0f) {
                continue;
            }
            const Rgb8 c = image.at(x, y);
            ASSERT_NE(c, core::kViewBackground) << "at " << x << ", " << y;
            // At least ambient light on the wall's inside, and the light reaching some of it.
            EXPECT_GE(c[0] + 1, lit(core::kViewSurface[0], core::kViewAmbient));
            brighter += c[0] > lit(core::kViewSurface[0], core::kViewAmbient) + 20 ? 1 : 0;
        }
    }
    EXPECT_GT(brighter, 1000);
}

TEST(RenderView, TrianglesMeetingAtPixelCentresLeaveNoGap) {
    // Four triangles about the centre of a picture of odd size: their shared sides run along the
    // middle column and row, through pixel centres, where only a fill rule decides.
    const core::ViewMesh pinwheel = testsupport::triangles({{0, 0, 0},
                                                            {1, -1, 0},
                                                            {1, 1, 0},
                                                            {0, 0, 0},
                                                            {1, 1, 0},
                                                            {-1, 1, 0},
                                                            {0, 0, 0},
                                                            {-1, 1, 0},
                                                            {-1, -1, 0},
                                                            {0, 0, 0},
                                                            {-1, -1, 0},
                                                            {1, -1, 0}});
    core::RenderOptions options;
    options.width = options.height = 101;
    const core::RgbImage image = core::renderView(pinwheel, facingCamera(5.0f, 2.0f), options);
    EXPECT_EQ(countOf(image, core::kViewBackground, 30, 30, 71, 71), 0);
    EXPECT_NE(image.at(50, 50), core::kViewBackground);
}

TEST(RenderView, EdgesAreDrawnAlongTheSidesOfEachTriangleAndNotInside) {
    const Point corners[3] = {{-1.5f, -1.2f, 0}, {1.4f, -1.0f, 0}, {-0.2f, 1.3f, 0}};
    const core::ViewMesh mesh = testsupport::triangles({corners[0], corners[1], corners[2]});
    const core::ViewCamera camera = facingCamera(6.0f, 2.0f);
    core::RenderOptions options;
    options.width = 160;
    options.height = 120;
    options.edges = true;
    const core::RgbImage image = core::renderView(mesh, camera, options);
    // The corners on the screen, from the camera's own projection.
    const float focal = 1.0f / std::tan(camera.fovY / 2);
    const float aspect = 160.0f / 120.0f;
    float sx[3];
    float sy[3];
    for (int i = 0; i < 3; ++i) {
        const float depth = camera.distance - corners[i][2];
        sx[i] = (corners[i][0] * focal / aspect / depth + 1.0f) * 80.0f;
        sy[i] = (1.0f - corners[i][1] * focal / depth) * 60.0f;
    }
    int edgePixels = 0;
    int shaded = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const float px = static_cast<float>(x) + 0.5f;
            const float py = static_cast<float>(y) + 0.5f;
            float nearest = 1e9f;
            bool inside = true;
            for (int i = 0; i < 3; ++i) {
                const int j = (i + 1) % 3;
                const float dx = sx[j] - sx[i];
                const float dy = sy[j] - sy[i];
                // Counter-clockwise to the viewer is clockwise with y down: inside is to the left.
                const float signedDistance = (dx * (py - sy[i]) - dy * (px - sx[i])) / std::hypot(dx, dy);
                inside = inside && signedDistance < 0.0f;
                nearest = std::min(nearest, std::abs(signedDistance));
            }
            const Rgb8 c = image.at(x, y);
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            if (inside && nearest < 0.35f) {
                EXPECT_EQ(c, core::kViewEdge);
                ++edgePixels;
            } else if (inside && nearest > 0.65f) {
                EXPECT_NE(c, core::kViewEdge);
                EXPECT_NE(c, core::kViewBackground);
                ++shaded;
            } else if (!inside && nearest > 0.05f) {
                EXPECT_EQ(c, core::kViewBackground);
            }
        }
    }
    EXPECT_GT(edgePixels, 50);
    EXPECT_GT(shaded, 1000);
}

TEST(RenderView, AGroundReachingBehindTheEyeIsCutAtTheNearPlaneWithoutDrawingTheCutAsAnEdge) {
    // A long strip of ground, the eye 1 unit above it looking north and a little down, the near
    // plane 3 units ahead: both triangles reach behind the eye and across the near plane, so they
    // must be cut there. The cut is no edge of the mesh and draws none; the strip's diagonal does.
    const core::ViewMesh ground = testsupport::triangles(
        {{-10, -100, 0}, {10, -100, 0}, {10, 100, 0}, {-10, -100, 0}, {10, 100, 0}, {-10, 100, 0}});
    core::ViewCamera camera;
    camera.pitch = 0.3f;
    camera.distance = 1.0f / std::sin(0.3f);
    camera.target = {0, camera.distance * std::cos(0.3f), 0};
    camera.sceneRadius = 3000.0f;
    ASSERT_FLOAT_EQ(camera.nearPlane(), 3.0f);
    core::RenderOptions options;
    options.width = 120;
    options.height = 90;
    options.edges = true;
    const core::RgbImage image = core::renderView(ground, camera, options);
    // Nearer than the near plane nothing is left: the bottom row is background. Halfway up, the
    // strip spans the whole view.
    EXPECT_EQ(countOf(image, core::kViewBackground, 0, 89, 120, 90), 120);
    EXPECT_EQ(countOf(image, core::kViewBackground, 0, 45, 120, 46), 0);
    int cutEdges = 0;
    int columnsCut = 0;
    for (int x = 0; x < image.width; ++x) {
        int y = image.height - 1;
        while (y >= 0 && image.at(x, y) == core::kViewBackground) {
            --y;
        }
        ASSERT_GT(y, 45) << "column " << x;
        columnsCut += y < image.height - 1 ? 1 : 0;
        cutEdges += image.at(x, y) == core::kViewEdge ? 1 : 0;
    }
    EXPECT_EQ(columnsCut, 120);
    EXPECT_LE(cutEdges, 4) << "only where the diagonal meets the cut";
    EXPECT_GT(countOf(image, core::kViewEdge, 0, 0, 120, 90), 40) << "the diagonal";
}

TEST(RenderView, CornersThatAreNoNumbersOrNoCornersLeaveTheRestDrawn) {
    const float nan = std::nanf("");
    const float huge = 3e38f;
    core::ViewMesh mesh = testsupport::triangles({{-1, -1, 0},
                                                  {1, -1, 0},
                                                  {0, 1, 0}, // drawn
                                                  {nan, 0, 0},
                                                  {1, 0, 0},
                                                  {0, 1, 0}, // a NaN corner
                                                  {-huge, 0, 0},
                                                  {huge, 0, 0},
                                                  {0, huge, 0}, // beyond any grid
                                                  {0, 0, 1e-9f},
                                                  {0, 0, 5.9f},
                                                  {0, 0.1f, 5.99f}}); // at the eye
    mesh.indices.insert(mesh.indices.end(), {0, 1, 999});             // a corner the mesh does not have
    mesh.normals[0] = nan;
    core::RenderOptions options;
    options.width = 64;
    options.height = 48;
    options.edges = true;
    const core::RgbImage image = core::renderView(mesh, facingCamera(6.0f, 2.0f), options);
    EXPECT_NE(image.at(32, 30), core::kViewBackground);
}

} // namespace
