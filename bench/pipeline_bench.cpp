// The row pipeline: the text of one row made on one thread (the producer's share of a run), and
// whole runs where the text is made on one thread and written on another.
#include "core/generation.h"
#include "core/internal/obj_format.h"
#include "core/internal/surface.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kWidth = 4096;

// The vertex lines of one row of a plane mesh: mapping and formatting, as the producer does it.
void vertexRow(benchmark::State& state) {
    std::vector<float> bx(kWidth);
    std::vector<float> bz(kWidth);
    for (std::int32_t x = 0; x < kWidth; ++x) {
        bx[static_cast<std::size_t>(x)] = static_cast<float>(x) * 0.2442002442f;
        bz[static_cast<std::size_t>(x)] = -10.0f + 110.0f * std::sin(static_cast<float>(x) * 0.01f);
    }
    const core::RowMapper mapper(static_cast<std::int32_t>(state.range(0)), 100, 1000, bx);
    std::vector<core::TNode> nodes(kWidth);
    std::vector<char> text(kWidth * core::kVertexLineLength);
    for (auto _ : state) {
        mapper.mapRow(500.0f, bz.data(), nodes.data());
        char* out = text.data();
        for (const core::TNode& node : nodes) {
            out = core::formatVertexLine(node.X, node.Y, node.Z, out);
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kWidth);
    state.SetBytesProcessed(state.iterations() * kWidth * static_cast<std::int64_t>(core::kVertexLineLength));
}
BENCHMARK(vertexRow)->Arg(core::Plane)->Arg(core::Cylinder)->Arg(core::Sphere);

// The face lines of one row of cells, far down a large image (seven- and eight-digit indices).
void faceRow(benchmark::State& state) {
    std::vector<char> text(kWidth * core::kMaxCellFacesLength);
    for (auto _ : state) {
        char* out = text.data();
        for (std::int32_t c = 1; c < kWidth; ++c) {
            out = core::formatCellFaces(3000, c, kWidth, out);
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * (kWidth - 1));
}
BENCHMARK(faceRow);

class NoDisplay : public core::RunObserver {
public:
    void afterRow() override {}
};

// A whole run into a file in the temporary folder: reading, three passes, formatting on one
// thread and writing on another.
void wholeRun(benchmark::State& state) {
    const auto size = static_cast<std::int32_t>(state.range(0));
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "terrafold-pipeline-bench";
    std::filesystem::create_directories(dir);
    const std::string image = (dir / "grey.bmp").string();
    {
        // An 8-bit grey height map with a 256-entry palette.
        const std::uint32_t stride = (static_cast<std::uint32_t>(size) + 3u) & ~3u;
        std::vector<std::uint8_t> bytes(54 + 1024 + static_cast<std::size_t>(stride) * static_cast<std::size_t>(size));
        auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) {
                bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
            }
        };
        bytes[0] = 'B';
        bytes[1] = 'M';
        put32(10, 54 + 1024);
        put32(14, 40);
        put32(18, static_cast<std::uint32_t>(size));
        put32(22, static_cast<std::uint32_t>(size));
        bytes[26] = 1;
        bytes[28] = 8;
        for (std::uint32_t i = 0; i < 256; ++i) {
            put32(54 + 4 * i, i * 0x010101u);
        }
        for (std::size_t i = 54 + 1024; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
        }
        std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
    }
    core::GenerationParams params;
    params.FileName = image;
    for (auto _ : state) {
        core::RunProgress progress;
        NoDisplay display;
        core::runGeneration(params, progress, display);
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(dir / "grey.obj")));
    std::filesystem::remove_all(dir);
}
BENCHMARK(wholeRun)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
