// What both kinds of PLY data share: checks on the values read, and their faults.
#pragma once

#include "core/internal/view/ply_header.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace core {

// Whether values of type are whole numbers.
bool plyIntegral(PlyType type) noexcept;
// Throws MeshFault: the data ends inside record (0-based) of element.
[[noreturn]] void plyCutShort(const std::string& element, std::uint64_t record);
// The corner value, checked to be a vertex of the file's vertices; throws MeshFault naming face.
std::uint32_t plyCorner(double value, std::uint64_t vertices, std::uint64_t face);
// Turns the values of a vertex as read into those handed over: the position checked to be
// finite, v turned to count from the top. Throws MeshFault naming vertex.
void plyFinishVertex(float* values, bool uvs, std::size_t uvAt, std::uint64_t vertex);

} // namespace core
