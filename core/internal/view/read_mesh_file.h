// readViewMesh for a file already open, or bytes in memory (the fuzz target's way in).
#pragma once

#include "core/internal/view/mapped_file.h"
#include "core/view_mesh.h"

#include <string>

namespace core {

// Reads file as the mesh format path's extension names; path names it in errors and tells where
// the files it refers to lie.
ViewMesh readMeshFile(const MappedFile& file, const std::string& path, const ViewMeshOptions& options);

} // namespace core
