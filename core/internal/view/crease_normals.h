// Sharp edges kept sharp: where the triangles around a vertex turn by more than a crease angle
// (a solid's walls and base, a cliff), the vertex is split so each side is lit by its own normal.
#pragma once

#include "core/view_mesh.h"

namespace core {

// The cosine of the crease angle, 60 degrees: a relief's slopes between neighbours stay under it,
// a wall meets its base at 90.
inline constexpr float kCreaseCosine = 0.5f;

// Gives mesh area-weighted vertex normals, splitting each vertex whose triangles' normals differ
// by more than the crease angle into one vertex per group of like triangles (positions and uvs
// copied). Degenerate triangles take no part in the grouping.
void computeCreasedNormals(ViewMesh& mesh, float creaseCosine = kCreaseCosine);

} // namespace core
