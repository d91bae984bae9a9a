// Vertex lines of whole rows: the same text as mapping and formatting every pixel on its own.
#include "core/internal/obj/vertex_rows.h"

#include "core/generation.h"
#include "core/internal/obj/obj_format.h"
#include "tests/support/surface_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// The line of one pixel computed pixel by pixel: base coordinates, the single-pixel surface
// mapping, then the coordinate formatter.
std::string referenceLine(const core::VertexGrid& g, std::int32_t x, std::int32_t y, std::uint32_t pixel) {
    const auto bx = static_cast<float>(static_cast<long double>(x) * g.stepU);
    const auto by = static_cast<float>(static_cast<long double>(g.height - 1 - y) * g.stepV);
    const auto bz = static_cast<float>(static_cast<long double>(static_cast<std::int32_t>(pixel) - g.pixMin) *
                                           static_cast<long double>(g.heightScale) +
                                       static_cast<long double>(g.hmin));
    const core::TNode node = testsupport::referenceVertex(g.surfType, bx, by, bz, g.radius, g.verticalExtent);
    char line[core::kVertexLineLength];
    core::formatVertexLine(node.X, node.Y, node.Z, line);
    return std::string(line, sizeof line);
}

TEST(VertexRows, EverySurfaceMatchesPixelByPixelMapping) {
    // Wide rows of values drawn from a small set and from the whole 24-bit range: pixel values
    // repeat (formatted once and reused) and many more values than remembered slots collide.
    constexpr std::int32_t kWidth = 3000;
    constexpr std::int32_t kHeight = 4;
    std::mt19937 random(7); // 32-bit results
    std::vector<std::vector<std::uint32_t>> image(kHeight, std::vector<std::uint32_t>(kWidth));
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (auto& pixel : image[static_cast<std::size_t>(y)]) {
            pixel = static_cast<std::uint32_t>(y % 2 == 0 ? (random() % 200) * 0x010101u : random() % 0x1000000u);
        }
    }
    for (const std::int32_t surface :
         {std::int32_t{core::Plane}, std::int32_t{core::Cylinder}, std::int32_t{core::Sphere}, 3}) {
        SCOPED_TRACE(surface);
        const core::VertexGrid grid{
            surface, 50, 180, kWidth, kHeight, 360.0f / (kWidth - 1), 180.0f / (kHeight - 1), 5, 100.0f / 16777210.0f,
            -20};
        core::VertexRows rows(grid);
        std::vector<char> text(kWidth * core::kVertexLineLength + 1, '#');
        for (std::int32_t y = 0; y < kHeight; ++y) {
            const std::vector<std::uint32_t>& pixels = image[static_cast<std::size_t>(y)];
            rows.setRow(y, pixels.data());
            // in pieces of uneven length, as the run asks for them
            char* out = text.data();
            for (std::size_t x = 0; x < pixels.size();) {
                const std::size_t end = std::min(pixels.size(), x + 1 + x % 97);
                out = rows.formatLines(x, end, out);
                x = end;
            }
            ASSERT_EQ(out - text.data(), kWidth * static_cast<std::ptrdiff_t>(core::kVertexLineLength));
            EXPECT_EQ(text.back(), '#');
            int mismatches = 0;
            for (std::int32_t x = 0; x < kWidth && mismatches < 3; ++x) {
                const std::string line(text.data() + x * core::kVertexLineLength, core::kVertexLineLength);
                const std::string expected = referenceLine(grid, x, y, pixels[static_cast<std::size_t>(x)]);
                if (line != expected) {
                    ++mismatches;
                    ADD_FAILURE() << "row " << y << " column " << x << ": " << line << " expected " << expected;
                }
            }
        }
    }
}

} // namespace
