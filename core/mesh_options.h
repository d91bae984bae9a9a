// The mesh a run writes: the file format, vertex attributes, welding and
// closing the relief into a solid.
#pragma once

#include "core/mesh_formats.h"

#include <cstdint>
#include <string>

namespace core {

// Which axis of the file points up, away from a plane's relief.
enum class UpAxis : std::uint8_t {
    Z, // as the mesh is made, and as the exact OBJ has it
    Y, // as glTF and most engines have it: the mesh turned a quarter about X, (x, y, z) -> (x, z, -y)
};

struct MeshOptions {
    MeshFormat format = MeshFormat::Obj;
    UpAxis up = UpAxis::Z;          // a glTF file is always Y up
    bool normals = false;           // per-vertex normals, area-weighted, pointing outward
    bool uv = false;                // texture coordinates that drape the image on the mesh
    bool texture = false;           // a picture the mesh carries (GLB) or names (OBJ); implies uv
    std::string textureImage;       // that picture: a PNG or JPEG file, or empty for one made from the image
    bool weld = false;              // one vertex where a full turn's seam or a sphere's pole meets
    double solid = 0.0;             // base thickness below the lowest point; 0 leaves an open relief
    double maxError = 0.0;          // > 0: a simplified mesh that keeps every pixel within this
    std::uint64_t maxTriangles = 0; // > 0: the simplified mesh of at most this many triangles

    // Whether anything differs from the exact OBJ.
    bool any() const noexcept {
        return format != MeshFormat::Obj || up != UpAxis::Z || normals || uv || texture || weld || solid != 0.0 ||
               simplified();
    }
    bool texCoords() const noexcept { return uv || texture; }
    bool simplified() const noexcept { return maxError != 0.0 || maxTriangles != 0; }
};

} // namespace core
