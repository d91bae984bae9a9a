// The orbit camera: its first placement fitted to a mesh, its basis at every pitch, and its moves
// checked through the matrices it hands to the renderers.
#include "core/view_camera.h"
#include "tests/render/view_meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

using core::Mat4f;
using core::Vec3f;
using testsupport::Point;

constexpr float kPi = std::numbers::pi_v<float>;

// A point in normalised device coordinates through projection(aspect) x view, and its clip w.
struct Projected {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

Projected project(const core::ViewCamera& camera, float aspect, const Point& p) {
    const Mat4f view = camera.viewMatrix();
    const Mat4f projection = camera.projectionMatrix(aspect);
    float eye[4] = {};
    for (int row = 0; row < 4; ++row) {
        eye[row] = view[row] * p[0] + view[4 + row] * p[1] + view[8 + row] * p[2] + view[12 + row];
    }
    float clip[4] = {};
    for (int row = 0; row < 4; ++row) {
        for (int k = 0; k < 4; ++k) {
            clip[row] += projection[4 * k + row] * eye[k];
        }
    }
    return {clip[0] / clip[3], clip[1] / clip[3], clip[2] / clip[3], clip[3]};
}

float dot(const Vec3f& a, const Vec3f& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void expectOrthonormal(const core::ViewCamera& camera) {
    const Vec3f f = camera.forward();
    const Vec3f r = camera.right();
    const Vec3f u = camera.screenUp();
    EXPECT_NEAR(dot(f, f), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(r, r), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(u, u), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(f, r), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(f, u), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(r, u), 0.0f, 1e-5f);
}

void expectNear(const Vec3f& actual, const Vec3f& expected, float tolerance) {
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
    }
}

// A box of points at its corners only: what firstCamera reads is the bounds and the centroid.
core::ViewMesh boxMesh(const Point& low, const Point& high) {
    std::vector<Point> corners;
    for (int corner = 0; corner < 8; ++corner) {
        corners.push_back({(corner & 1) != 0 ? high[0] : low[0], (corner & 2) != 0 ? high[1] : low[1],
                           (corner & 4) != 0 ? high[2] : low[2]});
    }
    core::ViewMesh mesh;
    for (const Point& p : corners) {
        mesh.positions.insert(mesh.positions.end(), p.begin(), p.end());
        mesh.normals.insert(mesh.normals.end(), {0.0f, 0.0f, 1.0f});
    }
    testsupport::setBounds(mesh);
    return mesh;
}

TEST(ViewCamera, FirstCameraKeepsEveryCornerOfTheBoundsInViewAndFillsTheView) {
    struct Shape {
        const char* name;
        core::ViewMesh mesh;
        bool relief;
    };
    const Shape shapes[] = {
        {"relief tile", boxMesh({0, 0, -10}, {1000, 800, 100}), true},
        {"tall thin mast", boxMesh({-5, -5, 0}, {5, 5, 1000}), false},
        {"globe", testsupport::globe(48, 24, 100.0f), false},
        {"tube", testsupport::closedTube(32, 4, 100.0f, 1000.0f), false},
        {"Y-up relief", testsupport::planeTile(4, 500.0f, core::UpAxis::Y), true},
        {"far from the origin", boxMesh({1e6f, 2e6f, 0}, {1e6f + 300, 2e6f + 200, 50}), true},
    };
    for (const Shape& shape : shapes) {
        for (const float aspect : {4.0f / 3.0f, 0.5f, 3.0f}) {
            SCOPED_TRACE(std::string(shape.name) + ", aspect " + std::to_string(aspect));
            const core::ViewCamera camera = core::firstCamera(shape.mesh, aspect);
            EXPECT_FLOAT_EQ(camera.pitch, shape.relief ? core::kReliefPitch : 0.0f);
            float widest = 0.0f;
            for (int corner = 0; corner < 8; ++corner) {
                const core::ViewBounds& b = shape.mesh.bounds;
                const Point p{(corner & 1) != 0 ? b.max[0] : b.min[0], (corner & 2) != 0 ? b.max[1] : b.min[1],
                              (corner & 4) != 0 ? b.max[2] : b.min[2]};
                const Projected ndc = project(camera, aspect, p);
                EXPECT_GT(ndc.w, 0.0f) << "corner " << corner;
                EXPECT_LE(std::abs(ndc.x), 1.0f) << "corner " << corner;
                EXPECT_LE(std::abs(ndc.y), 1.0f) << "corner " << corner;
                EXPECT_GT(ndc.z, -1.0f) << "corner " << corner << " is nearer than the near plane";
                EXPECT_LT(ndc.z, 1.0f) << "corner " << corner << " is beyond the far plane";
                widest = std::max({widest, std::abs(ndc.x), std::abs(ndc.y)});
            }
            // Fitted, not just somewhere far away: the outermost corner reaches the margin.
            EXPECT_NEAR(widest, 1.0f - 2.0f * core::kViewMargin, 1e-3f);
            EXPECT_FLOAT_EQ(camera.sceneRadius, std::hypot(shape.mesh.bounds.max[0] - shape.mesh.bounds.min[0],
                                                           shape.mesh.bounds.max[1] - shape.mesh.bounds.min[1],
                                                           shape.mesh.bounds.max[2] - shape.mesh.bounds.min[2]) /
                                                    2.0f);
            expectOrthonormal(camera);
        }
    }
}

TEST(ViewCamera, AReliefIsSeenFromTheSouthWithTheImageRightWayUp) {
    // Z up: north +Y, right +X; Y up: north -Z, right +X.
    for (const core::UpAxis up : {core::UpAxis::Z, core::UpAxis::Y}) {
        SCOPED_TRACE(up == core::UpAxis::Z ? "Z up" : "Y up");
        const core::ViewCamera camera = core::firstCamera(testsupport::planeTile(4, 100.0f, up), 4.0f / 3.0f);
        const Vec3f north = up == core::UpAxis::Z ? Vec3f{0, 1, 0} : Vec3f{0, 0, -1};
        const Vec3f upward = up == core::UpAxis::Z ? Vec3f{0, 0, 1} : Vec3f{0, 1, 0};
        expectNear(camera.up, upward, 0.0f);
        expectNear(camera.north, north, 0.0f);
        expectNear(camera.right(), {1, 0, 0}, 1e-6f);
        EXPECT_FLOAT_EQ(camera.yaw, 0.0f);
        // Looking down and north.
        EXPECT_LT(dot(camera.forward(), upward), -0.5f);
        EXPECT_GT(dot(camera.forward(), north), 0.5f);
        EXPECT_GT(dot(camera.screenUp(), north), 0.0f);
        expectNear(camera.target, {50, up == core::UpAxis::Z ? 50.0f : 0.0f, up == core::UpAxis::Z ? 0.0f : -50.0f},
                   1e-4f);
    }
}

TEST(ViewCamera, ACurvedMeshIsSeenFromTheSideItBulgesTo) {
    // Half a tube, the columns from +X through +Y to -X: its outside faces +Y.
    const core::ViewMesh half = testsupport::gridMesh(
        17, 3,
        [](float s, float t) {
            return Point{100 * std::cos(kPi * s), 100 * std::sin(kPi * s), 300 * (1 - t)};
        },
        [](float s, float) {
            return Point{std::cos(kPi * s), std::sin(kPi * s), 0};
        });
    const core::ViewCamera halfCamera = core::firstCamera(half, 1.0f);
    EXPECT_FLOAT_EQ(halfCamera.pitch, 0.0f);
    expectNear(halfCamera.forward(), {0, -1, 0}, 1e-5f);
    EXPECT_GT(halfCamera.eye()[1], half.bounds.max[1]);

    // A closed globe bulges nowhere in particular: from the south.
    const core::ViewCamera globeCamera = core::firstCamera(testsupport::globe(32, 16, 100.0f), 1.0f);
    EXPECT_FLOAT_EQ(globeCamera.yaw, 0.0f);
    expectNear(globeCamera.forward(), {0, 1, 0}, 1e-6f);
}

TEST(ViewCamera, PitchStaysWithinItsRangeAndTheBasisStaysWholeLookingStraightDownOrUp) {
    core::ViewCamera camera = core::firstCamera(testsupport::planeTile(2, 10.0f, core::UpAxis::Z), 1.0f);
    camera.orbit(0.3f, 10.0f);
    EXPECT_FLOAT_EQ(camera.pitch, kPi / 2);
    expectOrthonormal(camera);
    // Straight down from above: the image's north is screen up, east screen right.
    expectNear(camera.forward(), {0, 0, -1}, 1e-6f);
    const float yaw = camera.yaw;
    expectNear(camera.screenUp(), {-std::sin(yaw), std::cos(yaw), 0}, 1e-6f);
    camera.orbit(0.0f, -25.0f);
    EXPECT_FLOAT_EQ(camera.pitch, -kPi / 2);
    expectOrthonormal(camera);
    expectNear(camera.forward(), {0, 0, 1}, 1e-6f);

    // A full turn of yaw comes back where it was; steps that are no number change nothing.
    camera.orbit(0.0f, kPi / 4);
    const Vec3f eye = camera.eye();
    camera.orbit(2 * kPi, 0.0f);
    expectNear(camera.eye(), eye, 1e-3f);
    camera.orbit(std::nanf(""), 1.0f);
    camera.pan(std::numeric_limits<float>::infinity(), 0.0f);
    camera.zoom(0.0f);
    camera.zoom(-2.0f);
    expectNear(camera.eye(), eye, 1e-3f);
}

TEST(ViewCamera, PanSlidesTheSceneByFractionsOfTheViewHeight) {
    const float aspect = 1.5f;
    core::ViewCamera camera = core::firstCamera(testsupport::globe(16, 8, 50.0f), aspect);
    const Vec3f before = camera.target;
    const Point old{before[0], before[1], before[2]};
    EXPECT_NEAR(project(camera, aspect, old).x, 0.0f, 1e-6f);
    camera.pan(0.25f, 0.0f);
    // A quarter of the view's height to the right: the old target now lies left of the centre,
    // half the height of the NDC square, over the aspect.
    EXPECT_NEAR(project(camera, aspect, old).x, -0.5f / aspect, 1e-5f);
    EXPECT_NEAR(project(camera, aspect, old).y, 0.0f, 1e-5f);
    camera.pan(-0.25f, -0.1f);
    EXPECT_NEAR(project(camera, aspect, old).x, 0.0f, 1e-5f);
    EXPECT_NEAR(project(camera, aspect, old).y, 0.2f, 1e-5f);
    // The scene stays between the near and far planes wherever the target went.
    camera.pan(3.0f, 0.0f);
    camera.orbit(kPi / 2, 0.0f);
    for (const Point& p : {Point{50, 0, 0}, Point{-50, 0, 0}, Point{0, 50, 0}, Point{0, -50, 0}}) {
        const float z = project(camera, aspect, p).z;
        EXPECT_GT(z, -1.0f);
        EXPECT_LT(z, 1.0f);
    }
}

TEST(ViewCamera, ZoomStaysWithinARangeOfTheSceneSize) {
    core::ViewCamera camera = core::firstCamera(testsupport::globe(16, 8, 50.0f), 1.0f);
    const float start = camera.distance;
    camera.zoom(0.5f);
    EXPECT_FLOAT_EQ(camera.distance, start * 0.5f);
    for (int i = 0; i < 100; ++i) {
        camera.zoom(0.1f);
    }
    EXPECT_FLOAT_EQ(camera.distance, core::ViewCamera::kMinZoom * camera.sceneRadius);
    // Inside the scene the near plane is still in front of the eye and before the target.
    EXPECT_GT(camera.nearPlane(), 0.0f);
    EXPECT_LT(camera.nearPlane(), camera.distance);
    for (int i = 0; i < 100; ++i) {
        camera.zoom(10.0f);
    }
    EXPECT_FLOAT_EQ(camera.distance, core::ViewCamera::kMaxZoom * camera.sceneRadius);
}

} // namespace
