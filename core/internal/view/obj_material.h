// The picture an OBJ file names through its material library.
#pragma once

#include "core/texture.h"

#include <string>
#include <string_view>
#include <vector>

namespace core {

// The map_Kd picture of the first of used (the "usemtl" names in file order) that has one, or of
// the first material with one when used names none, in the material libraries ("mtllib" names,
// beside objPath). An empty picture when there is none or it cannot be read.
TexturePicture objTexture(const std::string& objPath, std::string_view libraries, const std::vector<std::string>& used);

// The picture file of a "map_Kd" line's rest: its options ("-clamp on", "-s 1 1 1") left out.
std::string mapFileName(std::string_view rest);

} // namespace core
