// What a first pass over a file too large for the budget learns, and the cells clustering
// starts from.
#pragma once

#include "core/view_mesh.h"

#include <cstdint>
#include <string_view>

namespace core {

class MappedFile;
class ReadProgress;

struct MeshSurvey {
    ViewBounds bounds;
    std::uint64_t triangles = 0; // in the file, polygons fanned
    double area = 0.0;           // the surface's, or an estimate of it from a sample of triangles
};

// The side of the cells that cluster the surveyed mesh within budget triangles. A surface of area
// A cut into cells of side s gives about 2 A / s² triangles if it lies flat along the cells, more
// where it is rough or slanted (about 1.3 to 1.4 times that for a relief): the side aims at 65 %
// of the budget, so that a relief lands near 90 % of it in one clustering, and a flat plane above
// half of it.
double clusterCellFor(const MeshSurvey& survey, std::uint64_t budget) noexcept;

// The area of triangle a, b, c.
double triangleArea(const float* a, const float* b, const float* c) noexcept;

// What every reader is given.
struct MeshInput {
    const std::string& path;
    const MappedFile& file;
    std::uint64_t budget;
    ReadProgress& progress;
};

} // namespace core
