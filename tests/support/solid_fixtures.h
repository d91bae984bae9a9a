// Small closed solids written out by hand, their triangles counter-clockwise seen from outside.
#pragma once

#include "tests/support/mesh_file.h"

#include <array>

namespace testsupport {

// The corner tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1): volume 1/6.
inline IndexedMesh tetrahedron() {
    IndexedMesh mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    mesh.triangles = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    return mesh;
}

// The unit cube with its lowest corner at corner: vertex x + 2y + 4z sits at corner + (x, y, z).
inline IndexedMesh unitCube(std::array<float, 3> corner = {0, 0, 0}) {
    IndexedMesh mesh;
    for (int v = 0; v < 8; ++v) {
        mesh.positions.push_back({corner[0] + float(v & 1), corner[1] + float((v >> 1) & 1),
                                  corner[2] + float(v >> 2)});
    }
    // Faces -z, +z, -y, +y, -x, +x, each as the quad (a, b, c, d) = triangles (a, b, c), (a, c, d).
    const std::array<std::array<std::uint32_t, 4>, 6> quads = {
        {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
    for (const auto& q : quads) {
        mesh.triangles.push_back({q[0], q[1], q[2]});
        mesh.triangles.push_back({q[0], q[2], q[3]});
    }
    return mesh;
}

} // namespace testsupport
