// Number fields of OBJ lines: our formatters against std::to_chars and snprintf.
//
// Every benchmark iteration formats one item (a coordinate field, an index, a vertex line or the
// two face lines of one cell), so the reported time is the time per item.
#include "core/internal/formats/obj_format.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Runs each formatter in a Google Benchmark loop over input that is the same for all its
// competitors. The coordinate and vertex-line benchmarks read floats that makeValues generates
// before the timed loop and that are cycled through by mask; the face-line benchmarks take runs of
// cells from a CellWalk, which they advance themselves. Each loop hands its result to
// DoNotOptimize and calls ClobberMemory, because the text is never read and the compiler could
// otherwise drop the work.
constexpr std::size_t kValueCount = 4096; // a power of two, cycled through
// Works as i % kValueCount only while the count is a power of two: 4097 & 4095 is 1.
constexpr std::size_t kValueMask = kValueCount - 1;

// The numbers serve as benchmark arguments and as indices into the names in setLabel, so the two
// orders must stay the same.
enum ValueSet : int { kMeshLike = 0, kFewBits = 1, kRandomRange = 2 };

// Few significant bits: grid positions and heights like n / 2^s, n < 100000.
float fewBitsValue(std::mt19937& random) {
    const auto n = static_cast<int>(random() % 100000u);
    const auto s = static_cast<int>(random() % 8u);
    // Exact: n is below 2^17 and fits a float's 24-bit significand, and the scaling changes only
    // the exponent. n = 5 and s = 3 give 0.625.
    return std::ldexp(static_cast<float>(n), -s);
}

// Magnitudes 1e-3 .. 1e5, evenly spread over the decades, either sign, all 24 bits in use.
float randomRangeValue(std::mt19937& random) {
    std::uniform_real_distribution<double> decades(-3.0, 5.0);
    // Drawing the exponent evenly makes each decade equally likely: -1 gives 0.1 and 2 gives 100.
    // Values drawn evenly themselves would lie above 1000 about 99 times in 100.
    const auto v = static_cast<float>(std::pow(10.0, decades(random)));
    return (random() & 1u) != 0 ? -v : v;
}

// The fixed seed yields the same values on each call, so competing formatters get identical input.
// The mesh-like set alternates, with few-bit values at even positions and random-range values at
// odd ones.
std::vector<float> makeValues(int set) {
    std::mt19937 random(12345u);
    std::vector<float> values(kValueCount);
    for (std::size_t i = 0; i < kValueCount; ++i) {
        const bool fewBits = set == kFewBits || (set == kMeshLike && i % 2 == 0);
        values[i] = fewBits ? fewBitsValue(random) : randomRangeValue(random);
    }
    return values;
}

void setLabel(benchmark::State& state) {
    static const char* const kNames[] = {"mesh-like", "few bits", "random 1e-3..1e5"};
    state.SetLabel(kNames[state.range(0)]);
}

void BM_Coordinate_Ours(benchmark::State& state) {
    const std::vector<float> values = makeValues(static_cast<int>(state.range(0)));
    char out[32];
    std::size_t i = 0;
    for (auto _ : state) {
        core::formatCoordinate(values[i++ & kValueMask], out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    setLabel(state);
}

void BM_Coordinate_ToChars(benchmark::State& state) {
    const std::vector<float> values = makeValues(static_cast<int>(state.range(0)));
    char out[32];
    std::size_t i = 0;
    for (auto _ : state) {
        const double v = values[i++ & kValueMask];
        // Unlike the "% .9E" of the vertex-line benchmark, this puts nothing in front of a
        // positive value and writes a lower-case e.
        auto result = std::to_chars(out, out + sizeof out, v, std::chars_format::scientific, 9);
        benchmark::DoNotOptimize(result.ptr);
        benchmark::ClobberMemory();
    }
    setLabel(state);
}

void BM_Coordinate_Snprintf(benchmark::State& state) {
    const std::vector<float> values = makeValues(static_cast<int>(state.range(0)));
    char out[32];
    std::size_t i = 0;
    for (auto _ : state) {
        const double v = values[i++ & kValueMask];
        benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%.9E", v));
        benchmark::ClobberMemory();
    }
    setLabel(state);
}

void BM_VertexLine_Ours(benchmark::State& state) {
    const std::vector<float> values = makeValues(kMeshLike);
    char out[64];
    std::size_t i = 0;
    for (auto _ : state) {
        // Each index is masked by itself because a triple can straddle the end: i = 4095 reads
        // values 4095, 0 and 1. As 4096 is not a multiple of 3, the next cycle groups the values
        // differently.
        core::formatVertexLine(values[i & kValueMask], values[(i + 1) & kValueMask], values[(i + 2) & kValueMask], out);
        i += 3;
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

void BM_VertexLine_Snprintf(benchmark::State& state) {
    const std::vector<float> values = makeValues(kMeshLike);
    char out[64];
    std::size_t i = 0;
    for (auto _ : state) {
        // "% .9E" puts the space in front of non-negative values: the same 54 bytes.
        benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "v % .9E % .9E % .9E\r\n",
                                               static_cast<double>(values[i & kValueMask]),
                                               static_cast<double>(values[(i + 1) & kValueMask]),
                                               static_cast<double>(values[(i + 2) & kValueMask])));
        i += 3;
        benchmark::ClobberMemory();
    }
}

// The cells of a 4096-wide image, row after row from row 1000 on, in runs of kRun cells as the
// run hands them to the formatter; one iteration is one run, items are cells (two face lines).
struct CellWalk {
    static constexpr std::int32_t kWidth = 4096;
    static constexpr std::int32_t kRun = 56;
    std::int32_t r = 1000;
    std::int32_t c = 1;
    // The end is exclusive and cut at the last column, since a cell also needs the vertex to its
    // right. A row has cells 1 to 4095: 73 full runs, then one of 7 cells starting at 4089.
    std::int32_t runEnd() const { return std::min(kWidth, c + kRun); }
    void next() {
        c = runEnd();
        if (c == kWidth) {
            c = 1;
            ++r;
        }
    }
};

void BM_FaceLines_Ours(benchmark::State& state) {
    char out[CellWalk::kRun * core::kMaxCellFacesLength + core::kFaceCellsSlack];
    CellWalk cell;
    std::int64_t cells = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(core::formatFaceCells(cell.r, cell.c, cell.runEnd(), CellWalk::kWidth, out));
        benchmark::ClobberMemory();
        // Runs differ in length, so cells are counted rather than iterations. This has to come
        // before next(), which moves c and with it runEnd().
        cells += cell.runEnd() - cell.c;
        cell.next();
    }
    state.SetItemsProcessed(cells);
}

char* putIndexToChars(char* p, std::uint32_t n) {
    // Ten characters hold the largest 32-bit value, 4294967295, so the conversion cannot run out
    // of room. The returned pointer is just past the last digit, where the caller goes on writing.
    return std::to_chars(p, p + 10, n).ptr;
}

void BM_FaceLines_ToChars(benchmark::State& state) {
    char out[CellWalk::kRun * core::kMaxCellFacesLength];
    CellWalk cell;
    std::int64_t cells = 0;
    for (auto _ : state) {
        char* p = out;
        for (std::int32_t c = cell.c; c < cell.runEnd(); ++c) {
            // 1-based vertex indices of the cell's left corners in two neighbouring rows: r = 1000
            // and c = 1 give a = 4091905 and b = 4096001.
            const auto a = static_cast<std::uint32_t>((cell.r - 1) * CellWalk::kWidth + c);
            const auto b = static_cast<std::uint32_t>(cell.r * CellWalk::kWidth + c);
            *p++ = 'f';
            *p++ = ' ';
            p = putIndexToChars(p, a);
            *p++ = ' ';
            p = putIndexToChars(p, b);
            *p++ = ' ';
            p = putIndexToChars(p, b + 1);
            *p++ = '\r';
            *p++ = '\n';
            *p++ = 'f';
            *p++ = ' ';
            p = putIndexToChars(p, a);
            *p++ = ' ';
            p = putIndexToChars(p, b + 1);
            *p++ = ' ';
            p = putIndexToChars(p, a + 1);
            *p++ = '\r';
            *p++ = '\n';
        }
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
        cells += cell.runEnd() - cell.c;
        cell.next();
    }
    state.SetItemsProcessed(cells);
}

void BM_FaceLines_Snprintf(benchmark::State& state) {
    // The extra byte is for the terminating zero of the last snprintf; the earlier zeros are
    // overwritten by the line that follows.
    char out[CellWalk::kRun * core::kMaxCellFacesLength + 1];
    CellWalk cell;
    std::int64_t cells = 0;
    for (auto _ : state) {
        char* p = out;
        for (std::int32_t c = cell.c; c < cell.runEnd(); ++c) {
            const std::int32_t a = (cell.r - 1) * CellWalk::kWidth + c;
            const std::int32_t b = cell.r * CellWalk::kWidth + c;
            // Captures p by reference, so each call gives the space left behind the text written
            // so far.
            const auto room = [&] { return sizeof out - static_cast<std::size_t>(p - out); };
            p += std::snprintf(p, room(), "f %d %d %d\r\n", a, b, b + 1);
            p += std::snprintf(p, room(), "f %d %d %d\r\n", a, b + 1, a + 1);
        }
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
        cells += cell.runEnd() - cell.c;
        cell.next();
    }
    state.SetItemsProcessed(cells);
}

} // namespace

// Runs once for each argument 0, 1 and 2, one per ValueSet; the benchmark reads it as
// state.range(0).
BENCHMARK(BM_Coordinate_Ours)->DenseRange(kMeshLike, kRandomRange);
BENCHMARK(BM_Coordinate_ToChars)->DenseRange(kMeshLike, kRandomRange);
BENCHMARK(BM_Coordinate_Snprintf)->DenseRange(kMeshLike, kRandomRange);
BENCHMARK(BM_VertexLine_Ours);
BENCHMARK(BM_VertexLine_Snprintf);
BENCHMARK(BM_FaceLines_Ours);
BENCHMARK(BM_FaceLines_ToChars);
BENCHMARK(BM_FaceLines_Snprintf);

BENCHMARK_MAIN();
