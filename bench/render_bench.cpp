// The software view on a relief of a million triangles at 1024 x 768: drawing it (plain, draped,
// with edges) and writing the picture as a PNG. Each iteration is one whole picture.
#include "core/view_camera.h"
#include "core/view_mesh.h"
#include "core/view_render.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace {

// Times drawing and PNG encoding of one fixed scene with Google Benchmark. The mesh and the
// texture are function-local statics, built on first use and shared by the benchmarks that need
// them. The three drawing benchmarks go through drawRelief and differ only in its two flags, while
// the PNG benchmark draws once up front and times the encoding alone. Each benchmark fetches its
// scene before its timing loop, so building it does not count in the result.
constexpr int kSide = 708; // vertices a side: 2 * 707 * 707 = 999,698 triangles

// Rolling hills over a 1000 x 1000 tile, with their normals and texture coordinates.
const core::ViewMesh& relief() {
    static const core::ViewMesh mesh = [] {
        core::ViewMesh m;
        for (int row = 0; row < kSide; ++row) {
            for (int column = 0; column < kSide; ++column) {
                const float s = static_cast<float>(column) / (kSide - 1);
                const float t = static_cast<float>(row) / (kSide - 1);
                const float x = 1000.0f * s;
                // Row 0 lies at y = 1000 with t = 0, so t grows downwards while y grows upwards.
                const float y = 1000.0f * (1.0f - t);
                const float z = 40.0f * std::sin(x / 50.0f) * std::cos(y / 77.0f);
                // The slopes are the derivatives of z by the chain rule; (-dzdx, -dzdy, 1) is
                // perpendicular to the surface and is scaled to length 1 below. A change to the
                // formula for z must be repeated here.
                const float dzdx = 40.0f / 50.0f * std::cos(x / 50.0f) * std::cos(y / 77.0f);
                const float dzdy = -40.0f / 77.0f * std::sin(x / 50.0f) * std::sin(y / 77.0f);
                const float length = std::sqrt(dzdx * dzdx + dzdy * dzdy + 1.0f);
                m.positions.insert(m.positions.end(), {x, y, z});
                m.normals.insert(m.normals.end(), {-dzdx / length, -dzdy / length, 1.0f / length});
                m.uvs.insert(m.uvs.end(), {s, t});
            }
        }
        // Written by hand, not measured: sine times cosine stays within -1..1, so z stays within
        // -40..40.
        m.bounds.min = {0.0f, 0.0f, -40.0f};
        m.bounds.max = {1000.0f, 1000.0f, 40.0f};
        for (std::uint32_t row = 0; row + 1 < kSide; ++row) {
            for (std::uint32_t column = 0; column + 1 < kSide; ++column) {
                const std::uint32_t a = row * kSide + column;
                const std::uint32_t below = a + kSide;
                // Both triangles run counter-clockwise seen from above, which agrees with the
                // upward normals. The first cell gives 0, 708, 1 and 1, 708, 709.
                m.indices.insert(m.indices.end(), {a, below, a + 1, a + 1, below, below + 1});
            }
        }
        m.fileTriangles = m.triangleCount();
        return m;
    }();
    return mesh;
}

const core::RgbImage& drape() {
    static const core::RgbImage picture = [] {
        core::RgbImage p;
        p.width = p.height = 2048;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                // 2047 / 8 = 255, so both ramps just fit a byte; the third channel repeats every
                // 256 pixels.
                p.rgb.insert(p.rgb.end(), {static_cast<std::uint8_t>(x / 8), static_cast<std::uint8_t>(y / 8),
                                           static_cast<std::uint8_t>((x ^ y) & 0xFF)});
            }
        }
        return p;
    }();
    return picture;
}

void drawRelief(benchmark::State& state, bool draped, bool edges) {
    const core::ViewMesh& mesh = relief();
    core::RenderOptions options;
    options.drape = draped ? &drape() : nullptr;
    options.edges = edges;
    const core::ViewCamera camera = core::firstCamera(mesh, 1024.0f / 768.0f);
    for (auto _ : state) {
        // Without this the compiler could drop a picture nobody reads.
        benchmark::DoNotOptimize(core::renderView(mesh, camera, options));
    }
    state.counters["triangles"] = static_cast<double>(mesh.triangleCount());
}

void BM_RenderView(benchmark::State& state) {
    drawRelief(state, false, false);
}
void BM_RenderViewDraped(benchmark::State& state) {
    drawRelief(state, true, false);
}
void BM_RenderViewEdges(benchmark::State& state) {
    drawRelief(state, false, true);
}

void BM_PngBytes(benchmark::State& state) {
    const core::ViewMesh& mesh = relief();
    core::RenderOptions options;
    options.drape = &drape();
    const core::RgbImage picture = core::renderView(mesh, core::firstCamera(mesh, 1024.0f / 768.0f), options);
    // Declared outside the loop so that the last size is still there for the counter.
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = core::pngBytes(picture).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_RenderView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderViewDraped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderViewEdges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngBytes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
