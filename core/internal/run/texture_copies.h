// TextureCopies: the vertices of a simplified mesh that a weld joins in position but not in
// texture coordinates: the seam's column again at u = 1, and a pole once per triangle around it.
#pragma once

#include "core/internal/formats/mesh_writer.h"
#include "core/internal/mesh/mesh_vertex.h"

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace core {

// What a relief triangle's corner stands on: its own vertex, the seam's copy of column 0, or a pole.
enum class CornerCopy : std::uint8_t { Own, Seam, Pole };
using CornerCopies = std::array<CornerCopy, 3>;

struct TextureCopies {
    // The relief's triangles, their corners on the copies where they need one.
    std::vector<MeshTriangle> triangles;
    // Each copy's welded vertex and its u.
    std::vector<std::uint32_t> copied;
    std::vector<float> u;
    // Pole vertices that keep their place for their first triangle, with its u: no triangle is
    // left on the welded pole, which would otherwise stay behind unused.
    std::vector<std::pair<std::uint32_t, float>> moved;
};

// The copies the relief's triangles need, numbered from reliefCount on: one at u = 1 for each seam
// vertex a triangle reaches from the last column, and one for each pole vertex at the middle (in u)
// of each triangle's other corners, but for the first, which moves the pole vertex itself there. relief holds the
// welded vertices with their texture coordinates; corners says what each triangle's corners stand on.
TextureCopies textureCopies(std::span<const MeshTriangle> triangles, std::span<const CornerCopies> corners,
                            std::span<const MeshVertex> relief);

} // namespace core
