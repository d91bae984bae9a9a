// Whether a mesh is the closed, outward-facing surface of a solid: the check every closed mesh the
// command line writes is held to, whatever the file format.
#pragma once

#include "tests/support/mesh_file.h"

#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

struct ClosedCheck {
    // Pieces of vertices connected through triangles that the mesh must have.
    std::size_t expectedShells = 1;
    // False: two vertices with bit-identical positions are a problem (an unwelded seam). True for
    // meshes that split seams on purpose, for texture coordinates or normals.
    bool allowSharedPositions = false;
};

// The problems that keep mesh from being closed; empty when it is closed. Each problem is one
// line, "<kind>: <details>", with these kinds:
//   "index"           a triangle uses a vertex that does not exist (nothing else is checked then)
//   "shared position" two vertices with bit-identical positions (unless allowed)
//   "zero area"       a triangle whose cross product, computed in double, is exactly zero
//   "open edge"       an edge of one triangle only
//   "overused edge"   an edge of more than two triangles
//   "one-way edge"    an edge that both its triangles use in the same direction
//   "shells"          the number of pieces differs from the expected one
//   "volume"          the signed volume is not positive (the mesh faces inwards)
// Edges and pieces are worked out with vertices of bit-identical positions taken as one, so a
// seam split on purpose still counts as closed. At most 5 problems of a kind are listed, then a
// line "<kind>: ... and N more".
std::vector<std::string> closedMeshProblems(const IndexedMesh& mesh, const ClosedCheck& check = {});

// Sum over the triangles (a, b, c) of det(a, b, c) / 6, in double: the enclosed volume of a
// closed mesh whose triangles turn counter-clockwise seen from outside. Indices must be in range.
double signedVolume(const IndexedMesh& mesh);

// Pieces of vertices connected through triangles, vertices of bit-identical positions taken as
// one; a vertex no triangle uses is a piece of its own. Indices must be in range.
std::size_t shellCount(const IndexedMesh& mesh);

} // namespace testsupport
