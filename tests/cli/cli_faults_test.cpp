// terrafold-cli under faults: full disks, unwritable folders, odd inputs, long paths, rivals.
#include "core/generation.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::readText;
using testsupport::TempDir;

struct Outcome {
    int status = -1; // exit status, or -1 when the program did not exit normally
    std::string err;
    int signal = 0; // the signal that ended the program (SIGALRM: stopped by the watchdog)
};

struct ChildSetup {
    rlim_t fileSizeLimit = RLIM_INFINITY;
    bool asNobody = false;
};

// A watchdog, not a speed limit: the program is ended after this long, so a run that hangs fails
// (with status -1) instead of stalling the suite.
constexpr unsigned kWatchdogSeconds = 10;

// Runs the built program in a child process with the given limits; stderr goes to a file.
Outcome runChild(const std::vector<std::string>& args, const TempDir& dir, const ChildSetup& setup = {}) {
    const std::string errFile = dir.file("stderr.txt");
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(err, STDERR_FILENO);
        if (setup.fileSizeLimit != RLIM_INFINITY) {
            const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (setup.asNobody) {
            const passwd* nobody = getpwnam("nobody");
            if (nobody == nullptr || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) {
                _exit(99);
            }
        }
        alarm(kWatchdogSeconds); // kept across exec; SIGALRM ends the program
        std::vector<char*> argv{const_cast<char*>(TERRAFOLD_CLI_PATH)};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(TERRAFOLD_CLI_PATH, argv.data());
        _exit(98);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readText(errFile), WIFSIGNALED(raw) ? WTERMSIG(raw) : 0};
}

std::string writeImage(const TempDir& dir, const std::string& name, std::int32_t w, std::int32_t h) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFFu;
    }
    const std::string path = dir.file(name);
    testsupport::writeBytes(path, testsupport::makeBmp24(w, h, pixels));
    return path;
}

TEST(CliFaults, DiskFullMidwayIsAClearFailureAndKeepsTheOlderMesh) {
    TempDir dir;
    const std::string image = writeImage(dir, "big.bmp", 400, 300);
    testsupport::writeText(dir.file("big.obj"), "the older mesh");
    const Outcome outcome = runChild({image}, dir, {.fileSizeLimit = 1000000});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("terrafold-cli: " + image + ": Unable to write file"), std::string::npos) << outcome.err;
    EXPECT_EQ(readText(dir.file("big.obj")), "the older mesh");
    EXPECT_FALSE(std::filesystem::exists(dir.file(".big.obj.partial")));
}

// A binary header promises every triangle; a run that cannot write them all says so, and puts
// nothing in place.
TEST(CliFaults, DiskFullInABinaryFormatIsAClearFailure) {
    TempDir dir;
    const std::string image = writeImage(dir, "big.bmp", 400, 300);
    for (const std::string format : {"stl", "ply", "glb"}) {
        SCOPED_TRACE(format);
        const Outcome outcome = runChild({"--solid", "1", "--format", format, image}, dir, {.fileSizeLimit = 100000});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find("terrafold-cli: " + image + ": Unable to write file"), std::string::npos)
            << outcome.err;
        // Where there was no file, an empty one, as a failed run has always left.
        EXPECT_EQ(readText(dir.file("big." + format)), "");
        EXPECT_FALSE(std::filesystem::exists(dir.file(".big." + format + ".partial")));
    }
}

TEST(CliFaults, FolderWithoutWritePermissionIsAClearFailure) {
    TempDir dir;
    const std::string image = writeImage(dir, "a.bmp", 4, 4);
    const std::filesystem::path locked = dir.path() / "locked";
    std::filesystem::create_directory(locked);
    std::filesystem::copy_file(image, locked / "a.bmp");
    // root may write anywhere: the run then drops to an unprivileged user.
    const bool root = geteuid() == 0;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                                 std::filesystem::perms::others_exec);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                             std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    const Outcome outcome = runChild({(locked / "a.bmp").string()}, dir, {.asNobody = root});
    if (outcome.status == 99) {
        GTEST_SKIP() << "no unprivileged user to run as";
    }
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("Unable to create file"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("Permission denied"), std::string::npos) << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(locked / "a.obj"));
}

TEST(CliFaults, OddInputsAreRefusedWithoutHangingOrWriting) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("folder.bmp"));
    ASSERT_EQ(mkfifo(dir.file("pipe.bmp").c_str(), 0666), 0);
    std::filesystem::create_symlink("/dev/zero", dir.file("device.bmp"));
    struct Case {
        std::string input;
        const char* message;
    };
    const std::vector<Case> cases = {
        {dir.file("folder.bmp"), "Is a folder, not an image file"},
        {dir.file("pipe.bmp"), "Not a regular file"},
        {dir.file("device.bmp"), "Not a regular file"},
        {dir.file("vanished.bmp"), "No such file"},
        {dir.file(std::string(300, 'n') + ".bmp"), "File name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome outcome = runChild({c.input}, dir);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, "terrafold-cli: " + c.input + ": " + c.message + "\n");
        std::error_code tooLong;
        EXPECT_FALSE(std::filesystem::exists(core::outputPathFor(c.input), tooLong));
    }
}

TEST(CliFaults, UnusableOutputPathsAreClearFailures) {
    TempDir dir;
    const std::string image = writeImage(dir, "a.bmp", 3, 3);
    std::filesystem::create_directory(dir.file("out"));
    ASSERT_EQ(mkfifo(dir.file("unread.obj").c_str(), 0666), 0);
    ASSERT_EQ(mkfifo(dir.file("read.obj").c_str(), 0666), 0);
    // A reader on the second FIFO: opening it for writing then succeeds at once, and the run has
    // to see for itself that it is no regular file.
    const int reader = ::open(dir.file("read.obj").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    struct Case {
        std::string output;
        const char* message;
    };
    const std::vector<Case> cases = {
        {dir.file("out"), "Is a directory"},
        {dir.file("missing/a.obj"), "No such file or directory"},
        {dir.file(std::string(300, 'o') + ".obj"), "File name too long"},
        {"/dev/null", "not a regular file"},
        // Without a reader a blocking open would wait for one for ever: it is refused unopened.
        {dir.file("unread.obj"), "not a regular file"},
        {dir.file("read.obj"), "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const Outcome outcome = runChild({"--output", c.output, image}, dir);
        EXPECT_EQ(outcome.status, 1) << "ended by signal " << outcome.signal;
        EXPECT_NE(outcome.err.find("Unable to create file \"" + c.output + "\": " + c.message), std::string::npos)
            << outcome.err;
    }
    ::close(reader);
}

TEST(CliFaults, OutputHeldByAnotherProcessIsInUseAndUntouched) {
    TempDir dir;
    const std::string image = writeImage(dir, "held.bmp", 5, 5);
    testsupport::writeText(dir.file("held.obj"), "a mesh another run is writing");
    // Hold the output as a running generation does: open for writing and lock it exclusively.
    const int held = ::open(dir.file("held.obj").c_str(), O_WRONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    for (int attempt = 0; attempt < 7; ++attempt) {
        const Outcome outcome = runChild({image}, dir);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find("the file is in use by another program"), std::string::npos) << outcome.err;
    }
    EXPECT_EQ(readText(dir.file("held.obj")), "a mesh another run is writing");
    ::close(held);
    EXPECT_EQ(runChild({image}, dir).status, 0);
    EXPECT_EQ(runChild({"--output", dir.file("reference.obj"), image}, dir).status, 0);
    EXPECT_EQ(readText(dir.file("held.obj")), readText(dir.file("reference.obj")));
}

} // namespace
