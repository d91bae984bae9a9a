// terrafold-cli --render: a PNG of each mesh written, read back by the tests' PNG reader; the
// mesh itself unchanged, the image's own picture draped, and the mistakes refused before any work.
#include "cli/cli_run.h"
#include "core/view_render.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/command.h"
#include "tests/support/png_reader.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::readText;
using testsupport::TempDir;

// Runs the command line in process on small generated images and judges the rendered pictures by
// their pixels, together with the messages, the exit status and the files left behind. writeHill
// puts a BMP into a test's own TempDir, runCli collects the status and both streams, readPng
// decodes the bytes that readText returns, and isBackground tells the mesh from the empty canvas
// around it. filesIn takes a snapshot of a folder, so where it is called between runs matters. The
// last test starts the built program instead, as a separate process whose display variables are
// removed.
struct CliResult {
    int status;
    std::string out;
    std::string err;
};

// The arguments are given without the program name, which is put in front here as argv[0]. The
// pointers in argv refer to the strings in args, so args must be complete before the first pointer
// is taken. The final false tells the run that it has no terminal, which keeps progress text out
// of err and lets tests compare err with an empty string.
CliResult runCli(std::vector<std::string> args) {
    args.insert(args.begin(), "terrafold-cli");
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    const int status = cli::runCli(static_cast<int>(argv.size()), argv.data(), out, err, false);
    return {status, out.str(), err.str()};
}

// An 8 x 6 hill: its left half red, its right half blue, brighter (higher) towards the middle.
std::string writeHill(const TempDir& dir, const std::string& name) {
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            // From left to right the levels are 120, 140, 160, 180, 180, 160, 140, 120, the same
            // in each row. The lowest is still 120, which leaves room for shading to darken a
            // colour before the tests stop counting it as red or blue.
            const std::uint32_t level = 120 + 20 * static_cast<std::uint32_t>(std::min(x, 7 - x));
            pixels.push_back(x < 4 ? testsupport::pixelValue(level, 0, 0) : testsupport::pixelValue(0, 0, level));
        }
    }
    const std::string path = dir.file(name);
    testsupport::writeBytes(path, testsupport::makeBmp24(8, 6, pixels));
    return path;
}

// Paths are relative to the folder and sorted, because directory iteration has no fixed order and
// the tests compare whole lists. Subfolders are listed as entries too, and so is whatever lies
// inside them, so a stray file at any depth makes a comparison fail.
std::vector<std::string> filesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        names.push_back(std::filesystem::relative(entry.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool isBackground(const testsupport::PngPicture& picture, int x, int y) {
    // Pixels are three bytes each, row after row: in a picture 320 wide, pixel (160, 100) starts
    // at byte 3 * (100 * 320 + 160) = 96480. Nothing checks the range, so x and y must lie inside
    // the picture.
    const std::uint8_t* p = &picture.pixels[3 * (static_cast<std::size_t>(y) * picture.width + x)];
    return p[0] == core::kViewBackground[0] && p[1] == core::kViewBackground[1] && p[2] == core::kViewBackground[2];
}

TEST(CliRender, APictureOfTheMeshIsWrittenAndTheMeshIsAsWithoutIt) {
    TempDir dir;
    const std::string hill = writeHill(dir, "hill.bmp");
    // The mesh made without a picture is the reference for the run below, which differs only in
    // its render options and output name.
    ASSERT_EQ(runCli({"--format", "ply", "--output", dir.file("plain.ply"), hill}).status, 0);
    const CliResult result = runCli({"--format", "ply", "--render", dir.file("view.png"), "--render-size", "320x200",
                                     "--output", dir.file("rendered.ply"), hill});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readText(dir.file("rendered.ply")), readText(dir.file("plain.ply")));
    // The 8 x 6 pixels span 7 * 5 = 35 cells of two triangles each, which gives the 70. The
    // comparison covers the whole output, so an extra line would fail it too.
    EXPECT_EQ(result.out, hill + ": picture " + dir.file("view.png") + ", 320x200, 70 triangles\n");
    EXPECT_EQ(result.err, "");
    const testsupport::PngPicture picture = testsupport::readPng(readText(dir.file("view.png")));
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 200);
    EXPECT_FALSE(isBackground(picture, 160, 100)) << "the mesh in the middle";
    EXPECT_TRUE(isBackground(picture, 0, 0));
    EXPECT_TRUE(isBackground(picture, 319, 199));
    // Nothing else is left beside them, and --quiet says nothing.
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"hill.bmp", "plain.ply", "rendered.ply", "view.png"}));
    // This run comes after the folder has been listed because, with no --output or --format, it
    // adds hill.obj. It also writes over the view.png of the run before, and without --render-size
    // the picture gets the default size checked below.
    const CliResult quiet = runCli({"--quiet", "--render", dir.file("view.png"), hill});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    const testsupport::PngPicture fullSize = testsupport::readPng(readText(dir.file("view.png")));
    EXPECT_EQ(fullSize.width, 1024);
    EXPECT_EQ(fullSize.height, 768);
}

TEST(CliRender, AFolderGetsAPictureOfEachImageByItsName) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("pictures"));
    const std::string a = writeHill(dir, "a.bmp");
    const std::string b = writeHill(dir, "b.bmp");
    const CliResult result =
        runCli({"--quiet", "--render", dir.file("pictures") + "/", "--render-size", "64x48", a, b});
    ASSERT_EQ(result.status, 0) << result.err;
    // The meshes go beside their images, not here, so the folder holds the two pictures alone.
    EXPECT_EQ(filesIn(dir.file("pictures")), (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(testsupport::readPng(readText(dir.file("pictures/b.png"))).width, 64);

    // Two images of the same name would give one picture twice: the second is refused, its mesh
    // not begun.
    std::filesystem::create_directory(dir.file("other"));
    const std::string otherA = writeHill(dir, "other/a.bmp");
    // The first run already left an a.png in the folder, yet the message looked for below names
    // only the second image. The clash that counts is between two images of one run.
    const CliResult twice = runCli({"--quiet", "--render", dir.file("pictures") + "/", a, otherA});
    EXPECT_EQ(twice.status, 1);
    EXPECT_NE(twice.err.find(otherA + ": Picture \"" + dir.file("pictures") + "/a.png\" was already written"),
              std::string::npos)
        << twice.err;
    // The mesh would lie beside its own image in the other folder, so its absence shows that the
    // second image was turned away before its mesh was started.
    EXPECT_FALSE(std::filesystem::exists(dir.file("other/a.obj")));
}

TEST(CliRender, AMeshWithTextureCoordinatesWearsTheImagesColours) {
    TempDir dir;
    const std::string hill = writeHill(dir, "hill.bmp");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool draped;
    };
    // Only the eight signature bytes are those of a PNG and the rest could not be decoded. The run
    // must succeed all the same, and the view is then expected to show no image colours although
    // the mesh has texture coordinates.
    testsupport::writeText(dir.file("photo.png"), std::string("\x89PNG\r\n\x1a\n", 8) + "not decoded");
    const Case cases[] = {
        {"without texture coordinates", {}, false},
        {"--uv", {"--uv"}, true},
        {"--texture, glb", {"--texture", "--format", "glb"}, true},
        {"a picture of the user's", {"--texture", dir.file("photo.png")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        // These follow the case's own arguments, so a bare --texture is followed by another option
        // and cannot take the image's path as its picture. Each case writes over the same
        // view.png, which is read back before the next one starts.
        args.insert(args.end(), {"--quiet", "--render", dir.file("view.png"), "--render-size", "200x150", hill});
        const CliResult result = runCli(args);
        ASSERT_EQ(result.status, 0) << result.err;
        const testsupport::PngPicture picture = testsupport::readPng(readText(dir.file("view.png")));
        // Red on the left of the picture, blue on its right; or no colour at all.
        int reds = 0;
        int blues = 0;
        int redsLeft = 0;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const std::uint8_t* p = &picture.pixels[3 * (static_cast<std::size_t>(y) * picture.width + x)];
                // Shading changes the brightness, so a pixel counts as red from 61 upwards as long
                // as green and blue stay below 10. Grey or tinted pixels, and blends where the two
                // halves meet, count as neither colour.
                const bool red = p[0] > 60 && p[1] < 10 && p[2] < 10;
                reds += red ? 1 : 0;
                redsLeft += red && x < picture.width / 2 ? 1 : 0;
                blues += p[2] > 60 && p[0] < 10 && p[1] < 10 ? 1 : 0;
            }
        }
        if (c.draped) {
            // The picture has 200 * 150 = 30000 pixels, so each colour must cover more than a
            // fifteenth of it. The bounds are loose enough to allow for small changes in the view
            // or the lighting.
            EXPECT_GT(reds, 2000);
            EXPECT_GT(blues, 2000);
            // More than nine tenths of the red must lie left of column 100. This catches a
            // mirrored drape, which would pass the two counts above.
            EXPECT_GT(redsLeft, reds * 9 / 10);
        } else {
            // The zero also covers the pixels around the mesh, so the background itself must not
            // pass for red or blue.
            EXPECT_EQ(reds + blues, 0);
        }
    }
}

TEST(CliRender, MistakesAreToldBeforeAnyMeshIsBegun) {
    TempDir dir;
    const std::string a = writeHill(dir, "a.bmp");
    const std::string b = writeHill(dir, "b.bmp");
    std::filesystem::create_directory(dir.file("folder"));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Status 2 stands for a command line that is wrong in itself, such as an empty path or a size
    // without --render. Status 1 stands for one that fails only against the files or the mesh's
    // name: a missing folder, a folder given without its slash, or a picture named like the a.obj
    // that a.bmp would produce.
    const Case cases[] = {
        {{"--render", dir.file("view.png"), a, b},
         2,
         "--render names one picture file but there are 2 images; give a folder ending in '/' for a picture of each"},
        {{"--render", dir.file("missing") + "/", a}, 1, "No folder \"" + dir.file("missing") + "/\" for the pictures"},
        {{"--render", dir.file("missing/view.png"), a}, 1, "No folder \"" + dir.file("missing") + "\""},
        {{"--render", dir.file("folder"), a}, 1, dir.file("folder") + "\" is a folder; write \""},
        {{"--render", "", a}, 2, "--render needs a PNG file or a folder ending in '/'"},
        {{"--render-size", "640x480", a}, 2, "--render-size requires --render"},
        {{"--render", dir.file("a.obj"), a}, 1, "The picture \"" + dir.file("a.obj") + "\" would replace the mesh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const CliResult result = runCli(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Neither a mesh nor a picture may have appeared. The cases share one folder, so a file
        // left by one of them fails the later ones as well.
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.bmp", "b.bmp", "folder"}));
    }
    // 16385 is one above the limit and 0 one below it. The others check that the whole text must
    // match: a missing side, a third side, a sign, a letter, a leading space and an exponent are
    // all refused.
    for (const char* size :
         {"0x10", "10x0", "16385x10", "10x16385", "-5x5", "10", "10x", "x10", "10x10x10", "ax5", " 10x10", "1e3x10"}) {
        SCOPED_TRACE(size);
        const CliResult result = runCli({"--render", dir.file("view.png"), "--render-size", size, a});
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find("--render-size must be WIDTHxHEIGHT, each side a whole number from 1 to 16384 (got " +
                                  std::string(size) + ")"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.bmp", "b.bmp", "folder"}));
    }
    // The largest sizes are taken.
    ASSERT_EQ(runCli({"--quiet", "--render", dir.file("tall.png"), "--render-size", "1x16384", a}).status, 0);
    EXPECT_EQ(testsupport::readPng(readText(dir.file("tall.png"))).height, 16384);
}

TEST(CliRender, APictureThatCannotBeWrittenFailsThatImageAndLeavesItsMesh) {
    TempDir dir;
    const std::string hill = writeHill(dir, "hill.bmp");
    // The image's bytes are kept before the run, because the picture is aimed at the image file
    // and the comparison afterwards needs the original.
    const std::string image = readText(hill);
    // The picture would be written over the image itself.
    const CliResult result = runCli({"--quiet", "--render", hill, hill});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("terrafold-cli: " + hill + ": No picture \"" + hill + "\": "), std::string::npos)
        << result.err;
    EXPECT_EQ(readText(hill), image);
    // Unlike the mistakes refused at the start, this failure leaves a finished mesh behind, and
    // the listing below shows no half-written picture beside it.
    EXPECT_GT(std::filesystem::file_size(dir.file("hill.obj")), 0u);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"hill.bmp", "hill.obj"}));
}

TEST(CliRender, TheProgramRendersWithoutADisplayAndDrapesARastersShadedRelief) {
    TempDir dir;
    // A raster of heights, read through GDAL: an ASCII grid of a ridge.
    std::string grid = "ncols 12\nnrows 9\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 12; ++x) {
            // A row rises by 10 per column to 50 in columns 5 and 6 and falls again, and y adds 0
            // to 8, so the heights run from 0 to 58.
            grid += std::to_string(10 * std::min(x, 11 - x) + y) + (x == 11 ? "\n" : " ");
        }
    }
    testsupport::writeText(dir.file("ridge.asc"), grid);
    // The variables are unset for the child process alone. The paths are put into a shell command
    // without quotes, so they must hold no spaces or shell characters.
    const testsupport::CommandResult result =
        testsupport::runCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                    std::string(TERRAFOLD_CLI_PATH) + " --quiet --uv --render " +
                                    dir.file("ridge.png") + " --render-size 160x120 " + dir.file("ridge.asc"),
                                dir);
    ASSERT_EQ(result.status, 0) << result.err;
    const testsupport::PngPicture picture = testsupport::readPng(readText(dir.file("ridge.png")));
    ASSERT_EQ(picture.width, 160);
    // The grey relief, lit white light: every pixel of the mesh is grey, none has the surface's tint.
    int meshPixels = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // The background is left out because it need not be grey itself.
            if (!isBackground(picture, x, y)) {
                const std::uint8_t* p = &picture.pixels[3 * (static_cast<std::size_t>(y) * picture.width + x)];
                EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << ", " << y;
                ++meshPixels;
            }
        }
    }
    // If the picture were empty, the loop would check nothing and pass. At least 3001 of the 160 *
    // 120 = 19200 pixels must therefore belong to the mesh.
    EXPECT_GT(meshPixels, 3000);
}

} // namespace
