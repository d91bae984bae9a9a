// The settings of a run by name, the one check of what can be told before the image is read, and
// the texts that refer to settings. The core never spells a front end's names: its texts write
// "{solid}" and "{U}" where a setting is meant, and each front end puts in its own names (the
// command line its flags, a window its controls).
#pragma once

#include "core/generation.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace core {

class Error;

// The settings of GenerationParams that a check or a run refers to. In texts each is written as
// its key in braces: "{U}", "{maxTriangles}".
enum class Setting {
    U,            // GenerationParams::U
    V,            // GenerationParams::V
    Hmin,         // GenerationParams::Hmin
    Hmax,         // GenerationParams::Hmax
    Radius,       // GenerationParams::R
    Weld,         // MeshOptions::weld
    Solid,        // MeshOptions::solid
    MaxError,     // MeshOptions::maxError
    MaxTriangles, // MeshOptions::maxTriangles
    Band,         // RasterOptions::band
    ZScale,       // RasterOptions::zScale
    NoDataHoles,  // RasterOptions::noDataHoles
    Region,       // RasterOptions::region
    Up,           // MeshOptions::up
    Texture,      // MeshOptions::texture
};

// "U", "maxTriangles": what stands in braces for setting.
const char* settingKey(Setting setting) noexcept;

// Settings a front end switched on. One switched on must hold a usable value even where that
// value would otherwise mean "off" (a solid 0 units thick, band 0); a setting whose value is not
// "off" counts as switched on anyway.
class SettingSet {
public:
    constexpr SettingSet() noexcept = default;
    constexpr SettingSet(std::initializer_list<Setting> settings) noexcept {
        for (const Setting setting : settings) {
            add(setting);
        }
    }
    constexpr void add(Setting setting) noexcept { m_bits |= bit(setting); }
    constexpr bool has(Setting setting) const noexcept { return (m_bits & bit(setting)) != 0; }

private:
    static constexpr std::uint32_t bit(Setting setting) noexcept { return 1u << static_cast<unsigned>(setting); }
    std::uint32_t m_bits = 0;
};

// Why the settings cannot make a mesh.
struct SettingsProblem {
    Setting setting;                  // the setting to change
    std::string message;              // the core's words, other settings as "{key}"
    std::optional<std::string> value; // the refused value as the core reads it, where the message is about it
};

// The first reason why params cannot make a mesh of any image, or nothing: the ranges of U, V,
// Hmin, Hmax and R on params' surface, the values of the mesh and raster options, and the
// combinations that cannot go together. What depends on the image (a full turn of too few
// columns, a relief that reaches the axis) fails in the run.
std::optional<SettingsProblem> settingsProblem(const GenerationParams& params, SettingSet switchedOn = {});

// A front end's name of a setting: "--solid" on the command line.
using SettingNames = std::function<std::string(Setting)>;

// text with every "{key}" of a setting replaced by nameOf(setting); other text is kept as it is.
std::string namingSettings(std::string_view text, const SettingNames& nameOf);

// The sentence a user reads for problem: its message with the settings named, and " (got V)"
// where the message is about a value. V is shown when given (the value as the user typed it),
// else the core's text of it.
std::string problemText(const SettingsProblem& problem, const SettingNames& nameOf,
                        const std::optional<std::string>& shown = std::nullopt);

// error.explanation(), with the settings named when it refers to them (a SettingsError).
std::string explanationNaming(const Error& error, const SettingNames& nameOf);

} // namespace core
