// The picture a mesh file names (an OBJ's map_Kd, a PLY's TextureFile), beside it.
#pragma once

#include "core/texture.h"

#include <string>

namespace core {

// The PNG or JPEG file name in the folder of meshPath; an empty picture (no bytes) when there is
// none or it cannot be read, as a mesh without its picture is still worth showing.
TexturePicture pictureBeside(const std::string& meshPath, const std::string& name);

} // namespace core
