// Facet normals made two at a time are the floats of the one-at-a-time form, bit for bit, for
// triangles of every kind an STL meets: sloped, vertical, without area, of huge or tiny extent,
// and with corners that are not numbers.
#include "core/internal/formats/facet_normals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

namespace {

using core::TNode;
struct Triangle {
    TNode p[3];
};

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kHuge = std::numeric_limits<float>::max();

const Triangle kTriangles[] = {
    {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},                                                // flat, facing +Z
    {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}},                                                // facing -Z
    {{{0, 0, 3}, {1, 0, 7}, {0, 1, 200}}},                                              // steep slope
    {{{0, 0, 0}, {1, 0, 0}, {1, 0, 5}}},                                                // vertical wall
    {{{1, 2, 3}, {1, 2, 3}, {4, 5, 6}}},                                                // two corners equal: no area
    {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}},                                                // in a line: no area
    {{{-kHuge, 0, 0}, {kHuge, 0, 0}, {0, kHuge, 1}}},                                   // area beyond a double's reach
    {{{0, 0, 0}, {1e-30f, 0, 0}, {0, 1e-30f, 1e-30f}}},                                 // area below a double's reach
    {{{kNan, 0, 0}, {1, 0, 0}, {0, 1, 0}}},                                             // a corner that is not a number
    {{{6378137.5f, 0.25f, -3.0f}, {6378138.0f, 0.5f, 9.0f}, {6378137.0f, 1.0f, 2.0f}}}, // far from the origin
};

bool sameBits(const TNode& a, const TNode& b) {
    return std::bit_cast<std::uint32_t>(a.X) == std::bit_cast<std::uint32_t>(b.X) &&
           std::bit_cast<std::uint32_t>(a.Y) == std::bit_cast<std::uint32_t>(b.Y) &&
           std::bit_cast<std::uint32_t>(a.Z) == std::bit_cast<std::uint32_t>(b.Z);
}

TEST(FacetNormals, TwoAtATimeAreTheBitsOfOneAtATimeInEitherLane) {
    for (const Triangle& a : kTriangles) {
        for (const Triangle& b : kTriangles) {
            const TNode(&pa)[3] = a.p;
            const TNode(&pb)[3] = b.p;
            TNode normalA;
            TNode normalB;
            core::facetNormals(pa, pb, normalA, normalB);
            const TNode expectedA = core::facetNormal(pa);
            const TNode expectedB = core::facetNormal(pb);
            SCOPED_TRACE(testing::Message() << "a " << (&a - kTriangles) << ", b " << (&b - kTriangles));
            EXPECT_TRUE(sameBits(normalA, expectedA));
            EXPECT_TRUE(sameBits(normalB, expectedB));
        }
    }
}

TEST(FacetNormals, AreUnitOrZero) {
    const TNode(&up)[3] = kTriangles[0].p;
    const TNode(&flat)[3] = kTriangles[5].p;
    TNode normalUp;
    TNode normalFlat;
    core::facetNormals(up, flat, normalUp, normalFlat);
    EXPECT_TRUE(sameBits(normalUp, TNode{0.0f, 0.0f, 1.0f}));
    EXPECT_TRUE(sameBits(normalFlat, TNode{0.0f, 0.0f, 0.0f}));
}

} // namespace
