// Normals made for a file without them: a solid's edges stay sharp, a smooth surface stays whole.
#include "core/internal/view/crease_normals.h"
#include "core/internal/view/view_normals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The bits of a corner number are its coordinates: bit 0 is x, bit 1 y and bit 2 z, so corner 5
// lies at (1, 0, 1). The eight vertices are shared by the faces around them, and no normals are
// set.
core::ViewMesh unitBox() {
    core::ViewMesh mesh;
    for (int corner = 0; corner < 8; ++corner) {
        mesh.positions.insert(mesh.positions.end(), {float(corner & 1), float((corner >> 1) & 1), float(corner >> 2)});
    }
    // Two triangles a face, counter-clockwise seen from outside.
    mesh.indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                    2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    return mesh;
}

core::ViewMesh gentleGrid(int side) {
    core::ViewMesh mesh;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            mesh.positions.insert(mesh.positions.end(), {float(x), float(y), 0.05f * float(x * x)});
        }
    }
    for (int y = 0; y + 1 < side; ++y) {
        for (int x = 0; x + 1 < side; ++x) {
            const auto v = static_cast<std::uint32_t>(y * side + x);
            const auto s = static_cast<std::uint32_t>(side);
            mesh.indices.insert(mesh.indices.end(), {v, v + 1, v + s + 1, v, v + s + 1, v + s});
        }
    }
    return mesh;
}

} // namespace

TEST(CreasedNormals, aBoxGetsAVertexPerFaceAndCornerLitByItsFace) {
    core::ViewMesh box = unitBox();
    core::computeCreasedNormals(box);
    // Three faces meet at each of the 8 corners and need three different normals there, which
    // makes 6 faces of 4 vertices.
    ASSERT_EQ(box.vertexCount(), 24u);
    ASSERT_EQ(box.normals.size(), box.positions.size());
    for (std::size_t t = 0; t < box.triangleCount(); ++t) {
        // The face's own normal is the axis its three corners share a coordinate along.
        const float* a = &box.positions[3 * box.indices[3 * t]];
        const float* b = &box.positions[3 * box.indices[3 * t + 1]];
        const float* c = &box.positions[3 * box.indices[3 * t + 2]];
        int axis = 0;
        // Ends without a bound on axis because each triangle lies flat in a side of the box.
        // Triangle 0, 2, 3 differs in x and y and shares z = 0, so axis is 2 and the normal points
        // to -z.
        while (!(a[axis] == b[axis] && b[axis] == c[axis])) {
            ++axis;
        }
        const float outward = a[axis] == 0.0f ? -1.0f : 1.0f;
        for (int corner = 0; corner < 3; ++corner) {
            const float* n = &box.normals[3 * box.indices[3 * t + corner]];
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(n[k], k == axis ? outward : 0.0f, 1e-6f) << "triangle " << t << " corner " << corner;
            }
        }
    }
}

TEST(CreasedNormals, aSmoothSurfaceKeepsItsVerticesAndItsAreaWeightedNormals) {
    core::ViewMesh grid = gentleGrid(6);
    // A degenerate triangle turns nothing and splits nothing.
    grid.indices.insert(grid.indices.end(), {7, 7, 8});
    // Taken before the call below, which changes the mesh, and with the degenerate triangle
    // already in the indices, so both results come from the same input.
    const std::vector<float> expected = core::areaWeightedNormals(grid.positions, grid.indices);
    const std::size_t vertices = grid.vertexCount();
    core::computeCreasedNormals(grid);
    EXPECT_EQ(grid.vertexCount(), vertices);
    ASSERT_EQ(grid.normals.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(grid.normals[i], expected[i], 1e-6f) << i;
    }
}

TEST(CreasedNormals, aSplitVertexKeepsItsTextureCoordinates) {
    core::ViewMesh box = unitBox();
    // Each corner gets its own pair, in eighths that a float holds exactly, so a mix-up shows and
    // the comparison can be exact.
    for (std::size_t v = 0; v < 8; ++v) {
        box.uvs.insert(box.uvs.end(), {float(v) / 8.0f, 1.0f - float(v) / 8.0f});
    }
    const core::ViewMesh before = box;
    core::computeCreasedNormals(box);
    ASSERT_EQ(box.uvs.size(), 2 * box.vertexCount());
    // Vertices may be renumbered, but the order of the corners in the index list must stay, since
    // it is what pairs a new vertex with its old one.
    for (std::size_t corner = 0; corner < box.indices.size(); ++corner) {
        const std::uint32_t now = box.indices[corner];
        const std::uint32_t was = before.indices[corner];
        EXPECT_EQ(box.uvs[2 * now], before.uvs[2 * was]);
        EXPECT_EQ(box.uvs[2 * now + 1], before.uvs[2 * was + 1]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(box.positions[3 * now + k], before.positions[3 * was + k]);
        }
    }
}
