// terrafold-cli: one generation per image, failures reported on stderr.
#pragma once

#include <ostream>

namespace cli {

// Runs the command line. stderrIsTerminal switches the progress line on (unless --quiet).
// Returns the exit status: 0 when every image succeeded, 1 when any failed, 2 for a usage error.
int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool stderrIsTerminal);

} // namespace cli
