// Mesh files read back into one indexed form, so that tests can hold each format Terrafold writes
// (OBJ, PLY, STL, GLB) against the others and check what was written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct IndexedMesh {
    std::vector<std::array<float, 3>> positions;
    // Per vertex, as many as positions, or empty when the file has none.
    std::vector<std::array<float, 3>> normals;
    std::vector<std::array<float, 2>> uvs;
    // Indices into positions, 0-based.
    std::vector<std::array<std::uint32_t, 3>> triangles;
    // STL only: the normal stored with each triangle, in the order of triangles.
    std::vector<std::array<float, 3>> facetNormals;

    bool operator==(const IndexedMesh&) const = default;
};

// Reads an .obj, .ply, .stl or .glb file (the extension in any case). STL has no indices: its
// vertices with bit-identical positions become one, numbered in order of first appearance.
// Throws std::runtime_error naming the file and the fault when it cannot be read or is malformed
// (truncated, counts that do not match the size, indices out of range, faces that are not
// triangles, per-vertex data that does not line up with the positions).
IndexedMesh readMeshFile(const std::string& path);

} // namespace testsupport
