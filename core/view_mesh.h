// A mesh file read back for looking at it: any OBJ, STL, PLY, glTF or GLB file, streamed, and
// brought within a triangle budget as it is read, so that a full grid of any size can be shown.
#pragma once

#include "core/mesh_options.h"
#include "core/texture.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace core {

// An axis-aligned box; empty (min > max) until a point is added.
struct ViewBounds {
    std::array<float, 3> min{1.0f, 1.0f, 1.0f};
    std::array<float, 3> max{-1.0f, -1.0f, -1.0f};

    bool empty() const noexcept { return min[0] > max[0]; }
    void add(float x, float y, float z) noexcept;
    std::array<float, 3> centre() const noexcept;
    std::array<float, 3> size() const noexcept;
    float radius() const noexcept; // half the diagonal
};

// What the view draws: an indexed mesh with one normal per vertex and, when the file has them,
// texture coordinates.
struct ViewMesh {
    std::vector<float> positions;       // x, y, z per vertex, as the file has them
    std::vector<float> normals;         // x, y, z per vertex, unit length: the file's, or area-weighted
    std::vector<float> uvs;             // u, v per vertex, v = 0 at the picture's top row; empty when none
    std::vector<std::uint32_t> indices; // three per triangle, counter-clockwise seen from outside
    ViewBounds bounds;                  // of positions
    std::uint64_t fileTriangles = 0;    // the triangles the file holds
    bool simplified = false;            // fewer triangles than the file, to stay within the budget
    bool fileNormals = false;           // normals were read, not computed
    UpAxis up = UpAxis::Z;              // Y for glTF and GLB; for the others Y when the mesh is thinnest along Y
    TexturePicture texture; // the picture the file carries or names (GLB, OBJ's map_Kd); empty bytes when none

    std::size_t vertexCount() const noexcept { return positions.size() / 3; }
    std::size_t triangleCount() const noexcept { return indices.size() / 3; }
};

struct ViewMeshOptions {
    std::uint64_t triangleBudget = 1'000'000; // at most this many triangles are kept
    // Called now and then with the fraction of the file read; returning false abandons the read
    // (readViewMesh then throws Error with Cause::Stopped).
    std::function<bool(double)> progress;
};

// Reads a mesh file by its extension (.obj .stl .ply .gltf .glb, either letter case). A file over
// the budget is simplified as it streams, so memory stays bounded whatever its size. Throws Error
// naming the file when it cannot be read or is not a mesh of that format.
ViewMesh readViewMesh(const std::string& path, const ViewMeshOptions& options = {});

// "5,390 triangles" ("1 triangle") for a mesh as the file has it, its count with thousands
// separators. For a simplified mesh "shown at 1.0 M of 33.5 M triangles": both counts rounded to
// one decimal in thousands ("20.0 k"), millions ("33.5 M") or billions ("1.1 G"), the unit chosen
// after rounding (999,960 is "1.0 M"), counts under 1,000 as they are ("shown at 512 of 2.0 k").
std::string viewTriangleText(const ViewMesh& mesh);

} // namespace core
