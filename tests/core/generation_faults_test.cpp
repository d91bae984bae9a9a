// The generation run under faults: overlapping runs on one output and writes that fail midway.
#include "core/error.h"
#include "core/generation.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/first_hand_off_gate.h"
#include "tests/support/hand_off_hook.h"
#include "tests/support/silent_observer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

using testsupport::readText;
using testsupport::TempDir;

using Gate = testsupport::FirstHandOffGate;

std::vector<std::uint32_t> gradient(std::int32_t w, std::int32_t h) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w * h));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint32_t>(i * 977) & 0xFFFFFFu;
    }
    return pixels;
}

// A 24-bit picture of gradient pixels with its rows stored from the top down.
void writeTopDownGradient(const std::string& path, std::int32_t w, std::int32_t h) {
    std::vector<std::uint32_t> units;
    for (const std::uint32_t p : gradient(w, h)) {
        units.push_back(testsupport::bgr(p & 0xFFu, (p >> 8) & 0xFFu, p >> 16));
    }
    testsupport::writeBytes(path, testsupport::BmpBuilder(w, -h).pixels(units).build());
}

std::string runToText(const std::string& image) {
    core::GenerationParams params;
    params.FileName = image;
    core::RunProgress progress;
    testsupport::SilentObserver observer;
    core::runGeneration(params, progress, observer);
    return readText(core::outputPathFor(image));
}

TEST(GenerationRun, SecondRunOnTheSameOutputFailsAndLeavesTheFirstWhole) {
    TempDir dir;
    const std::string image = dir.file("same.bmp");
    testsupport::writeBytes(image, testsupport::makeBmp24(40, 30, gradient(40, 30)));
    const std::string expected = runToText(image);

    core::GenerationParams params;
    params.FileName = image;
    Gate gate;
    std::exception_ptr firstError;
    std::thread first([&] {
        core::RunProgress progress;
        try {
            core::runGeneration(params, progress, gate);
        } catch (...) {
            firstError = std::current_exception();
        }
    });
    gate.waitUntilReached();
    core::RunProgress progress;
    testsupport::SilentObserver observer;
    try {
        core::runGeneration(params, progress, observer);
        ADD_FAILURE() << "the second run should not get the file";
    } catch (const core::OutputError& error) {
        EXPECT_NE(std::string(error.what()).find("in use"), std::string::npos) << error.what();
    }
    EXPECT_EQ(progress.Stage, core::StageNone);
    gate.open();
    first.join();
    EXPECT_FALSE(firstError);
    EXPECT_EQ(readText(core::outputPathFor(image)), expected);
}

// Runs with a file-size limit standing in for a full disk, in a child process; exits with 3 when
// the run failed at a write during pass 2 with a message naming the write.
[[noreturn]] void runUnderFileSizeLimit(const std::string& image, rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    core::GenerationParams params;
    params.FileName = image;
    core::RunProgress progress;
    testsupport::SilentObserver observer;
    try {
        core::runGeneration(params, progress, observer);
    } catch (const core::OutputError& error) {
        const bool named = std::string(error.what()).find("Unable to write file") != std::string::npos;
        _exit(named && progress.Stage == core::StageVertices ? 3 : 4);
    }
    _exit(0);
}

TEST(GenerationRun, WriteFailingMidwayIsAnErrorAndKeepsTheOlderMesh) {
    TempDir dir;
    const std::string image = dir.file("big.bmp");
    testsupport::writeBytes(image, testsupport::makeBmp24(300, 300, gradient(300, 300)));
    const std::string output = core::outputPathFor(image);
    testsupport::writeText(output, "older mesh");
    EXPECT_EXIT(runUnderFileSizeLimit(image, 200000), ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(readText(output), "older mesh");
    EXPECT_FALSE(std::filesystem::exists(dir.file(".big.obj.partial")));
}

} // namespace

namespace {

using Hook = testsupport::HandOffHook;

// Blocks until the file at path holds at least one byte, woken by the kernel at each write to it;
// false when that has not happened within ten seconds.
bool waitUntilWrittenTo(const std::string& path) {
    struct Watch {
        const int fd = inotify_init1(IN_CLOEXEC);
        ~Watch() {
            if (fd >= 0) {
                close(fd);
            }
        }
    } watch;
    if (watch.fd < 0 || inotify_add_watch(watch.fd, path.c_str(), IN_MODIFY) < 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Looked at only once the watch is set, so that no write can slip between the look and the wait.
    while (std::filesystem::file_size(path) == 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd ready{watch.fd, POLLIN, 0};
        char events[4096];
        if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0 || read(watch.fd, events, sizeof events) <= 0) {
            return false;
        }
    }
    return true;
}

TEST(GenerationRun, ImageShrinkingDuringPassTwoFailsAtTheFirstMissingRow) {
    // A top-down file loses its bottom rows while pass 1 is being shown: the display follows every
    // row before the first missing one, and the mesh made before it replaces nothing. While the
    // display is held in pass 1 the mesh cannot run more than a few megabytes ahead, far short of
    // row 150 of this picture.
    TempDir dir;
    constexpr std::int32_t kW = 1000;
    constexpr std::int32_t kH = 300;
    const std::string image = dir.file("shrinks.bmp");
    writeTopDownGradient(image, kW, kH);
    const std::string reference = runToText(image);

    core::GenerationParams params;
    params.FileName = image;
    core::RunProgress progress;
    Hook shrink(progress, [&](const core::RunProgress& p) {
        if (p.Stage == core::StageExtrema && p.Progress == 1.0f / kH) {
            std::filesystem::resize_file(image, 54 + 3000 * 150 + 17);
        }
    });
    EXPECT_THROW(core::runGeneration(params, progress, shrink), core::ImageError);
    EXPECT_EQ(progress.Stage, core::StageVertices);
    EXPECT_EQ(progress.Progress, 150.0f / kH);
    const std::string left = readText(core::outputPathFor(image));
    EXPECT_EQ(left.size(), reference.size());
    EXPECT_TRUE(left == reference) << "the older mesh is as it was";
}

TEST(GenerationRun, HandOffThrowingInPassOneLeavesTheOlderMesh) {
    // The mesh is being made while pass 1 is shown, beside its file; a run stopped there leaves the
    // older mesh as it was.
    TempDir dir;
    const std::string image = dir.file("early.bmp");
    testsupport::writeBytes(image, testsupport::makeBmp24(500, 300, gradient(500, 300)));
    testsupport::writeText(core::outputPathFor(image), "older mesh");
    core::GenerationParams params;
    params.FileName = image;
    core::RunProgress progress;
    // Held in pass 1 until the mesh being made meanwhile has reached the file, then stopped there.
    bool meshInFile = false;
    Hook hook(progress, [&](const core::RunProgress& p) {
        if (p.Progress >= 0.5f) {
            meshInFile = waitUntilWrittenTo(dir.file(".early.obj.partial"));
            throw std::runtime_error("display gone");
        }
    });
    EXPECT_THROW(core::runGeneration(params, progress, hook), std::runtime_error);
    ASSERT_TRUE(meshInFile) << "no mesh text reached the file while pass 1 was shown";
    EXPECT_EQ(progress.Stage, core::StageExtrema);
    EXPECT_EQ(readText(core::outputPathFor(image)), "older mesh");
    EXPECT_FALSE(std::filesystem::exists(dir.file(".early.obj.partial")));
}

TEST(GenerationRun, HandOffThrowingInPassThreeStopsTheRunAtThatRow) {
    TempDir dir;
    constexpr std::int32_t kW = 500;
    constexpr std::int32_t kH = 300;
    const std::string image = dir.file("stop.bmp");
    testsupport::writeBytes(image, testsupport::makeBmp24(kW, kH, gradient(kW, kH)));
    const std::string reference = runToText(image);
    std::filesystem::remove(core::outputPathFor(image));

    core::GenerationParams params;
    params.FileName = image;
    core::RunProgress progress;
    int handOffs = 0;
    Hook hook(progress, [&](const core::RunProgress& p) {
        ++handOffs;
        if (p.Stage == core::StageFaces && p.Progress >= 0.5f) {
            throw std::runtime_error("display gone");
        }
    });
    EXPECT_THROW(core::runGeneration(params, progress, hook), std::runtime_error);
    // The mesh, complete or not, is not put in place; where there was none, an empty file is.
    EXPECT_EQ(readText(core::outputPathFor(image)), "");
    EXPECT_EQ(handOffs, 2 * kH + 149);
}

} // namespace

namespace {

// Counts runs that have either failed or reached their first hand-off, and holds every run at
// its first hand-off until all of them got that far.
class StartingLine {
public:
    explicit StartingLine(int runs) : m_runs(runs) {}
    void arrive() {
        std::unique_lock lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_arrived >= m_runs; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_runs;
    int m_arrived = 0;
};

class HoldFirstHandOff : public core::RunObserver {
public:
    explicit HoldFirstHandOff(StartingLine& line) : m_line(line) {}
    void afterRow() override {
        if (!m_arrived) {
            m_arrived = true;
            m_line.arrive();
        }
    }

private:
    StartingLine& m_line;
    bool m_arrived = false;
};

TEST(GenerationRun, EightRunsOnOneImageLeaveOneCompleteFileAndSevenInUse) {
    TempDir dir;
    const std::string image = dir.file("shared.bmp");
    testsupport::writeBytes(image, testsupport::makeBmp24(64, 48, gradient(64, 48)));
    const std::string expected = runToText(image);
    testsupport::writeText(core::outputPathFor(image), "stale");

    StartingLine line(8);
    std::vector<std::string> errors(8);
    std::vector<std::thread> runs;
    for (std::size_t i = 0; i < 8; ++i) {
        runs.emplace_back([&, i] {
            core::GenerationParams params;
            params.FileName = image;
            core::RunProgress progress;
            HoldFirstHandOff observer(line);
            try {
                core::runGeneration(params, progress, observer);
            } catch (const core::Error& error) {
                errors[i] = error.what();
                line.arrive();
            }
        });
    }
    for (std::thread& run : runs) {
        run.join();
    }
    int inUse = 0;
    for (const std::string& error : errors) {
        inUse += error.find("in use by another run") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(inUse, 7);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), std::string()), 1);
    EXPECT_EQ(readText(core::outputPathFor(image)), expected);
}

TEST(GenerationRun, EightRunsOnEightImagesAllComplete) {
    TempDir dir;
    std::vector<std::string> images;
    std::vector<std::string> expected;
    for (int i = 0; i < 8; ++i) {
        images.push_back(dir.file("map" + std::to_string(i) + ".bmp"));
        testsupport::writeBytes(images.back(), testsupport::makeBmp24(40 + i, 30 + i, gradient(40 + i, 30 + i)));
        expected.push_back(runToText(images.back()));
        std::filesystem::remove(core::outputPathFor(images.back()));
    }
    StartingLine line(8);
    std::vector<std::thread> runs;
    for (const std::string& image : images) {
        runs.emplace_back([&line, image] {
            core::GenerationParams params;
            params.FileName = image;
            core::RunProgress progress;
            HoldFirstHandOff observer(line);
            core::runGeneration(params, progress, observer);
        });
    }
    for (std::thread& run : runs) {
        run.join();
    }
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(readText(core::outputPathFor(images[i])), expected[i]) << images[i];
    }
}

} // namespace

namespace {

// Makes every pread of this process (and of the threads it starts later) that begins at byte
// from or behind it fail with EIO, as a disk error would. False when the kernel refuses the filter.
bool failReadsFrom(std::uint32_t from) {
    constexpr std::uint32_t kOffset = offsetof(seccomp_data, args[3]);
    constexpr std::uint32_t kLow = std::endian::native == std::endian::little ? kOffset : kOffset + 4;
    constexpr std::uint32_t kHigh = std::endian::native == std::endian::little ? kOffset + 4 : kOffset;
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pread64, 0, 5), // not pread: allow
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kHigh),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 2), // offset of 4 GiB or more: fail
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kLow),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, from, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Notes every hand-off as "stage progress" in a line of text.
class TextRecorder : public core::RunObserver {
public:
    explicit TextRecorder(const core::RunProgress& progress) : m_progress(progress) {}
    void afterRow() override { text << m_progress.Stage << ' ' << m_progress.Progress << '\n'; }
    std::ostringstream text;

private:
    const core::RunProgress& m_progress;
};

TEST(GenerationRun, RowUnreadableInPassOneHandsOffOnlyTheRowsBeforeIt) {
    // A top-down picture 5 pixels wide (16 bytes a stored row) and 8 rows high whose rows from
    // row 5 on cannot be read: pass 1 shows rows 0 to 4, then the run fails, the older mesh kept.
    TempDir dir;
    constexpr std::int32_t kW = 5;
    constexpr std::int32_t kH = 8;
    const std::string image = dir.file("bad_sector.bmp");
    writeTopDownGradient(image, kW, kH);
    testsupport::writeText(core::outputPathFor(image), "older mesh");

    const testsupport::ChildResult child = testsupport::runInChild([&] {
        if (!failReadsFrom(54 + 5 * 16)) {
            return std::string("no filter");
        }
        core::GenerationParams params;
        params.FileName = image;
        core::RunProgress progress;
        TextRecorder recorder(progress);
        try {
            core::runGeneration(params, progress, recorder);
        } catch (const core::Error& error) {
            recorder.text << error.what() << " / " << core::causeText(error.cause());
        }
        return recorder.text.str();
    });
    ASSERT_TRUE(child.finished) << "signal " << child.signal << ": " << child.report;
    if (child.report == "no filter") {
        GTEST_SKIP() << "the kernel refuses system-call filters here";
    }
    const std::string failure = "Unable to read file \"" + image + "\" / cannot open image";
    EXPECT_EQ(child.report, "1 0.125\n1 0.25\n1 0.375\n1 0.5\n1 0.625\n" + failure);
    EXPECT_EQ(readText(core::outputPathFor(image)), "older mesh");
}

} // namespace

namespace {

// A 24-bit bottom-up BMP written a block at a time, so that making it allocates next to nothing.
void writeLargeBmp24(const std::string& path, std::uint32_t w, std::uint32_t h) {
    const std::uint32_t stride = (w * 3 + 3) / 4 * 4;
    const std::uint32_t dataSize = stride * h;
    std::uint8_t header[54] = {'B', 'M'};
    const auto put32 = [&header](std::size_t at, std::uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i) {
            header[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    put32(2, 54 + dataSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    header[26] = 1;
    header[28] = 24;
    put32(34, dataSize);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    std::vector<char> block(64 * 1024);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>(i % 251);
    }
    for (std::uint32_t left = dataSize; left > 0;) {
        const std::uint32_t n = std::min<std::uint32_t>(left, static_cast<std::uint32_t>(block.size()));
        out.write(block.data(), n);
        left -= n;
    }
}

struct MemoryCase {
    const char* name;
    void (*write)(const std::string& path);
    unsigned long long headroom; // address space left to the run, in bytes
    const char* report;
};

// Counts the hand-offs of a run.
class Counter : public core::RunObserver {
public:
    void afterRow() override { ++handOffs; }
    int handOffs = 0;
};

// In a process with headroom bytes of address space to spare: what the run throws, how often it
// handed off and what it left in the output file.
std::string starvedRunReport(const std::string& image, unsigned long long headroom) {
    testsupport::takeLargeBlocksFromTheSystem();
    if (!testsupport::limitAddressSpace(headroom)) {
        return "no address-space limit";
    }
    core::GenerationParams params;
    params.FileName = image;
    core::RunProgress progress;
    Counter counter;
    std::string report;
    try {
        core::runGeneration(params, progress, counter);
        report = "completed";
    } catch (const core::MemoryError& error) {
        report = std::string(error.what()) + " / " + core::causeText(error.cause());
    }
    report += " / hand-offs " + std::to_string(counter.handOffs);
    report += " / output " + std::to_string(std::filesystem::file_size(core::outputPathFor(image))) + " bytes";
    return report;
}

const MemoryCase kMemoryCases[] = {
    // Run-length pixels are decoded at loading, a byte for each of the 46340 x 46340 pixels:
    // 2 GiB that a process with 64 MiB to spare cannot map.
    {"run-length picture of 2 GiB",
     [](const std::string& path) {
         testsupport::writeBytes(
             path,
             testsupport::BmpBuilder(46340, 46340).bitCount(8).compression(1).palette({0, 1}).data({0, 1}).build());
     },
     64ull << 20, "Not enough memory to load the image / not enough memory / hand-offs 0 / output 10 bytes"},
    // The widest picture: loading holds one stored row (3 MiB), the run then needs a row of
    // pixel values (4 MiB) on top, which 5 MiB to spare cannot give.
    {"row of the widest picture", [](const std::string& path) { writeLargeBmp24(path, 1u << 20, 2); }, 5ull << 20,
     "Not enough memory for the mesh / not enough memory / hand-offs 0 / output 10 bytes"},
};

TEST(GenerationRun, LackOfMemoryIsAMemoryErrorThatKeepsTheOlderMesh) {
    if (testsupport::kUnderSanitizer) {
        GTEST_SKIP() << "the sanitizer run-time needs the address space this test takes away";
    }
    const testsupport::FreshProcessDeathTests fresh;
    for (const MemoryCase& c : kMemoryCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string image = dir.file("starved.bmp");
        c.write(image);
        testsupport::writeText(core::outputPathFor(image), "older mesh");
        EXPECT_EXIT(testsupport::exitWithReport(starvedRunReport(image, c.headroom), c.report),
                    ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
