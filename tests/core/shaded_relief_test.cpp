// The shaded relief on small known surfaces: planes lit by the cosine between their normal and a
// light from the north-west, 45 degrees up, worked out by hand; every pixel, edges included.
#include "core/shaded_relief.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace {

constexpr std::int32_t kWidth = 4;
constexpr std::int32_t kHeight = 3;

// The greys of a field of value(x, y), rows top first, each row shaded with the rows around it
// (itself at the top and bottom edges).
std::vector<int> shade(const std::function<double(int, int)>& value, const core::ReliefScale& scale) {
    std::vector<std::vector<double>> rows(kHeight, std::vector<double>(kWidth));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            rows[y][x] = value(x, y);
        }
    }
    std::vector<int> greys;
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t grey[kWidth] = {};
        const double* row = rows[y].data();
        core::shadeReliefRow(y == 0 ? row : rows[y - 1].data(), row, y + 1 == kHeight ? row : rows[y + 1].data(),
                             kWidth, scale, grey);
        greys.insert(greys.end(), grey, grey + kWidth);
    }
    return greys;
}

TEST(ShadedRelief, APlaneHasOneGreyThatFollowsHowItFacesTheLight) {
    // 255 (-sx * -0.5 - sy * 0.5 + 0.7071) / sqrt(sx^2 + sy^2 + 1), sx the rise eastward and sy
    // the rise northward per unit of length.
    const struct {
        const char* name;
        std::function<double(int, int)> value;
        core::ReliefScale scale;
        int grey;
    } kCases[] = {
        {"flat", [](int, int) { return 5.0; }, {}, 180},
        {"rising east", [](int x, int) { return x; }, {}, 218},            // sx 1
        {"rising west", [](int x, int) { return -x; }, {}, 37},            // sx -1
        {"rising south", [](int, int y) { return y; }, {}, 218},           // sy -1
        {"rising north", [](int, int y) { return -y; }, {}, 37},           // sy 1
        {"facing the light", [](int x, int y) { return x + y; }, {}, 251}, // sx 1, sy -1: 255 (1.707) / 1.732
        {"facing away", [](int x, int y) { return -x - y; }, {}, 0},       // behind the light
        {"steeper for a smaller spacing",
         [](int x, int) { return x; },
         {0.5, 1.0, 1.0},
         195}, // sx 2: 255 (1 + 0.707) / 2.236
        {"flatter for a smaller height unit",
         [](int x, int) { return x; },
         {1.0, 1.0, 0.25},
         206}, // sx 0.25: 255 (0.125 + 0.707) / 1.031
        {"rows spaced apart", [](int, int y) { return 2.0 * y; }, {1.0, 2.0, 1.0}, 218}, // sy -1
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shade(c.value, c.scale), std::vector<int>(kWidth * kHeight, c.grey));
    }
}

TEST(ShadedRelief, PixelsWithoutDataAreMidGreyAndCountAsLevelForTheirNeighbours) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const std::vector<int> greys = shade([&](int x, int y) { return x == 1 && y == 1 ? kNaN : 2.0; }, {});
    for (int i = 0; i < kWidth * kHeight; ++i) {
        EXPECT_EQ(greys[i], i == kWidth + 1 ? 128 : 180) << "pixel " << i;
    }
}

} // namespace
