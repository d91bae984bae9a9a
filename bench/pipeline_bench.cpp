// The row pipeline: the text of one row made on one thread (the producer's share of a run), and
// whole runs where the text is made on one thread and written on another.
#include "core/generation.h"
#include "core/internal/formats/mesh_writer.h"
#include "core/internal/formats/obj_format.h"
#include "core/internal/mesh/mesh_rows.h"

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

// Bytes into one reusable buffer, as the row pipeline's chunks take them.
class BufferSink final : public core::ByteSink {
public:
    char* reserve(std::size_t bytes) override {
        m_room.resize(bytes);
        return m_room.data();
    }
    void commit(char* end) override { benchmark::DoNotOptimize(end); }

private:
    std::vector<char> m_room;
};

// The vertex lines of one row: mapping and formatting, as the producer does it, for pixel values
// spread over the 24-bit range (arg 1) or drawn from 256 grey levels (arg 0).
void vertexRow(benchmark::State& state) {
    const bool everyValue = state.range(1) != 0;
    std::vector<double> values(kWidth);
    for (std::int32_t x = 0; x < kWidth; ++x) {
        const double wave = 0.5 + 0.5 * std::sin(static_cast<double>(x) * 0.01);
        values[static_cast<std::size_t>(x)] = everyValue ? static_cast<std::uint32_t>(wave * 16777215.0)
                                                         : static_cast<std::uint32_t>(wave * 255.0) * 0x010101u;
    }
    core::ReliefGrid grid;
    grid.surfType = static_cast<std::int32_t>(state.range(0));
    grid.radius = 100;
    grid.verticalExtent = 180;
    grid.stepU = 360.0f / (kWidth - 1);
    grid.stepV = 180.0f / (kWidth - 1);
    grid.degToRad = core::kDegToRad;
    grid.imageWidth = kWidth;
    grid.imageHeight = kWidth;
    grid.heights.heightScale = 110.0f / 16777215.0f;
    grid.heights.hmin = -10;
    const core::MeshLayout layout(core::MeshShape{kWidth, kWidth});
    core::MeshRows rows(layout, grid);
    const auto writer = core::makeMeshWriter(core::MeshFormat::Obj, {layout.vertexCount(), 0, {}});
    std::vector<core::MeshVertex> vertices(kWidth);
    BufferSink sink;
    for (auto _ : state) {
        rows.makeRow(1000, values.data(), vertices.data());
        writer->vertices(sink, core::VertexStreams(vertices));
    }
    state.SetItemsProcessed(state.iterations() * kWidth);
    state.SetBytesProcessed(state.iterations() * kWidth * static_cast<std::int64_t>(core::kVertexLineLength));
}
BENCHMARK(vertexRow)->ArgsProduct({{core::Plane, core::Cylinder, core::Sphere}, {0, 1}});

// The face lines of one row of cells, far down a large image (seven- and eight-digit indices).
void faceRow(benchmark::State& state) {
    std::vector<char> text(kWidth * core::kMaxCellFacesLength + core::kFaceCellsSlack);
    for (auto _ : state) {
        benchmark::DoNotOptimize(core::formatFaceCells(3000, 1, kWidth, kWidth, text.data()));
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
        std::ofstream(image, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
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
