// Command-line options of terrafold-cli and their parsing (CLI11).
#include "cli/cli_options.h"

#include "core/mesh_formats.h"
#include "core/mesh_options.h"
#include "core/settings.h"
#include "core/surfaces.h"
#include "core/view_render.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli {

namespace {

// Turns argv into a ParseResult: either the options of a run, or an exit code with text to print.
// parseOptions declares the flags on a CLI11 app bound to local variables, parses, checks the
// rules that span several flags, and copies the values into core::GenerationParams. The ranges are
// left to core::settingsProblem, whose findings are worded with flagName and the text the user
// typed. Failures found along the way leave through usageError, so options are filled in only at
// the very end.
constexpr const char* kProgram = "terrafold-cli";

// "X,Y,W,H": four whole numbers, or nothing. Their ranges are the core's to check.
std::optional<core::RasterRegion> parseRegion(const std::string& text) {
    // from_chars takes no leading blanks and no plus sign, and reports a number beyond 32 bits as
    // an error. Each of the first three numbers must be followed by a comma and the fourth must
    // end the text: "10,20,300,400" passes, while "1,2,3" fails at the third number because no
    // comma follows it.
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
    return core::RasterRegion{numbers[0], numbers[1], numbers[2], numbers[3]};
}

// A whole number of the command line as a setting of the model; one beyond its type stays beyond
// every range the core allows.
std::int32_t saturated(std::int64_t value) {
    // A plain cast would wrap: 4294967396 would turn into 100 and pass as a valid extent. Clamped,
    // it becomes 2147483647, which the range check still refuses.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Leaves options empty, which is how the caller knows to stop, and sets exit code 2 with the
// message meant for stderr.
ParseResult usageError(const std::string& message) {
    ParseResult result;
    result.exitCode = 2;
    result.err = std::string(kProgram) + ": " + message + "\nRun '" + kProgram + " --help' for more information.\n";
    return result;
}

} // namespace

std::string flagName(core::Setting setting) {
    switch (setting) {
    case core::Setting::U:
        return "--u";
    case core::Setting::V:
        return "--v";
    case core::Setting::Hmin:
        return "--hmin";
    case core::Setting::Hmax:
        return "--hmax";
    case core::Setting::Radius:
        return "--radius";
    case core::Setting::Weld:
        return "--weld";
    case core::Setting::Up:
        return "--up";
    case core::Setting::Solid:
        return "--solid";
    case core::Setting::MaxError:
        return "--max-error";
    case core::Setting::MaxTriangles:
        return "--max-triangles";
    case core::Setting::Band:
        return "--band";
    case core::Setting::ZScale:
        return "--z-scale";
    case core::Setting::NoDataHoles:
        return "--nodata hole";
    case core::Setting::Region:
        return "--region";
    case core::Setting::Texture:
        break;
    }
    // Texture breaks out of the switch to end here, so every path returns a name. As there is no
    // default case, a compiler that checks switches can point out a Setting without its own case;
    // such a value would be reported as --texture.
    return "--texture";
}

ParseResult parseOptions(int argc, const char* const* argv) {
    CLI::App app{
        "Turns height maps into meshes: Wavefront OBJ, or binary STL, PLY or glTF (GLB). A BMP is\n"
        "read by Terrafold itself; any other raster (GeoTIFF, PNG, SRTM .hgt, ASCII grid, ...)\n"
        "through GDAL.\n"
        "Each IMAGE is written to the same path with the format's extension (\".obj\" unless\n"
        "--format or --output says otherwise); an existing file of that name is replaced.",
        kProgram};
    // CLI11 answers this flag by throwing CallForVersion from parse, which is caught below.
    app.set_version_flag("--version", std::string(kProgram) + " " + TERRAFOLD_VERSION);

    // The starting values come from the core's own defaults, so those that the help prints through
    // capture_default_str follow any change made there.
    const core::GenerationParams defaults;
    std::vector<std::string> images;
    std::string surface = core::kSurfaceRows[defaults.SurfType].name;
    // The whole numbers are read as 64 bits so that a value too large for the core's 32-bit fields
    // still parses and is refused with the core's range message.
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
    // The accepted names come from the core's table, so a new surface row is accepted here without
    // further change; the help text of --surface has to be edited by hand.
    for (const core::SurfaceRow& row : core::kSurfaceRows) {
        surfaceNames.emplace_back(row.name);
    }
    // Not required here: "--texture dem.tif" takes the only image as the texture's value, which
    // is undone below.
    app.add_option("IMAGE", images, "Height maps to turn into meshes");
    app.add_option("--surface", surface, "Base surface: plane, cylinder or sphere")
        ->check(CLI::IsMember(surfaceNames))
        ->capture_default_str();
    // The option pointer is kept because its count tells a typed value from the default, which the
    // adjustment to the surface needs. The default is described in the text, not captured, since
    // it depends on the surface.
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
        // Found by comparing addresses, so row must stay a reference into the table. The name is
        // added before the separator is chosen, hence size 1 means the first row: three rows A, B
        // and C are joined as " A (...), B (...) or C (...)".
        const bool last = &row == std::end(core::kFormatRows) - 1;
        formatHelp += std::string(formatNames.size() == 1 ? " "
                                  : last                  ? " or "
                                                          : ", ") +
                      row.name + " (" + row.description + ")";
    }
    app.add_option("--format", format,
                   formatHelp + "; default: the extension of --output, else " + core::formatName(defaults.Mesh.format))
        ->check(CLI::IsMember(formatNames));
    // Flags that need no conversion write straight into mesh; the others go through locals and are
    // copied after parsing.
    app.add_flag("--normals", mesh.normals, "Write a normal for each vertex, pointing outward");
    app.add_flag("--uv", mesh.uv, "Write texture coordinates that drape the image on the mesh");
    std::string texture;
    // With zero or one value allowed, the bare flag leaves texture empty, so only the option's
    // count shows that it was given. It also means that a following word is taken as its value.
    CLI::Option* textureOption =
        app.add_option("--texture", texture,
                       "Give the mesh a picture (implies --uv; glb carries it, obj names it in a .mtl beside "
                       "the mesh, ply in its header): the PNG or JPEG file PICTURE, or without one the image's own "
                       "colours, or a "
                       "shaded relief of a raster's values. Write --texture=PICTURE, or --texture after the "
                       "images, when no picture is meant")
            ->expected(0, 1)
            ->option_text("[PICTURE]");
    std::string up = "z";
    CLI::Option* upOption =
        app.add_option("--up", up,
                       "The axis that points up in the file: z (as made; the exact OBJ) or y (as engines "
                       "expect: the mesh turned a quarter about X); a glb is always y")
            ->check(CLI::IsMember({"z", "y"}))
            ->capture_default_str();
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

    std::string render;
    CLI::Option* renderOption =
        app.add_option("--render", render,
                       "After each mesh is written, read it back and draw it, shaded, into the PNG file OUT.png, "
                       "or with a value ending in '/' into IMAGE_NAME.png in that existing folder (needed with "
                       "several images). Needs no display. A mesh with texture coordinates is draped with the "
                       "image's colours or a raster's shaded relief; a --texture PICTURE is not draped (PNG and "
                       "JPEG are not decoded here)")
            ->option_text("OUT.png|DIR/");
    // Kept as text and split only after parsing, so the default passes through the same parser as
    // a typed size.
    std::string renderSize = "1024x768";
    app.add_option("--render-size", renderSize,
                   "Size of the --render picture in pixels, each side 1.." + std::to_string(core::kMaxRenderSide) +
                       " (default 1024x768; only with --render)")
        ->option_text("WxH")
        ->needs(renderOption);

    // CLI11 reports help and version requests by exceptions derived from ParseError. They must be
    // caught first, or --help would end as a usage error with exit code 2 instead of text for
    // stdout and code 0.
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

    if (images.empty() && !texture.empty()) {
        // "--texture dem.tif": the value was the image, to be textured with its own picture.
        images.push_back(std::move(texture));
        // A moved-from string has no guaranteed content, and texture is read again below as the
        // picture's path. Empty, with the flag counted, it means that no picture file was named.
        texture.clear();
    }
    if (images.empty()) {
        return usageError("IMAGE is required");
    }
    // Counted after the repair above, so "--texture dem.tif --output a.obj" has its one image.
    if (!output.empty() && images.size() != 1) {
        return usageError("--output can only be used with one image");
    }
    std::optional<RenderRequest> renderRequest;
    if (renderOption->count() > 0) {
        // Created only when --render was given; an empty request tells the caller to draw nothing.
        renderRequest.emplace();
        renderRequest->target = render;
        if (render.empty()) {
            return usageError("--render needs a PNG file or a folder ending in '/'");
        }
        if (!parseRenderSize(renderSize, *renderRequest)) {
            return usageError("--render-size must be WIDTHxHEIGHT, each side a whole number from 1 to " +
                              std::to_string(core::kMaxRenderSide) + " (got " + renderSize + ")");
        }
        if (images.size() > 1 && !renderRequest->intoFolder()) {
            return usageError("--render names one picture file but there are " + std::to_string(images.size()) +
                              " images; give a folder ending in '/' for a picture of each");
        }
    }
    // Dereferenced without a test: surface is either the default row's name or one that IsMember
    // accepted from the same table.
    const core::SurfaceRow& row = *core::surfaceNamed(surface);
    // Like picking the surface in the window, a curved surface pulls the default extents down to
    // its limits; a value the user gave is never changed.
    if (uOption->count() == 0) {
        // For a sphere without --u or --v the default 1000 becomes 360 here and 180 below. A typed
        // --u 500 stays 500 and is refused by the settings check.
        u = std::min<std::int64_t>(u, row.maximumU);
    }
    if (vOption->count() == 0) {
        v = std::min<std::int64_t>(v, row.maximumV);
    }
    core::GenerationParams params;
    params.U = saturated(u);
    params.V = saturated(v);
    params.Hmin = saturated(hmin);
    params.Hmax = saturated(hmax);
    params.R = saturated(radius);
    params.SurfType = row.code;
    params.OutputPath = output;
    // Records which flags were typed, apart from their values: "--max-triangles 0" leaves the same
    // number as no flag at all, and only this set lets the check tell the two apart.
    core::SettingSet switchedOn;
    if (solidOption->count() > 0) {
        switchedOn.add(core::Setting::Solid);
    }
    if (maxErrorOption->count() > 0) {
        switchedOn.add(core::Setting::MaxError);
    }
    // A typed "--up z" and the default z give the same axis, so the set has to carry the
    // difference.
    if (upOption->count() > 0) {
        switchedOn.add(core::Setting::Up);
    }
    mesh.up = up == "y" ? core::UpAxis::Y : core::UpAxis::Z;
    if (maxTrianglesOption->count() > 0) {
        switchedOn.add(core::Setting::MaxTriangles);
    }
    // A negative count must not reach the unsigned type, where -1 would become
    // 18446744073709551615 and look like a generous limit. It becomes 0, with the flag still
    // recorded as given.
    mesh.maxTriangles = static_cast<std::uint64_t>(std::max<std::int64_t>(maxTriangles, 0));
    // An explicit --format wins over the extension of --output; if neither names a format, the
    // default in mesh stays.
    if (!format.empty()) {
        mesh.format = *core::formatNamed(format);
    } else if (const auto fromOutput = core::formatOfPath(output)) {
        mesh.format = *fromOutput;
    }
    mesh.texture = textureOption->count() > 0;
    mesh.textureImage = texture;
    // A copy, so it has to follow the last change to mesh; a field set later would not reach the
    // run.
    params.Mesh = mesh;
    // The local band starts at 0, not at the documented default of 1, so it is copied only when
    // the flag was given.
    if (bandOption->count() > 0) {
        switchedOn.add(core::Setting::Band);
        params.Raster.band = saturated(band);
    }
    // Likewise, the local 0.0 never replaces the setting's own initial value unless the flag was
    // typed.
    if (zScaleOption->count() > 0) {
        params.Raster.zScale = zScale;
    }
    // IsMember let through only two words, so anything but "hole" is "lowest".
    params.Raster.noDataHoles = noData == "hole";
    if (regionOption->count() > 0) {
        // A text that is no region is refused with the rule for a region's numbers.
        params.Raster.region = parseRegion(region).value_or(core::RasterRegion{-1, -1, 0, 0});
    }
    // Runs once params is complete, because the check gets the whole set of values along with the
    // typed flags.
    if (const auto problem = core::settingsProblem(params, switchedOn)) {
        // The values as given: "(got 1e3)" rather than the number read from it.
        const auto typed = [](const CLI::Option* option) {
            // results() holds the words from the command line before conversion. An option that
            // was not given has none, so the count is tested before front() is called.
            return option->count() > 0 ? std::optional<std::string>(option->results().front()) : std::nullopt;
        };
        // The whole numbers are printed from the 64-bit locals rather than from params: 5000000000
        // is shown as such, not as the clamped 2147483647. The region is shown as its raw text,
        // which matters when it could not be read as four numbers.
        const std::pair<core::Setting, std::optional<std::string>> asGiven[] = {
            {core::Setting::U, std::to_string(u)},
            {core::Setting::V, std::to_string(v)},
            {core::Setting::Hmin, std::to_string(hmin)},
            {core::Setting::Hmax, std::to_string(hmax)},
            {core::Setting::Radius, std::to_string(radius)},
            {core::Setting::Band, std::to_string(band)},
            {core::Setting::Solid, typed(solidOption)},
            {core::Setting::MaxError, typed(maxErrorOption)},
            {core::Setting::MaxTriangles, typed(maxTrianglesOption)},
            {core::Setting::ZScale, typed(zScaleOption)},
            {core::Setting::Region, region},
        };
        // Settings without an entry, such as Up or Weld, are not found, and problemText then gets
        // no typed value.
        const auto shown = std::find_if(std::begin(asGiven), std::end(asGiven),
                                        [&](const auto& entry) { return entry.first == problem->setting; });
        return usageError(core::problemText(*problem, flagName,
                                            shown != std::end(asGiven) ? shown->second : std::nullopt));
    }

    CliOptions options;
    // The moves come last because the checks and messages above still read these variables.
    // exitCode keeps its 0 and both texts stay empty.
    options.images = std::move(images);
    options.params = std::move(params);
    options.quiet = quiet;
    options.render = std::move(renderRequest);
    ParseResult result;
    result.options = std::move(options);
    return result;
}

} // namespace cli
