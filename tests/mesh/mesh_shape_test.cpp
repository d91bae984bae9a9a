// The shape of a simplified globe's triangles, read back from its file: near a pole, where a row
// of pixels is a small circle, as well shaped as at mid-latitudes.
#include "tests/mesh/mesh_test_support.h"
#include "tests/support/bmp_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using Vec3 = std::array<double, 3>;

// Heights given on the sphere itself, as a globe's are, sampled at the image's latitudes and
// longitudes: a pixel near a pole differs little from its neighbours in the row.
std::string writeGlobe(const testsupport::TempDir& folder, std::int32_t width, std::int32_t height) {
    std::vector<std::uint32_t> pixels;
    for (std::int32_t row = 0; row < height; ++row) {
        const double latitude = std::numbers::pi * (0.5 - static_cast<double>(row) / (height - 1));
        for (std::int32_t x = 0; x < width; ++x) {
            const double longitude = 2.0 * std::numbers::pi * x / width;
            const double px = std::cos(latitude) * std::cos(longitude);
            const double py = std::cos(latitude) * std::sin(longitude);
            const double pz = std::sin(latitude);
            const double h = 0.5 + 0.25 * std::sin(1.5 * px + 1.0) * std::cos(1.05 * py) +
                             0.15 * std::sin(3.45 * pz + 2.85 * px) + 0.1 * std::cos(7.65 * py - 6.45 * pz);
            pixels.push_back(static_cast<std::uint32_t>(16777215.0 * h));
        }
    }
    const std::string path = folder.file("globe.bmp");
    testsupport::writeBytes(path, testsupport::makeBmp24(width, height, pixels));
    return path;
}

// Longest edge over the altitude onto it: 1.15 equilateral, 2 for half a square.
double aspect(const Vec3& a, const Vec3& b, const Vec3& c) {
    const auto minus = [](const Vec3& p, const Vec3& q) { return Vec3{p[0] - q[0], p[1] - q[1], p[2] - q[2]}; };
    const auto length = [](const Vec3& v) { return std::hypot(v[0], v[1], v[2]); };
    const Vec3 ab = minus(b, a), ac = minus(c, a);
    const Vec3 n{ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
    const double longest = std::max({length(ab), length(ac), length(minus(c, b))});
    return longest * longest / length(n);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

TEST(MeshShape, ASimplifiedGlobeHasNoSliversAtItsPoles) {
    testsupport::TempDir folder;
    const meshtest::Shape globe{"globe", core::Sphere, 360, 180, 256, 128, true, 0.0, 0};
    core::GenerationParams params =
        meshtest::paramsFor(globe, writeGlobe(folder, 256, 128), folder.file("globe.ply"), core::MeshFormat::Ply);
    params.Mesh.maxError = 0.2;
    const testsupport::IndexedMesh mesh = meshtest::generateAndRead(params);

    std::vector<double> polar, middle; // above 80 degrees of latitude, and between 30 and 60
    for (const auto& t : mesh.triangles) {
        Vec3 p[3], centroid{};
        for (int k = 0; k < 3; ++k) {
            const auto& q = mesh.positions[t[static_cast<std::size_t>(k)]];
            p[k] = {q[0], q[1], q[2]};
            for (int i = 0; i < 3; ++i) {
                centroid[static_cast<std::size_t>(i)] += p[k][static_cast<std::size_t>(i)] / 3.0;
            }
        }
        const double latitude = std::abs(std::asin(centroid[2] / std::hypot(centroid[0], centroid[1], centroid[2]))) *
                                180.0 / std::numbers::pi;
        if (latitude > 80.0) {
            polar.push_back(aspect(p[0], p[1], p[2]));
        } else if (latitude > 30.0 && latitude < 60.0) {
            middle.push_back(aspect(p[0], p[1], p[2]));
        }
    }
    ASSERT_GT(polar.size(), 100u);
    ASSERT_GT(middle.size(), 100u);
    EXPECT_LE(median(polar), 1.5 * median(middle)) << "median aspect ratio near the poles and at mid-latitudes";
    const auto slivers = std::count_if(polar.begin(), polar.end(), [](double a) { return a > 20.0; });
    EXPECT_LE(static_cast<double>(slivers), 0.02 * static_cast<double>(polar.size()))
        << slivers << " of " << polar.size() << " triangles near the poles are thinner than 20:1";
}

} // namespace
