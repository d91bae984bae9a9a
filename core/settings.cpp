// The check of a run's settings and the texts that name them.
#include "core/settings.h"

#include "core/error.h"
#include "core/internal/mesh/number_text.h"
#include "core/surfaces.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace core {

namespace {

// The keys namingSettings can replace. It searches this list, not the enum, so a setting left out
// here would keep its braces in the text a user reads. The order is free, since the search
// compares keys.
constexpr Setting kSettings[] = {
    Setting::U,      Setting::V,           Setting::Hmin,     Setting::Hmax,         Setting::Radius,
    Setting::Weld,   Setting::Solid,       Setting::MaxError, Setting::MaxTriangles, Setting::Band,
    Setting::ZScale, Setting::NoDataHoles, Setting::Region,   Setting::Up,           Setting::Texture,
};

// The largest band a raster holds.
constexpr std::int32_t kMaxBand = 65535;

// The value is given only where the message is about one refused value, and problemText then adds
// it as "(got ...)". Clashes between settings leave it out.
std::optional<SettingsProblem> problem(Setting setting, std::string message,
                                       std::optional<std::string> value = std::nullopt) {
    return SettingsProblem{setting, std::move(message), std::move(value)};
}

// "{U}": how a text refers to setting.
std::string reference(Setting setting) {
    std::string text = "{";
    text += settingKey(setting);
    return text += '}';
}

// " for cylinder and sphere": the surfaces whose maximum is the lowered maximum, or nothing when it
// is not lowered.
std::string surfacesLimiting(std::int32_t SurfaceRow::*maximum, std::int32_t value) {
    // A maximum equal to the general limit belongs to no surface in particular, so V on a cylinder
    // gets no suffix.
    if (value >= kExtentRange.maximum) {
        return {};
    }
    std::string names;
    for (const SurfaceRow& row : kSurfaceRows) {
        // Surfaces are matched by their maximum, not by the run's own surface: 360 for U gives "
        // for cylinder and sphere", 180 for V gives " for sphere".
        if (row.*maximum == value) {
            names += (names.empty() ? "" : " and ") + std::string(row.name);
        }
    }
    return " for " + names;
}

// Both ends of the range are allowed. The suffix when follows the maximum: U 400 on a sphere gives
// "{U} must be between 0 and 360 for cylinder and sphere", with "400" as the value.
std::optional<SettingsProblem> rangeProblem(Setting setting, std::int32_t value, std::int32_t minimum,
                                            std::int32_t maximum, const std::string& when = {}) {
    if (value >= minimum && value <= maximum) {
        return std::nullopt;
    }
    return problem(setting,
                   reference(setting) + " must be between " + std::to_string(minimum) + " and " +
                       std::to_string(maximum) + when,
                   std::to_string(value));
}

std::optional<SettingsProblem> extentProblem(const GenerationParams& params) {
    // A code no surface has gives a null row; U and V are then held to the general range.
    const SurfaceRow* row = surfaceRow(params.SurfType);
    const std::int32_t maxU = row != nullptr ? row->maximumU : kExtentRange.maximum;
    const std::int32_t maxV = row != nullptr ? row->maximumV : kExtentRange.maximum;
    if (auto p = rangeProblem(Setting::U, params.U, kExtentRange.minimum, maxU,
                              surfacesLimiting(&SurfaceRow::maximumU, maxU))) {
        return p;
    }
    if (auto p = rangeProblem(Setting::V, params.V, kExtentRange.minimum, maxV,
                              surfacesLimiting(&SurfaceRow::maximumV, maxV))) {
        return p;
    }
    // The two heights are checked one by one and never against each other: Hmin may be above Hmax,
    // and shapeProblem takes the smaller as the lowest.
    if (auto p = rangeProblem(Setting::Hmin, params.Hmin, kHeightRange.minimum, kHeightRange.maximum)) {
        return p;
    }
    if (auto p = rangeProblem(Setting::Hmax, params.Hmax, kHeightRange.minimum, kHeightRange.maximum)) {
        return p;
    }
    return rangeProblem(Setting::Radius, params.R, kRadiusRange.minimum, kRadiusRange.maximum);
}

// The values of the options one by one.
std::optional<SettingsProblem> valueProblem(const GenerationParams& params, SettingSet on) {
    const MeshOptions& mesh = params.Mesh;
    const RasterOptions& raster = params.Raster;
    // Z is the default, so settingsProblem does not count it as switched on. A GLB with an
    // untouched up passes, and only a Z the front end switched on is refused.
    if (on.has(Setting::Up) && mesh.format == MeshFormat::Glb && mesh.up != UpAxis::Y) {
        return problem(Setting::Up, "a glTF file is always Y up: {up} cannot turn it Z up");
    }
    if (mesh.texture && mesh.format == MeshFormat::Stl) {
        return problem(Setting::Texture,
                       "an STL file holds no texture coordinates, so it cannot carry a picture: {texture} needs "
                       "glb, obj or ply");
    }
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. A
    // thickness of 0 gets here only when the front end switched the setting on.
    if (on.has(Setting::Solid) && !(mesh.solid > 0.0 && mesh.solid <= kValueLimit)) {
        return problem(Setting::Solid, "{solid} must be a number above 0 and at most " + std::to_string(kValueLimit),
                       numberText(mesh.solid));
    }
    // Tested before either value is, so that a run with both hears of the clash and not of a bad
    // number in one of them.
    if (on.has(Setting::MaxError) && on.has(Setting::MaxTriangles)) {
        return problem(Setting::MaxTriangles,
                       "{maxError} and {maxTriangles} do not go together: give the error or "
                       "the number of triangles");
    }
    // The comparison alone would let infinity through, hence isfinite.
    if (on.has(Setting::MaxError) && !(std::isfinite(mesh.maxError) && mesh.maxError > 0.0)) {
        return problem(Setting::MaxError, "{maxError} must be a number above 0", numberText(mesh.maxError));
    }
    if (on.has(Setting::MaxTriangles) && mesh.maxTriangles < 2) {
        return problem(Setting::MaxTriangles, "{maxTriangles} must be 2 or more: the fewest a mesh has",
                       std::to_string(mesh.maxTriangles));
    }
    if (on.has(Setting::Band) && (raster.band < 1 || raster.band > kMaxBand)) {
        return problem(Setting::Band, "{band} must be a band number from 1", std::to_string(raster.band));
    }
    // The optional itself tells whether a scale was given, so the set is not asked. A finite scale
    // of zero or below passes this check.
    if (raster.zScale && !std::isfinite(*raster.zScale)) {
        return problem(Setting::ZScale, "{zScale} must be a finite number", numberText(*raster.zScale));
    }
    if (raster.noDataHoles && on.has(Setting::Solid)) {
        return problem(Setting::NoDataHoles,
                       "{noDataHoles} and {solid} do not go together: a solid with holes is not closed");
    }
    // The optional is tested before r is read. Only the region's own numbers are checked here, not
    // whether it fits the image.
    if (const std::optional<RasterRegion>& r = raster.region;
        r && (r->x < 0 || r->y < 0 || r->width < 2 || r->height < 2)) {
        return problem(Setting::Region, "{region} must be X,Y,W,H: four whole numbers, X and Y from 0, W and H from 2",
                       std::to_string(r->x) + "," + std::to_string(r->y) + "," + std::to_string(r->width) + "," +
                           std::to_string(r->height));
    }
    return std::nullopt;
}

// The combinations that cannot make a mesh.
std::optional<SettingsProblem> shapeProblem(const GenerationParams& params) {
    // Runs after extentProblem and valueProblem and relies on them: by now a solid is either 0
    // (off) or a positive thickness within the limit.
    const MeshOptions& mesh = params.Mesh;
    const bool curved = isCurved(params.SurfType);
    const double lowest = std::min(params.Hmin, params.Hmax);
    // The radius of the deepest point the heights allow: R 100 with heights from -120 to 50 gives
    // -20, beyond the axis. The sum is made in double, so it cannot overflow an integer.
    const double lowestRadius = params.R + lowest;
    const std::string radiusTerms = "{R} " + std::to_string(params.R) + " plus the lowest height " + numberText(lowest);
    if (mesh.simplified() && params.Raster.noDataHoles) {
        return problem(Setting::NoDataHoles,
                       "{noDataHoles} does not go with {maxError} or {maxTriangles}: a "
                       "simplified mesh has no holes");
    }
    if (mesh.weld) {
        if (!curved) {
            return problem(Setting::Weld,
                           "{weld} has nothing to join on a plane: it joins the seam of a full turn "
                           "({U} 360 on a cylinder or sphere) and the poles of a sphere with {V} 180");
        }
        if (params.SurfType == Cylinder && params.U != 360) {
            return problem(Setting::Weld, "{weld} needs {U} 360 on a cylinder: with {U} " + std::to_string(params.U) +
                                              " its sides do not meet");
        }
        // One of the two is enough: U 360 with V 90 has a seam to join, U 90 with V 180 has poles.
        if (params.SurfType == Sphere && params.U != 360 && params.V != 180) {
            return problem(Setting::Weld, "{weld} needs {U} 360 or {V} 180 on a sphere: with {U} " +
                                              std::to_string(params.U) + " and {V} " + std::to_string(params.V) +
                                              " neither its sides nor its poles meet");
        }
        // A lowest point exactly on the axis is refused as well: R 100 with a lowest height of
        // -100 fails, -99 passes. With a zScale the test is left out, and a relief that reaches
        // the axis fails in the run.
        if (!params.Raster.zScale && lowestRadius <= 0.0) {
            return problem(Setting::Weld, "{weld} needs the relief off the axis: its lowest point lies at radius " +
                                              numberText(lowestRadius) + " (" + radiusTerms + ")");
        }
    }
    if (mesh.solid > 0.0) {
        // The extent range allows 0, so an empty extent is refused only here, for a solid.
        if (params.U == 0 || params.V == 0) {
            return problem(Setting::Solid,
                           "{solid} needs {U} and {V} above 0: a relief without extent encloses nothing");
        }
        // The base lies below the lowest point, so its thickness comes off the radius there: R
        // 100, lowest height -20 and solid 80 leave 0 and are refused, while solid 79 leaves 1. A
        // plane has no radius to run out of.
        if (curved && !params.Raster.zScale && lowestRadius - mesh.solid <= 0.0) {
            return problem(Setting::Solid, "{solid} " + numberText(mesh.solid) + " puts the inner surface at radius " +
                                               numberText(lowestRadius - mesh.solid) + " (" + radiusTerms + ", less " +
                                               numberText(mesh.solid) + "); it must be above 0");
        }
        if (params.SurfType == Sphere && params.V == 180 && !mesh.weld) {
            return problem(Setting::Solid,
                           "{solid} on a sphere with {V} 180 needs {weld}: each pole row would become a wall "
                           "without area");
        }
    }
    return std::nullopt;
}

} // namespace

// These strings must match the braces in the messages above: a key changed here but not there
// would no longer be replaced. Note that Radius is written "R".
const char* settingKey(Setting setting) noexcept {
    switch (setting) {
    case Setting::U:
        return "U";
    case Setting::V:
        return "V";
    case Setting::Hmin:
        return "Hmin";
    case Setting::Hmax:
        return "Hmax";
    case Setting::Radius:
        return "R";
    case Setting::Weld:
        return "weld";
    case Setting::Solid:
        return "solid";
    case Setting::MaxError:
        return "maxError";
    case Setting::MaxTriangles:
        return "maxTriangles";
    case Setting::Band:
        return "band";
    case Setting::ZScale:
        return "zScale";
    case Setting::NoDataHoles:
        return "noDataHoles";
    case Setting::Region:
        return "region";
    case Setting::Up:
        return "up";
    case Setting::Texture:
        // Leaves the switch for the return below, so every path returns a string. Without a
        // default label, a compiler that checks switches can report an enumerator that has no
        // case.
        break;
    }
    return "texture";
}

// Returns the first problem found. The order matters: ranges come first, then single values, then
// combinations, so the later checks can count on numbers already in range.
std::optional<SettingsProblem> settingsProblem(const GenerationParams& params, SettingSet switchedOn) {
    const MeshOptions& mesh = params.Mesh;
    SettingSet on = switchedOn;
    // Settings whose "off" is a plain value: one that differs from it counts as switched on, so a
    // solid of -5 is refused even if the front end did not report it. Flags and optionals are read
    // directly by the checks.
    const std::pair<Setting, bool> valued[] = {
        {Setting::Solid, mesh.solid != 0.0},
        {Setting::MaxError, mesh.maxError != 0.0},
        {Setting::MaxTriangles, mesh.maxTriangles != 0},
        {Setting::Band, params.Raster.band != 0},
        {Setting::Up, mesh.up != UpAxis::Z},
    };
    for (const auto& [setting, notOff] : valued) {
        if (notOff) {
            on.add(setting);
        }
    }
    if (auto p = extentProblem(params)) {
        return p;
    }
    if (auto p = valueProblem(params, on)) {
        return p;
    }
    return shapeProblem(params);
}

// Makes one pass over text and never rescans what nameOf returned, so braces inside a front end's
// name stay as they are.
std::string namingSettings(std::string_view text, const SettingNames& nameOf) {
    std::string named;
    named.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('{', at);
        // Without an opening brace close becomes npos as well, so one test ends the loop both for
        // no brace and for one that is never closed.
        const std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
        if (close == std::string_view::npos) {
            break;
        }
        named += text.substr(at, open - at);
        const std::string_view key = text.substr(open + 1, close - open - 1);
        const Setting* setting =
            std::find_if(std::begin(kSettings), std::end(kSettings), [&](Setting s) { return key == settingKey(s); });
        if (setting != std::end(kSettings)) {
            named += nameOf(*setting);
            at = close + 1;
        } else {
            // Only the brace itself is copied and the search resumes right after it, so a key
            // further in is still found: "{a {U}" keeps "{a " and has its "{U}" replaced.
            named += '{';
            at = open + 1;
        }
    }
    // The rest after the last key, or the whole text when it has none.
    named += text.substr(std::min(at, text.size()));
    return named;
}

std::string problemText(const SettingsProblem& problem, const SettingNames& nameOf,
                        const std::optional<std::string>& shown) {
    // Only the message goes through namingSettings; braces in the value a user typed are shown
    // unchanged.
    std::string text = namingSettings(problem.message, nameOf);
    if (problem.value) {
        // The typed value replaces the core's text only where the problem has a value; otherwise
        // shown is ignored.
        text += " (got " + shown.value_or(*problem.value) + ")";
    }
    return text;
}

// The cast gives null for other kinds of error, whose text is returned untouched: a "{U}" in it,
// as in a file name, is not a reference to a setting.
std::string explanationNaming(const Error& error, const SettingNames& nameOf) {
    return dynamic_cast<const SettingsError*>(&error) != nullptr ? namingSettings(error.explanation(), nameOf)
                                                                 : error.explanation();
}

} // namespace core
