// The output file of a run: replacing an existing file, and why a file cannot be had.
#include "core/error.h"
#include "core/generation.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/error_print.h"
#include "tests/support/first_hand_off_gate.h"
#include "tests/support/hand_off_hook.h"
#include "tests/support/silent_observer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <bit>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <mutex>
#include <stdexcept>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

using testsupport::readText;
using testsupport::TempDir;

// Pixel i gets i * 977 cut to 24 bits. The factor is odd, so the values do not repeat before 2^24
// pixels, and an image of two pixels or more is never flat, which would end a run early. For 60 x
// 40 the last pixel is 2399 * 977 = 2343823, so nothing wraps and the values simply rise.
std::string writeGradient(const TempDir& dir, const std::string& name, std::int32_t w, std::int32_t h) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w * h));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint32_t>(i * 977) & 0xFFFFFFu;
    }
    const std::string path = dir.file(name);
    testsupport::writeBytes(path, testsupport::makeBmp24(w, h, pixels));
    return path;
}

// The mesh of image as a run writes it into a file that did not exist before.
std::string freshMesh(const TempDir& dir, const std::string& image) {
    // Apart from the two paths the parameters keep their defaults, so the result is comparable
    // only with runs that also change nothing else. The mesh stays in dir as fresh.obj, which
    // matters to a test that counts the files there.
    core::GenerationParams params;
    params.FileName = image;
    params.OutputPath = dir.file("fresh.obj");
    core::RunProgress progress;
    testsupport::SilentObserver observer;
    core::runGeneration(params, progress, observer);
    return readText(params.OutputPath);
}

using Hook = testsupport::HandOffHook;

// 8 MiB, chosen to be larger than the meshes these tests write, so that a file merely overwritten
// from its start would still show the old tail or size.
constexpr std::size_t kOldSize = 8u << 20;

TEST(OutputFile, AReplacedFileKeepsItsBlocksUntilTheFirstHandOff) {
    // Freeing the blocks of a large file takes a second or more: the run must show its first row
    // before that, not after.
    TempDir dir;
    const std::string image = writeGradient(dir, "small.bmp", 6, 5);
    const std::string output = core::outputPathFor(image);
    testsupport::writeText(output, std::string(kOldSize, '#'));
    core::GenerationParams params;
    params.FileName = image;
    core::RunProgress progress;
    // Zeroed, so that a run which never calls the hook fails the size check below instead of
    // comparing garbage.
    struct stat atFirst {};
    bool first = true;
    Hook hook(progress, [&](const core::RunProgress&) {
        // std::exchange returns the old flag and clears it, so the file is examined at the first
        // hand-off and not at later ones, when the old blocks may be gone.
        if (std::exchange(first, false)) {
            // A failing ASSERT only returns from this lambda, which must therefore return void;
            // the run itself goes on.
            ASSERT_EQ(::stat(output.c_str(), &atFirst), 0);
        }
    });
    core::runGeneration(params, progress, hook);
    EXPECT_EQ(static_cast<std::size_t>(atFirst.st_size), kOldSize);
    // The size alone proves little, because a file can be emptied and stretched to 8 MiB again
    // without owning blocks. st_blocks counts units of 512 bytes, so at least 16384 of them must
    // still be allocated.
    EXPECT_GE(static_cast<std::size_t>(atFirst.st_blocks) * 512u, kOldSize);
    const std::string written = readText(output);
    const std::string fresh = freshMesh(dir, image);
    EXPECT_EQ(written.size(), fresh.size());
    // EXPECT_TRUE on the comparison, as EXPECT_EQ would print both meshes on a mismatch.
    EXPECT_TRUE(written == fresh);
}

struct ReplaceCase {
    const char* name;
    bool flat;           // an image whose pixels are all equal: the run stops after pass 1
    bool notBmp;         // the image is no BMP at all
    std::int32_t stopAt; // the stage whose hand-off at half its rows throws, 0 for none
};

// Each row is run twice, with and without an older file. The last two rows throw from the
// observer, the second and third fail because of the image itself.
const ReplaceCase kReplaceCases[] = {
    {"complete run", false, false, 0},
    {"not a BMP", false, true, 0},
    {"flat image, stopped after pass 1", true, false, 0},
    {"display gone in pass 1", false, false, core::StageExtrema},
    {"display gone in pass 3", false, false, core::StageFaces},
};

// A run writes beside its file and puts the mesh in place when complete: a failure leaves an older
// file as it was (a larger one, so that a file written over in place would show), and where there
// was none an empty file; nothing is left beside it.
TEST(OutputFile, AFailedRunLeavesTheOlderFileAsItWas) {
    for (const ReplaceCase& c : kReplaceCases) {
        for (const bool older : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (older ? ", older file" : ", no older file"));
            TempDir dir;
            // The good image is written first even for the failing cases, since whole has to be
            // made from it before the lines below overwrite it.
            const std::string image = writeGradient(dir, "map.bmp", 60, 40);
            const std::string whole = freshMesh(dir, image);
            // Guards the premise of the test: if the mesh were as large as the old file, writing
            // over it in place could go unnoticed by size.
            ASSERT_LT(whole.size(), kOldSize);
            if (c.notBmp) {
                testsupport::writeText(image, "GIF89a, not a bitmap");
            } else if (c.flat) {
                testsupport::writeBytes(image, testsupport::makeBmp24(3, 3, std::vector<std::uint32_t>(9, 0x123456u)));
            }
            const std::string output = core::outputPathFor(image);
            const std::string old(kOldSize, '#');
            if (older) {
                testsupport::writeText(output, old);
            }
            core::GenerationParams params;
            params.FileName = image;
            core::RunProgress progress;
            Hook hook(progress, [&](const core::RunProgress& p) {
                // Half way through the stage some rows have been handled and some have not, so the
                // failure comes in the middle of the work and not at a stage's edge.
                if (p.Stage == c.stopAt && p.Progress >= 0.5f) {
                    throw std::runtime_error("display gone");
                }
            });
            bool failed = false;
            try {
                // The wide catch takes both the exception thrown by the hook and the run's own
                // errors about the image; which of them is expected does not matter here, only
                // that the run failed.
                core::runGeneration(params, progress, hook);
            } catch (const std::exception&) {
                failed = true;
            }
            EXPECT_EQ(failed, c.stopAt != 0 || c.flat || c.notBmp);
            // Compared by size first and then as a whole, so that a failure does not print the old file.
            const std::string left = readText(output);
            // Success gives the whole mesh; failure gives the 8 MiB of '#' or, without an older
            // file, nothing. The last branch is a temporary, so the whole expression yields a new
            // string whose life the reference extends to the end of the block.
            const std::string& expected = !failed ? whole : older ? old : std::string();
            EXPECT_EQ(left.size(), expected.size());
            EXPECT_TRUE(left == expected);
            // Checked after the complete run too: the file written beside the output must be gone
            // once it has been put in place.
            EXPECT_FALSE(std::filesystem::exists(dir.file(".map.obj.partial")));
        }
    }
}

// The material and picture of a textured mesh belong to its run: they are put in place with the
// mesh, or not at all.
TEST(OutputFile, AStoppedTexturedRunLeavesNoneOfItsFilesAndKeepsTheOlderOnes) {
    // The mesh has to stay first, because the checks below treat index 0 differently from the
    // material and the picture.
    const std::vector<std::string> names = {"tex.obj", "tex.mtl", "tex_texture.png"};
    for (const bool replaceWhenComplete : {false, true}) {
        for (const bool older : {false, true}) {
            SCOPED_TRACE(std::string(replaceWhenComplete ? "replace when complete" : "plain") +
                         (older ? ", older files" : ", no older files"));
            TempDir dir;
            const std::string image = writeGradient(dir, "tex.bmp", 40, 30);
            core::GenerationParams params;
            params.FileName = image;
            params.ReplaceWhenComplete = replaceWhenComplete;
            params.Mesh.texture = true;
            core::RunProgress progress;
            std::vector<std::string> before;
            // The older files come from a real complete run with the same parameters, so all three
            // exist and are read before the image changes.
            if (older) {
                testsupport::SilentObserver observer;
                core::runGeneration(params, progress, observer);
                for (const std::string& name : names) {
                    before.push_back(readText(dir.file(name)));
                }
                // Other colours, so that every file of the next run would differ.
                writeGradient(dir, "tex.bmp", 30, 40);
            }
            Hook hook(progress, [](const core::RunProgress& p) {
                // Stopping in the faces pass means that the vertices have been produced already,
                // so there is unfinished output to clear away.
                if (p.Stage == core::StageFaces && p.Progress >= 0.5f) {
                    throw std::runtime_error("stopped");
                }
            });
            EXPECT_THROW(core::runGeneration(params, progress, hook), std::runtime_error);
            for (std::size_t i = 0; i < names.size(); ++i) {
                SCOPED_TRACE(names[i]);
                if (older) {
                    EXPECT_TRUE(readText(dir.file(names[i])) == before[i]);
                } else if (i == 0 && !replaceWhenComplete) {
                    EXPECT_EQ(readText(dir.file(names[i])), ""); // as a run that failed has always left it
                } else {
                    EXPECT_FALSE(std::filesystem::exists(dir.file(names[i])));
                }
            }
            std::size_t files = 0;
            for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                ++files;
            }
            // Counting finds leftovers under whatever name. The image is one file; three older
            // files make 4, a plain run without them makes 2 with its empty mesh, and one that
            // replaces when complete leaves 1.
            EXPECT_EQ(files, 1 + (older ? names.size() : replaceWhenComplete ? 0 : 1)) << "files left beside";
        }
    }
}

using Gate = testsupport::FirstHandOffGate;

// Something that holds the output locked from hold() until let go.
struct Holder {
    // Call it exactly once: it joins a thread, closes a descriptor or reaps a process, none of
    // which can be repeated.
    std::function<void()> letGo;
};

// Starts a run on a second thread and returns once that run has reached its first hand-off, when
// it already has the output. Gate and thread are shared pointers because std::function needs a
// copyable closure and std::thread can only be moved.
Holder runOfThisProcess(const std::string& image) {
    auto gate = std::make_shared<Gate>();
    auto thread = std::make_shared<std::thread>([gate, image] {
        core::GenerationParams params;
        params.FileName = image;
        core::RunProgress progress;
        core::runGeneration(params, progress, *gate);
    });
    gate->waitUntilReached();
    return {[gate, thread] {
        // The gate must open before the join, or this thread would wait for a run that is itself
        // waiting at the gate.
        gate->open();
        thread->join();
    }};
}

// An flock lock belongs to the open file and not to the process, so this descriptor conflicts with
// one the run opens itself in the same process. Reading access is enough to lock. LOCK_NB turns an
// unexpected holder into an error instead of a hang, and closing the descriptor releases the lock.
Holder openFileOfThisProcess(const std::string& output) {
    const int fd = ::open(output.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        throw std::runtime_error("cannot lock " + output);
    }
    return {[fd] { ::close(fd); }};
}

// The child takes the lock, reports one byte through the pipe and sleeps until it is killed. The
// parent returns only after reading '1', so the lock is surely held by then.
Holder otherProcess(const std::string& output) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipe");
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls: the test process has threads.
        const int fd = ::open(output.c_str(), O_RDONLY);
        const char locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? '1' : '0';
        // The result is stored only because the call may be marked as one whose result must be
        // used; the child could do nothing about a failure.
        const ssize_t written = ::write(ready[1], &locked, 1);
        (void)written;
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char locked = '0';
    // The parent has closed its own writing end by now. If the child dies before reporting, read
    // therefore returns 0 instead of blocking forever.
    const bool told = child > 0 && ::read(ready[0], &locked, 1) == 1;
    ::close(ready[0]);
    // Waiting for the killed child makes sure that its descriptors, and the lock with them, are
    // gone before the caller tries the file again. It also leaves no zombie.
    auto end = [child] {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    };
    if (!told || locked != '1') {
        // After a failed fork child is -1, and kill with -1 would signal every process this one
        // may signal.
        if (child > 0) {
            end();
        }
        throw std::runtime_error("the other process could not lock " + output);
    }
    return {end};
}

struct LockCase {
    const char* name;
    // A plain function pointer, which lambdas without captures convert to. It takes both paths
    // since a run is started from the image while the other holders lock the output.
    Holder (*hold)(const std::string& image, const std::string& output);
    core::Cause cause;
    const char* words;
};

// The first two rows both hold the file inside this process, yet must give different causes: only
// a run counts as a run, another descriptor counts as a foreign program.
const LockCase kLockCases[] = {
    {"a run of this process", [](const std::string& image, const std::string&) { return runOfThisProcess(image); },
     core::Cause::FileInUse, "in use by another run"},
    {"another open file of this process",
     [](const std::string&, const std::string& output) { return openFileOfThisProcess(output); },
     core::Cause::FileInUseByOtherProgram, "in use by another program"},
    {"another process", [](const std::string&, const std::string& output) { return otherProcess(output); },
     core::Cause::FileInUseByOtherProgram, "in use by another program"},
};

TEST(OutputFile, ALockHeldOutsideTheRunsOfThisProcessIsAnotherProgram) {
    for (const LockCase& c : kLockCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string image = writeGradient(dir, "held.bmp", 7, 6);
        const std::string output = core::outputPathFor(image);
        // The file has to exist before it is held, because the holders that open it themselves do
        // so without O_CREAT.
        testsupport::writeText(output, "a mesh being written");
        const Holder holder = c.hold(image, output);
        // Read after the holder has taken the file, so that only changes made by the refused run
        // count.
        const std::string before = readText(output);
        core::GenerationParams params;
        params.FileName = image;
        core::RunProgress progress;
        testsupport::SilentObserver observer;
        try {
            core::runGeneration(params, progress, observer);
            ADD_FAILURE() << "the run got a file that is held";
        } catch (const core::OutputError& error) {
            EXPECT_EQ(error.cause(), c.cause);
            EXPECT_NE(error.explanation().find("\"" + output + "\""), std::string::npos) << error.explanation();
            EXPECT_NE(error.explanation().find(c.words), std::string::npos) << error.explanation();
        }
        EXPECT_EQ(readText(output), before);
        // For the first row this also lets the holding run finish, so its mesh is complete before
        // the next run replaces it.
        holder.letGo();
        core::runGeneration(params, progress, observer);
        EXPECT_EQ(readText(output), freshMesh(dir, image));
    }
}

// Makes every open of this process that would create a file fail with errorNumber, as a file
// system would refuse it. False when the kernel refuses the filter.
bool refuseCreatingWith(int errorNumber) {
    // The third argument of openat is its flags. Arguments are 64 bits wide while the filter loads
    // 32, so the low half is at the offset itself on a little-endian machine and 4 bytes further
    // on a big-endian one.
    constexpr std::uint32_t kFlags = offsetof(seccomp_data, args[2]);
    constexpr std::uint32_t kFlagsLow = std::endian::native == std::endian::little ? kFlags : kFlags + 4;
    // Jump counts are relative to the next instruction. A call other than openat skips 3, from the
    // second instruction to the final allow; an openat without O_CREAT skips 1 to the same place.
    // Only an openat with O_CREAT falls through to the errno result. Opening the image for reading
    // thus still works.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3), // not openat: allow
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlagsLow),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_CREAT, 0, 1), // no O_CREAT: allow
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(errorNumber)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // An unprivileged process may install a filter only after giving up new privileges, hence the
    // order. The filter cannot be removed again and binds the calling thread and those it starts
    // later, which is why this is called in a child process.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

struct RefusalCase {
    int errorNumber;
    const char* causeWords; // the label's few words
    const char* hint;       // words the whole explanation must hold
};

// EACCES and EPERM share a label, so only the hint tells them apart. The search is case-sensitive:
// the system's text "Read-only file system" would not satisfy the lower-case hint of the first
// row.
const RefusalCase kRefusalCases[] = {
    {EROFS, "read-only file system", "read-only"},
    {EACCES, "no write permission", "Permission denied"},
    {EPERM, "no write permission", "Operation not permitted"},
    {ENOSPC, "disk full", "No space left on device"},
};

TEST(OutputFile, AFileSystemThatRefusesTheFileNamesWhy) {
    for (const RefusalCase& c : kRefusalCases) {
        SCOPED_TRACE(c.causeWords);
        TempDir dir;
        const std::string image = writeGradient(dir, "refused.bmp", 4, 4);
        const std::string output = core::outputPathFor(image);
        // The child returns its findings as one line of text, and the parent judges it. For a full
        // disk the expected line is "disk full / names the file yes / hint yes".
        const testsupport::ChildResult child = testsupport::runInChild([&] {
            if (!refuseCreatingWith(c.errorNumber)) {
                return std::string("no filter");
            }
            core::GenerationParams params;
            params.FileName = image;
            core::RunProgress progress;
            testsupport::SilentObserver observer;
            try {
                core::runGeneration(params, progress, observer);
            } catch (const core::OutputError& error) {
                const std::string& text = error.explanation();
                return std::string(core::causeText(error.cause())) + " / names the file " +
                       (text.find("\"" + output + "\"") != std::string::npos ? "yes" : "no") + " / hint " +
                       (text.find(c.hint) != std::string::npos ? "yes" : "no: " + text);
            }
            return std::string("no failure");
        });
        ASSERT_TRUE(child.finished) << "signal " << child.signal << ": " << child.report;
        if (child.report == "no filter") {
            // Leaves the whole test, not just this case, as the other error numbers need the same
            // filter.
            GTEST_SKIP() << "the kernel refuses system-call filters here";
        }
        EXPECT_EQ(child.report, std::string(c.causeWords) + " / names the file yes / hint yes");
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

} // namespace
