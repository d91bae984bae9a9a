// Surface mappings: plane, cylinder and sphere placement and their rounding points.
#include "core/internal/grid/surface.h"
#include "tests/support/surface_reference.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The product's mapping of one pixel: a row one column wide.
core::TNode mapSurface(std::int32_t surfType, float bx, float by, float bz, std::int32_t r, std::int32_t v) {
    const std::vector<float> columns{bx};
    core::TNode node{};
    core::RowMapper(surfType, r, v, columns).mapRow(by, &bz, &node);
    return node;
}

float fromBits(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// A float in hexadecimal, so that a failure shows the last bit that differs.
std::string hexOf(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%a", static_cast<double>(value));
    return text;
}

TEST(Surface, DegToRadIsTheTruncatedPiConstant) {
    // 3.14159 / 180 held as the nearest extended value, not pi / 180.
    EXPECT_NEAR(static_cast<double>(core::kDegToRad * 180.0L), 3.14159, 1e-15);
    EXPECT_LT(core::kDegToRad, static_cast<long double>(M_PI / 180.0));
}

TEST(Surface, PlaneCopiesAndIgnoresRadius) {
    const core::TNode node = mapSurface(0, 1.5f, -2.25f, 7.0f, 12345, 99);
    EXPECT_EQ(node.X, 1.5f);
    EXPECT_EQ(node.Y, -2.25f);
    EXPECT_EQ(node.Z, 7.0f);
}

TEST(Surface, UnknownCodeLeavesTheNodeZero) {
    const core::TNode node = mapSurface(3, 1.0f, 2.0f, 3.0f, 100, 100);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(node.X), 0u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(node.Y), 0u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(node.Z), 0u);
}

TEST(Surface, CylinderFullTurnFallsShortOfTheFirstMeridian) {
    // The angle of 360 degrees is rounded to float: 6.283180236816406, about 5.1e-6 short of 2 pi,
    // so the last column lies just below the first axis. Expected values worked out with exact
    // rationals and a 80-digit series for the cosine and sine.
    const float angle = static_cast<float>(360.0L * core::kDegToRad);
    EXPECT_EQ(angle, fromBits(0x40C90FD0u));
    EXPECT_DOUBLE_EQ(static_cast<double>(angle), 6.283180236816406);
    const core::TNode last = mapSurface(1, 360.0f, 5.0f, 0.0f, 100, 0);
    EXPECT_EQ(last.X, 100.0f);
    EXPECT_EQ(last.Y, -0x1.09d544p-11f);
    EXPECT_EQ(last.Z, 5.0f);
}

TEST(Surface, CylinderStartsOnTheFirstAxisAtRadiusPlusHeight) {
    const core::TNode node = mapSurface(1, 0.0f, 3.0f, 2.5f, 10, 1000);
    EXPECT_EQ(node.X, 12.5f);
    EXPECT_EQ(node.Y, 0.0f);
    EXPECT_EQ(node.Z, 3.0f);
}

TEST(Surface, ZeroRadiusAtAnObtuseAngleGivesNegativeZero) {
    // rho = 0 and cos(180 deg) < 0: the coordinate is -0, which the mesh prints with its sign.
    const core::TNode node = mapSurface(1, 180.0f, 0.0f, -7.0f, 7, 0);
    EXPECT_EQ(node.X, 0.0f);
    EXPECT_TRUE(std::signbit(node.X));
    EXPECT_FALSE(std::signbit(node.Y));
}

TEST(Surface, NegativeRadiusPutsTheVertexOppositeTheAxis) {
    const core::TNode node = mapSurface(1, 0.0f, 0.0f, -30.0f, 10, 0);
    EXPECT_EQ(node.X, -20.0f);
}

TEST(Surface, SpherePolesAndEquator) {
    // V = 180: by = 0 is latitude -90, by = 180 latitude +90, by = 90 the equator. The pole's
    // latitude is 90 degrees times the truncated constant, rounded to float (1.5707950592041016),
    // so the pole's ring keeps a radius of about 4.5e-5; values from exact rationals and series.
    const core::TNode equator = mapSurface(2, 0.0f, 90.0f, 0.0f, 50, 180);
    EXPECT_EQ(equator.X, 50.0f);
    EXPECT_EQ(equator.Y, 0.0f);
    EXPECT_EQ(equator.Z, 0.0f);

    const core::TNode top = mapSurface(2, 45.0f, 180.0f, 0.0f, 50, 180);
    EXPECT_EQ(top.X, 0x1.77f1e8p-15f);
    EXPECT_EQ(top.Y, 0x1.77f1cap-15f);
    EXPECT_EQ(top.Z, 50.0f);
    const core::TNode bottom = mapSurface(2, 45.0f, 0.0f, 0.0f, 50, 180);
    EXPECT_EQ(bottom.X, top.X);
    EXPECT_EQ(bottom.Y, top.Y);
    EXPECT_EQ(bottom.Z, -50.0f);
}

// A sphere vertex at longitude 0 with radius 1000: by is the base coordinate of row y of an
// image h rows high, with step V / (h - 1) rounded to float.
struct LatitudeCase {
    std::int32_t v;
    std::int32_t h;
    std::int32_t y;
    float by;
    float x;
    float z;
};

// Worked out with exact rationals, every extended and float rounding done explicitly and cosine
// and sine summed to 80 digits. In the first seven rows the latitude rounded to float twice (the
// degrees first, then the radians) is one step off, which moves X or Z.
constexpr LatitudeCase kLatitudeCases[] = {
    {180, 30, 25, 0x1.8d3dccp4f, 0x1.a3e3d4p8f, -0x1.c5c99ap9f}, // b -1.13747227, twice -1.13747215
    {90, 40, 35, 0x1.276276p3f, 0x1.95b066p9f, -0x1.2442c4p9f},  // b -0.624290347, twice -0.624290287
    {150, 8, 6, 0x1.56db6ep4f, 0x1.28e91p9f, -0x1.924c74p9f},    // b -0.934997022, twice -0.934996963
    {45, 14, 11, 0x1.bb13b2p2f, 0x1.e1a2acp9f, -0x1.0c8818p8f},  // b -0.271868348, twice -0.271868378
    {31, 11, 9, 0x1.8cccccp1f, 0x1.e8560ep9f, -0x1.ad7866p7f},   // b -0.21642065, twice -0.216420636
    {177, 10, 8, 0x1.3aaaaap4f, 0x1.691544p8f, -0x1.d2444ep9f},  // b -1.20136726, twice -1.20136738
    {120, 14, 12, 0x1.276276p3f, 0x1.3c3914p9f, -0x1.834d6p9f},  // b -0.886089504, twice -0.886089444
    {180, 30, 4, 0x1.365848p7f, 0x1.a3e3ccp8f, 0x1.c5c99cp9f},   // b 1.13747239
    {150, 31, 10, 0x1.9p6f, 0x1.c5276ap9f, 0x1.a69e32p8f},       // b 0.436331958
    {3, 2, 0, 0x1.8p1f, 0x1.f3d424p9f, 0x1.a2d4b2p4f},           // b 0.0261799172
};

TEST(Surface, SphereLatitudeIsRoundedOnceFromTheWholeExpression) {
    // b = ((-V) * 0.5 + by) * DegToRad in extended precision, rounded to float once.
    for (const LatitudeCase& c : kLatitudeCases) {
        SCOPED_TRACE("V " + std::to_string(c.v) + ", " + std::to_string(c.h) + " rows, row " + std::to_string(c.y));
        const core::TNode node = mapSurface(2, 0.0f, c.by, 0.0f, 1000, c.v);
        EXPECT_EQ(hexOf(node.X), hexOf(c.x));
        EXPECT_EQ(hexOf(node.Y), hexOf(0.0f));
        EXPECT_EQ(hexOf(node.Z), hexOf(c.z));
    }
}

TEST(Surface, RowsAgreeWithTheVertexWorkedOutPixelByPixel) {
    std::vector<float> bx;
    for (int x = 0; x < 37; ++x) {
        bx.push_back(static_cast<float>(x) * 9.75f);
    }
    std::vector<float> bz;
    for (int x = 0; x < 37; ++x) {
        bz.push_back(static_cast<float>(x * x) * -0.37f + 3.1f);
    }
    // A radius past 2^24 is not a float: it must meet the height before any rounding.
    for (const std::int32_t r : {77, 16777217}) {
        for (std::int32_t surf = 0; surf <= 3; ++surf) {
            SCOPED_TRACE("radius " + std::to_string(r) + ", surface " + std::to_string(surf));
            const core::RowMapper mapper(surf, r, 150, bx);
            std::vector<core::TNode> row(bx.size());
            for (const float by : {0.0f, 33.3f, 150.0f}) {
                mapper.mapRow(by, bz.data(), row.data());
                for (std::size_t x = 0; x < bx.size(); ++x) {
                    const core::TNode one = testsupport::referenceVertex(surf, bx[x], by, bz[x], r, 150);
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(row[x].X), std::bit_cast<std::uint32_t>(one.X));
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(row[x].Y), std::bit_cast<std::uint32_t>(one.Y));
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(row[x].Z), std::bit_cast<std::uint32_t>(one.Z));
                }
            }
        }
    }
}

} // namespace
