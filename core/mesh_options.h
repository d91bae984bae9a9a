// What a run writes besides the exact OBJ: the file format, vertex attributes, welding and
// closing the relief into a solid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

enum class MeshFormat { Obj, Stl, Ply, Glb };

struct MeshOptions {
    MeshFormat format = MeshFormat::Obj;
    bool normals = false;           // per-vertex normals, area-weighted, pointing outward
    bool uv = false;                // texture coordinates that drape the image on the mesh
    bool weld = false;              // one vertex where a full turn's seam or a sphere's pole meets
    double solid = 0.0;             // base thickness below the lowest point; 0 leaves an open relief
    double maxError = 0.0;          // > 0: a simplified mesh that keeps every pixel within this
    std::uint64_t maxTriangles = 0; // > 0: the simplified mesh of at most this many triangles

    // Whether anything differs from the exact OBJ.
    bool any() const noexcept {
        return format != MeshFormat::Obj || normals || uv || weld || solid != 0.0 || simplified();
    }
    bool simplified() const noexcept { return maxError != 0.0 || maxTriangles != 0; }
};

// "obj", "stl", "ply", "glb".
const char* formatName(MeshFormat format) noexcept;

// The format named on the command line, or nothing.
std::optional<MeshFormat> formatNamed(std::string_view name) noexcept;

// The format a path's extension names (".stl", any case), or nothing.
std::optional<MeshFormat> formatOfPath(std::string_view path) noexcept;

struct GenerationParams;

// Why the mesh options of params cannot make a mesh, naming the options, or an empty text.
// Only what the image cannot change is checked here: a full turn of too few columns fails in the
// run.
std::string meshOptionsProblem(const GenerationParams& params);

} // namespace core
