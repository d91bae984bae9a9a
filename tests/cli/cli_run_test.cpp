// terrafold-cli runs: outputs, exit status, messages and the terminal progress line.
#include "cli/cli_run.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using testsupport::readText;
using testsupport::TempDir;

// Checks complete runs of the command line by the meshes left on disk, the exit status and the
// text on both streams. Most tests write tiny BMP files into a TempDir and call runInProcess,
// which can also pretend that the output is a terminal; the last test uses runProgram to start the
// built executable. Expected sizes and numbers are worked out from the few pixels of writeHill, so
// a change to that image changes them too. A failing image gives status 1 while the other images
// of the run still get their meshes.
struct CliResult {
    int status;
    std::string out;
    std::string err;
};

// args owns the strings that argv points to, so the program name goes in before the pointers are
// collected. Passing true for terminal turns on the progress text in err, which would upset tests
// that expect err to be empty or to begin with a message.
CliResult runInProcess(std::vector<std::string> args, bool terminal = false) {
    args.insert(args.begin(), "terrafold-cli");
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    const int status = cli::runCli(static_cast<int>(argv.size()), argv.data(), out, err, terminal);
    return {status, out.str(), err.str()};
}

// Runs the built program through the shell; stderr goes to a file so it is not a terminal.
CliResult runProgram(const std::string& args, const TempDir& dir) {
    // The arguments reach the shell as one string, so a path with a space in it would be split in
    // two.
    const testsupport::CommandResult result =
        testsupport::runCommand(std::string(TERRAFOLD_CLI_PATH) + " " + args, dir);
    return {result.status, result.out, result.err};
}

std::string writeHill(const TempDir& dir, const std::string& name) {
    const std::string path = dir.file(name);
    // The rows are listed from the top: 10, 20, 30 and below them 0, 40, 0xFFFFFF. The bottom row
    // holds both extremes, so its left corner gets the lowest height, -10, and its right corner
    // the highest, 100.
    testsupport::writeBytes(path,
                            testsupport::makeBmp24(3, 2, std::vector<std::uint32_t>{10, 20, 30, 0, 40, 0xFFFFFF}));
    return path;
}

TEST(CliRun, WritesTheMeshBesideEachImage) {
    TempDir dir;
    const std::string a = writeHill(dir, "a.bmp");
    const std::string b = writeHill(dir, "b.BMP");
    const CliResult result = runInProcess({a, b});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string meshA = readText(dir.file("a.obj"));
    // Each vertex line takes 54 bytes: the v, three numbers of 17 characters with their leading
    // spaces, and the line end. A face line such as "f 1 2 3" takes 9 bytes with its line end,
    // which holds as long as the indices have one digit. Six vertices and four triangles make 360
    // bytes.
    EXPECT_EQ(meshA.size(), 6u * 54u + 4u * 9u);
    EXPECT_EQ(readText(dir.file("b.obj")), meshA);
}

TEST(CliRun, EachImagesMeshTakesTheFormatsExtension) {
    TempDir dir;
    const std::string a = writeHill(dir, "a.bmp");
    const std::string b = writeHill(dir, "b.BMP");
    const CliResult result = runInProcess({"--format", "stl", "--solid", "1", a, b});
    EXPECT_EQ(result.status, 0) << result.err;
    // A binary STL: 80 header bytes, the count, 50 bytes a triangle; the 3 x 2 tile has 4 relief
    // triangles and 3 for each of its 6 border edges.
    const std::string meshA = readText(dir.file("a.stl"));
    ASSERT_EQ(meshA.size(), 84u + 22u * 50u);
    // The count 22 is 0x16, stored with its lowest byte first. The explicit length 4 is needed
    // because the zero bytes would otherwise end the string after one character.
    EXPECT_EQ(meshA.substr(80, 4), std::string("\x16\0\0\0", 4));
    EXPECT_EQ(readText(dir.file("b.stl")), meshA);
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.obj")));
}

TEST(CliRun, AShapeTheImageCannotCloseFailsThatImageOnly) {
    TempDir dir;
    const std::string narrow = dir.file("narrow.bmp");
    // Two columns are too few to close a welded full turn, while the three columns of the other
    // image are enough. The narrow image comes first in the run, which shows that its failure does
    // not stop the next one.
    testsupport::writeBytes(narrow, testsupport::makeBmp24(2, 3, std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
    const std::string hill = writeHill(dir, "hill.bmp");
    const CliResult result =
        runInProcess({"--surface", "cylinder", "--u", "360", "--weld", "--format", "ply", narrow, hill});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("narrow.bmp: image too small (A full turn of 2 columns closes nothing"),
              std::string::npos)
        << result.err;
    // The output file had already been created when the shape was refused, so it stays behind
    // empty.
    EXPECT_EQ(std::filesystem::file_size(dir.file("narrow.ply")), 0u);
    EXPECT_GT(std::filesystem::file_size(dir.file("hill.ply")), 0u);
}

TEST(CliRun, SettingsThatFailOnTheImageAreNamedByTheirFlags) {
    TempDir dir;
    const std::string hill = dir.file("hill.bmp");
    // Three rows are needed here: with writeHill's two, the region 0,0,3,2 would cover the whole
    // height and the sphere case would not fail. In the same way 0,0,2,3 leaves out one of the
    // three columns.
    testsupport::writeBytes(hill, testsupport::makeBmp24(3, 3, std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        // Every height is Hmin -10, so the outer surface lies at radius 10 - 10 = 0.
        {{"--surface", "cylinder", "--z-scale", "0", "--radius", "10", "--solid", "5"},
         "relief through the axis (--solid 5 puts the inner surface at radius -5; it must be above 0)\n"},
        {{"--surface", "cylinder", "--weld", "--region", "0,0,2,3"},
         "region outside the image (--weld joins a full turn only when the region spans the image's whole width)\n"},
        {{"--surface", "sphere", "--u", "100", "--weld", "--region", "0,0,3,2"},
         "region outside the image (--weld joins the poles only when the region spans the image's whole height)\n"},
        {{"--solid", "1", "--max-triangles", "2"},
         "image too small (--max-triangles 2 is too few: the coarsest mesh has "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = c.args;
        args.push_back(hill);
        const CliResult result = runInProcess(args);
        EXPECT_EQ(result.status, 1);
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // err begins with the message. The last case stops before its triangle count and so does
        // not depend on that number.
        EXPECT_EQ(result.err.rfind("terrafold-cli: " + hill + ": " + c.message, 0), 0u) << result.err;
    }
}

TEST(CliRun, ASimplifiedMeshPrintsItsTrianglesAndError) {
    TempDir dir;
    const std::string hill = writeHill(dir, "hill.bmp");
    const CliResult result = runInProcess({"--max-triangles", "2", "--format", "ply", hill});
    EXPECT_EQ(result.status, 0) << result.err;
    // Two triangles over the corners of the 3 x 2 hill: along the bottom edge the mesh runs from
    // -10 to 100, 45 in the middle, where pixel value 40 is at -10 + 40 * 110 / 16777215.
    EXPECT_EQ(result.out, hill + ": 2 triangles, max error 54.9997\n");
}

TEST(CliRun, SurfaceOptionsChangeTheMesh) {
    TempDir dir;
    const std::string a = writeHill(dir, "a.bmp");
    ASSERT_EQ(runInProcess({"--surface", "cylinder", "--u", "360", "--radius", "50", "--output", dir.file("c.obj"), a})
                  .status,
              0);
    ASSERT_EQ(runInProcess({"--output", dir.file("p.obj"), a}).status, 0);
    const std::string cylinder = readText(dir.file("c.obj"));
    // Without --weld the cylinder keeps its first and last columns apart and so has the same six
    // vertices and four faces as the plane. Numbers are written at a fixed width, so the sizes
    // agree while the texts differ.
    EXPECT_EQ(cylinder.size(), readText(dir.file("p.obj")).size());
    EXPECT_NE(cylinder, readText(dir.file("p.obj")));
    // Column 0 of the bottom row: angle 0, radius 50 + Hmin.
    EXPECT_EQ(cylinder.substr(3 * 54, 54), "v  4.000000000E+01  0.000000000E+00  0.000000000E+00\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.obj")));
}

TEST(CliRun, FailuresAreReportedPerImageAndTheOthersStillRun) {
    TempDir dir;
    const std::string good = writeHill(dir, "good.bmp");
    testsupport::writeText(dir.file("bad.bmp"), "no picture");
    testsupport::writeBytes(dir.file("flat.bmp"), testsupport::makeBmp24(2, 2, std::vector<std::uint32_t>(4, 7)));
    testsupport::writeBytes(dir.file("line.bmp"), testsupport::makeBmp24(1, 3, std::vector<std::uint32_t>{1, 2, 3}));
    // The good image stands last, so its mesh exists only if the run carried on past all four
    // failures.
    const CliResult result =
        runInProcess({dir.file("bad.bmp"), dir.file("missing.bmp"), dir.file("flat.bmp"), dir.file("line.bmp"), good});
    EXPECT_EQ(result.status, 1);
    // Each line names the image and says, in words, what is wrong with it.
    const std::pair<std::string, std::string> lines[] = {
        {"bad.bmp", "not a BMP file (Wrong image format)"},
        {"missing.bmp", "No such file"},
        {"flat.bmp", "every pixel has the same value, so heights cannot be scaled (Division by zero)"},
        {"line.bmp", "the image is 1 pixel wide; a mesh needs at least 2 pixels in each direction (Division by zero)"},
    };
    // The line break is part of the text searched for, so nothing may follow the message on its
    // line. The flat image and the one-pixel-wide one share the error in brackets and are told
    // apart by the words before it.
    for (const auto& [image, message] : lines) {
        EXPECT_NE(result.err.find("terrafold-cli: " + dir.file(image) + ": " + message + "\n"), std::string::npos)
            << result.err;
    }
    EXPECT_TRUE(std::filesystem::exists(dir.file("good.obj")));
    // A run that fails at loading leaves an empty mesh; a missing image leaves nothing.
    EXPECT_EQ(std::filesystem::file_size(dir.file("bad.obj")), 0u);
    // A missing image is noticed before its output is opened, unlike the unreadable one above, so
    // not even an empty mesh appears.
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.obj")));
}

TEST(CliRun, TwoImagesWithOneOutputKeepTheFirstMesh) {
    TempDir dir;
    const std::string lower = writeHill(dir, "hill.bmp");
    // The names differ only in the case of the extension, and both lead to hill.obj. The file
    // system must tell upper from lower case, or this write would replace the first image.
    const std::string upper = dir.file("hill.BMP");
    testsupport::writeBytes(upper, testsupport::makeBmp24(2, 2, std::vector<std::uint32_t>{0, 1, 2, 3}));
    const CliResult result = runInProcess({lower, upper});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("already written"), std::string::npos) << result.err;
    // The second image has 2 x 2 pixels and would give 4 * 54 + 2 * 9 = 234 bytes, so a size of
    // 360 shows that the first mesh was kept.
    EXPECT_EQ(std::filesystem::file_size(dir.file("hill.obj")), 6u * 54u + 4u * 9u);
}

TEST(CliRun, TerminalShowsStagesUnlessQuiet) {
    TempDir dir;
    const std::string a = writeHill(dir, "a.bmp");
    const CliResult shown = runInProcess({a}, true);
    EXPECT_EQ(shown.status, 0);
    for (const char* stage :
         {"Searching for height extrema...", "Generating vertices...", "Generating faces...", "Finished!"}) {
        EXPECT_NE(shown.err.find(stage), std::string::npos) << stage;
    }
    EXPECT_NE(shown.err.find("100%"), std::string::npos);
    // Either condition alone silences the progress: --quiet on a terminal, or no terminal without
    // --quiet. These runs also write over the a.obj of the first, which is allowed because the
    // clash check concerns outputs within one run.
    EXPECT_EQ(runInProcess({"--quiet", a}, true).err, "");
    EXPECT_EQ(runInProcess({a}, false).err, "");
}

TEST(CliRun, ProgramExitStatusesAndStreams) {
    TempDir dir;
    const std::string a = writeHill(dir, "a.bmp");
    const CliResult ok = runProgram(a, dir);
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.err, "");
    const CliResult failed = runProgram(dir.file("none.bmp"), dir);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "terrafold-cli: " + dir.file("none.bmp") + ": No such file\n");
    // A bad option value is a usage mistake with status 2, whereas the missing image above gives
    // status 1. Only the flag's name is looked for, which leaves the wording free.
    const CliResult usage = runProgram("--u 5000000000 " + a, dir);
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("--u"), std::string::npos);
    const CliResult help = runProgram("--help", dir);
    EXPECT_EQ(help.status, 0);
    // Help that was asked for is a success and goes to standard output, not to the error stream.
    EXPECT_NE(help.out.find("Usage"), std::string::npos);
}

} // namespace
