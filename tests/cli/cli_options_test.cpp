// terrafold-cli option parsing: defaults, limits per surface, usage errors.
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how a terrafold-cli command line becomes settings or a refusal, with no image made for
// it: names such as a.bmp are only text here. Each test passes its words to parse, which puts the
// program name in front and calls cli::parseOptions, then reads the result. Options are set when a
// run can go ahead; otherwise the exit code tells a usage error, 2 with its text in err, from help
// or version, 0 with its text in out. The argument strings die when parse returns, so a result
// must not point into them.
cli::ParseResult parse(std::vector<std::string> args) {
    args.insert(args.begin(), "terrafold-cli");
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    return cli::parseOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(CliOptions, DefaultsAreTheWindowsDefaults) {
    const cli::ParseResult result = parse({"hill.bmp"});
    ASSERT_TRUE(result.options);
    const core::GenerationParams& p = result.options->params;
    EXPECT_EQ(p.U, 1000);
    EXPECT_EQ(p.V, 1000);
    // Cases further down reckon with this -10 and with the radius 100: changing either default
    // changes the radii their messages quote.
    EXPECT_EQ(p.Hmin, -10);
    EXPECT_EQ(p.Hmax, 100);
    EXPECT_EQ(p.R, 100);
    EXPECT_EQ(p.SurfType, core::Plane);
    EXPECT_EQ(p.OutputPath, "");
    EXPECT_FALSE(result.options->quiet);
    EXPECT_EQ(result.options->images, std::vector<std::string>{"hill.bmp"});
}

// Many of the values lie on the ends of their ranges to show that the ends are allowed: 360 and
// 180 for a sphere, -99999999 and 99999999 for the heights, 0 for the radius. The --hmin value
// also shows that a word starting with a dash can be an option's value.
TEST(CliOptions, EveryOptionIsTakenOver) {
    const cli::ParseResult result =
        parse({"--surface", "sphere", "--u", "360", "--v", "180", "--hmin", "-99999999", "--hmax", "99999999",
               "--radius", "0", "--output", "out.obj", "--quiet", "a.bmp"});
    ASSERT_TRUE(result.options) << result.err;
    const core::GenerationParams& p = result.options->params;
    EXPECT_EQ(p.SurfType, core::Sphere);
    EXPECT_EQ(p.U, 360);
    EXPECT_EQ(p.V, 180);
    EXPECT_EQ(p.Hmin, -99999999);
    EXPECT_EQ(p.Hmax, 99999999);
    EXPECT_EQ(p.R, 0);
    EXPECT_EQ(p.OutputPath, "out.obj");
    EXPECT_TRUE(result.options->quiet);
}

// messagePart is searched for anywhere in the error text, so a row can pin the full range or,
// where the wording is left open, the option's name alone.
struct UsageCase {
    std::vector<std::string> args;
    const char* messagePart;
};

TEST(CliOptions, ValuesOutsideTheLimitsAreUsageErrorsNamingOptionAndRange) {
    // Several rows step just past a limit, such as 361 for 360 and 181 for 180. Limits follow the
    // surface: --v 1000 passes on a cylinder, so that row gets as far as its --hmin. The twenty
    // nines do not fit in 64 bits and must still end as an error about --u, not as a wrapped
    // number.
    const std::vector<UsageCase> cases = {
        {{"--u", "100000000", "a.bmp"}, "--u must be between 0 and 99999999"},
        {{"--u", "-1", "a.bmp"}, "--u must be between 0 and 99999999"},
        {{"--surface", "cylinder", "--u", "361", "a.bmp"}, "--u must be between 0 and 360 for cylinder and sphere"},
        {{"--surface", "sphere", "--u", "500", "a.bmp"}, "--u must be between 0 and 360"},
        {{"--surface", "sphere", "--v", "181", "a.bmp"}, "--v must be between 0 and 180 for sphere"},
        {{"--surface", "cylinder", "--v", "1000", "--hmin", "-100000000", "a.bmp"},
         "--hmin must be between -99999999 and 99999999"},
        {{"--hmax", "100000000", "a.bmp"}, "--hmax must be between -99999999 and 99999999"},
        {{"--radius", "-5", "a.bmp"}, "--radius must be between 0 and 99999999"},
        {{"--u", "99999999999999999999", "a.bmp"}, "--u"},
        {{"--u", "ten", "a.bmp"}, "--u"},
        {{"--surface", "cone", "a.bmp"}, "--surface"},
        {{"--output", "x.obj", "a.bmp", "b.bmp"}, "--output can only be used with one image"},
        {{}, "IMAGE"},
        {{"--bogus", "a.bmp"}, "--bogus"},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.messagePart);
        const cli::ParseResult result = parse(c.args);
        EXPECT_FALSE(result.options);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(c.messagePart), std::string::npos) << result.err;
        // rfind from position 0 can match only at the start, so nothing may be printed before the
        // program name.
        EXPECT_EQ(result.err.rfind("terrafold-cli: ", 0), 0u) << result.err;
    }
}

TEST(CliOptions, MeshOptionsThatCannotMakeAMeshAreUsageErrorsSayingWhy) {
    // The radii in the messages are worked out from the lowest height. Radius 5 with the default
    // -10 gives -5, and 100 - 10 - 95 gives -5 as well. With --hmax -50 the lowest height is -50,
    // below --hmin, so 100 - 50 - 50 gives 0, which is refused too. The sphere with --solid but no
    // --v counts as --v 180, its default there. A bare --texture is no error in itself: what is
    // missing is the image.
    const std::vector<UsageCase> cases = {
        {{"--weld", "a.bmp"}, "--weld has nothing to join on a plane"},
        {{"--surface", "cylinder", "--u", "200", "--weld", "a.bmp"}, "--weld needs --u 360 on a cylinder"},
        {{"--surface", "sphere", "--u", "100", "--v", "100", "--weld", "a.bmp"},
         "--weld needs --u 360 or --v 180 on a sphere"},
        {{"--surface", "cylinder", "--radius", "5", "--weld", "a.bmp"}, "lowest point lies at radius -5"},
        {{"--solid", "0", "a.bmp"}, "--solid must be a number above 0"},
        {{"--solid", "-2", "a.bmp"}, "--solid must be a number above 0"},
        {{"--solid", "nan", "a.bmp"}, "--solid"},
        {{"--solid", "inf", "a.bmp"}, "--solid"},
        {{"--solid", "thick", "a.bmp"}, "--solid"},
        {{"--surface", "cylinder", "--solid", "95", "a.bmp"},
         "--solid 95 puts the inner surface at radius -5 (--radius 100 plus the lowest height -10, less 95)"},
        {{"--surface", "sphere", "--hmax", "-50", "--solid", "50", "--weld", "a.bmp"}, "at radius 0"},
        {{"--surface", "sphere", "--solid", "5", "a.bmp"}, "--solid on a sphere with --v 180 needs --weld"},
        {{"--u", "0", "--solid", "5", "a.bmp"}, "--solid needs --u and --v above 0"},
        {{"--format", "fbx", "a.bmp"}, "--format"},
        {{"--max-error", "0", "a.bmp"}, "--max-error must be a number above 0"},
        {{"--max-error", "-1", "a.bmp"}, "--max-error must be a number above 0"},
        {{"--max-error", "nan", "a.bmp"}, "--max-error must be a number above 0"},
        {{"--max-error", "inf", "a.bmp"}, "--max-error must be a number above 0"},
        {{"--max-triangles", "1", "a.bmp"}, "--max-triangles must be 2 or more"},
        {{"--max-triangles", "-5", "a.bmp"}, "--max-triangles"},
        {{"--max-error", "1", "--max-triangles", "100", "a.bmp"}, "do not go together"},
        {{"--max-error", "1", "--nodata", "hole", "a.bmp"}, "a simplified mesh has no holes"},
        {{"--up", "x", "a.bmp"}, "--up"},
        {{"--up", "z", "--output", "a.glb", "a.bmp"}, "a glTF file is always Y up: --up cannot turn it Z up"},
        {{"--texture", "--format", "stl", "a.bmp"},
         "an STL file holds no texture coordinates, so it cannot carry a picture: --texture needs glb, obj or ply"},
        {{"--texture=p.png", "--output", "a.stl", "a.bmp"}, "--texture needs glb, obj or ply"},
        {{"--texture"}, "IMAGE is required"},
        {{}, "IMAGE is required"},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.messagePart);
        const cli::ParseResult result = parse(c.args);
        EXPECT_FALSE(result.options);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(c.messagePart), std::string::npos) << result.err;
    }
}

TEST(CliOptions, UsageErrorsQuoteTheValueAsTyped) {
    // The message shows the typed text and not the parsed value: 1e9 does not turn into
    // 1000000000, nor -0.50 into -0.5.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--solid", "1e9"}, "--solid must be a number above 0 and at most 99999999 (got 1e9)"},
        {{"--max-error", "-0.50"}, "--max-error must be a number above 0 (got -0.50)"},
        {{"--max-triangles", "-5"}, "--max-triangles must be 2 or more: the fewest a mesh has (got -5)"},
        {{"--region", "1,2,x,4"},
         "--region must be X,Y,W,H: four whole numbers, X and Y from 0, W and H from 2 (got 1,2,x,4)"},
        // Beyond what the settings hold, yet shown as given.
        {{"--u", "5000000000"}, "--u must be between 0 and 99999999 (got 5000000000)"},
        {{"--band", "99999999999"}, "--band must be a band number from 1 (got 99999999999)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = c.args;
        args.push_back("a.bmp");
        const cli::ParseResult result = parse(args);
        EXPECT_EQ(result.exitCode, 2);
        // The whole text is compared, prefix and closing hint included, so any rewording shows;
        // the tables above look for a part.
        EXPECT_EQ(result.err,
                  std::string("terrafold-cli: ") + c.message + "\nRun 'terrafold-cli --help' for more information.\n");
    }
}

TEST(CliOptions, TheFormatComesFromTheOptionElseFromTheOutputsExtension) {
    // The extension counts whatever its case, and only that of the file name: dir.glb/a.Ply is a
    // PLY. An unknown one such as .mesh falls back to OBJ. --format wins over the extension, so
    // glb with a.stl stays glb.
    const struct {
        std::vector<std::string> args;
        core::MeshFormat format;
    } cases[] = {
        {{"a.bmp"}, core::MeshFormat::Obj},
        {{"--output", "a.STL", "a.bmp"}, core::MeshFormat::Stl},
        {{"--output", "dir.glb/a.Ply", "a.bmp"}, core::MeshFormat::Ply},
        {{"--output", "a.glb", "a.bmp"}, core::MeshFormat::Glb},
        {{"--output", "a.mesh", "a.bmp"}, core::MeshFormat::Obj},
        {{"--format", "glb", "--output", "a.stl", "a.bmp"}, core::MeshFormat::Glb},
        {{"--format", "ply", "a.bmp", "b.bmp"}, core::MeshFormat::Ply},
    };
    for (const auto& c : cases) {
        const cli::ParseResult result = parse(c.args);
        ASSERT_TRUE(result.options) << result.err;
        EXPECT_EQ(result.options->params.Mesh.format, c.format) << ::testing::PrintToString(c.args);
    }
    // This set is accepted because the sphere is closed: --weld needs --u 360 or --v 180 there,
    // and --solid with --v 180 needs --weld.
    const cli::ParseResult all = parse({"--surface", "sphere", "--u", "360", "--v", "180", "--weld", "--solid", "2.5",
                                        "--normals", "--uv", "a.bmp"});
    ASSERT_TRUE(all.options) << all.err;
    EXPECT_TRUE(all.options->params.Mesh.weld);
    EXPECT_TRUE(all.options->params.Mesh.normals);
    EXPECT_TRUE(all.options->params.Mesh.uv);
    EXPECT_EQ(all.options->params.Mesh.solid, 2.5);
    EXPECT_EQ(all.options->params.Mesh.up, core::UpAxis::Z);
    // any() stays false for the default mesh. Naming the default with --up z does not count as a
    // change, while --up y does.
    EXPECT_FALSE(parse({"a.bmp"}).options->params.Mesh.any());
    EXPECT_FALSE(parse({"--up", "z", "a.bmp"}).options->params.Mesh.any()) << "Z up is the exact OBJ's";
    const cli::ParseResult yUp = parse({"--up", "y", "a.bmp"});
    ASSERT_TRUE(yUp.options) << yUp.err;
    EXPECT_EQ(yUp.options->params.Mesh.up, core::UpAxis::Y);
    EXPECT_TRUE(yUp.options->params.Mesh.any());
    EXPECT_TRUE(parse({"--up", "y", "--output", "a.glb", "a.bmp"}).options);
}

TEST(CliOptions, TextureTakesAPictureOnlyWhenAnImageIsLeft) {
    // The word after a bare --texture is the picture only if an image still remains. In --texture
    // sat.jpg dem.tif two words are left, so sat.jpg is the picture; dem.tif alone is the image.
    // When another option follows, no picture is taken. The = form leaves no doubt, so one picture
    // can go with several images.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> images;
        bool texture;
        std::string picture; // empty: each image's own
    } cases[] = {
        {{"a.bmp"}, {"a.bmp"}, false, ""},
        {{"a.bmp", "--texture"}, {"a.bmp"}, true, ""},
        {{"--texture", "dem.tif"}, {"dem.tif"}, true, ""},
        {{"--texture", "sat.jpg", "dem.tif"}, {"dem.tif"}, true, "sat.jpg"},
        {{"--texture=sat.png", "a.bmp", "b.bmp"}, {"a.bmp", "b.bmp"}, true, "sat.png"},
        {{"a.bmp", "b.bmp", "--texture"}, {"a.bmp", "b.bmp"}, true, ""},
        {{"--texture", "--format", "glb", "a.bmp"}, {"a.bmp"}, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const cli::ParseResult result = parse(c.args);
        ASSERT_TRUE(result.options) << result.err;
        EXPECT_EQ(result.options->images, c.images);
        const core::MeshOptions& mesh = result.options->params.Mesh;
        EXPECT_EQ(mesh.texture, c.texture);
        EXPECT_EQ(mesh.textureImage, c.picture);
        EXPECT_EQ(mesh.texCoords(), c.texture) << "a texture brings its coordinates";
    }
}

TEST(CliOptions, CurvedSurfacesPullOnlyTheDefaultExtentsDown) {
    // The general default of 1000 would break the sphere's limits of 360 and 180, so it is lowered
    // when --u and --v are not given. A typed value is not lowered: --u 361 is an error. A
    // cylinder lowers --u alone and keeps --v at 1000.
    const cli::ParseResult sphere = parse({"--surface", "sphere", "a.bmp"});
    ASSERT_TRUE(sphere.options) << sphere.err;
    EXPECT_EQ(sphere.options->params.U, 360);
    EXPECT_EQ(sphere.options->params.V, 180);
    const cli::ParseResult cylinder = parse({"--surface", "cylinder", "a.bmp"});
    ASSERT_TRUE(cylinder.options) << cylinder.err;
    EXPECT_EQ(cylinder.options->params.U, 360);
    EXPECT_EQ(cylinder.options->params.V, 1000);
}

TEST(CliOptions, CylinderKeepsTheLargeVRange) {
    const cli::ParseResult result = parse({"--surface", "cylinder", "--v", "99999999", "a.bmp"});
    ASSERT_TRUE(result.options) << result.err;
    EXPECT_EQ(result.options->params.V, 99999999);
}

TEST(CliOptions, HelpAndVersionPrintAndSucceed) {
    const cli::ParseResult help = parse({"--help"});
    // Empty options with exit code 0 mean that nothing is left to run, so a caller must not take
    // missing options alone for a failure.
    EXPECT_FALSE(help.options);
    EXPECT_EQ(help.exitCode, 0);
    for (const char* part :
         {"--surface", "--u", "--v", "--hmin", "--hmax", "--radius", "--output", "--quiet", "IMAGE"}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }
    const cli::ParseResult version = parse({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // Only the start is pinned, so a new version number does not break the test.
    EXPECT_EQ(version.out.rfind("terrafold-cli ", 0), 0u);
}

} // namespace
