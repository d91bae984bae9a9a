// check_obj_format: compares the coordinate field with printf's "%.9E" for every finite float.
//
// Usage: check_obj_format [threads]   (default 2). Exit status 0 when every field matched.
// The reference is the C library's correctly rounded printing of the float widened to double,
// in the C locale, with a space put in front of non-negative values.
#include "core/internal/formats/obj_format.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Walks through all 2^32 bit patterns of a float and compares core::formatCoordinate with the C
// library for each finite one. Worker threads run checkChunks, drawing chunk numbers from a shared
// counter until none are left, so no pattern is checked twice. main polls the count of finished
// chunks to print progress, joins the workers and then prints the mismatches they kept. The exit
// status is 0 for a full match, 1 for mismatches and 2 for a bad thread count.
constexpr std::uint64_t kPatternCount = std::uint64_t{1} << 32;
constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;
constexpr std::uint64_t kChunkCount = kPatternCount / kChunk;
// Limits only the kept examples; mismatches are still counted in full.
constexpr std::size_t kMaxReported = 10;

struct Mismatch {
    std::uint32_t bits;
    std::string ours;
    std::string reference;
};

struct Shared {
    std::atomic<std::uint64_t> nextChunk{0};
    std::atomic<std::uint64_t> doneChunks{0};
    std::atomic<std::uint64_t> checked{0};
    std::atomic<std::uint64_t> mismatches{0};
    std::mutex mutex;
    std::vector<Mismatch> first;
};

// The 16-character field by the C library; false when its layout is not the expected one.
bool referenceField(float v, char* field) {
    char text[32];
    // A float's exponent has two digits here, so 1 prints as "1.000000000E+00", 15 characters, and
    // a minus sign makes 16. Negative zero prints its sign as well and takes the first branch.
    const int length = std::snprintf(text, sizeof text, "%.9E", static_cast<double>(v));
    if (text[0] == '-') {
        if (length != 16) {
            return false;
        }
        std::memcpy(field, text, 16);
    } else {
        if (length != 15) {
            return false;
        }
        field[0] = ' ';
        std::memcpy(field + 1, text, 15);
    }
    return true;
}

void checkChunks(Shared& shared) {
    for (;;) {
        const std::uint64_t chunk = shared.nextChunk.fetch_add(1);
        if (chunk >= kChunkCount) {
            return;
        }
        std::uint64_t checked = 0;
        // i has 64 bits because the last chunk ends at 2^32, which 32 bits can't hold.
        for (std::uint64_t i = chunk * kChunk; i < (chunk + 1) * kChunk; ++i) {
            const auto bits = static_cast<std::uint32_t>(i);
            // All eight exponent bits set. This skips 2 * 2^23 patterns and leaves 4278190080 to
            // check.
            if ((bits & 0x7F800000u) == 0x7F800000u) {
                continue; // infinity or NaN
            }
            const auto v = std::bit_cast<float>(bits);
            char ours[16];
            char reference[16] = {};
            core::formatCoordinate(v, ours);
            const bool referenceOk = referenceField(v, reference);
            ++checked;
            if (!referenceOk || std::memcmp(ours, reference, 16) != 0) {
                shared.mismatches.fetch_add(1);
                const std::lock_guard<std::mutex> lock(shared.mutex);
                // Keeps the first ten to arrive, which with several threads need not be the lowest
                // patterns.
                if (shared.first.size() < kMaxReported) {
                    shared.first.push_back({bits, std::string(ours, 16),
                                            referenceOk ? std::string(reference, 16) : "(bad layout)"});
                }
            }
        }
        shared.checked.fetch_add(checked);
        // Raised last, so once main sees all 4096 chunks done, the mismatch and checked totals are
        // complete.
        shared.doneChunks.fetch_add(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Set before the threads start, since snprintf takes its decimal point from the locale.
    std::setlocale(LC_ALL, "C");
    // atoi gives 0 for text that isn't a number, which ends in the usage message.
    const int threadCount = argc > 1 ? std::atoi(argv[1]) : 2;
    if (threadCount < 1) {
        std::fprintf(stderr, "usage: check_obj_format [threads]\n");
        return 2;
    }
    std::printf("checking every finite float on %d threads\n", threadCount);
    std::fflush(stdout);

    const auto start = std::chrono::steady_clock::now();
    const auto seconds = [&start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    Shared shared;
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back(checkChunks, std::ref(shared));
    }
    std::uint64_t reported = 0;
    // reported is the count at the previous poll. A sixteenth is 256 chunks, so going from 200 to
    // 300 prints a line, as 300 / 256 exceeds 200 / 256.
    while (reported < kChunkCount) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::uint64_t done = shared.doneChunks.load();
        // A line per sixteenth of the patterns.
        if (done / (kChunkCount / 16) > reported / (kChunkCount / 16) || done == kChunkCount) {
            std::printf("%5.1f %%  %7.1f s  mismatches so far: %llu\n", 100.0 * static_cast<double>(done) / kChunkCount,
                        seconds(), static_cast<unsigned long long>(shared.mismatches.load()));
            std::fflush(stdout);
        }
        reported = done;
    }
    // After the joins no worker can touch shared.first, so it is read below without the mutex.
    for (auto& t : threads) {
        t.join();
    }

    for (const Mismatch& m : shared.first) {
        std::printf("mismatch 0x%08X: ours \"%s\", reference \"%s\"\n", m.bits, m.ours.c_str(), m.reference.c_str());
    }
    const std::uint64_t mismatches = shared.mismatches.load();
    std::printf("%llu floats checked, %llu mismatches, %.1f s\n",
                static_cast<unsigned long long>(shared.checked.load()), static_cast<unsigned long long>(mismatches),
                seconds());
    return mismatches == 0 ? 0 : 1;
}
