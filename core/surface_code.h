// The surface codes of a run: which base surface the image is laid on.
#pragma once

#include <cstdint>

namespace core {

enum SurfaceCode : std::int32_t { Plane = 0, Cylinder = 1, Sphere = 2 };

} // namespace core
