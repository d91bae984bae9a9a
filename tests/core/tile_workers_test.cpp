// TileWorkers: every task given runs, on any number of threads; a task's failure reaches the
// caller, and only once no task is still using what the caller is about to unwind.
#include "core/internal/simplify/tile_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

TEST(TileWorkers, RunsEveryTaskOnAnyNumberOfThreads) {
    for (const unsigned threads : {1u, 2u, 5u}) {
        SCOPED_TRACE(threads);
        std::vector<int> done(100, 0);
        core::TileWorkers workers(threads);
        // In two batches, the second given while the first may still run.
        for (std::size_t i = 0; i < 50; ++i) {
            workers.add([&done, i] { done[i] += static_cast<int>(i); });
        }
        for (std::size_t i = 50; i < 100; ++i) {
            workers.add([&done, i] { done[i] += static_cast<int>(i); });
        }
        workers.waitFor(50);
        EXPECT_EQ(std::accumulate(done.begin(), done.begin() + 50, 0), 49 * 50 / 2);
        workers.waitFor(100);
        for (std::size_t i = 0; i < done.size(); ++i) {
            EXPECT_EQ(done[i], static_cast<int>(i));
        }
    }
}

TEST(TileWorkers, AFailureReachesTheCallerOnceNoTaskIsUnderWay) {
    std::atomic<bool> otherStarted{false};
    std::atomic<bool> thrown{false};
    std::atomic<bool> otherFinished{false};
    core::TileWorkers workers(2);
    // The failing task waits for the other to be under way, which goes on after the failure.
    workers.add([&otherStarted, &thrown] {
        while (!otherStarted) {
        }
        thrown = true;
        throw std::runtime_error("tile failed");
    });
    workers.add([&otherStarted, &thrown, &otherFinished] {
        otherStarted = true;
        while (!thrown) {
        }
        volatile double sum = 0.0;
        for (int i = 0; i < 20000000; ++i) {
            sum = sum + i;
        }
        otherFinished = true;
    });
    try {
        workers.waitFor(2);
        FAIL() << "the failure was not rethrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "tile failed");
    }
    EXPECT_TRUE(otherFinished) << "a task was still under way when the caller unwound";
}

} // namespace
