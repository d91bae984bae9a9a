// assimp in process; VTK, admesh and the glTF validator as programs, each run in a watched child.
#include "tests/support/external_readers.h"

#include "tests/support/child_process.h"

#include <assimp/Importer.hpp>
#include <assimp/mesh.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Long enough for node's start on a busy machine; only a hang should reach it.
constexpr unsigned kProgramSeconds = 60;

struct ProgramRun {
    int exitCode = 0;   // 127: the program could not be started
    std::string output; // standard output and standard error together
};

// Runs argv (the program looked up in PATH) with no input; the program ends with the child that
// waits for it, so the watchdog ends both.
ProgramRun runProgram(const std::vector<std::string>& argv) {
    // Two processes are needed because the alarm set by runInChild would not reach the program: a
    // forked child starts without its parent's pending alarm. The child therefore stays behind as
    // the waiter and sends back the exit code on the first line, then the output unchanged.
    const ChildResult child = runInChild(
        [&]() -> std::string {
            int channel[2];
            if (::pipe(channel) != 0) {
                return "127\npipe failed";
            }
            const pid_t waiter = ::getpid();
            const pid_t pid = ::fork();
            if (pid < 0) {
                return "127\nfork failed";
            }
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                // The death signal is only sent for a parent that dies after prctl. If the waiter
                // was already gone, the parent id has changed and the program must not start. The
                // signal matters to the caller as well: the program inherits the write end of
                // runInChild's pipe, and while it lived on, the caller would keep reading.
                if (::getppid() != waiter) {
                    ::_exit(127);
                }
                // With /dev/null as its input, a program that reads gets an immediate end of file
                // instead of waiting on the terminal.
                const int nothing = ::open("/dev/null", O_RDONLY);
                ::dup2(nothing, 0);
                ::dup2(channel[1], 1);
                ::dup2(channel[1], 2);
                ::close(channel[0]);
                ::close(channel[1]);
                // execvp wants a null-terminated array of non-const pointers but does not write to
                // the strings. They belong to argv, which outlives the call.
                std::vector<char*> args;
                for (const std::string& arg : argv) {
                    args.push_back(const_cast<char*>(arg.c_str()));
                }
                args.push_back(nullptr);
                ::execvp(args[0], args.data());
                // execvp only returns when it failed. Descriptor 2 is the pipe by now, so the
                // reason ends up in the output and becomes the text of the exception thrown below
                // for code 127.
                const std::string why = "cannot start " + argv[0] + ": " + std::strerror(errno) + "\n";
                if (::write(2, why.data(), why.size()) < 0) {
                    // Nothing left to tell it to.
                }
                ::_exit(127);
            }
            ::close(channel[1]);
            int status = 0;
            const std::string output = readUntilExit(channel[0], pid, status);
            // A program killed by a signal gets 128 plus its number, as in a shell: signal 11
            // becomes 139. That is never 0, so the callers' exit code checks catch it.
            const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return std::to_string(code) + "\n" + output;
        },
        kProgramSeconds);
    // This is about the waiter, not the program: a program that fails still leaves a finished
    // child, and its exit code is left for the caller to judge.
    if (!child.finished) {
        throw std::runtime_error(argv[0] + (child.signal == SIGALRM
                                                ? " did not finish within " + std::to_string(kProgramSeconds) + " s"
                                                : " could not be run: " + child.report));
    }
    // Only the first newline separates the two parts: "1\nbad file\n" gives the exit code 1 and
    // the output "bad file\n".
    const std::size_t newline = child.report.find('\n');
    ProgramRun run;
    run.exitCode = std::stoi(child.report.substr(0, newline));
    run.output = child.report.substr(newline + 1);
    if (run.exitCode == 127) {
        throw std::runtime_error(run.output + "(scripts/install-deps.sh installs what the tests run)");
    }
    return run;
}

// Blank text needs its own case, because substr would throw when begin is npos. Carriage returns
// are cut off along with spaces and tabs.
std::string trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t\r");
    const std::size_t end = text.find_last_not_of(" \t\r");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

} // namespace

// The importer owns the scene and frees it on return, so everything the result needs is copied
// out. Only validation is requested, no triangulation and no joining of vertices, so those steps
// do not alter the counts.
AssimpMesh readWithAssimp(const std::string& path) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, aiProcess_ValidateDataStructure);
    if (scene == nullptr) {
        throw std::runtime_error("assimp cannot read " + path + ": " + importer.GetErrorString());
    }
    if ((scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0) {
        throw std::runtime_error("assimp read an incomplete scene from " + path);
    }
    AssimpMesh result;
    result.meshCount = scene->mNumMeshes;
    // Both flags start as true only if there is a mesh and are then and-ed over all meshes: one
    // mesh without normals makes hasNormals false for the file, and an empty scene has neither.
    result.hasNormals = result.hasUvs = scene->mNumMeshes > 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh& mesh = *scene->mMeshes[m];
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            // The conditional picks which counter goes up, so points, lines and larger polygons
            // are counted apart from triangles.
            ++(mesh.mFaces[f].mNumIndices == 3 ? result.triangleCount : result.otherFaceCount);
        }
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            result.positions.push_back({mesh.mVertices[v].x, mesh.mVertices[v].y, mesh.mVertices[v].z});
        }
        result.hasNormals = result.hasNormals && mesh.HasNormals();
        result.hasUvs = result.hasUvs && mesh.HasTextureCoords(0);
    }
    return result;
}

VtkPoints readPlyWithVtk(const std::string& path) {
    const ProgramRun run =
        runProgram({TERRAFOLD_VTK_PYTHON, std::string(TERRAFOLD_TEST_TOOLS_DIR) + "/vtk_ply_points.py", path});
    if (run.exitCode != 0) {
        throw std::runtime_error("VTK could not read " + path + " (exit " + std::to_string(run.exitCode) + "):\n" +
                                 run.output + "(scripts/install-deps.sh installs python3-vtk9)");
    }
    // VTK's own messages may come first.
    const std::size_t start = run.output.starts_with("points ") ? 0 : run.output.find("\npoints ");
    // If no line starts with "points ", the stream is empty and the first read below fails, so the
    // exception shows what the program did print. The newline that find may leave in front is
    // skipped as white space.
    std::istringstream lines(start == std::string::npos ? std::string() : run.output.substr(start));
    std::string word, tcoordsWord;
    std::size_t points = 0;
    std::size_t components = 0;
    // The first line reads like "points 8 tcoords 2": the number of points, then of texture
    // coordinates per point. With 2, each point has five numbers (x y z u v), with 0 only three.
    if (!(lines >> word >> points >> tcoordsWord >> components) || tcoordsWord != "tcoords" ||
        (components != 0 && components != 2)) {
        throw std::runtime_error("VTK's points of " + path + " have no readable first line:\n" + run.output);
    }
    VtkPoints result;
    for (std::size_t i = 0; i < points; ++i) {
        double x = 0, y = 0, z = 0, u = 0, v = 0;
        if (!(lines >> x >> y >> z) || (components == 2 && !(lines >> u >> v))) {
            throw std::runtime_error("VTK's point " + std::to_string(i) + " of " + path + " is unreadable:\n" +
                                     run.output);
        }
        // Each number is a float's exact value, so these casts give back the float.
        result.positions.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
        if (components == 2) {
            result.uvs.push_back({static_cast<float>(u), static_cast<float>(v)});
        }
    }
    return result;
}

AdmeshReport admeshReport(const std::string& path) {
    const ProgramRun run = runProgram({"admesh", path});
    if (run.exitCode != 0) {
        throw std::runtime_error("admesh refused " + path + " (exit " + std::to_string(run.exitCode) + "):\n" +
                                 run.output);
    }
    AdmeshReport report;
    report.output = run.output;
    // Makes a parser that stores the first number after the colon in the given field and ignores
    // the rest of the line. It keeps a reference, so report must stay in place while the parsers
    // are in use.
    const auto single = [](int& field) { return [&field](std::istream& in) { return bool(in >> field); }; };
    // The keys must match the printed labels exactly, apart from blanks around them. Each parser
    // gets the text behind the first colon and returns whether it could read it.
    const std::map<std::string, std::function<bool(std::istream&)>> parsers = {
        {"Number of facets", [&](std::istream& in) { return bool(in >> report.facets >> report.finalFacets); }},
        {"Facets with 1 disconnected edge", single(report.facetsWithOpenEdges[0])},
        {"Facets with 2 disconnected edges", single(report.facetsWithOpenEdges[1])},
        {"Facets with 3 disconnected edges", single(report.facetsWithOpenEdges[2])},
        // "Number of parts       :     1        Volume   :  0.166667"
        {"Number of parts",
         [&](std::istream& in) {
             std::string volume, colon;
             // The line has a second label and colon after the first number, so these are read as
             // words and then compared; a different layout counts as unreadable instead of giving
             // a wrong volume.
             return bool(in >> report.parts >> volume >> colon >> report.volume) && volume == "Volume" && colon == ":";
         }},
        {"Degenerate facets", single(report.degenerateFacets)},
        {"Edges fixed", single(report.edgesFixed)},
        {"Facets removed", single(report.facetsRemoved)},
        {"Facets added", single(report.facetsAdded)},
        {"Facets reversed", single(report.facetsReversed)},
        {"Backwards edges", single(report.backwardsEdges)},
        {"Normals fixed", single(report.normalsFixed)},
    };
    std::map<std::string, bool> read;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        const auto found = parsers.find(trimmed(line.substr(0, colon)));
        if (found != parsers.end()) {
            std::istringstream numbers(line.substr(colon + 1));
            // The outcome is kept per label, so if a label is printed twice, the later line
            // decides.
            read[found->first] = found->second(numbers);
        }
    }
    for (const auto& [label, parse] : parsers) {
        // Looking up a label that never came up adds it as false, so missing and unreadable lines
        // are both caught here. Without this check, a changed output format would leave fields at
        // their initial values unnoticed.
        if (!read[label]) {
            throw std::runtime_error("admesh printed no readable '" + label + "' line for " + path + ":\n" +
                                     run.output);
        }
    }
    const auto& open = report.facetsWithOpenEdges;
    // Each facet adds as many edges as it has open: 2 facets with one, 1 with two and none with
    // three make 2 + 2 + 0 = 4.
    report.openEdges = open[0] + 2 * open[1] + 3 * open[2];
    return report;
}

GltfValidatorReport gltfValidatorReport(const std::string& path) {
    const std::filesystem::path tools = TERRAFOLD_TEST_TOOLS_DIR;
    // Checked before node is started, so that a missing package is reported with the way to
    // install it and not as a failed validation.
    if (!std::filesystem::is_directory(tools / "node_modules" / "gltf-validator")) {
        throw std::runtime_error("the npm package gltf-validator is not in " + tools.string() +
                                 "/node_modules: run scripts/install-deps.sh");
    }
    const ProgramRun run = runProgram({"node", (tools / "validate_glb.mjs").string(), path});
    if (run.exitCode != 0) {
        throw std::runtime_error("the glTF validator could not check " + path + " (exit " +
                                 std::to_string(run.exitCode) + "):\n" + run.output);
    }
    GltfValidatorReport report;
    // The pointers lead into report, so reading a number below fills the field directly.
    std::map<std::string, int*> counts = {
        {"errors", &report.errors}, {"warnings", &report.warnings}, {"infos", &report.infos}, {"hints", &report.hints}};
    std::map<std::string, bool> read;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        // The plural words introduce the totals and the singular ones a single message: "errors 2"
        // sets a count, while a line starting with "error" is kept whole. Other lines are skipped.
        if (counts.contains(first)) {
            read[first] = bool(words >> *counts[first]);
        } else if (first == "error" || first == "warning" || first == "info" || first == "hint") {
            report.messages.push_back(line);
        }
    }
    // All four counts have to be there, even when they are 0; otherwise a report that was cut
    // short could pass for one without errors.
    for (const auto& [name, field] : counts) {
        if (!read[name]) {
            throw std::runtime_error("the glTF validator's report on " + path + " has no '" + name + "' count:\n" +
                                     run.output);
        }
    }
    return report;
}

} // namespace testsupport
