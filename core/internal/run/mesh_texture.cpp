// The texture of a run.
#include "core/internal/run/mesh_texture.h"

#include "core/error.h"
#include "core/internal/run/height_rows.h"
#include "core/internal/texture/picture_files.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <vector>

namespace core {

namespace {

namespace fs = std::filesystem;

// Model units between two pixels: length along the surface for one of steps pixels over extent
// (degrees on a curve of radius, else units).
double spacing(std::int32_t extent, std::int32_t pixels, bool degrees, std::int32_t radius) {
    // On a curve this is arc length: 360 degrees at radius 100 make about 628.3 units. The pixels
    // mark the ends of the steps, so 361 of them share that length in 360 steps of about 1.745.
    const double length = degrees ? extent * std::numbers::pi / 180.0 * radius : extent;
    const double step = pixels > 1 ? length / (pixels - 1) : 0.0;
    // A mesh without extent has no slopes to light; any spacing shows it as flat.
    return step > 0.0 ? step : 1.0;
}

fs::path folderOf(const fs::path& file) {
    // A bare file name has an empty parent path; "." lets it be joined and compared like any other
    // folder.
    const fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// Refuses to replace a file beside the output that this program did not write.
void checkReplaceable(const fs::path& path, const std::string& bytes) {
    // symlink_status looks at the link itself, so a link whose target is gone still counts as a
    // file in the way.
    std::error_code error;
    if (fs::exists(fs::symlink_status(path, error)) && !replaceableFile(path.string(), bytes)) {
        throw OutputError("Unable to create file \"" + path.string() + "\": a file of that name exists",
                          Cause::NameTaken,
                          "\"" + path.string() +
                              "\" exists and was not written by Terrafold; move it away or choose another output");
    }
}

// Refuses an output named as one of the files written beside it.
void checkNotTheOutput(const fs::path& output, const std::string& sideFile) {
    // Names alone are enough to compare, since the side files go into the output's own folder.
    if (output.filename() == sideFile) {
        throw OutputError("Unable to create file \"" + output.string() + "\": the textured mesh writes \"" + sideFile +
                              "\" beside itself",
                          Cause::OutputNotAFile,
                          "\"" + output.string() +
                              "\" is also the name of the file the textured mesh writes beside "
                              "itself; name the mesh with its format's extension (\"" +
                              output.stem().string() + ".obj\")");
    }
}

} // namespace

// Feeds the picture's rows to out from a reader of its own, so the rows the mesh is made from are
// not touched. Pixel values go to colourRows as they are; other heights are shaded as relief,
// which needs the spacing and height scale in model units first.
void imagePictureRows(const GenerationParams& params, const HeightSourceOpener* openRaster, PictureRows& out) {
    RasterOptions whole = params.Raster;
    // Texture coordinates place a region within the whole image, so the picture is all of it.
    whole.region.reset();
    HeightRows rows;
    rows.open(params.FileName, whole, openRaster);
    const ReadValues read = [&rows](std::int32_t y, double* values) { rows.readRow(y, values); };
    const std::int32_t width = rows.width();
    const std::int32_t height = rows.height();
    if (rows.pixelValues()) {
        colourRows(width, height, read, out);
        return;
    }
    ReliefScale scale;
    scale.dx = spacing(params.U, width, params.SurfType != Plane, params.R);
    // V is an angle only on a sphere, while U is one on every surface but the plane.
    scale.dy = spacing(params.V, height, params.SurfType == Sphere, params.R);
    if (params.Raster.zScale) {
        scale.dz = *params.Raster.zScale;
    } else {
        double lowest = std::numeric_limits<double>::infinity();
        // With no valid value the bounds stay inverted, so the comparison below fails and the
        // scale becomes 0.
        double highest = -lowest;
        std::vector<double> values(static_cast<std::size_t>(width));
        for (std::int32_t y = 0; y < height; ++y) {
            rows.readRow(y, values.data());
            for (const double value : values) {
                lowest = std::isnan(value) ? lowest : std::min(lowest, value);
                highest = std::isnan(value) ? highest : std::max(highest, value);
            }
        }
        // With Hmin 0, Hmax 50 and values from 100 to 600, one unit of value is 0.1 units of
        // height. Equal extremes give 0, a flat relief, instead of a division by zero.
        scale.dz = highest > lowest ? (static_cast<double>(params.Hmax) - params.Hmin) / (highest - lowest) : 0.0;
    }
    reliefRows(width, height, read, scale, out);
}

// Settles the picture and the names of its side files, and throws if a name is taken or is the
// output's own. It writes none of them; writeTextureFiles does that later from the result. Returns
// null when no texture is asked for.
std::shared_ptr<const MeshTexture> prepareMeshTexture(const GenerationParams& params,
                                                      const HeightSourceOpener* openRaster) {
    const MeshOptions& mesh = params.Mesh;
    if (!mesh.texture) {
        return nullptr;
    }
    auto texture = std::make_shared<MeshTexture>();
    if (!mesh.textureImage.empty()) {
        texture->picture = std::make_shared<const TexturePicture>(readTexturePicture(mesh.textureImage));
    } else {
        PngRows png;
        imagePictureRows(params, openRaster, png);
        TexturePicture made;
        made.bytes = png.finish();
        texture->picture = std::make_shared<const TexturePicture>(std::move(made));
    }
    // A GLB leaves here with both file names unset, so no name beside the output is checked.
    if (mesh.format == MeshFormat::Glb) {
        return texture;
    }
    const fs::path output(outputPathOf(params));
    const fs::path folder = folderOf(output);
    // An output relief.obj gives relief.mtl, and relief_texture with the picture's extension.
    const std::string stem = output.stem().string();
    if (mesh.format == MeshFormat::Obj) {
        texture->materialFile = stem + ".mtl";
    }
    texture->pictureFile = stem + "_texture" + texture->picture->extension();
    const std::string& source = texture->picture->sourcePath;
    // With an error code, equivalent returns false on failure instead of throwing, and the picture
    // then takes the name derived from the output.
    std::error_code error;
    // A picture that already lies beside the mesh is named as it is, not copied.
    if (!source.empty() && fs::equivalent(folderOf(source), folder, error)) {
        texture->pictureFile = fs::path(source).filename().string();
    } else {
        checkReplaceable(folder / texture->pictureFile, texture->picture->bytes);
    }
    if (!texture->materialFile.empty()) {
        checkNotTheOutput(output, texture->materialFile);
        // The material's text names the picture, so pictureFile must be final before this
        // comparison.
        checkReplaceable(folder / texture->materialFile, materialText(texture->pictureFile));
    }
    checkNotTheOutput(output, texture->pictureFile);
    return texture;
}

void writeTextureFiles(const MeshTexture& texture, const GenerationParams& params, SideFiles& made) {
    // The folder is derived just as in prepareMeshTexture, so the files land where the names were
    // checked.
    writeMaterialFiles(texture, folderOf(outputPathOf(params)).string(), params.FileName, made);
}

} // namespace core
