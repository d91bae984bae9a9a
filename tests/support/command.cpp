// Running a command line through the shell, as a user would, with its output and status.
#include "tests/support/command.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace testsupport {

CommandResult runCommand(const std::string& command, const TempDir& dir) {
    const std::string errFile = dir.file("stderr.txt");
    FILE* pipe = popen((command + " 2>" + errFile).c_str(), "r");
    std::string out;
    std::array<char, 4096> chunk{};
    while (const std::size_t got = fread(chunk.data(), 1, chunk.size(), pipe)) {
        out.append(chunk.data(), got);
    }
    const int raw = pclose(pipe);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out, readText(errFile)};
}

} // namespace testsupport
