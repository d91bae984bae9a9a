// terrafold-cli entry point.
#include "cli/cli_run.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    // A file-size limit must show up as a failed write with a message, not kill the process.
    std::signal(SIGXFSZ, SIG_IGN);
    return cli::runCli(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
