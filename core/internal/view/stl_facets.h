// The triangles of an STL file, binary or ASCII, one after another.
#pragma once

#include "core/internal/view/mesh_survey.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace core {

// Called with the nine coordinates of each triangle in turn; returning false stops the pass.
using StlFacet = std::function<bool(const float* corners)>;

// The triangle count a binary STL's header gives, checked against the file's size; nothing for
// an ASCII STL (one that starts with "solid" and does not have the binary size). Throws MeshFault
// for a file that is neither.
std::optional<std::uint64_t> binaryStlTriangles(std::string_view bytes);

// One pass over the file's triangles, reporting progress; false when facet stopped it. Throws
// MeshFault for a coordinate that is not a finite number, or an ASCII facet that is not a
// triangle.
bool forEachStlFacet(const MeshInput& input, bool binary, const StlFacet& facet);

} // namespace core
