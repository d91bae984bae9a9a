// terrafold-cli: one generation per image, failures reported on stderr.
#include "cli/cli_run.h"

#include "cli/cli_options.h"
#include "cli/progress_line.h"
#include "core/error.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <set>
#include <sys/stat.h>

namespace cli {

namespace {

// Like "Generate", a run starts only for an existing regular file: a mistyped name must not
// leave an empty mesh behind, and a FIFO or device must not block the run.
std::string inputProblem(const std::string& image) {
    struct stat info {};
    if (::stat(image.c_str(), &info) != 0) {
        return errno == ENOENT ? "No such file" : std::system_category().message(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return S_ISDIR(info.st_mode) ? "Is a folder, not an image file" : "Not a regular file";
    }
    return {};
}

} // namespace

int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool stderrIsTerminal) {
    ParseResult parsed = parseOptions(argc, argv);
    out << parsed.out;
    err << parsed.err;
    if (!parsed.options) {
        return parsed.exitCode;
    }
    const CliOptions& options = *parsed.options;
    int status = 0;
    std::set<std::string> outputsWritten;
    for (const std::string& image : options.images) {
        auto fail = [&](const std::string& message) {
            err << "terrafold-cli: " << image << ": " << message << '\n';
            status = 1;
        };
        if (const std::string problem = inputProblem(image); !problem.empty()) {
            fail(problem);
            continue;
        }
        core::GenerationParams params = options.params;
        params.FileName = image;
        const std::string output = params.OutputPath.empty() ? core::outputPathFor(image) : params.OutputPath;
        // Two images of one batch with the same output (hill.bmp and hill.BMP) would overwrite
        // the first mesh without anyone asking for it.
        if (!outputsWritten.insert(core::outputFileKey(output)).second) {
            fail("Output file \"" + output + "\" was already written for an earlier image");
            continue;
        }
        core::RunProgress progress;
        ProgressLine line(err, stderrIsTerminal && !options.quiet, image, progress);
        try {
            core::runGeneration(params, progress, line);
            line.finish();
        } catch (const core::Error& error) {
            line.clear();
            fail(error.explanation());
        } catch (const std::exception& error) {
            line.clear();
            fail(error.what());
        }
    }
    return status;
}

} // namespace cli
