// The surfaces a mesh is laid on and the limits of every parameter: one table for every front end.
#pragma once

#include "core/generation.h"
#include "core/tnode.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace core {

// The largest magnitude of U, V, Hmin, Hmax and R.
inline constexpr std::int32_t kValueLimit = 99999999;

// One row of a grid as a surface mapping takes it: the base coordinate of every column (bx) and
// of the row (by), the cosine and sine of every column's angle (curved surfaces only), the base
// radius r and the vertical extent v in degrees.
struct MappedRow {
    const float* bx;
    std::size_t count;
    float by;
    const long double* cosA;
    const long double* sinA;
    std::int32_t r;
    std::int32_t v;
    long double degToRad;
};

// Where a row's vertices go: node x at stride bytes after node x - 1 (a node inside a larger
// vertex record, or an array of nodes).
struct NodesOut {
    char* first;
    std::size_t stride;

    TNode& operator[](std::size_t x) const noexcept { return *reinterpret_cast<TNode*>(first + x * stride); }
};

// Lays count heights bz on a surface, into out: arithmetic in extended precision, the radius,
// the latitude and each coordinate rounded to float once.
using MapRow = void (*)(const MappedRow& row, const float* bz, NodesOut out);
void mapPlaneRow(const MappedRow& row, const float* bz, NodesOut out);
void mapCylinderRow(const MappedRow& row, const float* bz, NodesOut out);
void mapSphereRow(const MappedRow& row, const float* bz, NodesOut out);

// What goes with one surface: its names, the captions of its extents and their maxima, and how
// it places a vertex.
struct SurfaceRow {
    SurfaceCode code;
    const char* name;     // as the command line spells it: "plane"
    const char* item;     // as the window lists it: "Plane"
    const char* captionU; // the window's caption of U
    const char* captionV;
    std::int32_t maximumU; // degrees of longitude on the curved surfaces
    std::int32_t maximumV; // degrees of latitude on the sphere
    bool usesRadius;       // a curved surface: columns are degrees around its axis
    MapRow mapRow;
};

// Indexed by the surface code.
inline constexpr SurfaceRow kSurfaceRows[] = {
    {Plane, "plane", "Plane", "U value", "V value", kValueLimit, kValueLimit, false, mapPlaneRow},
    {Cylinder, "cylinder", "Cylinder", "U value, deg", "V value", 360, kValueLimit, true, mapCylinderRow},
    {Sphere, "sphere", "Sphere", "U value, deg", "V value, deg", 360, 180, true, mapSphereRow},
};

static_assert(
    [] {
        for (std::size_t i = 0; i < std::size(kSurfaceRows); ++i) {
            if (static_cast<std::size_t>(kSurfaceRows[i].code) != i) {
                return false;
            }
        }
        return true;
    }(),
    "kSurfaceRows is indexed by the surface code");

// The row of surface code, or nothing for a code no surface has.
inline const SurfaceRow* surfaceRow(std::int32_t code) noexcept {
    return code >= 0 && code < static_cast<std::int32_t>(std::size(kSurfaceRows)) ? &kSurfaceRows[code] : nullptr;
}

// Whether surface code is a curved surface (cylinder or sphere).
inline bool isCurved(std::int32_t code) noexcept {
    const SurfaceRow* row = surfaceRow(code);
    return row != nullptr && row->usesRadius;
}

// The row of the surface the command line names, or nothing.
inline const SurfaceRow* surfaceNamed(std::string_view name) noexcept {
    for (const SurfaceRow& row : kSurfaceRows) {
        if (name == row.name) {
            return &row;
        }
    }
    return nullptr;
}

// The range of a parameter whose limits do not depend on the surface.
struct ValueRange {
    std::int32_t minimum;
    std::int32_t maximum;
};
inline constexpr ValueRange kExtentRange{0, kValueLimit}; // U and V before the surface's maximum
inline constexpr ValueRange kHeightRange{-kValueLimit, kValueLimit};
inline constexpr ValueRange kRadiusRange{0, kValueLimit};

} // namespace core
