// Running a piece of a test in a forked child, with a watchdog.
#include "tests/support/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fstream>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// A pipe may take long text in pieces, so the loop moves on by what each write took until nothing
// is left. An interrupted write is tried again; any other failure drops the rest.
void writeAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written <= 0) {
            if (written < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace

// Reading comes before waiting: a child with more output than the pipe can hold blocks until
// someone reads, so waiting first would hang both. The data only ends once every copy of the write
// end is closed, so the caller must close its own copy before the call.
std::string readUntilExit(int fd, pid_t pid, int& status) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return text;
}

ChildResult runInChild(const std::function<std::string()>& body, unsigned watchdogSeconds) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return {false, 0, "pipe failed"};
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return {false, 0, "fork failed"};
    }
    if (pid == 0) {
        ::close(channel[0]);
        // A handled or ignored SIGALRM would be inherited through fork, and the alarm would then
        // not end the child.
        std::signal(SIGALRM, SIG_DFL);
        ::alarm(watchdogSeconds);
        std::string report;
        try {
            report = body();
        } catch (const std::exception& error) {
            report = std::string("uncaught: ") + error.what();
        } catch (...) {
            report = "uncaught: unknown";
        }
        // The report has to be written before _exit, which skips exit handlers and stdio flushing:
        // both belong to the test process this child is a copy of.
        writeAll(channel[1], report);
        ::_exit(0);
    }
    ::close(channel[1]);
    ChildResult result;
    int status = 0;
    result.report = readUntilExit(channel[0], pid, status);
    result.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

FreshProcessDeathTests::FreshProcessDeathTests() : m_previous(GTEST_FLAG_GET(death_test_style)) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
}

FreshProcessDeathTests::~FreshProcessDeathTests() {
    GTEST_FLAG_SET(death_test_style, m_previous);
}

void exitWithReport(const std::string& report, const std::string& expected) {
    std::fprintf(stderr, "report: %s\n", report.c_str());
    std::fflush(stderr);
    ::_exit(report == expected ? 0 : 1);
}

void takeLargeBlocksFromTheSystem() {
    // Setting the threshold by hand also stops glibc from raising it when large mapped blocks are
    // freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    malloc_trim(0);
}

bool limitAddressSpace(unsigned long long headroom) {
    std::ifstream status("/proc/self/status");
    std::string line;
    unsigned long long kib = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) {
            std::istringstream(line.substr(7)) >> kib;
        }
    }
    if (kib == 0) {
        return false;
    }
    // VmSize is given in KiB: 20000 with a headroom of 1048576 makes 20480000 + 1048576 = 21528576
    // bytes. The hard limit drops along with the soft one, so an unprivileged process cannot raise
    // it again.
    const rlim_t bytes = static_cast<rlim_t>(kib * 1024 + headroom);
    const rlimit limit{bytes, bytes};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace testsupport
