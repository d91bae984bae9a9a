// TBitmapProc without a window: a recording hand-off served by the test's own thread.
#include "core/bitmap_proc.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/error_print.h"
#include "tests/support/silent_observer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>

namespace {

using testsupport::TempDir;

// Stands in for the window thread: workers queue their hand-offs and block until the test's
// thread has served them.
class RecordingHandOff : public core::ProgressHandOff {
public:
    // One entry per served progress report, image row or failure. Entries that are not failures
    // keep the empty text and Cause::Unexpected, so a test can count a cause such as FileInUse
    // over the whole list.
    struct Shown {
        const core::TBitmapProc* worker;
        std::int32_t stage;
        float progress;
        std::string failure;
        core::Cause cause = core::Cause::Unexpected;
    };

    void handOff(const core::TBitmapProc& worker) override {
        // Worker and captures are used by reference on another thread. That holds because the
        // calling worker stays blocked in serveOnTestThread until the lambda has run.
        serveOnTestThread([&] { shown.push_back({&worker, worker.stage(), worker.progress(), {}}); });
    }
    void handOffRows(const core::TBitmapProc& worker, const core::RowBatch& rows) override {
        // The batch is one hand-off but is unfolded into one entry per row, so shown counts rows
        // however the worker groups them. The row progress starts at zero and is read again in the
        // callback for each row.
        serveOnTestThread([&] {
            core::RunProgress row{worker.stage(), 0.0f};
            core::forEachRow(row, rows, [&] { shown.push_back({&worker, row.Stage, row.Progress, {}}); });
        });
    }
    void runFailed(const core::TBitmapProc& worker, const core::Error& failure) noexcept override {
        serveOnTestThread([&] {
            shown.push_back({&worker, worker.stage(), worker.progress(), failure.what(), failure.cause()});
        });
    }

    void runFinished(const core::TBitmapProc& worker) noexcept override {
        // Noting shown.size() here lets a test prove order: if it equals the final size, no
        // progress or failure was recorded after the run was told as finished.
        serveOnTestThread([&] {
            finished.push_back(worker.summary());
            shownWhenFinished.push_back(shown.size());
        });
    }

    // Unlike the hand-offs, this queues nothing and does not wait for the test's thread. The
    // notification wakes serveUntilEnded, and waitForPending when it was called with orEnded.
    void workerEnded() noexcept override {
        std::lock_guard lock(m_mutex);
        ++m_ended;
        m_changed.notify_all();
    }

    // Serves queued hand-offs until count workers have ended, or ten seconds pass.
    bool serveUntilEnded(int count) {
        // A single deadline covers the whole loop, not ten seconds per hand-off. It is looked at
        // only while the queue is empty, so waiting hand-offs are served first.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::unique_lock lock(m_mutex);
        while (m_ended < count) {
            if (!m_pending.empty()) {
                serveFirst();
            } else if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout) {
                return false;
            }
        }
        return true;
    }

    // Waits, serving nothing, until count hand-offs are waiting to be served or, with orEnded,
    // until a worker has ended.
    bool waitForPending(std::size_t count, bool orEnded = false) {
        std::unique_lock lock(m_mutex);
        // The result is the predicate's last value: false means that ten seconds passed without
        // enough hand-offs or, with orEnded, without an ended worker. Because nothing is served
        // here, a worker that has handed off stays blocked during and after the call.
        return m_changed.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return m_pending.size() >= count || (orEnded && m_ended > 0); });
    }

    // Serves the oldest hand-off waiting to be served, if any.
    void serveOne() {
        std::unique_lock lock(m_mutex);
        if (!m_pending.empty()) {
            serveFirst();
        }
    }

    std::size_t pending() {
        std::lock_guard lock(m_mutex);
        return m_pending.size();
    }

    std::vector<Shown> shown;                   // touched only on the test's thread
    std::vector<core::RunSummary> finished;     // told by runFinished, in turn
    std::vector<std::size_t> shownWhenFinished; // shown.size() at each of them

private:
    // Runs the oldest waiting hand-off; m_mutex is held.
    void serveFirst() {
        // The task runs with m_mutex still held, so whatever it calls must not lock that mutex
        // again. This is why the recording lambdas touch the vectors directly. The lock also
        // guards the write to the task's done flag, which the blocked worker reads in its wait.
        auto task = std::move(m_pending.front());
        m_pending.pop_front();
        (*task)();
        // The worker wakes to find its flag set, but goes on only once the caller lets go of
        // m_mutex, by returning or by waiting in serveUntilEnded.
        m_changed.notify_all();
    }

    // Called on a worker's thread. It queues show for the test's thread and returns only after it
    // has run, so show and all it refers to may live in the caller's frame. There is no time
    // limit: a hand-off that is never served blocks its worker for good.
    void serveOnTestThread(const std::function<void()>& show) {
        auto done = std::make_shared<bool>(false);
        auto task = std::make_shared<std::function<void()>>([&, done] {
            show();
            *done = true;
        });
        // One lock spans the push and the start of the wait, so the task cannot be served, and its
        // notification missed, in between.
        std::unique_lock lock(m_mutex);
        m_pending.push_back(task);
        m_changed.notify_all();
        // Each call waits for its own flag. With two workers blocked at once, serving one wakes
        // both, and the other goes back to sleep.
        m_changed.wait(lock, [&] { return *done; });
    }

    std::mutex m_mutex;
    // Shared by waiters with different conditions: workers waiting for their flag, and the test
    // waiting for hand-offs or ended workers. Hence notify_all throughout, as notify_one could
    // wake a thread whose condition still fails.
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<std::function<void()>>> m_pending;
    int m_ended = 0; // workers that ended, each after it stopped counting as running
};

// Writes a w x h 24-bit BMP into dir and returns its path. Pixel i holds i * 4099 cut to 24 bits,
// for example 0, 0x1003, 0x2006, so neighbours differ and the picture is the same on each run.
std::string writeImage(const TempDir& dir, const std::string& name, std::int32_t w, std::int32_t h) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w * h));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint32_t>(i * 4099) & 0xFFFFFFu;
    }
    const std::string path = dir.file(name);
    testsupport::writeBytes(path, testsupport::makeBmp24(w, h, pixels));
    return path;
}

// The same mesh written directly on this thread, to another file.
std::string referenceMesh(const std::string& image) {
    // Everything but the two paths keeps its default. The tests that compare with this mesh
    // therefore also need the numbers they pass to Create to mean the same as the defaults of
    // GenerationParams. The reference stays in the image's folder, where filesIn will list it.
    testsupport::SilentObserver observer;
    core::GenerationParams params;
    params.FileName = image;
    params.OutputPath = image + ".reference.obj";
    core::RunProgress progress;
    core::runGeneration(params, progress, observer);
    return testsupport::readText(params.OutputPath);
}

// Three passes over 8 rows give 24 entries. The first comes after one row of the first pass, at 1
// / 8 = 0.125, which a float holds exactly, so plain equality will do.
TEST(BitmapProc, CompleteRunHandsOffThreeTimesHeightThenReleasesItself) {
    TempDir dir;
    const std::string image = writeImage(dir, "h.bmp", 5, 8);
    auto handOff = std::make_shared<RecordingHandOff>();
    std::weak_ptr<core::TBitmapProc> worker = core::TBitmapProc::Create(image, 1000, 1000, -10, 100, 100, 0, handOff);
    ASSERT_TRUE(handOff->serveUntilEnded(1));
    // The weak pointer is checked as soon as the end is told, so the worker must have let go of
    // itself before it calls workerEnded.
    EXPECT_TRUE(worker.expired());
    ASSERT_EQ(handOff->shown.size(), 24u);
    EXPECT_EQ(handOff->shown.front().stage, core::StageExtrema);
    EXPECT_EQ(handOff->shown.front().progress, 0.125f);
    EXPECT_EQ(handOff->shown.back().stage, core::StageFinished);
    EXPECT_EQ(handOff->shown.back().progress, 1.0f);
    for (const auto& shown : handOff->shown) {
        EXPECT_TRUE(shown.failure.empty());
    }
    EXPECT_EQ(testsupport::readText(dir.file("h.obj")), referenceMesh(image));
}

// Create itself does not throw for an unreadable image: the error arrives through runFailed. The
// stage is still StageNone, since no pass had begun.
TEST(BitmapProc, FailureBeforeTheFirstRowIsReportedOnceAndNothingElse) {
    TempDir dir;
    testsupport::writeText(dir.file("bad.bmp"), "not a bitmap");
    auto handOff = std::make_shared<RecordingHandOff>();
    auto worker = core::TBitmapProc::Create(dir.file("bad.bmp"), 1000, 1000, -10, 100, 100, 0, handOff);
    ASSERT_TRUE(handOff->serveUntilEnded(1));
    ASSERT_EQ(handOff->shown.size(), 1u);
    EXPECT_EQ(handOff->shown[0].failure, "Wrong image format");
    EXPECT_EQ(handOff->shown[0].cause, core::Cause::NotBmp);
    EXPECT_EQ(handOff->shown[0].stage, core::StageNone);
}

// A width of 1 makes W - 1 zero. The first pass does not divide by it and hands off its 4 rows,
// entries 0 to 3; the failure follows as entry 4.
TEST(BitmapProc, ZeroDivisorStopsAfterPassOneAndReportsIt) {
    TempDir dir;
    const std::string image = writeImage(dir, "line.bmp", 1, 4);
    auto handOff = std::make_shared<RecordingHandOff>();
    auto worker = core::TBitmapProc::Create(image, 0, 1000, -10, 100, 100, 0, handOff);
    ASSERT_TRUE(handOff->serveUntilEnded(1));
    ASSERT_EQ(handOff->shown.size(), 5u);
    EXPECT_EQ(handOff->shown[3].stage, core::StageExtrema);
    EXPECT_EQ(handOff->shown[3].progress, 1.0f);
    EXPECT_EQ(handOff->shown[4].failure, "Invalid floating point operation"); // U / (W - 1) = 0 / 0
    EXPECT_EQ(handOff->shown[4].cause, core::Cause::ImageTooSmall);
    // The output had already been created when the run failed, and nothing had been written to it.
    EXPECT_EQ(std::filesystem::file_size(dir.file("line.obj")), 0u);
}

TEST(BitmapProc, WaitsAtEachHandOffUntilItIsServed) {
    TempDir dir;
    const std::string image = writeImage(dir, "w.bmp", 4, 4);
    auto handOff = std::make_shared<RecordingHandOff>();
    auto worker = core::TBitmapProc::Create(image, 1000, 1000, -10, 100, 100, 0, handOff);
    ASSERT_TRUE(handOff->waitForPending(1));
    // Nothing served: the worker is still alive and running, blocked in its first hand-off.
    EXPECT_FALSE(worker.expired());
    // The count belongs to the class, not to one worker, so a value of 1 also needs the workers of
    // earlier tests to have ended.
    EXPECT_EQ(core::TBitmapProc::runningWorkers(), 1);
    EXPECT_TRUE(handOff->shown.empty());
    // Served one at a time: while a hand-off waits, the worker asks for nothing more.
    while (handOff->pending() > 0) {
        EXPECT_EQ(handOff->pending(), 1u);
        EXPECT_FALSE(worker.expired());
        handOff->serveOne();
        // Waits for the next hand-off or for the end, whichever comes first. At the end nothing is
        // pending and the loop stops; the failure branch leaves it too, rather than asking again
        // without limit.
        if (!handOff->waitForPending(1, true)) {
            ADD_FAILURE() << "the worker neither handed off again nor ended";
            break;
        }
    }
    ASSERT_TRUE(handOff->serveUntilEnded(1));
    EXPECT_TRUE(worker.expired());
    // 3 passes x 4 rows. The hand-off made by runFinished is served in the same loop but goes to
    // finished, so it does not count here.
    EXPECT_EQ(handOff->shown.size(), 12u);
}

TEST(BitmapProc, TwoWorkersOnTheSameImageOneFinishesOneFailsAtCreation) {
    TempDir dir;
    const std::string image = writeImage(dir, "same.bmp", 6, 6);
    auto handOff = std::make_shared<RecordingHandOff>();
    auto first = core::TBitmapProc::Create(image, 1000, 1000, -10, 100, 100, 0, handOff);
    // The first worker holds the file while it waits in its first hand-off; the second reports
    // its failure before anything is served.
    ASSERT_TRUE(handOff->waitForPending(1));
    auto second = core::TBitmapProc::Create(image, 1000, 1000, -10, 100, 100, 0, handOff);
    // Both hand-offs must be waiting before any is served. If the first worker were served
    // earlier, it could finish and release the file, and the second run might then succeed.
    ASSERT_TRUE(handOff->waitForPending(2));
    ASSERT_TRUE(handOff->serveUntilEnded(2));
    int finished = 0;
    int inUse = 0;
    // Progress entries carry Cause::Unexpected and the failed run never reaches StageFinished, so
    // the two counts cannot pick up each other's entries.
    for (const auto& shown : handOff->shown) {
        finished += shown.stage == core::StageFinished ? 1 : 0;
        inUse += shown.cause == core::Cause::FileInUse ? 1 : 0;
    }
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(inUse, 1);
    EXPECT_EQ(testsupport::readText(dir.file("same.obj")), referenceMesh(image));
    EXPECT_EQ(core::TBitmapProc::runningWorkers(), 0);
}

// Names of the files in dir.
std::vector<std::string> filesIn(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator promises no order; sorting lets the result be compared with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// The remaining settings stay at their defaults, as in referenceMesh, so the meshes can be
// compared byte for byte.
core::GenerationParams replacingParams(const std::string& image, const std::string& output) {
    core::GenerationParams params;
    params.FileName = image;
    params.OutputPath = output;
    params.ReplaceWhenComplete = true;
    return params;
}

TEST(BitmapProc, RunWrittenBesideReplacesTheFileOnlyWhenCompleteAndSaysWhatItWrote) {
    TempDir dir;
    const std::string image = writeImage(dir, "r.bmp", 5, 4);
    const std::string output = dir.file("mesh.obj");
    testsupport::writeText(output, "an older mesh");
    auto handOff = std::make_shared<RecordingHandOff>();
    auto worker = core::TBitmapProc::Create(replacingParams(image, output), handOff);
    // While the run waits in its first hand-off, the older file is still there as it was.
    ASSERT_TRUE(handOff->waitForPending(1));
    EXPECT_EQ(testsupport::readText(output), "an older mesh");
    ASSERT_TRUE(handOff->serveUntilEnded(1));
    EXPECT_EQ(testsupport::readText(output), referenceMesh(image));
    // The reference file is there because referenceMesh wrote it just above, so this check has to
    // come after that one. Any leftover of the file written beside would appear as a further name.
    EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"mesh.obj", "r.bmp", "r.bmp.reference.obj"}));
    // After the last hand-off: the file is complete, with 2 triangles for each of the 4 x 3 cells.
    ASSERT_EQ(handOff->finished.size(), 1u);
    EXPECT_EQ(handOff->finished[0].triangles, 24u);
    EXPECT_EQ(handOff->shownWhenFinished[0], handOff->shown.size());
    EXPECT_EQ(handOff->shown.back().stage, core::StageFinished);
}

// Two ways to end early: a stop asked for during the first hand-off, and an image that cannot be
// decoded. Both must arrive as a failure with its own cause, without runFinished, and leave the
// folder as it was.
TEST(BitmapProc, StoppedOrFailedRunWrittenBesideLeavesTheOlderFileAndNothingElse) {
    struct Case {
        const char* name;
        bool damagedImage; // else stopped in its first hand-off
        core::Cause cause;
    };
    for (const Case& c : {Case{"stopped", false, core::Cause::Stopped}, Case{"failed", true, core::Cause::NotBmp}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string image = writeImage(dir, "s.bmp", 6, 40);
        if (c.damagedImage) {
            // Overwrites the image under the same name, so the list of files expected at the end
            // is the same for both cases.
            testsupport::writeText(image, "no bitmap here");
        }
        const std::string output = dir.file("mesh.stl");
        testsupport::writeText(output, "an older mesh");
        core::GenerationParams params = replacingParams(image, output);
        params.Mesh.format = core::MeshFormat::Stl;
        auto handOff = std::make_shared<RecordingHandOff>();
        auto worker = core::TBitmapProc::Create(params, handOff);
        if (!c.damagedImage) {
            ASSERT_TRUE(handOff->waitForPending(1));
            // Locking the weak pointer is sure to work here, as the worker is blocked in its
            // hand-off. The shared pointer goes out of scope before serving begins, so the test
            // does not keep the worker alive.
            const std::shared_ptr<core::TBitmapProc> running = worker.lock();
            ASSERT_NE(running, nullptr);
            running->requestStop();
        }
        ASSERT_TRUE(handOff->serveUntilEnded(1));
        ASSERT_FALSE(handOff->shown.empty());
        EXPECT_EQ(handOff->shown.back().cause, c.cause);
        EXPECT_FALSE(handOff->shown.back().failure.empty());
        EXPECT_TRUE(handOff->finished.empty());
        EXPECT_EQ(testsupport::readText(output), "an older mesh");
        EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"mesh.stl", "s.bmp"}));
    }
}

TEST(BitmapProc, TwoRunsWrittenBesideTheSameFileOneFinishesOneIsInUse) {
    TempDir dir;
    const std::string image = writeImage(dir, "t.bmp", 4, 4);
    const std::string output = dir.file("t.obj");
    auto handOff = std::make_shared<RecordingHandOff>();
    auto first = core::TBitmapProc::Create(replacingParams(image, output), handOff);
    ASSERT_TRUE(handOff->waitForPending(1));
    auto second = core::TBitmapProc::Create(replacingParams(image, output), handOff);
    // As with two runs on one image, the second must have reported its failure while the first is
    // still blocked; otherwise the first could complete and free the output.
    ASSERT_TRUE(handOff->waitForPending(2));
    ASSERT_TRUE(handOff->serveUntilEnded(2));
    int inUse = 0;
    for (const auto& shown : handOff->shown) {
        inUse += shown.cause == core::Cause::FileInUse ? 1 : 0;
    }
    EXPECT_EQ(inUse, 1);
    EXPECT_EQ(testsupport::readText(output), referenceMesh(image));
}

// Counts the calls a worker makes into the display, serving them at once.
class CountingHandOff : public core::ProgressHandOff {
public:
    // Never blocks, so no thread has to serve it. The count is atomic because workers would raise
    // it on their own threads while the test reads it.
    void handOff(const core::TBitmapProc&) override { ++calls; }
    void handOffRows(const core::TBitmapProc&, const core::RowBatch&) override { ++calls; }
    void runFailed(const core::TBitmapProc&, const core::Error&) noexcept override { ++calls; }
    std::atomic<int> calls{0};
};

// In a process with 1 MiB of address space to spare, which a 4 MiB thread stack cannot get:
// what Create throws, and what it left running or written.
std::string refusedThreadReport(const std::string& image) {
    testsupport::takeLargeBlocksFromTheSystem();
    // Returning this text instead of going on makes the report differ from the expected one, so a
    // limit that could not be set does not pass as a refused thread.
    if (!testsupport::limitAddressSpace(1 << 20)) {
        return "no address-space limit";
    }
    auto handOff = std::make_shared<CountingHandOff>();
    std::string report;
    try {
        // Only ThreadError is turned into a report; an exception of another type leaves the
        // function. If the thread does start, the report begins with "started" and cannot match.
        core::TBitmapProc::Create(image, 1000, 1000, -10, 100, 100, 0, handOff);
        report = "started";
    } catch (const core::ThreadError& error) {
        report = std::string(error.what()) + " / " + core::causeText(error.cause());
    }
    report += " / workers " + std::to_string(core::TBitmapProc::runningWorkers());
    report += " / hand-offs " + std::to_string(handOff->calls.load());
    // Shows whether the output was created before the thread was asked for: a refused start must
    // not leave even an empty file.
    report += std::filesystem::exists(core::outputPathFor(image)) ? " / output created" : " / no output";
    return report;
}

TEST(BitmapProc, RefusedThreadThrowsThreadErrorAndStartsNothing) {
    if (testsupport::kUnderSanitizer) {
        GTEST_SKIP() << "the sanitizer run-time needs the address space this test takes away";
    }
    TempDir dir;
    const std::string image = writeImage(dir, "t.bmp", 4, 4);
    // The address-space limit is set inside the child process that EXPECT_EXIT runs, so the tests
    // that follow in this process keep their memory.
    const testsupport::FreshProcessDeathTests fresh;
    // EAGAIN is what the system gives when it cannot map a thread's stack.
    EXPECT_EXIT(testsupport::exitWithReport(refusedThreadReport(image),
                                            "Thread creation error: Resource temporarily unavailable / "
                                            "cannot start a run / workers 0 / hand-offs 0 / no output"),
                ::testing::ExitedWithCode(0), "");
}

} // namespace
