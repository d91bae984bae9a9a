// Running a piece of a test in a forked child, for limits and filters that must not reach the
// test process itself, with a watchdog against hangs.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace testsupport {

// Sanitizer run-times map memory of their own and stop the program when it cannot be had, so
// tests that starve a process of address space cannot run under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kUnderSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kUnderSanitizer = true;
#else
inline constexpr bool kUnderSanitizer = false;
#endif
#else
inline constexpr bool kUnderSanitizer = false;
#endif

struct ChildResult {
    bool finished = false; // the body returned and the child exited normally
    int signal = 0;        // the signal that ended the child, 0 when none did
    std::string report;    // what the body returned
};

// Reads fd to its end, closes it and waits for child pid, whose wait status goes to status.
std::string readUntilExit(int fd, pid_t pid, int& status);

// Forks, runs body in the child and hands its returned text back. A child that has not finished
// after watchdogSeconds is ended by SIGALRM (signal is then SIGALRM): a hang fails, it does not
// stall the suite. An exception that leaves body is reported as "uncaught: <what>".
ChildResult runInChild(const std::function<std::string()>& body, unsigned watchdogSeconds = 10);

// While it lives, death tests start the test program afresh ("threadsafe" style) instead of
// forking it: the child then holds no cached thread stack and no freed memory of earlier tests,
// which would let it get by without new address space.
class FreshProcessDeathTests {
public:
    FreshProcessDeathTests();
    ~FreshProcessDeathTests();
    FreshProcessDeathTests(const FreshProcessDeathTests&) = delete;
    FreshProcessDeathTests& operator=(const FreshProcessDeathTests&) = delete;

private:
    std::string m_previous;
};

// Ends a death-test child: prints report to stderr (shown when the test fails) and exits with 0
// when it equals expected, 1 otherwise.
[[noreturn]] void exitWithReport(const std::string& report, const std::string& expected);

// Makes large allocations take new address space: a fixed mmap threshold and no free memory
// kept at the top of the heap. Call it in a child before limitAddressSpace.
void takeLargeBlocksFromTheSystem();

// Lowers this process's address-space limit to its current size plus headroom bytes; returns
// false when the size cannot be read or the limit not set.
bool limitAddressSpace(unsigned long long headroom);

} // namespace testsupport
