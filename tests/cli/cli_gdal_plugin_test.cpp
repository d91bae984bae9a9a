// terrafold-cli registers only the drivers built into GDAL: a shared library or a Python script
// planted in the folders GDAL_DRIVER_PATH or GDAL_PYTHON_DRIVER_PATH name never runs inside it.
// GDAL's own gdalinfo, run with the same environment, shows the planted drivers are ones GDAL
// loads. GDAL asks a Python driver about a file only when no driver before it took the file, so
// each run reads a GeoTIFF and a file no driver reads.
#include "tests/support/bmp_builder.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using Result = testsupport::CommandResult;

// A Python driver that appends to the marker file when GDAL runs it, which it does when it first
// asks the driver whether it reads a file.
constexpr const char* kPlantedScript = R"(# gdal: DRIVER_NAME = "PLANTED"
# gdal: DRIVER_SUPPORTED_API_VERSION = [1]
import os

with open(os.environ["TERRAFOLD_PLANTED_MARKER"], "a") as marker:
    marker.write("script ran\n")

from gdal_python_driver import BaseDriver


class Driver(BaseDriver):
    def identify(self, filename, first_bytes, open_flags, open_options={}):
        return False

    def open(self, filename, first_bytes, open_flags, open_options={}):
        return None
)";

TEST(CliGdalPlugins, DriversPlantedWhereTheEnvironmentPointsNeverRun) {
    TempDir dir;
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t i = 0; i < 6 * 5; ++i) {
        pixels.push_back((i * 2654435761u) & 0xFFFFFFu);
    }
    const std::string bmp = dir.file("hill.bmp");
    const std::string tif = dir.file("hill.tif");
    testsupport::writeBytes(bmp, testsupport::makeBmp24(6, 5, pixels));
    const Result translated = testsupport::runCommand("gdal_translate -q -of GTiff " + bmp + " " + tif, dir);
    ASSERT_EQ(translated.status, 0) << translated.err;

    const fs::path planted = dir.path() / "planted";
    const fs::path disable = dir.path() / "disable";
    for (const fs::path& folder : {planted, disable}) {
        fs::create_directories(folder);
        fs::copy_file(TERRAFOLD_PLANTED_GDAL_PLUGIN, folder / "gdal_planted.so");
        testsupport::writeText((folder / "gdal_planted.py").string(), kPlantedScript);
    }
    const std::string marker = dir.file("marker.txt");
    const std::string both = "GDAL_DRIVER_PATH=" + planted.string() + " GDAL_PYTHON_DRIVER_PATH=" + planted.string();

    const struct {
        const char* layout;
        std::string environment;
    } cases[] = {
        {"both paths set", both},
        {"only the libraries' path, where GDAL also looks for scripts", "GDAL_DRIVER_PATH=" + planted.string()},
        {"a folder named as GDAL's word for no libraries, in the current folder", ""},
    };
    const std::string junk = dir.file("hill.dem");
    testsupport::writeText(junk, "no raster here\n");
    const struct {
        const std::string& input;
        int status;
    } inputs[] = {{tif, 0}, {junk, 1}};
    for (const auto& c : cases) {
        for (const auto& input : inputs) {
            SCOPED_TRACE(std::string(c.layout) + ", " + input.input);
            const Result run =
                testsupport::runCommand("cd " + dir.path().string() + " && TERRAFOLD_PLANTED_MARKER=" + marker + " " +
                                            c.environment + " " + TERRAFOLD_CLI_PATH + " --quiet --output " +
                                            dir.file("hill.obj") + " " + input.input,
                                        dir);
            ASSERT_EQ(run.status, input.status) << run.err;
            EXPECT_FALSE(fs::exists(marker)) << testsupport::readText(marker);
            fs::remove(marker);
        }
    }

    // The same environment makes GDAL's own program map and register the library and run the
    // script (the tests' VTK bindings bring the libpython GDAL runs scripts with).
    testsupport::runCommand("TERRAFOLD_PLANTED_MARKER=" + marker + " " + both + " gdalinfo " + junk, dir);
    ASSERT_TRUE(fs::exists(marker));
    EXPECT_EQ(testsupport::readText(marker), "library mapped\ndriver registered\nscript ran\n");
}

} // namespace
