// mesh_shape: how well shaped the triangles of a mesh on a sphere are, band by band of latitude,
// from the file alone. Run with --help for the usage.
#include "tools/ply_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr const char* kHelp =
    R"(Usage: mesh_shape MESH.ply

Prints, for the triangles of a binary PLY mesh of a sphere centred on the origin (its z axis
through the poles), by the latitude of each triangle's centroid: how many, the median and
largest aspect ratio, and how many are thinner than 20:1. The aspect ratio is the longest edge
over the altitude onto it (longest^2 / twice the area): 1.15 for an equilateral triangle, 2 for
half a square, infinite for one without area.

Exit status: 0 measured; 2 wrong arguments or a file that cannot be read.
)";

using Vec3 = std::array<double, 3>;

double length(const Vec3& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

Vec3 minus(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// The length of the cross product is twice the area, and the altitude is that over the longest
// edge, hence longest² / area2. Half a unit square has longest² = 2 and area2 = 1, which gives 2.
double aspect(const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3 ab = minus(b, a), ac = minus(c, a);
    const Vec3 n{ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
    const double longest = std::max({length(ab), length(ac), length(minus(c, b))});
    const double area2 = length(n);
    // Infinity sorts behind the other values and counts as over 20, so a triangle without area
    // shows up in both columns.
    return area2 > 0.0 ? longest * longest / area2 : HUGE_VAL;
}

struct Band {
    const char* name;
    // from is included and to is not, so a triangle on a limit falls into the upper band only.
    double from, to; // |latitude| in degrees
    std::vector<double> aspects;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        // Two arguments here mean --help was asked for, which is a success on stdout; a wrong
        // count prints the same text on stderr with status 2.
        std::fputs(kHelp, argc == 2 ? stdout : stderr);
        return argc == 2 ? 0 : 2;
    }
    std::vector<Vec3> positions;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    try {
        std::ifstream file(argv[1], std::ios::binary);
        if (!file) {
            throw std::runtime_error("cannot be opened");
        }
        const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        const tools::PlyHeader header = tools::readPlyHeader(bytes);
        const std::array<int, 3> columns{header.vertices().find({"x"}), header.vertices().find({"y"}),
                                         header.vertices().find({"z"})};
        // find returns -1 for a missing property, which must not be passed on to readPlyData as a
        // column.
        if (std::any_of(columns.begin(), columns.end(), [](int c) { return c < 0; })) {
            throw std::runtime_error("the vertices have no x, y and z");
        }
        // The callback stores the vertices in file order, which is what the triangle indices refer
        // to. The reader has checked each index against the vertex count, so the lookups below
        // stay in range.
        triangles = tools::readPlyData(bytes, header, columns, [&](std::span<const double> v) {
            positions.push_back({v[0], v[1], v[2]});
        });
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "mesh_shape: %s: %s\n", argv[1], error.what());
        return 2;
    }
    std::array<Band, 4> bands{
        {{"0-30", 0, 30, {}}, {"30-60", 30, 60, {}}, {"60-80", 60, 80, {}}, {"80-90", 80, 91, {}}}};
    for (const auto& t : triangles) {
        const Vec3 &a = positions[t[0]], &b = positions[t[1]], &c = positions[t[2]];
        const Vec3 centroid{(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
        const double r = length(centroid);
        // Rounding can push the ratio just past 1, where asin gives NaN and the triangle would
        // match no band. A centroid at the origin has no latitude and is counted at 0.
        const double latitude = r > 0.0 ? std::abs(std::asin(std::clamp(centroid[2] / r, -1.0, 1.0))) * 180 / M_PI : 0;
        for (Band& band : bands) {
            if (latitude >= band.from && latitude < band.to) {
                band.aspects.push_back(aspect(a, b, c));
            }
        }
    }
    std::printf("triangles %zu\nlatitude  triangles  median_aspect  max_aspect  over_20\n", triangles.size());
    for (Band& band : bands) {
        std::vector<double>& v = band.aspects;
        // The median and v.back() need at least one value.
        if (v.empty()) {
            continue;
        }
        // Both the median and the maximum, taken as the last value, rely on this order.
        std::sort(v.begin(), v.end());
        // An even count takes the mean of the two middle values: of four, those at 1 and 2.
        const double median = v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
        const auto over = std::count_if(v.begin(), v.end(), [](double x) { return x > 20.0; });
        std::printf("%-8s  %9zu  %13.2f  %10.3g  %7td\n", band.name, v.size(), median, v.back(), over);
    }
    return 0;
}
