// terrafold-cli --texture with OBJ: the material and picture beside the mesh, files it must not
// replace, and pictures it cannot use.
#include "cli/cli_run.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::readText;
using testsupport::TempDir;

// Checks which files a textured run puts beside its mesh, how the mesh refers to them, and when
// the run refuses to start. The eight bytes here open a PNG file and serve both ways: tests put
// them before arbitrary text to make a picture that passes for a PNG, and compare them with the
// start of pictures the program wrote. Each test builds its files in a TempDir with writeHill,
// calls runCli, and then reads the mesh, material and picture back as raw text. Names derive from
// the mesh, so hill.obj goes with hill.mtl and hill_texture.png.
const std::string kPngStart("\x89PNG\r\n\x1a\n", 8);

struct CliResult {
    int status;
    std::string err;
};

// The pointers in argv stay valid only while args is left unchanged, so the program name is
// inserted first. Standard output is collected because the call needs a stream, but it is dropped
// and only the status and error text are returned.
CliResult runCli(std::vector<std::string> args) {
    args.insert(args.begin(), "terrafold-cli");
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    const int status = cli::runCli(static_cast<int>(argv.size()), argv.data(), out, err, false);
    return {status, err.str()};
}

std::string writeHill(const TempDir& dir, const std::string& name) {
    const std::string path = dir.file(name);
    testsupport::writeBytes(path,
                            testsupport::makeBmp24(3, 2, std::vector<std::uint32_t>{10, 20, 30, 0, 40, 0xFFFFFF}));
    return path;
}

bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

TEST(CliTexture, AnObjNamesItsMaterialWhichNamesThePictureBesideIt) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("pictures"));
    const std::string picture = dir.file("pictures/sat.png");
    // Only the first bytes say what a picture is; the rest is copied as it is.
    testsupport::writeText(picture, kPngStart + "rest of a picture");
    const CliResult result = runCli({"--texture", picture, writeHill(dir, "hill.bmp")});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string obj = readText(dir.file("hill.obj"));
    // The two lines take 17 and 16 bytes with their line ends, 33 in all, so they must be the very
    // first thing in the file.
    EXPECT_EQ(obj.substr(0, 33), "mtllib hill.mtl\r\nusemtl terrain\r\n");
    EXPECT_NE(obj.find("\r\nvt "), std::string::npos) << "texture coordinates come with the texture";
    // The first corner of a face pairs vertex 1 with texture coordinate 1.
    EXPECT_NE(obj.find("\r\nf 1/1 "), std::string::npos);
    const std::string material = readText(dir.file("hill.mtl"));
    EXPECT_NE(material.find("\r\nnewmtl terrain\r\n"), std::string::npos) << material;
    EXPECT_NE(material.find("\r\nmap_Kd hill_texture.png\r\n"), std::string::npos) << material;
    // The text after the signature is no real image data, so equality shows a plain byte copy with
    // no decoding on the way.
    EXPECT_EQ(readText(dir.file("hill_texture.png")), kPngStart + "rest of a picture");

    // A picture that already lies beside the mesh is named, not copied; a JPEG keeps its kind.
    const std::string jpeg = dir.file("photo.jpg");
    // The length 9 counts four signature bytes and the five characters of " rest".
    testsupport::writeText(jpeg, std::string("\xFF\xD8\xFF\xE0 rest", 9));
    // This run relies on the hill.bmp written for the first one. The new output name gives the
    // material its name, and a copy would have been called beside_texture.jpg.
    ASSERT_EQ(runCli({"--texture=" + jpeg, "--output", dir.file("beside.obj"), dir.file("hill.bmp")}).status, 0);
    EXPECT_NE(readText(dir.file("beside.mtl")).find("\r\nmap_Kd photo.jpg\r\n"), std::string::npos);
    EXPECT_FALSE(exists(dir.file("beside_texture.jpg")));
}

TEST(CliTexture, APlyNamesThePictureBesideItInItsHeader) {
    TempDir dir;
    // The bare --texture is followed by another option, so no picture is named and the image
    // supplies its own.
    const CliResult result = runCli({"--texture", "--format", "ply", writeHill(dir, "hill.bmp")});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string ply = readText(dir.file("hill.ply"));
    // Cutting the text at the end of the header keeps the searches below away from the mesh data.
    const std::string header = ply.substr(0, ply.find("end_header\n"));
    EXPECT_NE(header.find("\ncomment TextureFile hill_texture.png\n"), std::string::npos) << header;
    EXPECT_NE(header.find("\nproperty float s\n"), std::string::npos) << header;
    EXPECT_EQ(readText(dir.file("hill_texture.png")).substr(0, 8), kPngStart);
    // PLY names its picture in a header comment and so needs no material file.
    EXPECT_FALSE(exists(dir.file("hill.mtl")));
}

TEST(CliTexture, AWeldedTurnIsSplitInTextureCoordinatesAsWithUv) {
    TempDir dir;
    const std::string hill = writeHill(dir, "hill.bmp");
    // The list ends in --output, so the first thing each variant adds must be its file name. In
    // the second variant --texture comes last and therefore has no value.
    const std::vector<std::string> turn = {"--surface", "cylinder", "--u", "360", "--weld", hill, "--output"};
    auto withUv = turn;
    withUv.insert(withUv.end(), {dir.file("uv.obj"), "--uv"});
    auto textured = turn;
    textured.insert(textured.end(), {dir.file("textured.obj"), "--texture"});
    ASSERT_EQ(runCli(withUv).status, 0);
    ASSERT_EQ(runCli(textured).status, 0);
    const std::string uv = readText(dir.file("uv.obj"));
    // The same text after the material lines: the seam's column twice.
    const std::string texturedText = readText(dir.file("textured.obj"));
    // Skipping to the first "v " drops the mtllib and usemtl lines, neither of which contains that
    // text. The file made with --uv has no such lines and starts directly with its vertices.
    EXPECT_EQ(texturedText.substr(texturedText.find("v ")), uv);
}

TEST(CliTexture, TheOnlyImageGivesItsOwnPictureAndARunAgainReplacesWhatTheFirstWrote) {
    TempDir dir;
    const std::string hill = writeHill(dir, "hill.bmp");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Although the image follows --texture directly, it is taken as the image to convert and
        // not as a picture. The second round finds the material and picture of the first and must
        // accept them as its own.
        const CliResult result = runCli({"--texture", hill});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(readText(dir.file("hill_texture.png")).substr(0, 8), kPngStart);
        EXPECT_NE(readText(dir.file("hill.mtl")).find("map_Kd hill_texture.png"), std::string::npos);
    }
}

TEST(CliTexture, FilesBesideTheMeshThatItDidNotWriteAreLeftAndNoMeshIsBegun) {
    for (const char* name : {"hill.mtl", "hill_texture.png"}) {
        SCOPED_TRACE(name);
        // Each name gets a fresh folder, so the file under test is the only one that can stop the
        // run.
        TempDir dir;
        const std::string hill = writeHill(dir, "hill.bmp");
        testsupport::writeText(dir.file(name), "the user's own file");
        const CliResult result = runCli({hill, "--texture"});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(dir.file(name) + "\" exists and was not written by Terrafold"), std::string::npos)
            << result.err;
        EXPECT_EQ(readText(dir.file(name)), "the user's own file");
        // The check comes before the mesh is opened, so not even an empty hill.obj is left.
        EXPECT_FALSE(exists(dir.file("hill.obj")));
    }
}

TEST(CliTexture, APictureThatIsNoPngOrJpegIsRefusedBeforeAnyMesh) {
    TempDir dir;
    const std::string gif = dir.file("sat.gif");
    testsupport::writeText(gif, "GIF89a...");
    const struct {
        std::string picture;
        std::string message;
    } cases[] = {
        {gif, "texture picture \"" + gif + "\" is not a PNG or JPEG file (it starts with \"GIF8\")"},
        {dir.file("missing.png"), "texture picture \"" + dir.file("missing.png") + "\" is not a file"},
        {dir.path().string(), "texture picture \"" + dir.path().string() + "\" is not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        const CliResult result = runCli({"--texture=" + c.picture, writeHill(dir, "a.bmp"), writeHill(dir, "b.bmp")});
        EXPECT_EQ(result.status, 1);
        // The whole error text is compared: with two images on the command line the picture is
        // still reported just once, and without an image's name in front.
        EXPECT_EQ(result.err, "terrafold-cli: " + c.message + "\n");
        EXPECT_FALSE(exists(dir.file("a.obj")));
        EXPECT_FALSE(exists(dir.file("b.obj")));
    }
}

} // namespace
