// The choices of "Generate as…" that the window remembers between sessions, and their store.
#pragma once

#include "core/mesh_formats.h"
#include "core/mesh_options.h"
#include "core/surfaces.h"

#include <QString>

#include <cstdint>

class QSettings;

namespace ui {

enum class Simplification : std::uint8_t { None, MaxError, MaxTriangles };

// The limits of the dialog's number boxes; a stored value outside them is not used.
inline constexpr double kMaxThickness = core::kValueLimit;
inline constexpr double kMaxErrorLimit = core::kValueLimit;
inline constexpr int kMaxTrianglesLimit = 2147483647;
inline constexpr int kMaxBand = 65535;
inline constexpr double kHeightScaleLimit = core::kValueLimit;

// Everything but the image and its region, which belong to one picture only.
struct RunChoices {
    core::MeshFormat format = core::MeshFormat::Obj;
    QString outputFolder; // the folder of the last output; empty when there was none
    bool normals = false;
    bool uv = false;
    bool weld = false;
    core::UpAxis up = core::UpAxis::Z;
    bool solid = false;
    double thickness = 1.0;
    Simplification simplification = Simplification::None;
    double maxError = 1.0;
    int maxTriangles = 100000;
    int band = 0; // 0: the only band, or the colour
    bool heightScaleOn = false;
    double heightScale = 1.0;
    bool noDataHoles = false;

    bool operator==(const RunChoices&) const = default;
};

// The stored choices; each value that is missing, unreadable or out of its limits is the default.
RunChoices loadRunChoices(QSettings& settings);
void saveRunChoices(QSettings& settings, const RunChoices& choices);

} // namespace ui
