// Running a piece of a test in a forked child, for limits and filters that must not reach the
// test process itself, with a watchdog against hangs.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

struct ChildResult {
    bool finished = false; // the body returned and the child exited normally
    int signal = 0;        // the signal that ended the child, 0 when none did
    std::string report;    // what the body returned
};

// Forks, runs body in the child and hands its returned text back. A child that has not finished
// after watchdogSeconds is ended by SIGALRM (signal is then SIGALRM): a hang fails, it does not
// stall the suite. An exception that leaves body is reported as "uncaught: <what>".
ChildResult runInChild(const std::function<std::string()>& body, unsigned watchdogSeconds = 10);

// Lowers this process's address-space limit to its current size plus headroom bytes; returns
// false when the size cannot be read or the limit not set.
bool limitAddressSpace(unsigned long long headroom);

} // namespace testsupport
