// The one check of a run's settings: every problem with the setting it names, the values just
// inside each rule, and the texts that refer to settings in a front end's own names.
#include "core/error.h"
#include "core/settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace {

using core::GenerationParams;
using core::Setting;

// A range check written only as a rejection, such as value <= 0, lets this through, because every
// ordered comparison with NaN is false. The solid and height scale cases use it to hold the check
// to refusing it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Passes any test for being above 0, so the maxError case shows that the value must be finite as
// well. The height scale case uses it negated.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Names no front end uses, so that each reference shows which setting it stands for.
std::string testName(Setting setting) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a setting is added. The bracketed names differ from the {name} references in the
    // core's texts, so a reference left unreplaced makes a comparison fail.
    switch (setting) {
    case Setting::U:
        return "[U]";
    case Setting::V:
        return "[V]";
    case Setting::Hmin:
        return "[Hmin]";
    case Setting::Hmax:
        return "[Hmax]";
    case Setting::Radius:
        return "[R]";
    case Setting::Weld:
        return "[weld]";
    case Setting::Solid:
        return "[solid]";
    case Setting::MaxError:
        return "[maxError]";
    case Setting::MaxTriangles:
        return "[maxTriangles]";
    case Setting::Band:
        return "[band]";
    case Setting::ZScale:
        return "[zScale]";
    case Setting::NoDataHoles:
        return "[holes]";
    case Setting::Region:
        return "[region]";
    case Setting::Up:
        return "[up]";
    case Setting::Texture:
        return "[texture]";
    }
    // Reached only by a value without a case above. The function has to return something there,
    // and this mark matches no expected text, so a forgotten setting shows up as a failed
    // comparison.
    return "[?]";
}

} // namespace

namespace core {

// GoogleTest finds this through argument-dependent lookup, which is why it stands in the namespace
// of Setting and not in the unnamed one. With it a failed comparison of settings prints a name
// such as [U] instead of raw bytes or a number.
void PrintTo(Setting setting, std::ostream* os) {
    *os << testName(setting);
}

} // namespace core

namespace {

// The settings of a case: the defaults of a run unless designated.
struct Given {
    // Designated initializers must follow the order in which the members are declared, so moving a
    // member here breaks cases that name it with others. The default extents of 1000 suit a plane
    // only: a cylinder case has to set U to 360 or less, and a sphere case also V to 180 or less,
    // unless that limit is what it tests.
    std::int32_t U = 1000;
    std::int32_t V = 1000;
    // With R 100 the lowest point lies at radius 100 - 10 = 90. That gives the solid cases their
    // boundary: a thickness of 90 leaves an inner radius of 0 and is refused, 89.5 leaves 0.5 and
    // passes. The weld cases lower R instead: 10 - 10 = 0 is refused, 11 - 10 = 1 passes.
    std::int32_t Hmin = -10;
    std::int32_t Hmax = 100;
    std::int32_t R = 100;
    core::SurfaceCode surface = core::Plane;
    bool weld = false;
    // Here, as for maxError, maxTriangles and band, 0 means that the option was not asked for. The
    // same 0 becomes a problem once the case lists the setting in its on set.
    double solid = 0.0;
    double maxError = 0.0;
    std::uint64_t maxTriangles = 0;
    std::int32_t band = 0;
    // Optional because 0 is itself an accepted scale and so cannot stand for "not given". Giving
    // one also changes other rules: the weld and solid cases that reach the axis are accepted once
    // a scale is set, as the final heights are then checked in the run.
    std::optional<double> zScale = std::nullopt;
    bool noDataHoles = false;
    std::optional<core::RasterRegion> region = std::nullopt;
    core::MeshFormat format = core::MeshFormat::Obj;
    // Stays Z for a glTF case too, although such a file is Y up. The cases expect that to pass as
    // a mere default and to fail only when Up is in the on set.
    core::UpAxis up = core::UpAxis::Z;
    bool texture = false;

    // Spreads the flat members over the nested groups of GenerationParams. A member added to Given
    // must be copied here as well: otherwise the cases that set it would silently check the
    // default. Fields not assigned here keep the values GenerationParams gives them.
    GenerationParams params() const {
        GenerationParams p;
        p.U = U;
        p.V = V;
        p.Hmin = Hmin;
        p.Hmax = Hmax;
        p.R = R;
        p.SurfType = surface;
        p.Mesh.weld = weld;
        p.Mesh.solid = solid;
        p.Mesh.maxError = maxError;
        p.Mesh.maxTriangles = maxTriangles;
        p.Raster.band = band;
        p.Raster.zScale = zScale;
        p.Raster.noDataHoles = noDataHoles;
        p.Raster.region = region;
        p.Mesh.format = format;
        p.Mesh.up = up;
        p.Mesh.texture = texture;
        return p;
    }
};

// One row of the table: the values given, the settings switched on explicitly, and the expected
// outcome. The text is compared only when a setting is expected, so accepted rows leave it empty.
struct Case {
    const char* name;
    Given given;
    // Tells a value that was asked for from an equal default, which the parameters alone cannot
    // do: solid 0 is accepted with an empty set and refused with Solid in it.
    core::SettingSet on;
    std::optional<Setting> setting; // nothing: accepted
    const char* text;               // named with testName, with the core's text of the value
};

// Left empty on purpose: the test reads an empty setting as "no problem expected".
const std::optional<Setting> kAccepted;

// Rows come mostly in pairs around a boundary, such as U 99999999 accepted and 100000000 refused.
// Some also fix which rule answers first: maxError and maxTriangles both switched on at 0 must be
// reported as a clash, not as values that are too small. The lowest height is the smaller of Hmin
// and Hmax whichever way round they are given: with Hmin 5, Hmax -12 and R 10 the expected radius
// is 10 - 12 = -2.
const Case kCases[] = {
    {"the defaults", {}, {}, kAccepted, ""},
    // The extents, heights and radius.
    {"U below 0", {.U = -1}, {}, Setting::U, "[U] must be between 0 and 99999999 (got -1)"},
    {"U at 0", {.U = 0}, {}, kAccepted, ""},
    {"U at the limit", {.U = 99999999}, {}, kAccepted, ""},
    {"U past the limit", {.U = 100000000}, {}, Setting::U, "[U] must be between 0 and 99999999 (got 100000000)"},
    {"cylinder U past a turn",
     {.U = 361, .surface = core::Cylinder},
     {},
     Setting::U,
     "[U] must be between 0 and 360 for cylinder and sphere (got 361)"},
    {"cylinder of a turn, V at the limit", {.U = 360, .V = 99999999, .surface = core::Cylinder}, {}, kAccepted, ""},
    {"sphere V past the poles",
     {.U = 360, .V = 181, .surface = core::Sphere},
     {},
     Setting::V,
     "[V] must be between 0 and 180 for sphere (got 181)"},
    {"sphere V pole to pole", {.U = 360, .V = 180, .surface = core::Sphere}, {}, kAccepted, ""},
    {"V below 0", {.V = -1}, {}, Setting::V, "[V] must be between 0 and 99999999 (got -1)"},
    {"Hmin past the limit",
     {.Hmin = -100000000},
     {},
     Setting::Hmin,
     "[Hmin] must be between -99999999 and 99999999 (got -100000000)"},
    {"heights at the limits", {.Hmin = -99999999, .Hmax = 99999999}, {}, kAccepted, ""},
    {"Hmax past the limit",
     {.Hmax = 100000000},
     {},
     Setting::Hmax,
     "[Hmax] must be between -99999999 and 99999999 (got 100000000)"},
    {"R below 0", {.R = -1}, {}, Setting::Radius, "[R] must be between 0 and 99999999 (got -1)"},
    {"R at the limit", {.R = 99999999}, {}, kAccepted, ""},
    {"R past the limit", {.R = 100000000}, {}, Setting::Radius, "[R] must be between 0 and 99999999 (got 100000000)"},
    // The values of the options.
    {"solid switched on at 0",
     {},
     {Setting::Solid},
     Setting::Solid,
     "[solid] must be a number above 0 and at most 99999999 (got 0)"},
    {"solid below 0",
     {.solid = -2},
     {},
     Setting::Solid,
     "[solid] must be a number above 0 and at most 99999999 (got -2)"},
    {"solid not a number",
     {.solid = kNaN},
     {},
     Setting::Solid,
     "[solid] must be a number above 0 and at most 99999999 (got nan)"},
    {"solid past the limit",
     {.solid = 99999999.5},
     {},
     Setting::Solid,
     "[solid] must be a number above 0 and at most 99999999 (got 99999999.5)"},
    {"solid at the limit", {.solid = 99999999}, {Setting::Solid}, kAccepted, ""},
    {"solid just above 0", {.solid = 1e-300}, {}, kAccepted, ""},
    {"error and triangles",
     {.maxError = 1, .maxTriangles = 100},
     {},
     Setting::MaxTriangles,
     "[maxError] and [maxTriangles] do not go together: give the error or the number of triangles"},
    {"error and triangles switched on at 0",
     {},
     {Setting::MaxError, Setting::MaxTriangles},
     Setting::MaxTriangles,
     "[maxError] and [maxTriangles] do not go together: give the error or the number of triangles"},
    {"error switched on at 0",
     {},
     {Setting::MaxError},
     Setting::MaxError,
     "[maxError] must be a number above 0 (got 0)"},
    {"error below 0", {.maxError = -1}, {}, Setting::MaxError, "[maxError] must be a number above 0 (got -1)"},
    {"error infinite", {.maxError = kInf}, {}, Setting::MaxError, "[maxError] must be a number above 0 (got inf)"},
    {"error just above 0", {.maxError = 1e-300}, {Setting::MaxError}, kAccepted, ""},
    {"triangles switched on at 0",
     {},
     {Setting::MaxTriangles},
     Setting::MaxTriangles,
     "[maxTriangles] must be 2 or more: the fewest a mesh has (got 0)"},
    {"one triangle",
     {.maxTriangles = 1},
     {},
     Setting::MaxTriangles,
     "[maxTriangles] must be 2 or more: the fewest a mesh has (got 1)"},
    {"two triangles", {.maxTriangles = 2}, {Setting::MaxTriangles}, kAccepted, ""},
    {"band switched on at 0", {}, {Setting::Band}, Setting::Band, "[band] must be a band number from 1 (got 0)"},
    {"band below 0", {.band = -1}, {}, Setting::Band, "[band] must be a band number from 1 (got -1)"},
    {"band past the last", {.band = 65536}, {}, Setting::Band, "[band] must be a band number from 1 (got 65536)"},
    {"first band", {.band = 1}, {Setting::Band}, kAccepted, ""},
    {"last band", {.band = 65535}, {}, kAccepted, ""},
    {"height scale not a number", {.zScale = kNaN}, {}, Setting::ZScale, "[zScale] must be a finite number (got nan)"},
    {"height scale infinite", {.zScale = -kInf}, {}, Setting::ZScale, "[zScale] must be a finite number (got -inf)"},
    {"height scale 0", {.zScale = 0.0}, {}, kAccepted, ""},
    {"height scale huge", {.zScale = -1e300}, {}, kAccepted, ""},
    {"holes in a solid",
     {.solid = 1, .noDataHoles = true},
     {},
     Setting::NoDataHoles,
     "[holes] and [solid] do not go together: a solid with holes is not closed"},
    {"holes", {.noDataHoles = true}, {}, kAccepted, ""},
    {"region left of the image",
     {.region = core::RasterRegion{-1, 0, 2, 2}},
     {},
     Setting::Region,
     "[region] must be X,Y,W,H: four whole numbers, X and Y from 0, W and H from 2 (got -1,0,2,2)"},
    {"region above the image",
     {.region = core::RasterRegion{0, -1, 2, 2}},
     {},
     Setting::Region,
     "[region] must be X,Y,W,H: four whole numbers, X and Y from 0, W and H from 2 (got 0,-1,2,2)"},
    {"region 1 wide",
     {.region = core::RasterRegion{0, 0, 1, 2}},
     {},
     Setting::Region,
     "[region] must be X,Y,W,H: four whole numbers, X and Y from 0, W and H from 2 (got 0,0,1,2)"},
    {"region 1 high",
     {.region = core::RasterRegion{3, 4, 2, 1}},
     {},
     Setting::Region,
     "[region] must be X,Y,W,H: four whole numbers, X and Y from 0, W and H from 2 (got 3,4,2,1)"},
    {"smallest region", {.region = core::RasterRegion{0, 0, 2, 2}}, {}, kAccepted, ""},
    {"glTF asked to be Z up",
     {.format = core::MeshFormat::Glb},
     {Setting::Up},
     Setting::Up,
     "a glTF file is always Y up: [up] cannot turn it Z up"},
    {"glTF Z up by default", {.format = core::MeshFormat::Glb}, {}, kAccepted, ""},
    {"glTF asked to be Y up", {.format = core::MeshFormat::Glb, .up = core::UpAxis::Y}, {Setting::Up}, kAccepted, ""},
    {"OBJ Y up", {.up = core::UpAxis::Y}, {}, kAccepted, ""},
    {"textured glTF", {.format = core::MeshFormat::Glb, .texture = true}, {}, kAccepted, ""},
    {"textured OBJ", {.texture = true}, {}, kAccepted, ""},
    {"textured STL",
     {.format = core::MeshFormat::Stl, .texture = true},
     {},
     Setting::Texture,
     "an STL file holds no texture coordinates, so it cannot carry a picture: [texture] needs glb, obj or ply"},
    {"textured PLY", {.format = core::MeshFormat::Ply, .texture = true}, {}, kAccepted, ""},
    // The combinations.
    {"holes in a mesh simplified by error",
     {.maxError = 1, .noDataHoles = true},
     {},
     Setting::NoDataHoles,
     "[holes] does not go with [maxError] or [maxTriangles]: a simplified mesh has no holes"},
    {"holes in a mesh of few triangles",
     {.maxTriangles = 5, .noDataHoles = true},
     {},
     Setting::NoDataHoles,
     "[holes] does not go with [maxError] or [maxTriangles]: a simplified mesh has no holes"},
    {"weld on a plane",
     {.weld = true},
     {},
     Setting::Weld,
     "[weld] has nothing to join on a plane: it joins the seam of a full turn ([U] 360 on a cylinder or sphere) "
     "and the poles of a sphere with [V] 180"},
    {"weld of a cylinder short of a turn",
     {.U = 359, .surface = core::Cylinder, .weld = true},
     {},
     Setting::Weld,
     "[weld] needs [U] 360 on a cylinder: with [U] 359 its sides do not meet"},
    {"weld of a full turn", {.U = 360, .surface = core::Cylinder, .weld = true}, {}, kAccepted, ""},
    {"weld of a sphere with neither seam nor poles",
     {.U = 359, .V = 179, .surface = core::Sphere, .weld = true},
     {},
     Setting::Weld,
     "[weld] needs [U] 360 or [V] 180 on a sphere: with [U] 359 and [V] 179 neither its sides nor its poles meet"},
    {"weld of a sphere's poles", {.U = 359, .V = 180, .surface = core::Sphere, .weld = true}, {}, kAccepted, ""},
    {"weld of a sphere's seam", {.U = 360, .V = 179, .surface = core::Sphere, .weld = true}, {}, kAccepted, ""},
    {"weld on the axis",
     {.U = 360, .R = 10, .surface = core::Cylinder, .weld = true},
     {},
     Setting::Weld,
     "[weld] needs the relief off the axis: its lowest point lies at radius 0 ([R] 10 plus the lowest height -10)"},
    {"weld through the axis by Hmax",
     {.U = 360, .Hmin = 5, .Hmax = -12, .R = 10, .surface = core::Cylinder, .weld = true},
     {},
     Setting::Weld,
     "[weld] needs the relief off the axis: its lowest point lies at radius -2 ([R] 10 plus the lowest height -12)"},
    {"weld just off the axis", {.U = 360, .R = 11, .surface = core::Cylinder, .weld = true}, {}, kAccepted, ""},
    {"weld with a height scale, checked in the run",
     {.U = 360, .R = 10, .surface = core::Cylinder, .weld = true, .zScale = 1.0},
     {},
     kAccepted,
     ""},
    {"solid without U",
     {.U = 0, .solid = 1},
     {},
     Setting::Solid,
     "[solid] needs [U] and [V] above 0: a relief without extent encloses nothing"},
    {"solid without V",
     {.V = 0, .solid = 1},
     {},
     Setting::Solid,
     "[solid] needs [U] and [V] above 0: a relief without extent encloses nothing"},
    {"smallest solid, below the axis on a plane", {.U = 1, .V = 1, .R = 0, .solid = 1}, {}, kAccepted, ""},
    {"solid through the axis",
     {.U = 360, .surface = core::Cylinder, .solid = 90},
     {},
     Setting::Solid,
     "[solid] 90 puts the inner surface at radius 0 ([R] 100 plus the lowest height -10, less 90); it must be "
     "above 0"},
    {"solid just off the axis", {.U = 360, .surface = core::Cylinder, .solid = 89.5}, {}, kAccepted, ""},
    {"solid with a height scale, checked in the run",
     {.U = 360, .surface = core::Cylinder, .solid = 90, .zScale = 1.0},
     {},
     kAccepted,
     ""},
    {"sphere solid with open poles",
     {.U = 360, .V = 180, .surface = core::Sphere, .solid = 1},
     {},
     Setting::Solid,
     "[solid] on a sphere with [V] 180 needs [weld]: each pole row would become a wall without area"},
    {"sphere solid with welded poles",
     {.U = 100, .V = 180, .surface = core::Sphere, .weld = true, .solid = 1},
     {},
     kAccepted,
     ""},
    {"sphere solid short of the poles", {.U = 360, .V = 179, .surface = core::Sphere, .solid = 1}, {}, kAccepted, ""},
};

// Runs each row through the check and then through the wording, so a row covers both which setting
// is blamed and the exact sentence a user would read. A changed message in the core therefore
// needs the same change in the table.
TEST(Settings, EachProblemNamesItsSettingAndEachBoundaryPasses) {
    for (const Case& c : kCases) {
        // Adds the row's name to any failure in this pass of the loop; without it the shared
        // assertions below would not tell which row failed.
        SCOPED_TRACE(c.name);
        const std::optional<core::SettingsProblem> problem = core::settingsProblem(c.given.params(), c.on);
        if (!c.setting) {
            // The streamed part is evaluated only when the expectation fails, that is when a
            // problem exists, so the dereference never touches an empty optional.
            EXPECT_FALSE(problem) << core::problemText(*problem, testName);
            // An accepted row has no setting to compare, and the lines below dereference both
            // optionals.
            continue;
        }
        // An ASSERT and not an EXPECT, because the next lines dereference the problem. It ends the
        // whole test, so rows after a missing problem are not run.
        ASSERT_TRUE(problem);
        // Compared apart from the text, since a text may name several settings: the clash of
        // maxError and maxTriangles names both but must be pinned on MaxTriangles.
        EXPECT_EQ(problem->setting, *c.setting);
        EXPECT_EQ(core::problemText(*problem, testName), c.text);
    }
}

// Goes from the bare replacement of references, through the value added to a problem's text, to
// the errors of a run, where the type of the error decides whether braces are references at all.
TEST(Settings, TextsNameOnlyTheSettingsTheyReferTo) {
    // Four forms in one string: known names are replaced, an unknown name keeps its braces,
    // doubled braces lose only the inner pair so that {{V}} becomes {[V]}, and a brace that is
    // never closed stays as it is.
    EXPECT_EQ(core::namingSettings("{solid} and {U}, {unknown} {{V}} {R", testName),
              "[solid] and [U], {unknown} {[V]} {R");
    // The last member is the core's own text of the value, which ends up in the "(got ...)" part.
    const core::SettingsProblem typed{Setting::Solid, "{solid} must be above 0", "0"};
    // The third argument takes the place of the core's text, so a user who typed 0.00 reads 0.00
    // and not 0.
    EXPECT_EQ(core::problemText(typed, testName, "0.00"), "[solid] must be above 0 (got 0.00)");
    EXPECT_EQ(core::problemText(typed, testName), "[solid] must be above 0 (got 0)");
    // Without a value there is nothing to show as received, so even a typed text passed along must
    // add no "(got ...)".
    const core::SettingsProblem valueless{Setting::Weld, "{weld} needs {U} 360", std::nullopt};
    EXPECT_EQ(core::problemText(valueless, testName, "ignored"), "[weld] needs [U] 360");

    // Only a run's settings failure refers to settings: a file name with braces is no reference.
    const core::SettingsError settings("{solid} 5 puts the inner surface at radius -1", core::Cause::ThroughAxis);
    // The explanation is the wording of the cause followed by the detail in parentheses; only the
    // reference inside the detail changes.
    EXPECT_EQ(core::explanationNaming(settings, testName),
              "relief through the axis ([solid] 5 puts the inner surface at radius -1)");
    // The file name holds {U}, a reference that would be replaced in a settings text, so an
    // unchanged result shows that the kind of error matters and not the spelling.
    const core::ImageError image("Unable to open file \"{U}.bmp\"", core::Cause::ImageUnreadable);
    // Compared with the error's own explanation, which keeps this check independent of how the
    // cause is worded.
    EXPECT_EQ(core::explanationNaming(image, testName), image.explanation());
    // The same for a failure on the output side, again with a name that is a real setting.
    const core::OutputError output("Unable to create file \"{solid}.obj\"", core::Cause::WriteFailed);
    EXPECT_EQ(core::explanationNaming(output, testName), output.explanation());
}

} // namespace
