// Running a command line through the shell, as a user would, with its output and status.
#pragma once

#include "tests/support/temp_dir.h"

#include <string>

namespace testsupport {

struct CommandResult {
    int status = -1; // the exit status, or -1 when the command did not exit
    std::string out;
    std::string err;
};

// Runs command with /bin/sh; stderr goes to a file in dir, so it is never a terminal.
CommandResult runCommand(const std::string& command, const TempDir& dir);

} // namespace testsupport
