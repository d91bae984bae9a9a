// terrafold-cli on rasters that GDAL reads: a real terrain in metres, regions that join without a
// crack, a lossless PNG of a BMP, and the failures and usage errors of the raster options.
#include "tests/support/bmp_builder.h"
#include "tests/support/command.h"
#include "tests/support/mesh_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using testsupport::readText;
using testsupport::TempDir;

using Result = testsupport::CommandResult;

// Runs a shell command line; stderr goes to a file of dir.
Result shell(const std::string& command, const TempDir& dir) {
    return testsupport::runCommand(command, dir);
}

// The arguments reach the shell unquoted, so the paths in them must hold no spaces or shell
// characters.
Result cli(const std::string& args, const TempDir& dir) {
    return shell(std::string(TERRAFOLD_CLI_PATH) + " --quiet " + args, dir);
}

// The terrain of matplotlib's sample data (SRTM, int16 metres) as a GeoTIFF, and its grid as the
// sample file holds it, read back by numpy.
struct Terrain {
    std::string tif;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::int16_t> metres;
};

// A helper script writes the GeoTIFF and the bare samples, and prints width and height. Its status
// is checked with EXPECT because gtest's ASSERT cannot leave a function that returns a value:
// after a failure the caller still gets a Terrain, perhaps an empty one.
Terrain makeTerrain(const TempDir& dir) {
    Terrain terrain;
    terrain.tif = dir.file("jacksboro.tif");
    const std::string raw = dir.file("jacksboro.raw");
    const Result made =
        shell(std::string("/usr/bin/python3 ") + TERRAFOLD_TEST_TOOLS_DIR +
                  "/npz_to_geotiff.py /usr/share/matplotlib/mpl-data/sample_data/jacksboro_fault_dem.npz " +
                  terrain.tif + " " + raw,
              dir);
    EXPECT_EQ(made.status, 0) << made.err;
    std::istringstream(made.out) >> terrain.width >> terrain.height;
    const std::string bytes = readText(raw);
    // Two bytes a sample: 403 x 344 pixels are 138632 heights in 277264 bytes. They are copied as
    // they stand, so the raw file must have this machine's byte order.
    terrain.metres.resize(bytes.size() / 2);
    std::memcpy(terrain.metres.data(), bytes.data(), terrain.metres.size() * 2);
    return terrain;
}

TEST(CliRaster, ARealTerrainMeshesWithItsHeightsInMetres) {
    TempDir dir;
    const Terrain terrain = makeTerrain(dir);
    ASSERT_EQ(terrain.width, 403);
    ASSERT_EQ(terrain.height, 344);
    // With --z-scale 1 and --hmin 0 the z of a vertex should be the sample itself, so the test
    // needs no height formula of its own.
    const Result run = cli("--z-scale 1 --hmin 0 --output " + dir.file("dem.ply") + " " + terrain.tif, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const testsupport::IndexedMesh mesh = testsupport::readMeshFile(dir.file("dem.ply"));
    ASSERT_EQ(mesh.positions.size(), terrain.metres.size());
    // Two triangles for each cell between four pixels: 403 x 344 pixels have 402 x 343 cells,
    // which makes 275772.
    EXPECT_EQ(mesh.triangles.size(), 2u * 402u * 343u);
    for (std::size_t i = 0; i < terrain.metres.size(); ++i) {
        // The comparison can be exact, since a float holds every int16 value.
        ASSERT_EQ(mesh.positions[i][2], static_cast<float>(terrain.metres[i])) << "pixel " << i;
    }
}

// Keeps the vertices as text and in file order, because seams are compared byte for byte and not
// within a tolerance. The space in the prefix keeps out vt and vn lines.
std::vector<std::string> vertexLines(const std::string& objPath) {
    std::vector<std::string> lines;
    std::istringstream text(readText(objPath));
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("v ", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(CliRaster, AdjacentRegionsShareTheirBorderVerticesByteForByte) {
    TempDir dir;
    const Terrain terrain = makeTerrain(dir);
    const std::string tif = dir.file("float.tif");
    ASSERT_EQ(shell("gdal_translate -q -ot Float32 -co TILED=YES " + terrain.tif + " " + tif, dir).status, 0);
    // Four tiles of a sphere segment that meet at column 200 and row 150.
    const std::string common = "--surface sphere --u 120 --v 60 --radius 6371 --z-scale 0.001 --hmin 0 ";
    struct Tile {
        int x, y, w, h;
    };
    // Neighbours overlap by one pixel: tile 0 has columns 0 to 200 and tile 1 columns 200 to 402;
    // the rows are 0 to 150 and 150 to 343. Every tile gets the same --u 120 and --v 60, so shared
    // vertices match only if a region is placed by its position in the whole raster.
    const Tile tiles[] = {{0, 0, 201, 151}, {200, 0, 203, 151}, {0, 150, 201, 194}, {200, 150, 203, 194}};
    std::vector<std::string> lines[4];
    for (int i = 0; i < 4; ++i) {
        const Tile& t = tiles[i];
        const std::string out = dir.file("tile" + std::to_string(i) + ".obj");
        const Result run = cli(common + "--region " + std::to_string(t.x) + "," + std::to_string(t.y) + "," +
                                   std::to_string(t.w) + "," + std::to_string(t.h) + " --output " + out + " " + tif,
                               dir);
        ASSERT_EQ(run.status, 0) << run.err;
        lines[i] = vertexLines(out);
        // The lookups below index a full grid without a bounds check, so there must be one vertex
        // for each pixel: 201 x 151 = 30351 for tile 0.
        ASSERT_EQ(lines[i].size(), static_cast<std::size_t>(t.w * t.h));
    }
    auto at = [&](int tile, int x, int y) { return lines[tile][static_cast<std::size_t>(y * tiles[tile].w + x)]; };
    for (int y = 0; y < 151; ++y) {
        ASSERT_EQ(at(0, 200, y), at(1, 0, y)) << "row " << y;
    }
    for (int x = 0; x < 201; ++x) {
        ASSERT_EQ(at(0, x, 150), at(2, x, 0)) << "column " << x;
    }
    EXPECT_EQ(at(0, 200, 150), at(3, 0, 0));
}

// The tiles recipe of the README, run through GNU parallel on a raster with pixels without data:
// along the column and row that neighbouring tiles share, every vertex is the same text, also
// where that column has no data and the tiles' own lowest heights differ.
TEST(CliRaster, TilesMadeInParallelJoinWhereTheSharedColumnHasNoData) {
    TempDir dir;
    const Terrain terrain = makeTerrain(dir);
    // In the Python below the first index is the row. The pit is computed before -9999 goes in:
    // afterwards a.min() would itself be -9999 and the pit -10049. Setting d to None closes the
    // GDAL dataset, which writes it out.
    const std::string tif = dir.file("holes.tif");
    // No data down part of column 200 and row 200, and in a pit of tile (0, 0) alone, whose own
    // lowest height is then another than its neighbours'.
    const Result holes = shell(
        "/usr/bin/python3 -c \"import sys; from osgeo import gdal; gdal.UseExceptions(); "
        "src = gdal.Open(sys.argv[1]); a = src.ReadAsArray().astype('float32'); "
        "a[5, 5] = a.min() - 50; a[20:60, 200] = -9999; a[200, 150:260] = -9999; a[100:110, 10:20] = -9999; "
        "d = gdal.GetDriverByName('GTiff').Create(sys.argv[2], a.shape[1], a.shape[0], 1, gdal.GDT_Float32, "
        "['TILED=YES']); b = d.GetRasterBand(1); b.SetNoDataValue(-9999); b.WriteArray(a); d = None\" " +
            terrain.tif + " " + tif,
        dir);
    ASSERT_EQ(holes.status, 0) << holes.err;
    const int w = terrain.width;
    const int h = terrain.height;
    // Tiles start every 200 pixels and take one more, the border they share. A start must lie
    // before the last column or row, so 403 x 344 gives x 0, 200, 400 and y 0, 200: six tiles, the
    // rightmost 3 pixels wide.
    const int t = 200;
    const std::string script = dir.file("tiles.sh");
    {
        // The inner scope closes the stream, so the script is complete on disk before bash reads
        // it. --u and --v are one less than the pixel counts, which makes one unit per pixel step.
        std::ofstream out(script);
        out << "W=" << w << " H=" << h << " T=" << t << "\n"
            << "for ((y = 0; y < H - 1; y += T)); do for ((x = 0; x < W - 1; x += T)); do\n"
            << "  w=$((x + T + 1 > W ? W - x : T + 1)); h=$((y + T + 1 > H ? H - y : T + 1))\n"
            << "  echo \"--region $x,$y,$w,$h --output tile_${y}_${x}.obj\"\n"
            << "done; done | parallel --colsep ' ' " << TERRAFOLD_CLI_PATH << " --quiet --z-scale 1 --hmin 0 \\\n"
            << "  --u " << w - 1 << " --v " << h - 1 << " {1} {2} {3} {4} " << tif << "\n";
    }
    // The script names its tiles without a folder, hence the cd, and its (( )) loops need bash.
    // The status is that of GNU parallel, which is not 0 when a job failed.
    const Result run = shell("cd " + dir.path().string() + " && bash " + script, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto tile = [&](int x, int y) {
        return vertexLines(dir.file("tile_" + std::to_string(y) + "_" + std::to_string(x) + ".obj"));
    };
    // The same arithmetic as in the script, and the two must change together. At x 0 it gives 201,
    // at x 400 it gives 403 - 400 = 3.
    const auto widthOf = [&](int x) { return x + t + 1 > w ? w - x : t + 1; };
    const auto heightOf = [&](int y) { return y + t + 1 > h ? h - y : t + 1; };
    int compared = 0;
    for (int y = 0; y < h - 1; y += t) {
        for (int x = 0; x < w - 1; x += t) {
            const std::vector<std::string> here = tile(x, y);
            ASSERT_EQ(here.size(), static_cast<std::size_t>(widthOf(x) * heightOf(y))) << x << "," << y;
            if (x + t < w - 1) { // the tile to the right starts on this one's last column
                const std::vector<std::string> right = tile(x + t, y);
                for (int row = 0; row < heightOf(y); ++row) {
                    // A tile with a neighbour to its right is a full t + 1 wide, so index t is its
                    // last column. The neighbour may be narrower and is stepped through with its
                    // own width.
                    ASSERT_EQ(here[static_cast<std::size_t>(row * widthOf(x) + t)],
                              right[static_cast<std::size_t>(row * widthOf(x + t))])
                        << "tiles at " << x << "," << y << ", row " << row;
                    ++compared;
                }
            }
            if (y + t < h - 1) { // the tile below starts on this one's last row
                const std::vector<std::string> below = tile(x, y + t);
                for (int column = 0; column < widthOf(x); ++column) {
                    ASSERT_EQ(here[static_cast<std::size_t>(t * widthOf(x) + column)],
                              below[static_cast<std::size_t>(column)])
                        << "tiles at " << x << "," << y << ", column " << column;
                    ++compared;
                }
            }
        }
    }
    // Guards against loops that compare nothing: 690 pairs lie along shared columns and 405 along
    // the shared row, 1095 in all.
    EXPECT_GT(compared, 1000);
}

TEST(CliRaster, ALosslessPngOfABmpGivesTheBmpsMesh) {
    TempDir dir;
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t i = 0; i < 7 * 5; ++i) {
        // Unsigned multiplication wraps, and the low 24 bits give scattered but repeatable
        // colours: 0 for pixel 0, 0x3779B1 for pixel 1.
        pixels.push_back((i * 2654435761u) & 0xFFFFFFu);
    }
    const std::string bmp = dir.file("hill.bmp");
    testsupport::writeBytes(bmp, testsupport::makeBmp24(7, 5, pixels));
    const std::string png = dir.file("hill.png");
    ASSERT_EQ(shell("gdal_translate -q -of PNG " + bmp + " " + png, dir).status, 0);
    for (const std::string surface : {"plane", "cylinder", "sphere"}) {
        SCOPED_TRACE(surface);
        // Each surface overwrites the same two files, so both runs must succeed first, or the
        // comparison could read the meshes of the surface before.
        ASSERT_EQ(cli("--surface " + surface + " --output " + dir.file("bmp.obj") + " " + bmp, dir).status, 0);
        const Result run = cli("--surface " + surface + " --output " + dir.file("png.obj") + " " + png, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string mesh = readText(dir.file("bmp.obj"));
        // Two empty files would be equal too; the floor of 35 x 54 = 1890 bytes rules that out.
        EXPECT_GE(mesh.size(), 35u * 54u); // a vertex line for every pixel, then the faces
        EXPECT_EQ(readText(dir.file("png.obj")), mesh);
    }
}

TEST(CliRaster, UnusableRastersAndOptionsAreClearFailures) {
    TempDir dir;
    const std::string text = dir.file("notes.txt");
    testsupport::writeText(text, "no raster here\n");
    const std::string bmp = dir.file("hill.bmp");
    testsupport::writeBytes(bmp, testsupport::makeBmp24(3, 3, std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    const std::string png = dir.file("hill.png");
    ASSERT_EQ(shell("gdal_translate -q -of PNG " + bmp + " " + png, dir).status, 0);
    // Status 1 is a failure with this file, 2 an option that is wrong whatever the file. The
    // raster is 3 x 3, so region 2,0,2,2 asks for columns 2 and 3 where 2 is the last, and gives
    // 1. A region 1 pixel wide breaks the option's own rule and gives 2.
    const struct {
        std::string args;
        int status;
        const char* message;
    } cases[] = {
        {text, 1, "notes.txt: not a readable raster"},
        {"--band 5 " + png, 1, "hill.png: no such band"},
        {"--band 2 " + bmp, 1, "hill.bmp: no such band"},
        {"--region 2,0,2,2 " + png, 1, "hill.png: region outside the image"},
        {"--band 0 " + png, 2, "--band must be a band number from 1"},
        {"--z-scale nan " + png, 2, "--z-scale must be a finite number"},
        {"--region 1,2,3 " + png, 2, "--region must be X,Y,W,H"},
        {"--region 0,0,1,5 " + png, 2, "--region must be X,Y,W,H"},
        {"--region 0,0,2,2,2 " + png, 2, "--region must be X,Y,W,H"},
        {"--nodata hole --solid 1 " + png, 2, "--nodata hole and --solid do not go together"},
        {"--nodata bogus " + png, 2, "--nodata"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Result run = cli(c.args, dir);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

} // namespace
