// Mesh files checked by programs written by others: assimp's importers, VTK's PLY reader, admesh
// and the glTF validator. A missing tool is an error, never a skipped check; scripts/install-deps.sh installs
// them all.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

struct AssimpMesh {
    std::size_t meshCount = 0;
    std::size_t triangleCount = 0;
    std::size_t otherFaceCount = 0; // points, lines and polygons
    // Of every mesh in turn, as assimp holds them; vertices are not merged, so formats without
    // indices give three per triangle.
    std::vector<std::array<float, 3>> positions;
    bool hasNormals = false; // every mesh has them
    bool hasUvs = false;     // every mesh has a first set of texture coordinates
};

// Loads path with assimp, validating its data structure but merging nothing; throws
// std::runtime_error with assimp's error text when it fails.
AssimpMesh readWithAssimp(const std::string& path);

// What VTK's PLY reader makes of a file, point by point in the file's order.
struct VtkPoints {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 2>> uvs; // empty when VTK found no texture coordinates
};

// Reads the PLY file path with vtkPLYReader (tests/tools/vtk_ply_points.py under Debian's python3
// with python3-vtk9); throws std::runtime_error when python3 or VTK is missing or VTK reads no
// points.
VtkPoints readPlyWithVtk(const std::string& path);

// Numbers of admesh's report on an STL file, with admesh's default checks (it repairs only in
// memory). Counts of "Facet Status" are those of the file as read, before admesh's repairs.
struct AdmeshReport {
    int facets = 0;
    int finalFacets = 0; // after admesh's repairs
    // Facets with 1, 2 and 3 edges no other facet shares.
    std::array<int, 3> facetsWithOpenEdges{};
    int openEdges = 0; // 1 * facetsWithOpenEdges[0] + 2 * [1] + 3 * [2]
    int parts = 0;
    double volume = 0;
    int degenerateFacets = 0;
    int edgesFixed = 0;
    int facetsRemoved = 0;
    int facetsAdded = 0;
    int facetsReversed = 0;
    int backwardsEdges = 0;
    int normalsFixed = 0;
    std::string output; // all that admesh printed, for failure messages
};

// Runs admesh on path; throws std::runtime_error when admesh is missing, refuses the file or
// prints a report without one of the numbers above.
AdmeshReport admeshReport(const std::string& path);

struct GltfValidatorReport {
    int errors = 0;
    int warnings = 0;
    int infos = 0;
    int hints = 0;
    // Every issue: "<severity> <code> <JSON pointer or -> <message>", severity being error,
    // warning, info or hint.
    std::vector<std::string> messages;
};

// Validates the GLB file path with the glTF validator (tests/tools/validate_glb.mjs under node);
// throws std::runtime_error when node or the validator is missing or the file cannot be read.
GltfValidatorReport gltfValidatorReport(const std::string& path);

} // namespace testsupport
