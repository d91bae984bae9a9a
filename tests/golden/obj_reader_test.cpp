// A mesh read back by an independent OBJ reader: vertex and face counts, indices and values.
#include "core/generation.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/silent_observer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include <cmath>
#include <vector>

namespace {

// Writes one 23 x 17 bitmap, runs the generator on it as plane, cylinder and sphere in turn, and
// parses each mesh with tinyobjloader. Counts are checked first, then indices, then coordinates,
// since the later steps index arrays whose sizes the earlier ones asserted. A failed ASSERT ends
// the whole test, the remaining surfaces included.
TEST(ObjReader, ReadsEveryVertexAndTriangleOfEachSurface) {
    testsupport::TempDir dir;
    constexpr std::int32_t kW = 23;
    constexpr std::int32_t kH = 17;
    std::vector<std::uint32_t> pixels(kW * kH);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // All values differ and rise with the index: the largest, 390 * 7919 = 3088410, is below
        // 16777216, so the modulo changes nothing at this size.
        pixels[i] = static_cast<std::uint32_t>((i * 7919) % 16777216);
    }
    const std::string image = dir.file("map.bmp");
    testsupport::writeBytes(image, testsupport::makeBmp24(kW, kH, pixels));

    for (std::int32_t surface : {core::Plane, core::Cylinder, core::Sphere}) {
        SCOPED_TRACE(surface);
        core::GenerationParams params;
        params.FileName = image;
        params.SurfType = surface;
        params.U = surface == core::Plane ? 2200 : 360;
        params.V = surface == core::Sphere ? 160 : 1600;
        core::RunProgress progress;
        testsupport::SilentObserver observer;
        // The mesh is read from map.obj beside the image, the same name for each surface, so it
        // must be parsed before the next pass.
        core::runGeneration(params, progress, observer);

        tinyobj::ObjReader reader;
        tinyobj::ObjReaderConfig config;
        // With triangulation on, the reader would split quads itself and the three-corner check
        // below could not notice them.
        config.triangulate = false;
        ASSERT_TRUE(reader.ParseFromFile(dir.file("map.obj"), config)) << reader.Error();
        const auto& vertices = reader.GetAttrib().vertices;
        ASSERT_EQ(vertices.size(), static_cast<std::size_t>(3 * kW * kH));
        ASSERT_EQ(reader.GetShapes().size(), 1u);
        const tinyobj::mesh_t& mesh = reader.GetShapes()[0].mesh;
        ASSERT_EQ(mesh.num_face_vertices.size(), static_cast<std::size_t>(2 * (kW - 1) * (kH - 1)));
        for (const unsigned char corners : mesh.num_face_vertices) {
            EXPECT_EQ(corners, 3);
        }
        // Every vertex is used, and the first triangle is the top-left cell's upper-left half.
        std::vector<bool> used(kW * kH, false);
        for (const tinyobj::index_t& index : mesh.indices) {
            // These bounds must hold before the index reaches used, whose operator[] does not
            // check it.
            ASSERT_GE(index.vertex_index, 0);
            ASSERT_LT(index.vertex_index, kW * kH);
            used[static_cast<std::size_t>(index.vertex_index)] = true;
        }
        EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
        EXPECT_EQ(mesh.indices[0].vertex_index, 0);
        // The reader gives 0-based indices and vertices run row by row from the top, so kW = 23 is
        // the pixel directly below vertex 0.
        EXPECT_EQ(mesh.indices[1].vertex_index, kW);
        EXPECT_EQ(mesh.indices[2].vertex_index, kW + 1);

        if (surface == core::Plane) {
            // The bottom-left pixel lies over the origin, the top-right at (U, V).
            const std::size_t bottomLeft = static_cast<std::size_t>(kW * (kH - 1));
            EXPECT_EQ(vertices[3 * bottomLeft], 0.0f);
            EXPECT_EQ(vertices[3 * bottomLeft + 1], 0.0f);
            EXPECT_FLOAT_EQ(vertices[3 * (kW - 1)], 2200.0f);
            EXPECT_FLOAT_EQ(vertices[3 * (kW - 1) + 1], 1600.0f);
        } else {
            // Each vertex lies at R + height from the axis (cylinder) or the centre (sphere).
            for (std::size_t v = 0; v < static_cast<std::size_t>(kW * kH); ++v) {
                const float x = vertices[3 * v];
                const float y = vertices[3 * v + 1];
                const float z = vertices[3 * v + 2];
                const double distance = surface == core::Cylinder ? std::hypot(x, y) : std::sqrt(x * x + y * y + z * z);
                // The 0.01 beyond 90 and 200 leaves room for rounding in the text and in the float
                // arithmetic.
                EXPECT_GE(distance, 89.99);
                EXPECT_LE(distance, 200.01);
            }
        }
    }
}

} // namespace
