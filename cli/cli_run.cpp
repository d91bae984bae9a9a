// terrafold-cli: one generation per image, failures reported on stderr.
#include "cli/cli_run.h"

#include "cli/cli_options.h"
#include "cli/progress_line.h"
#include "cli/render_step.h"
#include "core/error.h"
#include "core/generation.h"
#include "core/settings.h"
#include "core/texture.h"
#include "io/raster_module.h"

#include <charconv>
#include <set>
#include <string>

namespace cli {

namespace {

// Six significant digits, without the locale: the error a simplified mesh keeps to.
std::string errorText(double error) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, error, std::chars_format::general, 6);
    return std::string(text, result.ptr);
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
    if (const core::MeshOptions& mesh = options.params.Mesh; mesh.texture && !mesh.textureImage.empty()) {
        // A picture every mesh would carry is checked once, before any mesh is begun.
        try {
            core::readTexturePicture(mesh.textureImage);
        } catch (const core::Error& error) {
            err << "terrafold-cli: " << error.explanation() << '\n';
            return 1;
        }
    }
    if (options.render) {
        // A picture that could not be written anyway is told before any mesh is begun.
        if (const std::string problem = renderTargetProblem(*options.render); !problem.empty()) {
            err << "terrafold-cli: " << problem << '\n';
            return 1;
        }
    }
    int status = 0;
    std::set<std::string> outputsWritten;
    std::set<std::string> picturesWritten;
    for (const std::string& image : options.images) {
        auto fail = [&](const std::string& message) {
            err << "terrafold-cli: " << image << ": " << message << '\n';
            status = 1;
        };
        if (const std::string problem = core::imageFileProblem(image); !problem.empty()) {
            fail(problem);
            continue;
        }
        core::GenerationParams params = options.params;
        params.FileName = image;
        const std::string output = core::outputPathOf(params);
        // Two images of one batch with the same output (hill.bmp and hill.BMP) would overwrite
        // the first mesh without anyone asking for it.
        if (!outputsWritten.insert(core::outputFileKey(output)).second) {
            fail("Output file \"" + output + "\" was already written for an earlier image");
            continue;
        }
        const std::string picture = options.render ? picturePathOf(*options.render, image) : std::string();
        if (options.render) {
            const std::string key = core::outputFileKey(picture);
            if (key == core::outputFileKey(output)) {
                fail("The picture \"" + picture + "\" would replace the mesh \"" + output + "\"");
                continue;
            }
            if (!picturesWritten.insert(key).second) {
                fail("Picture \"" + picture + "\" was already written for an earlier image");
                continue;
            }
        }
        core::RunProgress progress;
        ProgressLine line(err, stderrIsTerminal && !options.quiet, image, progress);
        try {
            const core::RunSummary summary = core::runGeneration(params, progress, line, io::openRasterWithModule);
            line.finish();
            if (params.Mesh.simplified()) {
                out << image << ": " << summary.triangles << " triangles, max error " << errorText(summary.maxError)
                    << '\n';
            }
        } catch (const core::Error& error) {
            line.clear();
            fail(core::explanationNaming(error, flagName));
            continue;
        } catch (const std::exception& error) {
            line.clear();
            fail(error.what());
            continue;
        }
        if (options.render) {
            // The mesh stays whatever becomes of its picture.
            try {
                const std::string facts = renderPicture(params, output, picture, *options.render);
                if (!options.quiet) {
                    out << image << ": picture " << picture << ", " << facts << '\n';
                }
            } catch (const core::Error& error) {
                fail("No picture \"" + picture + "\": " + error.explanation());
            } catch (const std::exception& error) {
                fail("No picture \"" + picture + "\": " + error.what());
            }
        }
    }
    return status;
}

} // namespace cli
