// terrafold-cli in a folder others can write to: names planted where a run creates its files, a
// target that is a link, files beside the mesh from an earlier run.
#include "cli/cli_run.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::TempDir;

// Runs terrafold-cli inside the test process, in a temporary folder where something may already
// sit under a name the run wants, then checks the exit status, the error text and what is left on
// disk. Each test makes its input with writeHill, prepares the folder, calls runCli and reads the
// files back. Outputs take their names from the input, so hill.bmp leads to hill.obj, hill.mtl and
// hill_texture.png, and the planted names depend on that stem.
const std::string kPngStart("\x89PNG\r\n\x1a\n", 8);
const std::string kVictim = "someone's precious file";

struct CliResult {
    int status;
    std::string err;
};

// The program name and --quiet go in front, so the caller's arguments start at index 2. Both
// inserts come before the pointers are taken: argv borrows the strings' own buffers, and a later
// change to args would leave it dangling. Standard output is collected but not returned.
CliResult runCli(std::vector<std::string> args) {
    args.insert(args.begin(), "terrafold-cli");
    args.insert(args.begin() + 1, "--quiet");
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    const int status = cli::runCli(static_cast<int>(argv.size()), argv.data(), out, err, false);
    return {status, err.str()};
}

std::string writeHill(const TempDir& dir) {
    const std::string path = dir.file("hill.bmp");
    testsupport::writeBytes(path,
                            testsupport::makeBmp24(3, 2, std::vector<std::uint32_t>{10, 20, 30, 0, 40, 0xFFFFFF}));
    return path;
}

// Each kind shows its own damage if the run wrote through the name: the victim's text changes
// through the symbolic link, nowhere.txt appears through the dangling one, and the hard link
// changes the victim although the name looks like a regular file.
enum class Planted { LinkToVictim, DanglingLink, HardLinkToVictim };

struct PlantCase {
    const char* name;              // the name a run would create beside its target
    std::vector<std::string> args; // "DIR/" stands for the folder
    const char* survivor;          // a file of the run that is still made, or ""
};

const PlantCase kPlantCases[] = {
    {".hill.obj.partial", {}, ""},
    {".hill.mtl.partial", {"--texture"}, ""},
    {".hill_texture.png.partial", {"--texture"}, ""},
    // A picture is made after its mesh: the mesh stands, the picture fails.
    {".pic.png.partial", {"--render", "DIR/pic.png"}, "hill.obj"},
};

TEST(CliHostileFolder, APlantedNameIsNeverWrittenThroughAndIsNamed) {
    for (const PlantCase& c : kPlantCases) {
        for (const Planted planted : {Planted::LinkToVictim, Planted::DanglingLink, Planted::HardLinkToVictim}) {
            SCOPED_TRACE(std::string(c.name) + " as kind " + std::to_string(static_cast<int>(planted)));
            // A new folder for each of the twelve combinations, since the listing at the end must
            // match exactly.
            TempDir dir;
            const std::string hill = writeHill(dir);
            const std::string victim = dir.file("victim.txt");
            testsupport::writeText(victim, kVictim);
            const std::string name = dir.file(c.name);
            if (planted == Planted::LinkToVictim) {
                fs::create_symlink(victim, name);
            } else if (planted == Planted::DanglingLink) {
                fs::create_symlink(dir.file("nowhere.txt"), name);
            } else {
                fs::create_hard_link(victim, name);
            }
            std::vector<std::string> args;
            for (std::string arg : c.args) {
                if (arg.starts_with("DIR/")) {
                    arg = dir.file(arg.substr(4));
                }
                args.push_back(arg);
            }
            args.push_back(hill);
            const CliResult result = runCli(args);
            EXPECT_EQ(result.status, 1);
            EXPECT_NE(result.err.find("the name \"" + name + "\" is taken"), std::string::npos) << result.err;
            EXPECT_EQ(readText(victim), kVictim);
            EXPECT_FALSE(fs::exists(dir.file("nowhere.txt")));
            // symlink_status looks at the name itself; a plain exists follows links and would call
            // the dangling one missing though it is still there.
            EXPECT_TRUE(fs::exists(fs::symlink_status(name))) << "what was planted is not ours to remove";
            // Nothing of the run but its survivor, and nothing beside.
            std::vector<std::string> expected = {"hill.bmp", "victim.txt", c.name};
            if (*c.survivor != '\0') {
                expected.emplace_back(c.survivor);
            }
            std::sort(expected.begin(), expected.end());
            std::vector<std::string> left;
            for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
                left.push_back(entry.path().filename().string());
            }
            std::sort(left.begin(), left.end());
            EXPECT_EQ(left, expected);
        }
    }
}

TEST(CliHostileFolder, ATargetThatIsALinkIsReplacedNotWrittenThrough) {
    TempDir dir;
    const std::string hill = writeHill(dir);
    const std::string elsewhere = dir.file("elsewhere.obj");
    testsupport::writeText(elsewhere, kVictim);
    fs::create_symlink(elsewhere, dir.file("hill.obj"));
    ASSERT_EQ(runCli({hill}).status, 0);
    // Asked without following links: the link's target is a regular file too, so the check would
    // otherwise pass even if the link had stayed.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file("hill.obj"))));
    EXPECT_EQ(readText(dir.file("hill.obj")).substr(0, 2), "v ");
    EXPECT_EQ(readText(elsewhere), kVictim);
}

TEST(CliHostileFolder, AFileAKilledRunLeftIsReplaced) {
    TempDir dir;
    const std::string hill = writeHill(dir);
    // Unlike the planted names, this is a regular file with a single name, so replacing it changes
    // no other file.
    testsupport::writeText(dir.file(".hill.obj.partial"), "half a mesh, its run killed");
    const CliResult result = runCli({hill});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readText(dir.file("hill.obj")).substr(0, 2), "v ");
    EXPECT_FALSE(fs::exists(dir.file(".hill.obj.partial")));
}

TEST(CliHostileFolder, TheFilesAnEarlierRunWroteBesideAMeshAreItsOwnToReplace) {
    TempDir dir;
    const std::string hill = writeHill(dir);
    fs::create_directories(dir.file("a"));
    fs::create_directories(dir.file("b"));
    const std::string first = dir.file("a/tex.png");
    const std::string second = dir.file("b/photo.png");
    testsupport::writeText(first, kPngStart + "first picture");
    testsupport::writeText(second, kPngStart + "second picture, a longer one");
    // Copied as they are, so the copies carry no mark: the material or PLY naming them does.
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string picture;
    } runs[] = {
        {"an OBJ with a picture", {"--texture=" + first}, first},
        {"the same OBJ with another", {"--texture=" + second}, second},
        {"with the image's own colours", {"--texture"}, ""},
        {"a PLY of the same stem", {"--texture=" + first, "--output", dir.file("hill.ply")}, first},
        {"the PLY with another", {"--texture=" + second, "--output", dir.file("hill.ply")}, second},
    };
    // The runs share one folder and their order counts: from the second on, each finds the
    // hill_texture.png of the run before and must replace it.
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        std::vector<std::string> args = run.args;
        args.push_back(hill);
        const CliResult result = runCli(args);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string copy = readText(dir.file("hill_texture.png"));
        // The image's own colours have no file to be compared with, so the copy need only be a PNG
        // and no longer the second picture, which the run before left.
        if (run.picture.empty()) {
            EXPECT_NE(copy, readText(second));
            EXPECT_EQ(copy.substr(0, 8), kPngStart);
        } else {
            EXPECT_EQ(copy, readText(run.picture));
        }
    }
    // A material that is not ours vouches for nothing.
    testsupport::writeText(dir.file("hill.mtl"), "newmtl mine\r\nmap_Kd hill_texture.png\r\n");
    // The last run's PLY still names hill_texture.png, so it has to go as well, or it would vouch
    // for the picture in place of the material.
    testsupport::writeText(dir.file("hill.ply"), "ply\nformat ascii 1.0\nend_header\n");
    const CliResult refused = runCli({"--texture=" + first, hill});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("hill_texture.png\" exists and was not written by Terrafold"), std::string::npos)
        << refused.err;
    testsupport::writeText(dir.file("hill_texture.png"), "the user's own picture, not named by ours");
    // The other half of the rule: this material has the Terrafold line but names another picture.
    // Mark and name are both needed before the picture may be replaced.
    testsupport::writeText(dir.file("hill.mtl"), "# Terrafold material\r\nmap_Kd other.png\r\n");
    const CliResult notNamed = runCli({"--texture=" + first, hill});
    EXPECT_EQ(notNamed.status, 1);
    EXPECT_NE(notNamed.err.find("hill_texture.png\" exists and was not written by Terrafold"), std::string::npos)
        << notNamed.err;
    EXPECT_EQ(readText(dir.file("hill_texture.png")), "the user's own picture, not named by ours");
}

TEST(CliHostileFolder, AMeshNamedAsItsOwnMaterialIsRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    const std::string hill = writeHill(dir);
    // An .mtl extension picks no other format, so this is an OBJ, and its material would take the
    // very path of the mesh.
    const CliResult result = runCli({"--texture", "--output", dir.file("hill.mtl"), hill});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("is also the name of the file the textured mesh writes beside itself"), std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(dir.file("hill.mtl")));
    EXPECT_FALSE(fs::exists(dir.file("hill_texture.png")));
}

} // namespace
