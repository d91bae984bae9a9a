// The readers of each mesh file format, for readViewMesh. Each keeps a file within the budget
// as it is and clusters a larger one as it streams; each throws MeshFault for content that is not
// a mesh of its format.
#pragma once

#include "core/internal/view/mesh_survey.h"
#include "core/view_mesh.h"

namespace core {

ViewMesh readObjMesh(const MeshInput& input);
ViewMesh readStlMesh(const MeshInput& input);
ViewMesh readPlyMesh(const MeshInput& input);
// glTF JSON (binary false) or GLB.
ViewMesh readGltfMesh(const MeshInput& input, bool binary);

} // namespace core
