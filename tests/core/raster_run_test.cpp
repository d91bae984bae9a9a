// A run over rows of values from a raster opened outside the core: heights from any values, a
// fixed height scale, pixels without data, regions, and colour rasters that mesh as their BMP.
#include "core/error.h"
#include "core/generation.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/error_print.h"
#include "tests/support/mesh_file.h"
#include "tests/support/silent_observer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::IndexedMesh;
using testsupport::readText;
using testsupport::TempDir;

// Marks a pixel without data in the tables below. NaN compares unequal to everything, so it cannot
// be mistaken for a height.
constexpr double kNoData = std::numeric_limits<double>::quiet_NaN();

// A raster held in memory, row 0 at the top.
class FakeRaster : public core::HeightSource {
public:
    FakeRaster(std::int32_t width, std::vector<double> values, bool colour = false,
               std::optional<double> lowest = std::nullopt)
        : m_width(width), m_values(std::move(values)), m_colour(colour), m_lowest(lowest) {}
    std::optional<double> lowestValue() override { return m_lowest; }
    std::int32_t width() const override { return m_width; }
    // The height follows from the number of values: 30 values at width 6 give 5 rows. The width
    // must not be 0, and a count that is no multiple of it loses its incomplete last row.
    std::int32_t height() const override { return static_cast<std::int32_t>(m_values.size()) / m_width; }
    bool colourValues() const override { return m_colour; }
    // Nothing is range-checked here, so the caller must keep x + count within the width and y
    // within the height. At width 6, row 1 from column 2 starts at index 8.
    void readRow(std::int32_t y, std::int32_t x, std::int32_t count, double* out) override {
        for (std::int32_t i = 0; i < count; ++i) {
            out[i] = m_values[static_cast<std::size_t>(y * m_width + x + i)];
        }
    }

private:
    std::int32_t m_width;
    std::vector<double> m_values;
    bool m_colour;
    std::optional<double> m_lowest;
};

struct RasterRun {
    TempDir folder;
    core::GenerationParams params;

    // Hmin 0 and Hmax 100 let the expected heights be read as percentages of the value range. The
    // format is set both as the file extension and in the parameters; formatNamed is dereferenced
    // unchecked, so the name must be a known one.
    explicit RasterRun(const char* format = "ply") {
        params.FileName = folder.file("raster.tif");
        testsupport::writeText(params.FileName, "a raster only the fake opener reads");
        params.OutputPath = folder.file(std::string("mesh.") + format);
        params.Mesh.format = *core::formatNamed(format);
        params.Hmin = 0;
        params.Hmax = 100;
        params.U = 30;
        params.V = 20;
    }

    // The whole raster's lowest value, as its statistics would give it.
    std::optional<double> rasterLowest;

    // The opener ignores the path and hands out a new raster with a copy of the values. It
    // captures by reference, which is enough because the run ends before this function returns.
    // Errors of the run pass through to the caller.
    void run(std::int32_t width, std::vector<double> values, bool colour = false) const {
        auto open = [&](const std::string&, std::int32_t) -> std::unique_ptr<core::HeightSource> {
            return std::make_unique<FakeRaster>(width, values, colour, rasterLowest);
        };
        core::RunProgress progress;
        testsupport::SilentObserver silent;
        core::runGeneration(params, progress, silent, open);
    }

    // Each call writes to the same path, so a test may change params and run again on one object,
    // with the new mesh replacing the last.
    IndexedMesh runAndRead(std::int32_t width, std::vector<double> values) const {
        run(width, std::move(values));
        return testsupport::readMeshFile(params.OutputPath);
    }
};

// Takes the third coordinate in file order. That equals the order of the input pixels, and the
// height itself, only for a flat surface without added vertices.
std::vector<float> heightsOf(const IndexedMesh& mesh) {
    std::vector<float> z;
    for (const auto& p : mesh.positions) {
        z.push_back(p[2]);
    }
    return z;
}

// Each height is (value - lowest) / (highest - lowest) * 100. In the second run 0.5 gives 0.25 /
// 1.0 * 100 = 25; rounding first would have merged some of the samples. The numbers are exactly
// representable, which allows an exact comparison.
TEST(RasterRun, TheLowestAndHighestValuesTakeHminAndHmaxWhateverTheValues) {
    RasterRun r;
    // Values -12.5 .. 87.5 over heights 0 .. 100: a height is the value plus 12.5.
    EXPECT_EQ(heightsOf(r.runAndRead(2, {-12.5, 0.0, 37.5, 87.5})), (std::vector<float>{0.0f, 12.5f, 50.0f, 100.0f}));
    // Float samples are taken as they are, not rounded to whole numbers first.
    EXPECT_EQ(heightsOf(r.runAndRead(2, {0.25, 0.5, 0.75, 1.25})), (std::vector<float>{0.0f, 25.0f, 50.0f, 100.0f}));
}

// The first value gives -10 + 2.5 * 1 = -7.5 and the third -10 - 10 = -20, below Hmin, since a
// fixed scale does not confine heights to the range. The flat raster at 3 gives -2.5, where
// scaling from the extremes would have no range to divide by.
TEST(RasterRun, AFixedScaleMakesHeightHminPlusScaleTimesValue) {
    RasterRun r;
    r.params.Hmin = -10;
    r.params.Hmax = 99999; // not used
    r.params.Raster.zScale = 2.5;
    EXPECT_EQ(heightsOf(r.runAndRead(2, {1.0, 2.0, -4.0, 4.0})), (std::vector<float>{-7.5f, -5.0f, -20.0f, 0.0f}));
    // A flat raster has heights too.
    EXPECT_EQ(heightsOf(r.runAndRead(2, {3.0, 3.0, 3.0, 3.0})), (std::vector<float>(4, -2.5f)));
}

TEST(RasterRun, PixelsWithoutDataTakeTheLowestHeightOfTheOthers) {
    RasterRun r;
    // The range is that of the pixels with data, 5 to 25, so 10 gives 5 / 20 * 100 = 25 and the
    // missing pixel takes the 0 of the lowest.
    EXPECT_EQ(heightsOf(r.runAndRead(2, {kNoData, 5.0, 10.0, 25.0})), (std::vector<float>{0.0f, 0.0f, 25.0f, 100.0f}));
    // With the heights turned upside down the lowest is at the largest value; an infinite sample
    // has no data either.
    r.params.Hmin = 100;
    r.params.Hmax = 0;
    const auto inf = std::numeric_limits<double>::infinity();
    // Now 5 gives 100 and 25 gives 0, so 0 is what both missing pixels take. Had the infinite
    // sample counted as the highest value, the finite ones could not have been spread over the
    // range.
    EXPECT_EQ(heightsOf(r.runAndRead(2, {kNoData, 5.0, inf, 25.0})), (std::vector<float>{0.0f, 100.0f, 0.0f, 0.0f}));
}

// The rule that fills a pixel without data depends on two settings, the fixed scale and the
// raster's own lowest value, so the four runs change one of them at a time on the same pixels.
TEST(RasterRun, WithAFixedScalePixelsWithoutDataTakeTheWholeRastersLowestValue) {
    RasterRun r;
    r.params.Raster.zScale = 2.0;
    r.params.Hmin = 10;
    // The part meshed is lowest at 5, the whole raster at -3: a tile elsewhere in it gives its
    // pixels without data the same height.
    r.rasterLowest = -3.0;
    // The filled height is 10 + 2 * -3 = 4, while the part's own lowest, 5, would have given 20.
    EXPECT_EQ(heightsOf(r.runAndRead(2, {kNoData, 5.0, 10.0, 25.0})), (std::vector<float>{4.0f, 20.0f, 30.0f, 60.0f}));
    // A raster whose lowest lies above the part's: still the raster's.
    r.rasterLowest = 7.0;
    // Now 10 + 2 * 7 = 24, above the height 20 of the real pixel beside it.
    EXPECT_EQ(heightsOf(r.runAndRead(2, {kNoData, 5.0, 10.0, 25.0})), (std::vector<float>{24.0f, 20.0f, 30.0f, 60.0f}));
    // Without statistics, the part's own lowest as before.
    r.rasterLowest = std::nullopt;
    EXPECT_EQ(heightsOf(r.runAndRead(2, {kNoData, 5.0, 10.0, 25.0})), (std::vector<float>{20.0f, 20.0f, 30.0f, 60.0f}));
    // Scaled from the part's extremes, heights do not join between tiles anyway: the part decides.
    r.params.Raster.zScale = std::nullopt;
    // Hmin goes back to 0 so that the heights are percentages again. The -3 set next must have no
    // effect: the missing pixel gets 0, like the pixel at 5.
    r.params.Hmin = 0;
    r.rasterLowest = -3.0;
    EXPECT_EQ(heightsOf(r.runAndRead(2, {kNoData, 5.0, 10.0, 25.0})), (std::vector<float>{0.0f, 0.0f, 25.0f, 100.0f}));
}

// At scale 1 the missing pixel is filled at -10 and the lowest real pixel is at 5. A base measured
// from the latter would lie at 3 and cut through the filled pixel, so the base must follow the
// filled height: -10 - 2 = -12.
TEST(RasterRun, ASolidsBaseLiesBelowAPixelWithoutDataFilledBelowThePartsLowest) {
    RasterRun r;
    r.params.Raster.zScale = 1.0;
    r.params.Hmin = 0;
    r.params.Mesh.solid = 2.0;
    r.rasterLowest = -10.0;
    const IndexedMesh mesh = r.runAndRead(2, {kNoData, 5.0, 10.0, 25.0});
    const std::vector<float> z = heightsOf(mesh);
    EXPECT_EQ(*std::min_element(z.begin(), z.end()), -12.0f) << "the base 2 below the filled pixel at -10";
}

TEST(RasterRun, HolesLeaveOutTheTrianglesAtPixelsWithoutDataAndKeepTheNumbering) {
    for (const char* format : {"ply", "stl", "obj", "glb"}) {
        SCOPED_TRACE(format);
        RasterRun r(format);
        r.params.Raster.noDataHoles = true;
        // The STL run is made without normals, and the checks on numbering below skip it, because
        // STL stores the corners of each triangle and no shared vertex list.
        r.params.Mesh.normals = std::string(format) != "stl";
        // 4 x 3 pixels, 12 triangles: the corner pixel 0 is in 2 of them, the inner pixel 6 (row 1,
        // column 2) in 6 others.
        const IndexedMesh mesh =
            r.runAndRead(4, {kNoData, 1.0, 2.0, 3.0, 4.0, 5.0, kNoData, 7.0, 8.0, 9.0, 10.0, 11.0});
        if (std::string(format) != "stl") {
            // All 12 vertices are written, also those of the two holes. If they were dropped, the
            // indices of the pixels after them would shift.
            EXPECT_EQ(mesh.positions.size(), 12u);
        }
        // The two groups of triangles share none, since pixel 0 belongs to the cell of pixels 0,
        // 1, 4 and 5 only. 4 triangles remain.
        EXPECT_EQ(mesh.triangles.size(), 12u - 2u - 6u);
        for (const auto& t : mesh.triangles) {
            for (const std::uint32_t corner : t) {
                if (std::string(format) != "stl") {
                    EXPECT_NE(corner, 0u);
                    EXPECT_NE(corner, 6u);
                }
            }
        }
        for (const auto& n : mesh.normals) {
            // This includes vertices such as 0 and 6, which have no triangle left to take a normal
            // from; they must not end up with a zero or NaN vector.
            EXPECT_NEAR(std::hypot(n[0], n[1], n[2]), 1.0, 1e-6);
        }
    }
}

TEST(RasterRun, ARegionIsPlacedAsInTheWholeImage) {
    std::vector<double> values;
    for (int i = 0; i < 6 * 5; ++i) {
        values.push_back(std::sin(i) * 100.0);
    }
    for (const core::SurfaceCode surface : {core::Plane, core::Cylinder, core::Sphere}) {
        SCOPED_TRACE(surface);
        RasterRun whole;
        whole.params.SurfType = surface;
        whole.params.U = 300;
        whole.params.V = 150;
        // The fixed scale is essential: scaled from extremes, the region would be stretched over
        // its own lowest and highest values and its heights would not match the whole image.
        whole.params.Raster.zScale = 0.5;
        const IndexedMesh all = whole.runAndRead(6, values);
        RasterRun part;
        // The copy also carries over FileName, which lies in the folder of whole, so whole must
        // outlive this run. Only the output moves to the new folder.
        part.params = whole.params;
        part.params.OutputPath = part.folder.file("part.ply");
        // Column 2, row 1, then 3 columns and 4 rows. The region's first vertex is therefore
        // vertex 1 * 6 + 2 = 8 of the whole mesh.
        part.params.Raster.region = core::RasterRegion{2, 1, 3, 4};
        const IndexedMesh region = part.runAndRead(6, values);
        // An ASSERT, because the loops below index region.positions up to 11.
        ASSERT_EQ(region.positions.size(), 12u);
        for (std::size_t y = 0; y < 4; ++y) {
            for (std::size_t x = 0; x < 3; ++x) {
                EXPECT_EQ(region.positions[y * 3 + x], all.positions[(y + 1) * 6 + x + 2]) << y << "," << x;
            }
        }
    }
}

// Where two files first differ, or -1 for the same bytes; read a block at a time, since the
// mesh of a real-sized image runs to tens of megabytes.
std::int64_t firstDifference(const std::string& pathA, const std::string& pathB) {
    std::ifstream a(pathA, std::ios::binary);
    std::ifstream b(pathB, std::ios::binary);
    std::vector<char> blockA(1 << 20), blockB(1 << 20);
    for (std::int64_t offset = 0;;) {
        a.read(blockA.data(), static_cast<std::streamsize>(blockA.size()));
        b.read(blockB.data(), static_cast<std::streamsize>(blockB.size()));
        const auto countA = static_cast<std::size_t>(a.gcount()), countB = static_cast<std::size_t>(b.gcount());
        // Only the bytes both blocks have can be compared; a difference in length is dealt with
        // after them.
        const std::size_t both = std::min(countA, countB);
        const auto at =
            std::mismatch(blockA.begin(), blockA.begin() + static_cast<std::ptrdiff_t>(both), blockB.begin());
        if (at.first != blockA.begin() + static_cast<std::ptrdiff_t>(both)) {
            return offset + (at.first - blockA.begin());
        }
        // One file ended inside this block while all shared bytes agree, so they differ where the
        // shorter one ends: for 3 and 5 bytes with the same start the answer is 3.
        if (countA != countB) {
            return offset + static_cast<std::int64_t>(both);
        }
        // Both are used up at the same offset. A file that cannot be opened reads as empty, so two
        // such files also come out as equal.
        if (countA == 0) {
            return -1;
        }
        offset += static_cast<std::int64_t>(both);
    }
}

// The exact OBJ's face lines of a plain grid width x height vertices.
std::string gridFaceLines(std::uint32_t width, std::uint32_t height) {
    std::string text;
    for (std::uint32_t row = 1; row < height; ++row) {
        for (std::uint32_t column = 1; column < width; ++column) {
            const std::uint32_t a = (row - 1) * width + column, b = row * width + column;
            text += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(b + 1) + "\r\n";
            text += "f " + std::to_string(a) + " " + std::to_string(b + 1) + " " + std::to_string(a + 1) + "\r\n";
        }
    }
    return text;
}

TEST(RasterRun, RegionsOfARealSizedBmpWriteTheExactObjsLines) {
    // A region takes another path than the whole BMP, through rows and writers long enough to
    // cross every buffer and batch. The whole image as a region must give the exact OBJ itself,
    // and a part holding the darkest and the brightest pixel (so that its heights are the
    // image's) the exact OBJ's vertex lines of its pixels, then the faces of its own grid.
    constexpr std::uint32_t kWidth = 1000, kHeight = 700;
    constexpr core::RasterRegion kPart{100, 50, 600, 400};
    std::vector<std::uint32_t> pixels(kWidth * kHeight);
    for (std::uint32_t i = 0; i < pixels.size(); ++i) {
        // The multiplication wraps modulo 2^32, and the shift keeps its upper 24 bits, so
        // neighbouring pixels vary widely and the lines differ in length.
        pixels[i] = (i * 2654435761u) >> 8;
    }
    // Column 120, row 60, and on the next line column 650, row 300. Both lie inside kPart, which
    // covers columns 100 to 699 and rows 50 to 449. Moving either out of it would change the
    // part's height range and break the comparison.
    pixels[60 * kWidth + 120] = 0;
    pixels[300 * kWidth + 650] = 0xFFFFFF;
    TempDir folder;
    const std::string image = folder.file("large.bmp");
    testsupport::writeBytes(image, testsupport::makeBmp24(kWidth, kHeight, pixels));
    // Swapping with an empty vector really frees the memory, which clear() would not do.
    std::vector<std::uint32_t>().swap(pixels);

    struct Surface {
        core::SurfaceCode code;
        std::int32_t u;
        std::int32_t v;
    };
    for (const Surface surface :
         {Surface{core::Plane, 1000, 1000}, Surface{core::Cylinder, 360, 1000}, Surface{core::Sphere, 360, 180}}) {
        SCOPED_TRACE(surface.code);
        // Everything but the region and the file name is the same for the three runs of a surface,
        // so any difference between their files comes from the region.
        auto write = [&](const std::string& name, std::optional<core::RasterRegion> region) {
            core::GenerationParams params;
            params.FileName = image;
            params.OutputPath = folder.file(name);
            params.SurfType = surface.code;
            params.U = surface.u;
            params.V = surface.v;
            params.Raster.region = region;
            core::RunProgress progress;
            testsupport::SilentObserver silent;
            core::runGeneration(params, progress, silent);
            return params.OutputPath;
        };
        const std::string exact = write("exact.obj", std::nullopt);
        const std::string whole = write("whole.obj", core::RasterRegion{0, 0, kWidth, kHeight});
        EXPECT_EQ(firstDifference(whole, exact), -1);
        // The meshes are removed as soon as they have been used, which keeps the folder from
        // holding them all for every surface.
        std::filesystem::remove(whole);

        std::string expected;
        std::ifstream lines(exact, std::ios::binary);
        std::uint32_t vertex = 0;
        // Stops at the first line that is no vertex, without counting it. Binary mode and getline
        // leave the \r in the line, so only the \n has to be put back below.
        for (std::string line; std::getline(lines, line) && line.rfind("v ", 0) == 0; ++vertex) {
            const std::uint32_t x = vertex % kWidth, y = vertex / kWidth;
            if (x >= kPart.x && x < kPart.x + kPart.width && y >= kPart.y && y < kPart.y + kPart.height) {
                expected += line + "\n";
            }
        }
        lines.close();
        std::filesystem::remove(exact);
        // Makes sure that the loop read every vertex and was not ended early by another kind of
        // line.
        ASSERT_EQ(vertex, kWidth * kHeight);
        // The faces number the part's own 600 x 400 vertices from 1, not those of the whole image:
        // 599 * 399 * 2 = 478002 lines.
        expected += gridFaceLines(kPart.width, kPart.height);
        const std::string part = readText(write("part.obj", kPart));
        std::filesystem::remove(folder.file("part.obj"));
        // The form with four iterators stops at the shorter text. Both must be at their ends to be
        // equal, as one could otherwise be a mere beginning of the other.
        const auto at = std::mismatch(part.begin(), part.end(), expected.begin(), expected.end());
        EXPECT_TRUE(at.first == part.end() && at.second == expected.end())
            << "the part differs at byte " << at.first - part.begin() << " of " << part.size() << ": \""
            << std::string(at.first, std::min(at.first + 60, part.end())) << "\", expected \""
            << std::string(at.second, std::min(at.second + 60, expected.end())) << "\"";
    }
}

TEST(RasterRun, UnusableRastersFailAndKeepTheOlderMesh) {
    struct Case {
        const char* name;
        std::int32_t width;
        std::vector<double> values;
        std::optional<core::RasterRegion> region;
        core::Cause cause;
    };
    // The regions outside cover columns 2 and 3 of a width of 3, and rows 2 and 3 of a height of
    // 3. Their rasters are also flat, so the expected cause shows that the region is judged before
    // the heights.
    const Case cases[] = {
        {"no data at all", 2, {kNoData, kNoData, kNoData, kNoData}, std::nullopt, core::Cause::NoHeightData},
        {"region past the right edge", 3, std::vector<double>(9, 1.0), core::RasterRegion{2, 0, 2, 2},
         core::Cause::RegionOutside},
        {"region past the bottom", 3, std::vector<double>(9, 1.0), core::RasterRegion{0, 2, 2, 2},
         core::Cause::RegionOutside},
        {"flat", 2, {7.0, 7.0, 7.0, 7.0}, std::nullopt, core::Cause::FlatImage},
        {"one row", 3, {1.0, 2.0, 3.0}, std::nullopt, core::Cause::ImageTooSmall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterRun r;
        r.params.Raster.region = c.region;
        // Written before the run, so the last check can tell an untouched file from one that was
        // emptied, replaced or removed.
        testsupport::writeText(r.params.OutputPath, "an older mesh");
        try {
            r.run(c.width, c.values);
            ADD_FAILURE() << "the run succeeded";
        } catch (const core::Error& error) {
            EXPECT_EQ(error.cause(), c.cause) << error.what();
        }
        EXPECT_EQ(testsupport::readText(r.params.OutputPath), "an older mesh");
    }
}

TEST(RasterRun, AColourRasterMeshesAsTheBmpOfTheSamePixels) {
    const std::vector<std::uint32_t> pixels = {0x000010, 0x00FF00, 0x123456, 0xFFFFFF, 0x0A0B0C, 0x000000};
    for (const core::SurfaceCode surface : {core::Plane, core::Cylinder, core::Sphere}) {
        SCOPED_TRACE(surface);
        RasterRun r("obj");
        r.params.SurfType = surface;
        r.params.U = surface == core::Plane ? 1000 : 360;
        r.params.V = 180;
        const std::string bmp = r.folder.file("same.bmp");
        testsupport::writeBytes(bmp, testsupport::makeBmp24(3, 2, pixels));
        // Copying the parameters keeps surface, height range and format the same, so that only the
        // source and the output path differ between the two runs.
        core::GenerationParams bmpParams = r.params;
        bmpParams.FileName = bmp;
        bmpParams.OutputPath = r.folder.file("bmp.obj");
        core::RunProgress progress;
        testsupport::SilentObserver silent;
        core::runGeneration(bmpParams, progress, silent);
        // Each 24-bit colour becomes a double without loss. The flag true declares the values to
        // be colours, as those of the BMP are; the files must then agree byte for byte.
        r.run(3, std::vector<double>(pixels.begin(), pixels.end()), true);
        EXPECT_EQ(testsupport::readText(r.params.OutputPath), testsupport::readText(bmpParams.OutputPath));
    }
}

} // namespace
