// Command-line options of terrafold-cli and their parsing (CLI11).
#include "cli/cli_options.h"

#include "core/mesh_formats.h"
#include "core/mesh_options.h"
#include "core/surfaces.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace cli {

namespace {

constexpr const char* kProgram = "terrafold-cli";

struct Limit {
    const char* option;
    std::int64_t value;
    std::int64_t min;
    std::int64_t max;
    std::string when; // the surface the range belongs to, or empty
};

std::string checkLimit(const Limit& limit) {
    if (limit.value >= limit.min && limit.value <= limit.max) {
        return {};
    }
    std::string text = std::string(limit.option) + " must be between " + std::to_string(limit.min) + " and " +
                       std::to_string(limit.max);
    if (!limit.when.empty()) {
        text += " " + limit.when;
    }
    return text + " (got " + std::to_string(limit.value) + ")";
}

// "for cylinder and sphere": the surfaces whose maximum is the lowered maximum, or nothing when it
// is not lowered.
std::string surfacesLimiting(std::int32_t core::SurfaceRow::*maximum, std::int64_t value) {
    if (value >= core::kExtentRange.maximum) {
        return {};
    }
    std::string names;
    for (const core::SurfaceRow& row : core::kSurfaceRows) {
        if (row.*maximum == value) {
            names += (names.empty() ? "" : " and ") + std::string(row.name);
        }
    }
    return "for " + names;
}

// "X,Y,W,H" with X, Y >= 0 and W, H >= 2, or nothing.
std::optional<core::RasterRegion> parseRegion(const std::string& text) {
    std::int32_t numbers[4] = {};
    const char* p = text.data();
    const char* const end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        const auto [next, error] = std::from_chars(p, end, numbers[i]);
        if (error != std::errc{} || (i < 3 && (next == end || *next != ',')) || (i == 3 && next != end)) {
            return std::nullopt;
        }
        p = next + 1;
    }
    if (numbers[0] < 0 || numbers[1] < 0 || numbers[2] < 2 || numbers[3] < 2) {
        return std::nullopt;
    }
    return core::RasterRegion{numbers[0], numbers[1], numbers[2], numbers[3]};
}

ParseResult usageError(const std::string& message) {
    ParseResult result;
    result.exitCode = 2;
    result.err = std::string(kProgram) + ": " + message + "\nRun '" + kProgram + " --help' for more information.\n";
    return result;
}

} // namespace

ParseResult parseOptions(int argc, const char* const* argv) {
    CLI::App app{
        "Turns height maps into meshes: Wavefront OBJ, or binary STL, PLY or glTF (GLB). A BMP is\n"
        "read by Terrafold itself; any other raster (GeoTIFF, PNG, SRTM .hgt, ASCII grid, ...)\n"
        "through GDAL.\n"
        "Each IMAGE is written to the same path with the format's extension (\".obj\" unless\n"
        "--format or --output says otherwise); an existing file of that name is replaced.",
        kProgram};
    app.set_version_flag("--version", std::string(kProgram) + " " + TERRAFOLD_VERSION);

    const core::GenerationParams defaults;
    std::vector<std::string> images;
    std::string surface = core::kSurfaceRows[defaults.SurfType].name;
    std::int64_t u = defaults.U;
    std::int64_t v = defaults.V;
    std::int64_t hmin = defaults.Hmin;
    std::int64_t hmax = defaults.Hmax;
    std::int64_t radius = defaults.R;
    std::string output;
    bool quiet = false;
    std::string format;
    core::MeshOptions mesh;
    std::int64_t band = 0;
    double zScale = 0.0;
    std::string noData = "lowest";
    std::string region;
    std::int64_t maxTriangles = 0;

    std::vector<std::string> surfaceNames;
    for (const core::SurfaceRow& row : core::kSurfaceRows) {
        surfaceNames.emplace_back(row.name);
    }
    app.add_option("IMAGE", images, "Height maps to turn into meshes")->required();
    app.add_option("--surface", surface, "Base surface: plane, cylinder or sphere")
        ->check(CLI::IsMember(surfaceNames))
        ->capture_default_str();
    CLI::Option* uOption = app.add_option("--u", u,
                                          "Horizontal extent: units for plane, degrees for cylinder and sphere "
                                          "(0..99999999, 0..360 for cylinder and sphere; default 1000, 360 for those)");
    CLI::Option* vOption = app.add_option("--v", v,
                                          "Vertical extent: units, degrees of latitude for sphere "
                                          "(0..99999999, 0..180 for sphere; default 1000, 180 for sphere)");
    app.add_option("--hmin", hmin, "Height of the lowest pixel value (-99999999..99999999)")->capture_default_str();
    app.add_option("--hmax", hmax, "Height of the highest pixel value (-99999999..99999999)")->capture_default_str();
    app.add_option("--radius", radius, "Base radius of cylinder and sphere (0..99999999)")->capture_default_str();
    app.add_option("--output", output,
                   "Output file instead of IMAGE with the format's extension (only with one image)");
    app.add_flag("--quiet", quiet, "Show no progress");
    std::vector<std::string> formatNames;
    std::string formatHelp = "Mesh format:";
    for (const core::FormatRow& row : core::kFormatRows) {
        formatNames.emplace_back(row.name);
        const bool last = &row == std::end(core::kFormatRows) - 1;
        formatHelp += std::string(formatNames.size() == 1 ? " "
                                  : last                  ? " or "
                                                          : ", ") +
                      row.name + " (" + row.description + ")";
    }
    app.add_option("--format", format,
                   formatHelp + "; default: the extension of --output, else " + core::formatName(defaults.Mesh.format))
        ->check(CLI::IsMember(formatNames));
    app.add_flag("--normals", mesh.normals, "Write a normal for each vertex, pointing outward");
    app.add_flag("--uv", mesh.uv, "Write texture coordinates that drape the image on the mesh");
    app.add_flag("--weld", mesh.weld,
                 "Join the seam of a full turn (--u 360) and the poles of a sphere with --v 180 into "
                 "shared vertices");
    CLI::Option* bandOption =
        app.add_option("--band", band,
                       "Band of a multi-band raster to take as heights (default 1; the colour of an "
                       "8-bit RGB raster)");
    CLI::Option* zScaleOption =
        app.add_option("--z-scale", zScale, "Fixed height scale: height = hmin + S * value (--hmax is not used)")
            ->option_text("S");
    app.add_option("--nodata", noData,
                   "Pixels without data: lowest (take the lowest height of the others) or hole (leave out "
                   "their triangles)")
        ->check(CLI::IsMember({"lowest", "hole"}))
        ->capture_default_str();
    CLI::Option* regionOption =
        app.add_option("--region", region, "Mesh only pixels X..X+W-1 of rows Y..Y+H-1, placed as in the whole image")
            ->option_text("X,Y,W,H");
    CLI::Option* maxErrorOption =
        app.add_option("--max-error", mesh.maxError,
                       "Simplify: keep every pixel within E of the mesh (in the output's height units)")
            ->option_text("E");
    CLI::Option* maxTrianglesOption =
        app.add_option("--max-triangles", maxTriangles,
                       "Simplify: the mesh of at most N triangles that strays least from the pixels")
            ->option_text("N");
    CLI::Option* solidOption =
        app.add_option("--solid", mesh.solid,
                       "Close the relief into a printable solid whose base lies T units below its lowest point")
            ->option_text("T");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        ParseResult result;
        result.out = app.help();
        return result;
    } catch (const CLI::CallForVersion&) {
        ParseResult result;
        result.out = std::string(kProgram) + " " + TERRAFOLD_VERSION + "\n";
        return result;
    } catch (const CLI::ParseError& error) {
        return usageError(error.what());
    }

    const core::SurfaceRow& row = *core::surfaceNamed(surface);
    const std::int64_t maxU = row.maximumU;
    const std::int64_t maxV = row.maximumV;
    // Like picking the surface in the window, a curved surface pulls the default extents down to
    // its limits; a value the user gave is never changed.
    if (uOption->count() == 0) {
        u = std::min(u, maxU);
    }
    if (vOption->count() == 0) {
        v = std::min(v, maxV);
    }
    const Limit limits[] = {
        {"--u", u, core::kExtentRange.minimum, maxU, surfacesLimiting(&core::SurfaceRow::maximumU, maxU)},
        {"--v", v, core::kExtentRange.minimum, maxV, surfacesLimiting(&core::SurfaceRow::maximumV, maxV)},
        {"--hmin", hmin, core::kHeightRange.minimum, core::kHeightRange.maximum, ""},
        {"--hmax", hmax, core::kHeightRange.minimum, core::kHeightRange.maximum, ""},
        {"--radius", radius, core::kRadiusRange.minimum, core::kRadiusRange.maximum, ""},
    };
    for (const Limit& limit : limits) {
        if (std::string problem = checkLimit(limit); !problem.empty()) {
            return usageError(problem);
        }
    }
    if (!output.empty() && images.size() != 1) {
        return usageError("--output can only be used with one image");
    }
    if (solidOption->count() > 0 && !(mesh.solid > 0.0 && mesh.solid <= core::kValueLimit)) {
        return usageError("--solid must be a number above 0 and at most " + std::to_string(core::kValueLimit) +
                          " (got " + solidOption->results().front() + ")");
    }
    if (maxErrorOption->count() > 0 && maxTrianglesOption->count() > 0) {
        return usageError(
            "--max-error and --max-triangles do not go together: give the error or the number of triangles");
    }
    if (maxErrorOption->count() > 0 && !(std::isfinite(mesh.maxError) && mesh.maxError > 0.0)) {
        return usageError("--max-error must be a number above 0 (got " + maxErrorOption->results().front() + ")");
    }
    if (maxTrianglesOption->count() > 0 && maxTriangles < 2) {
        return usageError("--max-triangles must be 2 or more: the fewest a mesh has (got " +
                          maxTrianglesOption->results().front() + ")");
    }
    mesh.maxTriangles = static_cast<std::uint64_t>(std::max<std::int64_t>(maxTriangles, 0));
    core::RasterOptions raster;
    if (bandOption->count() > 0) {
        if (band < 1 || band > 65535) {
            return usageError("--band must be a band number from 1 (got " + std::to_string(band) + ")");
        }
        raster.band = static_cast<std::int32_t>(band);
    }
    if (zScaleOption->count() > 0) {
        if (!std::isfinite(zScale)) {
            return usageError("--z-scale must be a finite number (got " + zScaleOption->results().front() + ")");
        }
        raster.zScale = zScale;
    }
    raster.noDataHoles = noData == "hole";
    if (raster.noDataHoles && solidOption->count() > 0) {
        return usageError("--nodata hole and --solid do not go together: a solid with holes is not closed");
    }
    if (regionOption->count() > 0) {
        std::optional<core::RasterRegion> parsed = parseRegion(region);
        if (!parsed) {
            return usageError("--region must be X,Y,W,H: four whole numbers, X and Y from 0, W and H from 2 (got " +
                              region + ")");
        }
        raster.region = parsed;
    }
    if (!format.empty()) {
        mesh.format = *core::formatNamed(format);
    } else if (const auto fromOutput = core::formatOfPath(output)) {
        mesh.format = *fromOutput;
    }

    CliOptions options;
    options.images = std::move(images);
    options.params.U = static_cast<std::int32_t>(u);
    options.params.V = static_cast<std::int32_t>(v);
    options.params.Hmin = static_cast<std::int32_t>(hmin);
    options.params.Hmax = static_cast<std::int32_t>(hmax);
    options.params.R = static_cast<std::int32_t>(radius);
    options.params.SurfType = row.code;
    options.params.OutputPath = output;
    options.params.Mesh = mesh;
    options.params.Raster = raster;
    if (std::string problem = core::meshOptionsProblem(options.params); !problem.empty()) {
        return usageError(problem);
    }
    options.quiet = quiet;
    ParseResult result;
    result.options = std::move(options);
    return result;
}

} // namespace cli
