// Textured GLB files: a given PNG or JPEG embedded as it is, a BMP's colours and a float
// raster's shaded relief as the picture, each read back by GDAL's PNG decoder, the glTF validator
// and assimp.
#include "core/error.h"
#include "core/generation.h"
#include "core/shaded_relief.h"
#include "io/gdal_raster.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/external_readers.h"
#include "tests/support/silent_observer.h"
#include "tests/support/temp_dir.h"

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;

// Binary mode keeps newlines and control bytes as they lie on disk, which the embedding test needs
// because it compares whole files. A path that cannot be opened gives an empty string, not an
// error.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The caller must make sure that four bytes follow the offset. Copying through memcpy works at
// offsets not aligned for a 32-bit read. The value takes the host's byte order, and GLB stores its
// numbers little-endian.
std::uint32_t u32At(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// A GLB file's JSON and binary chunk.
struct Glb {
    nlohmann::json json;
    std::string bin;

    // Walks the container by its fixed layout: a 12-byte header, then the JSON chunk, then the
    // binary chunk, each chunk led by 8 bytes of length and type. With 400 bytes of JSON the
    // binary chunk's length is at 420 and its data begins at 428. The checks are EXPECT_ macros
    // because a constructor cannot use the returning ASSERT_ ones.
    explicit Glb(const std::string& path) {
        const std::string bytes = fileBytes(path);
        // The header's third word, at offset 8, is the length of the whole file, padding and
        // headers included.
        EXPECT_EQ(u32At(bytes, 8), bytes.size());
        const std::uint32_t jsonSize = u32At(bytes, 12);
        // 20 is the 12-byte header plus the JSON chunk's own 8 bytes of length and type.
        json = nlohmann::json::parse(bytes.substr(20, jsonSize));
        const std::size_t binAt = 20 + jsonSize;
        const std::uint32_t binSize = u32At(bytes, binAt);
        // GLB chunks are padded to 4 bytes, so the stored length already includes the padding.
        EXPECT_EQ(binSize % 4, 0u);
        // Equality, not an upper bound: the binary chunk has to be the last thing in the file,
        // with no bytes left after it.
        EXPECT_EQ(binAt + 8 + binSize, bytes.size());
        bin = bytes.substr(binAt + 8, binSize);
    }

    // The bytes of the primitive's base colour picture, after checking the chain that leads to it.
    std::string picture(const char* mimeType) const {
        // In a const method nlohmann::json's operator[] cannot add a missing key, so the keys on
        // this path have to exist. The path runs from primitive to material, texture, image and
        // buffer view, each step holding an index into the next array.
        const nlohmann::json& primitive = json["meshes"][0]["primitives"][0];
        const nlohmann::json& material = json["materials"][primitive["material"].get<int>()];
        // glTF takes a metallic factor of 1 when none is given, which would show the picture as
        // metal, so the zero has to be written out.
        EXPECT_EQ(material["pbrMetallicRoughness"]["metallicFactor"], 0);
        const int texture = material["pbrMetallicRoughness"]["baseColorTexture"]["index"];
        const nlohmann::json& image = json["images"][json["textures"][texture]["source"].get<int>()];
        EXPECT_EQ(image["mimeType"], mimeType);
        const nlohmann::json& view = json["bufferViews"][image["bufferView"].get<int>()];
        const std::size_t offset = view["byteOffset"];
        const std::size_t size = view["byteLength"];
        EXPECT_EQ(offset % 4, 0u);
        // After the mesh: every other view ends before it.
        for (const nlohmann::json& other : json["bufferViews"]) {
            // Compared by address, not by content: view refers to an element of this same array,
            // so exactly that element is skipped even if another one holds equal numbers.
            if (&other != &view) {
                EXPECT_LE(other["byteOffset"].get<std::size_t>() + other["byteLength"].get<std::size_t>(), offset);
            }
        }
        // An upper bound and not an equality because padding may follow the picture: one of 13
        // bytes at the end of the chunk is followed by 3 more.
        EXPECT_LE(offset + size, bin.size());
        // Cut to the view's own length, so chunk padding cannot get into a comparison with the
        // original file.
        return bin.substr(offset, size);
    }
};

// The bands of a picture file's bytes as GDAL decodes them: bands[b][y * width + x].
struct Decoded {
    // The sizes stay 0 and bands stays empty when the picture does not open, so a caller has to
    // check them before it indexes a pixel.
    int width = 0;
    int height = 0;
    std::vector<std::vector<std::uint8_t>> bands;
};

// Hands the bytes to GDAL as a file in its memory file system, so that GDAL recognises the format
// from the content, as the name has no extension. The pixels are copied into the result, and
// nothing returned refers to bytes.
Decoded decode(const std::string& bytes) {
    GDALAllRegister();
    const char* name = "/vsimem/textured_mesh_test_picture";
    // FALSE leaves the buffer in the string's ownership and GDAL reads it in place. The string
    // must therefore outlive the dataset and stay unchanged until the unlink below.
    VSILFILE* file = VSIFileFromMemBuffer(name, reinterpret_cast<GByte*>(const_cast<char*>(bytes.data())),
                                          static_cast<vsi_l_offset>(bytes.size()), FALSE);
    // Closes the handle alone; the memory file stays under its name for the open that follows.
    VSIFCloseL(file);
    Decoded decoded;
    {
        // The inner block ends the dataset's life before the memory file beneath it is unlinked.
        GDALDatasetUniquePtr picture(GDALDataset::Open(name, GDAL_OF_RASTER));
        // The function returns a value, so it cannot use an ASSERT_ macro; the null test after
        // this check does the stopping.
        EXPECT_NE(picture, nullptr) << CPLGetLastErrorMsg();
        if (picture != nullptr) {
            decoded.width = picture->GetRasterXSize();
            decoded.height = picture->GetRasterYSize();
            // GDAL numbers its bands from 1, while the vector they go into counts from 0.
            for (int b = 1; b <= picture->GetRasterCount(); ++b) {
                std::vector<std::uint8_t> band(static_cast<std::size_t>(decoded.width * decoded.height));
                EXPECT_EQ(picture->GetRasterBand(b)->RasterIO(GF_Read, 0, 0, decoded.width, decoded.height, band.data(),
                                                              decoded.width, decoded.height, GDT_Byte, 0, 0, nullptr),
                          CE_None)
                    << CPLGetLastErrorMsg();
                decoded.bands.push_back(std::move(band));
            }
        }
    }
    // The name is the same for each call, so it has to be freed for the next picture.
    VSIUnlink(name);
    return decoded;
}

// A raster of value(x, y) written to path in driver's format.
void writeRaster(const std::string& path, const char* driver, int width, int height, int bands, GDALDataType type,
                 const std::function<double(int, int, int)>& value, std::optional<double> noData = std::nullopt) {
    GDALAllRegister();
    // Built in memory first because GDAL's PNG and JPEG drivers cannot create an empty raster and
    // fill it; they can only copy a finished one.
    GDALDatasetUniquePtr memory(GetGDALDriverManager()->GetDriverByName("MEM")->Create("", width, height, bands, type,
                                                                                       nullptr));
    for (int b = 1; b <= bands; ++b) {
        // Set on the memory raster before the copy, so that CreateCopy can carry the no-data value
        // into the file.
        if (noData) {
            memory->GetRasterBand(b)->SetNoDataValue(*noData);
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Handed over as a double and converted by GDAL to the band's type. A failed
                // ASSERT_ here leaves writeRaster but not the test that called it.
                double v = value(b, x, y);
                ASSERT_EQ(memory->GetRasterBand(b)->RasterIO(GF_Write, x, y, 1, 1, &v, 1, 1, GDT_Float64, 0, 0,
                                                             nullptr),
                          CE_None);
            }
        }
    }
    // FALSE asks for a copy that need not be strict, as a lossy format like JPEG cannot keep the
    // values exactly. The file is complete once this pointer closes the dataset at the end of the
    // function, so callers may read it straight after the call.
    GDALDatasetUniquePtr copy(GetGDALDriverManager()->GetDriverByName(driver)->CreateCopy(path.c_str(), memory.get(),
                                                                                          FALSE, nullptr, nullptr,
                                                                                          nullptr));
    ASSERT_NE(copy, nullptr) << CPLGetLastErrorMsg();
}

// Leaves Mesh.textureImage unset, which makes the run draw the picture from the input raster
// itself. A test that wants a given PNG or JPEG sets that field afterwards.
core::GenerationParams texturedGlb(const std::string& image, const std::string& output) {
    core::GenerationParams params;
    params.FileName = image;
    params.OutputPath = output;
    params.Mesh.format = core::MeshFormat::Glb;
    params.Mesh.up = core::UpAxis::Y;
    params.Mesh.texture = true;
    return params;
}

// Lets exceptions from the run pass through, which the test of unusable pictures relies on.
// Progress and observer are new for each run.
void run(const core::GenerationParams& params) {
    core::RunProgress progress;
    testsupport::SilentObserver observer;
    core::runGeneration(params, progress, observer, io::openGdalRaster);
}

// The validator finds nothing wrong and assimp reads the triangles and texture coordinates.
void expectReadersTakeIt(const std::string& path, std::size_t triangles) {
    // Warnings count as failures too, and the validator's messages are printed to tell what it
    // found.
    const testsupport::GltfValidatorReport report = testsupport::gltfValidatorReport(path);
    EXPECT_EQ(report.errors, 0) << ::testing::PrintToString(report.messages);
    EXPECT_EQ(report.warnings, 0) << ::testing::PrintToString(report.messages);
    const testsupport::AssimpMesh read = testsupport::readWithAssimp(path);
    // A full grid of w by h pixels gives 2 (w - 1)(h - 1) triangles, which is how the callers work
    // out the number they pass.
    EXPECT_EQ(read.triangleCount, triangles);
    EXPECT_TRUE(read.hasUvs);
}

// A small relief of distinct pixels, heights only.
std::string writeRelief(const TempDir& folder, std::int32_t width, std::int32_t height) {
    std::vector<std::uint32_t> pixels;
    for (std::int32_t i = 0; i < width * height; ++i) {
        // 37 and 101 share no factor, so the values repeat only after 101 pixels: 0, 37, 74, 10,
        // 47 and so on. Larger images would no longer have distinct pixels.
        pixels.push_back(static_cast<std::uint32_t>(i * 37 % 101));
    }
    const std::string path = folder.file("relief.bmp");
    testsupport::writeBytes(path, testsupport::makeBmp24(width, height, pixels));
    return path;
}

// Comparing the embedded bytes with the file shows that the picture is not decoded and encoded
// again. The picture is 7 x 5 and the relief 6 x 4, so their sizes need not agree either.
TEST(TexturedGlb, AGivenPngOrJpegIsEmbeddedAsItIs) {
    const struct {
        const char* driver;
        const char* name;
        const char* mimeType;
    } kPictures[] = {{"PNG", "picture.png", "image/png"}, {"JPEG", "picture.jpg", "image/jpeg"}};
    for (const auto& picture : kPictures) {
        SCOPED_TRACE(picture.driver);
        TempDir folder;
        // Sizes that leave the picture off a 4-byte boundary of its own.
        writeRaster(folder.file(picture.name), picture.driver, 7, 5, 3, GDT_Byte,
                    [](int b, int x, int y) { return (b * 70 + x * 30 + y * 11) % 256; });
        core::GenerationParams params = texturedGlb(writeRelief(folder, 6, 4), folder.file("m.glb"));
        params.Mesh.textureImage = folder.file(picture.name);
        run(params);
        const Glb glb(params.OutputPath);
        EXPECT_EQ(glb.picture(picture.mimeType), fileBytes(folder.file(picture.name)));
        // 2 * 5 * 3 comes from the 6 x 4 relief, not from the picture.
        expectReadersTakeIt(params.OutputPath, 2 * 5 * 3);
    }
}

// Builds two lists in step: units holds what the BMP stores (palette indices or blue-green-red
// pixels), colours what the embedded picture has to show. Both run from the top row, the order in
// which decode returns its pixels, so one index serves both. The larger case has 181 * 130 * 3 =
// 70590 colour bytes, past the 65535 that a stored deflate block can hold.
TEST(TexturedGlb, ABmpsColoursBecomeItsPicture) {
    // Colours through a palette, and 24-bit colours over more than one deflate block's bytes.
    const std::uint32_t kPalette[] = {testsupport::pixelValue(255, 0, 0), testsupport::pixelValue(0, 200, 30),
                                      testsupport::pixelValue(9, 8, 250), testsupport::pixelValue(128, 64, 1)};
    const struct {
        const char* name;
        std::int32_t width;
        std::int32_t height;
        bool palette;
    } kCases[] = {{"8-bit palette", 5, 4, true}, {"24-bit, larger than a block", 181, 130, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        std::vector<std::uint32_t> colours; // red + 256 green + 65536 blue, row 0 at the top
        std::vector<std::uint32_t> units;
        for (std::int32_t y = 0; y < c.height; ++y) {
            for (std::int32_t x = 0; x < c.width; ++x) {
                if (c.palette) {
                    // The factor 2 shifts the pattern from row to row, so that swapped or flipped
                    // rows show: row 0 reads 0 1 2 3 0 and row 1 reads 2 3 0 1 2.
                    const auto index = static_cast<std::uint32_t>((x + 2 * y) % 4);
                    units.push_back(index);
                    colours.push_back(kPalette[index]);
                } else {
                    const auto r = static_cast<std::uint32_t>(x % 256);
                    // Reaches 256 at row 128 and starts again from 0 there; red stays below 181
                    // and does not wrap.
                    const auto g = static_cast<std::uint32_t>(y * 2 % 256);
                    const auto b = static_cast<std::uint32_t>((x * y) % 256);
                    units.push_back(testsupport::bgr(r, g, b));
                    colours.push_back(testsupport::pixelValue(r, g, b));
                }
            }
        }
        testsupport::BmpBuilder bmp(c.width, c.height);
        if (c.palette) {
            bmp.bitCount(8).palette({std::begin(kPalette), std::end(kPalette)});
        }
        bmp.pixels(units);
        const std::string image = folder.file("colours.bmp");
        testsupport::writeBytes(image, bmp.build());
        const core::GenerationParams params = texturedGlb(image, folder.file("m.glb"));
        run(params);
        const Decoded picture = decode(Glb(params.OutputPath).picture("image/png"));
        // These three checks guard the loop below, which indexes the bands by the BMP's own pixel
        // count.
        ASSERT_EQ(picture.width, c.width);
        ASSERT_EQ(picture.height, c.height);
        ASSERT_EQ(picture.bands.size(), 3u);
        // Wrong samples are counted and reported once, as a message for each could mean tens of
        // thousands of lines.
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < colours.size(); ++i) {
            for (std::size_t b = 0; b < 3; ++b) {
                // Band 0 is red, the lowest byte, then green and blue. For the colour (0, 200,
                // 30), band 1 shifts by 8 bits and leaves 200.
                wrong += picture.bands[b][i] != ((colours[i] >> (8 * b)) & 0xFFu) ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0u);
        expectReadersTakeIt(params.OutputPath, static_cast<std::size_t>(2 * (c.width - 1) * (c.height - 1)));
    }
}

TEST(TexturedGlb, AFloatRasterGetsAGreyShadedReliefLitFromTheNorthWest) {
    // Planes whose grey is 255 times the cosine between their normal and the light, (-1, 1, 1.414)
    // / 2 with x east and y north, worked out by hand: one unit between pixels, heights as given.
    constexpr std::int32_t kWidth = 12;
    constexpr std::int32_t kHeight = 6;
    const struct {
        const char* name;
        std::function<double(int, int)> value;
        std::optional<double> zScale; // else heights from -10 to 100 over the values' range
        int grey;
    } kCases[] = {
        {"flat", [](int, int) { return 3.0; }, 1.0, 180},
        {"rising east, facing west", [](int x, int) { return x; }, 1.0, 218},   // 255 (0.5 + 0.707) / 1.414
        {"rising west, facing east", [](int x, int) { return -x; }, 1.0, 37},   // 255 (-0.5 + 0.707) / 1.414
        {"rising north, facing south", [](int, int y) { return -y; }, 1.0, 37}, // rows run south
        {"rising 10 a pixel east over the height range", [](int x, int) { return 0.25 * x; }, std::nullopt,
         145}, // 110 over 11 pixels: 255 (5 + 0.707) / sqrt(101)
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::string image = folder.file("dem.tif");
        writeRaster(image, "GTiff", kWidth, kHeight, 1, GDT_Float32, [&](int, int x, int y) { return c.value(x, y); });
        core::GenerationParams params = texturedGlb(image, folder.file("m.glb"));
        // 11 units over 12 columns and 5 over 6 rows set neighbouring pixels one unit apart, the
        // spacing on which the expected greys rest.
        params.U = kWidth - 1;
        params.V = kHeight - 1;
        // An empty zScale hands the heights over to the default range: the last case climbs 110
        // over 11 steps, or 10 a pixel, whatever the raster's own 0.25.
        params.Raster.zScale = c.zScale;
        run(params);
        const Decoded picture = decode(Glb(params.OutputPath).picture("image/png"));
        ASSERT_EQ(picture.bands.size(), 1u);
        ASSERT_EQ(picture.width, kWidth);
        // Border pixels are held to the same grey as inner ones, so a slope at the edge has to be
        // worked out without being flattened by the missing neighbour.
        for (std::size_t i = 0; i < picture.bands[0].size(); ++i) {
            ASSERT_EQ(picture.bands[0][i], c.grey) << "pixel " << i % kWidth << "," << i / kWidth;
        }
        expectReadersTakeIt(params.OutputPath, 2 * (kWidth - 1) * (kHeight - 1));
    }
}

// The plane has the height 7 throughout with one hole at column 2, row 1. If -9999 entered a
// neighbour's slope, that neighbour would look like a cliff and lose the 180 of flat ground, which
// is 255 * 0.707. Flat ground has this grey at any pixel spacing, so U and V stay at their
// defaults.
TEST(TexturedGlb, PixelsWithoutDataAreMidGreyAndLeaveTheirNeighboursFlat) {
    TempDir folder;
    const std::string image = folder.file("dem.tif");
    writeRaster(
        image, "GTiff", 5, 4, 1, GDT_Float32, [](int, int x, int y) { return x == 2 && y == 1 ? -9999.0 : 7.0; },
        -9999.0);
    core::GenerationParams params = texturedGlb(image, folder.file("m.glb"));
    params.Raster.zScale = 1.0;
    run(params);
    const Decoded picture = decode(Glb(params.OutputPath).picture("image/png"));
    ASSERT_EQ(picture.bands.size(), 1u);
    for (std::size_t i = 0; i < picture.bands[0].size(); ++i) {
        // Row 1 of a raster 5 wide begins at index 5, so the hole is pixel 7.
        EXPECT_EQ(picture.bands[0][i], i == 1 * 5 + 2 ? 128 : 180) << "pixel " << i;
    }
}

TEST(TexturedGlb, AMissingOrForeignPictureFailsBeforeTheMeshIsBegun) {
    TempDir folder;
    const std::string notAPicture = folder.file("picture.gif");
    // The explicit length keeps the two zero bytes; built from the literal alone, the string would
    // end after six characters.
    testsupport::writeText(notAPicture, std::string("GIF89a\0\0", 8));
    for (const std::string& picture : {notAPicture, folder.file("missing.png")}) {
        SCOPED_TRACE(picture);
        // The relief is a good one, so the picture is the one input that can stop the run.
        core::GenerationParams params = texturedGlb(writeRelief(folder, 4, 3), folder.file("m.glb"));
        params.Mesh.textureImage = picture;
        try {
            run(params);
            ADD_FAILURE() << "the run succeeded";
        } catch (const core::Error& error) {
            // The explanation has to name the offending path, so that the user can tell which of
            // the files is meant.
            EXPECT_NE(error.explanation().find(picture), std::string::npos) << error.explanation();
        }
        // Nothing else writes m.glb in this folder, so a file found here would have been left by
        // the failed run.
        EXPECT_FALSE(std::filesystem::exists(params.OutputPath));
    }
}

} // namespace
