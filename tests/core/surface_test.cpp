// Surface mappings: plane, cylinder and sphere placement and their rounding points.
#include "core/internal/grid/surface.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using core::mapSurface;

float fromBits(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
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
    // The angle of 360 degrees is rounded to float: 6.283180236816406, about 5.1e-6 short of 2 pi.
    const float angle = static_cast<float>(360.0L * core::kDegToRad);
    EXPECT_EQ(angle, fromBits(0x40C90FD0u));
    EXPECT_DOUBLE_EQ(static_cast<double>(angle), 6.283180236816406);
    const core::TNode last = mapSurface(1, 360.0f, 5.0f, 0.0f, 100, 0);
    EXPECT_EQ(last.X, static_cast<float>(std::cos(static_cast<long double>(angle)) * 100.0L));
    EXPECT_LT(last.Y, 0.0f);
    EXPECT_GT(last.Y, -0.001f);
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
    // V = 180: by = 0 is latitude -90, by = 180 latitude +90, by = 90 the equator.
    const core::TNode equator = mapSurface(2, 0.0f, 90.0f, 0.0f, 50, 180);
    EXPECT_EQ(equator.X, 50.0f);
    EXPECT_EQ(equator.Y, 0.0f);
    EXPECT_EQ(equator.Z, 0.0f);

    const float north = static_cast<float>(90.0L * core::kDegToRad);
    const core::TNode top = mapSurface(2, 45.0f, 180.0f, 0.0f, 50, 180);
    EXPECT_EQ(top.Z, static_cast<float>(std::sin(static_cast<long double>(north)) * 50.0L));
    EXPECT_NEAR(top.Z, 50.0f, 1e-4f);
    EXPECT_NEAR(std::hypot(top.X, top.Y), 0.0f, 1e-3f);
    const core::TNode bottom = mapSurface(2, 45.0f, 0.0f, 0.0f, 50, 180);
    EXPECT_EQ(bottom.Z, -top.Z);
}

TEST(Surface, SphereLatitudeIsRoundedOnceFromTheWholeExpression) {
    // b = ((-V) * 0.5 + by) * DegToRad in one go; with V = 3 and by = 1 that is -0.5 degrees.
    const float b = static_cast<float>(-0.5L * core::kDegToRad);
    const core::TNode node = mapSurface(2, 0.0f, 1.0f, 0.0f, 1000, 3);
    EXPECT_EQ(node.Z, static_cast<float>(std::sin(static_cast<long double>(b)) * 1000.0L));
    EXPECT_EQ(node.X, static_cast<float>(std::cos(static_cast<long double>(b)) * 1000.0L));
}

TEST(Surface, RowMapperAgreesWithTheSinglePixelMapping) {
    std::vector<float> bx;
    for (int x = 0; x < 37; ++x) {
        bx.push_back(static_cast<float>(x) * 9.75f);
    }
    std::vector<float> bz;
    for (int x = 0; x < 37; ++x) {
        bz.push_back(static_cast<float>(x * x) * -0.37f + 3.1f);
    }
    for (std::int32_t surf = 0; surf <= 3; ++surf) {
        SCOPED_TRACE(surf);
        const core::RowMapper mapper(surf, 77, 150, bx);
        std::vector<core::TNode> row(bx.size());
        for (const float by : {0.0f, 33.3f, 150.0f}) {
            mapper.mapRow(by, bz.data(), row.data());
            for (std::size_t x = 0; x < bx.size(); ++x) {
                const core::TNode one = mapSurface(surf, bx[x], by, bz[x], 77, 150);
                EXPECT_EQ(std::bit_cast<std::uint32_t>(row[x].X), std::bit_cast<std::uint32_t>(one.X));
                EXPECT_EQ(std::bit_cast<std::uint32_t>(row[x].Y), std::bit_cast<std::uint32_t>(one.Y));
                EXPECT_EQ(std::bit_cast<std::uint32_t>(row[x].Z), std::bit_cast<std::uint32_t>(one.Z));
            }
        }
    }
}

} // namespace
