// Vertex lines of whole rows, as the run makes them (MeshRows, then the OBJ writer): the same text
// as mapping and formatting every pixel on its own.
#include "core/internal/mesh/mesh_rows.h"

#include "core/internal/formats/mesh_writer.h"
#include "core/internal/formats/obj_format.h"
#include "tests/support/surface_reference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Bytes into a string, in reservations of the size the writer asks for.
class StringSink final : public core::ByteSink {
public:
    char* reserve(std::size_t bytes) override {
        m_room.assign(bytes, '#');
        return m_room.data();
    }
    void commit(char* end) override { text.append(m_room.data(), end); }
    std::string text;

private:
    std::string m_room;
};

struct PixelGrid {
    std::int32_t surfType;
    std::int32_t radius;
    std::int32_t verticalExtent;
    std::int32_t width;
    std::int32_t height;
    float stepU;
    float stepV;
    std::int32_t pixMin;
    float heightScale;
    std::int32_t hmin;
};

// The line of one pixel computed pixel by pixel: base coordinates, the single-pixel surface
// mapping, then the coordinate formatter.
std::string referenceLine(const PixelGrid& g, std::int32_t x, std::int32_t y, std::uint32_t pixel) {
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

TEST(MeshRows, ObjVertexLinesOfEverySurfaceMatchPixelByPixelMapping) {
    // Wide rows of values drawn from a small set and from the whole 24-bit range: values repeat
    // (formatted once and reused) and many more values than remembered slots collide.
    constexpr std::int32_t kWidth = 3000;
    constexpr std::int32_t kHeight = 4;
    std::mt19937 random(7); // 32-bit results
    std::vector<std::vector<double>> image(kHeight, std::vector<double>(kWidth));
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (auto& value : image[static_cast<std::size_t>(y)]) {
            value = static_cast<std::uint32_t>(y % 2 == 0 ? (random() % 200) * 0x010101u : random() % 0x1000000u);
        }
    }
    for (const std::int32_t surface :
         {std::int32_t{core::Plane}, std::int32_t{core::Cylinder}, std::int32_t{core::Sphere}, 3}) {
        SCOPED_TRACE(surface);
        const PixelGrid g{
            surface, 50, 180, kWidth, kHeight, 360.0f / (kWidth - 1), 180.0f / (kHeight - 1), 5, 100.0f / 16777210.0f,
            -20};
        core::ReliefGrid grid;
        grid.surfType = g.surfType;
        grid.radius = g.radius;
        grid.verticalExtent = g.verticalExtent;
        grid.stepU = g.stepU;
        grid.stepV = g.stepV;
        grid.degToRad = core::kDegToRad;
        grid.imageWidth = kWidth;
        grid.imageHeight = kHeight;
        grid.heights.kind = core::HeightMapping::Kind::Pixel;
        grid.heights.pixMin = g.pixMin;
        grid.heights.heightScale = g.heightScale;
        grid.heights.hmin = g.hmin;
        const core::MeshLayout layout(core::MeshShape{kWidth, kHeight});
        core::MeshRows rows(layout, grid);
        const auto writer = core::makeMeshWriter(core::MeshFormat::Obj, {layout.vertexCount(), 0, {}});
        std::vector<core::MeshVertex> vertices(kWidth);
        for (std::int32_t y = 0; y < kHeight; ++y) {
            const std::vector<double>& values = image[static_cast<std::size_t>(y)];
            rows.makeRow(y, values.data(), vertices.data());
            StringSink sink;
            writer->vertices(sink, core::VertexStreams(vertices));
            ASSERT_EQ(sink.text.size(), kWidth * core::kVertexLineLength);
            int mismatches = 0;
            for (std::int32_t x = 0; x < kWidth && mismatches < 3; ++x) {
                const std::string line =
                    sink.text.substr(static_cast<std::size_t>(x) * core::kVertexLineLength, core::kVertexLineLength);
                const std::string expected =
                    referenceLine(g, x, y, static_cast<std::uint32_t>(values[static_cast<std::size_t>(x)]));
                if (line != expected) {
                    ++mismatches;
                    ADD_FAILURE() << "row " << y << " column " << x << ": " << line << " expected " << expected;
                }
            }
        }
    }
}

} // namespace
