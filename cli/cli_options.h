// Command-line options of terrafold-cli and their parsing.
#pragma once

#include "cli/render_step.h"
#include "core/generation.h"
#include "core/settings.h"

#include <optional>
#include <string>
#include <vector>

namespace cli {

struct CliOptions {
    std::vector<std::string> images;
    core::GenerationParams params; // FileName is set per image
    bool quiet = false;
    std::optional<RenderRequest> render; // --render: a picture of each mesh
};

// What parsing decided: run with options, or stop with an exit code after printing text.
struct ParseResult {
    std::optional<CliOptions> options;
    int exitCode = 0;
    std::string out; // for stdout (help, version)
    std::string err; // for stderr (usage errors)
};

// The flag that sets setting ("--solid"; "--nodata hole" for holes at pixels without data).
std::string flagName(core::Setting setting);

// Parses argv; every value is checked against the window's limits and nothing is clamped.
ParseResult parseOptions(int argc, const char* const* argv);

} // namespace cli
