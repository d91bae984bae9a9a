// The writer of each format; makeMeshWriter picks one.
#pragma once

#include "core/internal/formats/mesh_writer.h"

#include <memory>

namespace core {

std::unique_ptr<MeshWriter> makeObjWriter(const MeshContents& contents);
std::unique_ptr<MeshWriter> makePlyWriter(const MeshContents& contents);
std::unique_ptr<MeshWriter> makeStlWriter(const MeshContents& contents);
std::unique_ptr<MeshWriter> makeGlbWriter(const MeshContents& contents);

} // namespace core
