// terrafold-cli reads rasters through the terrafold_raster module, which it loads from beside
// itself or from ../lib/terrafold when the first raster is opened: runs without a raster never map
// GDAL, and a program without its module still meshes BMPs and says what is missing for the rest.
#include "tests/support/bmp_builder.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::TempDir;
using Result = testsupport::CommandResult;

// A 5 x 4 BMP and a lossless PNG of it, which meshes to the same bytes.
struct Pictures {
    std::string bmp;
    std::string png;
};

Pictures makePictures(const TempDir& dir) {
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t i = 0; i < 5 * 4; ++i) {
        pixels.push_back((i * 2654435761u) & 0xFFFFFFu);
    }
    Pictures pictures{dir.file("hill.bmp"), dir.file("hill.png")};
    testsupport::writeBytes(pictures.bmp, testsupport::makeBmp24(5, 4, pixels));
    EXPECT_EQ(testsupport::runCommand("gdal_translate -q -of PNG " + pictures.bmp + " " + pictures.png, dir).status, 0);
    return pictures;
}

// A copy of terrafold-cli at dir/bin, with the module at moduleAt (relative to dir) unless empty.
std::string placeProgram(const TempDir& dir, const std::string& moduleAt) {
    fs::create_directories(dir.path() / "bin");
    const fs::path program = dir.path() / "bin" / "terrafold-cli";
    fs::copy_file(TERRAFOLD_CLI_PATH, program);
    if (!moduleAt.empty()) {
        fs::create_directories((dir.path() / moduleAt).parent_path());
        fs::copy_file(TERRAFOLD_RASTER_MODULE_PATH, dir.path() / moduleAt);
    }
    return program.string();
}

TEST(CliRasterModule, OnlyARunThatOpensARasterMapsTheModuleAndGdal) {
    TempDir dir;
    const Pictures pictures = makePictures(dir);
    const struct {
        std::string args;
        bool loads;
    } cases[] = {
        {"--help", false},
        {"--quiet --output " + dir.file("bmp.obj") + " " + pictures.bmp, false},
        {"--quiet --output " + dir.file("png.obj") + " " + pictures.png, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // The dynamic linker names on stderr every library it maps, at start and by dlopen.
        const Result run =
            testsupport::runCommand("LD_DEBUG=files " + std::string(TERRAFOLD_CLI_PATH) + " " + c.args, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("terrafold_raster") != std::string::npos, c.loads);
        EXPECT_EQ(run.err.find("libgdal") != std::string::npos, c.loads);
    }
    EXPECT_EQ(readText(dir.file("png.obj")), readText(dir.file("bmp.obj")));
}

TEST(CliRasterModule, AnInstalledProgramFindsTheModuleUnderLib) {
    TempDir dir;
    const Pictures pictures = makePictures(dir);
    const std::string program =
        placeProgram(dir, "lib/terrafold/" + fs::path(TERRAFOLD_RASTER_MODULE_PATH).filename().string());
    const Result png =
        testsupport::runCommand(program + " --quiet --output " + dir.file("png.obj") + " " + pictures.png, dir);
    ASSERT_EQ(png.status, 0) << png.err;
    const Result bmp =
        testsupport::runCommand(program + " --quiet --output " + dir.file("bmp.obj") + " " + pictures.bmp, dir);
    ASSERT_EQ(bmp.status, 0) << bmp.err;
    EXPECT_EQ(readText(dir.file("png.obj")), readText(dir.file("bmp.obj")));
    // An error of the module's reader is still the core's error, with its cause in words.
    const Result band = testsupport::runCommand(program + " --quiet --band 7 " + pictures.png, dir);
    EXPECT_EQ(band.status, 1);
    EXPECT_NE(band.err.find("hill.png: no such band (the raster has 3 bands"), std::string::npos) << band.err;
}

TEST(CliRasterModule, WithoutAUsableModuleRastersFailClearlyAndBmpsStillMesh) {
    const fs::path moduleFolder = fs::path(TERRAFOLD_RASTER_MODULE_PATH).parent_path();
    const std::string moduleName = fs::path(TERRAFOLD_RASTER_MODULE_PATH).filename().string();
    const struct {
        const char* layout;
        bool brokenModule;
        std::string message;
    } cases[] = {
        {"no module", false,
         "hill.png: cannot open image (Cannot read rasters: terrafold_raster module not found next to terrafold-cli"},
        {"a file that is no module", true, "cannot be loaded ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        TempDir dir;
        const Pictures pictures = makePictures(dir);
        const std::string program = placeProgram(dir, "");
        if (c.brokenModule) {
            testsupport::writeText(dir.file("bin/" + moduleName), "not a shared object\n");
        }
        // Run from the build tree's folder, which holds a working module: the current folder is
        // never searched.
        const std::string inModuleFolder = "cd " + moduleFolder.string() + " && " + program + " --quiet --output ";
        const Result png = testsupport::runCommand(inModuleFolder + dir.file("png.obj") + " " + pictures.png, dir);
        EXPECT_EQ(png.status, 1);
        EXPECT_NE(png.err.find(c.message), std::string::npos) << png.err;
        const Result bmp = testsupport::runCommand(inModuleFolder + dir.file("bmp.obj") + " " + pictures.bmp, dir);
        ASSERT_EQ(bmp.status, 0) << bmp.err;
        const Result built = testsupport::runCommand(std::string(TERRAFOLD_CLI_PATH) + " --quiet --output " +
                                                         dir.file("built.obj") + " " + pictures.bmp,
                                                     dir);
        ASSERT_EQ(built.status, 0) << built.err;
        EXPECT_EQ(readText(dir.file("bmp.obj")), readText(dir.file("built.obj")));
    }
}

} // namespace
