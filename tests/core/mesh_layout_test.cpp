// MeshLayout: how many vertices and triangles each shape has, counted by hand from its rows and
// columns, and the shapes an image is too small for.
#include "core/error.h"
#include "core/internal/mesh/mesh_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using core::MeshBase;
using core::MeshShape;

struct CountCase {
    const char* name;
    MeshShape shape;
    std::uint64_t vertices;
    std::uint64_t triangles;
};

std::uint64_t u(std::int64_t n) {
    return static_cast<std::uint64_t>(n);
}

// W x H relief cells: 2 (W-1)(H-1) triangles. A flat base adds one vertex under each of the
// 2 (W-1) + 2 (H-1) border edges' ends and one in the middle, and 3 triangles per border edge (two
// of wall, one of bottom). An inner grid doubles the grid and adds 2 wall triangles per open
// border edge. A welded pole row is one vertex whose W cells are one triangle each. Textured, a
// full turn's rows have column 0 once more and a pole row one vertex per cell.
CountCase countCase(const char* name, MeshShape shape) {
    const std::int64_t w = shape.width;
    const std::int64_t h = shape.height;
    const std::int64_t columns = shape.periodic ? w : w - 1; // cells along a row
    const std::int64_t gridRows = shape.poles ? h - 2 : h;
    const std::int64_t rowVertices = w + (shape.textured && shape.periodic ? 1 : 0);
    const std::int64_t poleVertices = shape.textured ? columns : 1;
    const std::int64_t relief = gridRows * rowVertices + (shape.poles ? 2 * poleVertices : 0);
    const std::int64_t cellTriangles = 2 * columns * (h - 1) - (shape.poles ? 2 * columns : 0);
    const std::int64_t sideEdges = shape.periodic ? 0 : 2 * (h - 1);
    const std::int64_t endEdges = shape.poles ? 0 : 2 * columns;
    switch (shape.base) {
    case MeshBase::None:
        return {name, shape, u(relief), u(cellTriangles)};
    case MeshBase::Flat:
        return {name, shape, u(relief + 2 * w + 2 * (h - 2) + 1), u(cellTriangles + 3 * (sideEdges + endEdges))};
    case MeshBase::Inner:
        return {name, shape, u(2 * relief), u(2 * cellTriangles + 2 * (sideEdges + endEdges))};
    }
    return {};
}

TEST(MeshLayout, CountsFollowFromRowsAndColumns) {
    const CountCase cases[] = {
        countCase("relief 2x2", {2, 2, false, false, MeshBase::None}),
        countCase("relief 7x5", {7, 5, false, false, MeshBase::None}),
        countCase("flat base 2x2", {2, 2, false, false, MeshBase::Flat}),
        countCase("flat base 3x2", {3, 2, false, false, MeshBase::Flat}),
        countCase("flat base 2x3", {2, 3, false, false, MeshBase::Flat}),
        countCase("flat base 9x6", {9, 6, false, false, MeshBase::Flat}),
        countCase("open turn 3x2", {3, 2, true, false, MeshBase::None}),
        countCase("tube 3x2", {3, 2, true, false, MeshBase::Inner}),
        countCase("tube 8x6", {8, 6, true, false, MeshBase::Inner}),
        countCase("patch 5x4", {5, 4, false, false, MeshBase::Inner}),
        countCase("globe 3x3", {3, 3, true, true, MeshBase::None}),
        countCase("globe 8x7", {8, 7, true, true, MeshBase::None}),
        countCase("lune 2x3", {2, 3, false, true, MeshBase::Inner}),
        countCase("lune 6x5", {6, 5, false, true, MeshBase::Inner}),
        countCase("hollow ball 3x3", {3, 3, true, true, MeshBase::Inner}),
        countCase("hollow ball 8x6", {8, 6, true, true, MeshBase::Inner}),
        countCase("wide 100000x2", {100000, 2, false, false, MeshBase::Flat}),
        countCase("textured plane", {5, 4, false, false, MeshBase::Flat, true}),
        countCase("textured tube 3x2", {3, 2, true, false, MeshBase::Inner, true}),
        countCase("textured open turn 8x6", {8, 6, true, false, MeshBase::None, true}),
        countCase("textured globe 3x3", {3, 3, true, true, MeshBase::None, true}),
        countCase("textured globe 8x7", {8, 7, true, true, MeshBase::None, true}),
        countCase("textured lune 2x3", {2, 3, false, true, MeshBase::Inner, true}),
        countCase("textured lune 6x5", {6, 5, false, true, MeshBase::Inner, true}),
        countCase("textured hollow ball 8x6", {8, 6, true, true, MeshBase::Inner, true}),
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        const core::MeshLayout layout(c.shape);
        EXPECT_EQ(layout.vertexCount(), c.vertices);
        EXPECT_EQ(layout.triangleCount(), c.triangles);
        std::uint64_t listed = 0;
        for (std::int32_t r = 1; r < c.shape.height; ++r) {
            layout.forEachTriangle(r, [&](std::uint64_t a, std::uint64_t b, std::uint64_t d) {
                ++listed;
                EXPECT_LT(std::max({a, b, d}), layout.vertexCount());
            });
        }
        EXPECT_EQ(listed, c.triangles);
    }
}

// Split in texture coordinates, a welded shape has the triangles of its welded layout, in the same
// order, each corner a copy of the welded one: found again from its row and place in the row.
TEST(MeshLayout, ATexturedShapeHasTheWeldedTrianglesOnCopies) {
    constexpr MeshShape kShapes[] = {
        {3, 3, true, true, MeshBase::None, true},   {8, 6, true, true, MeshBase::Inner, true},
        {8, 5, true, false, MeshBase::Inner, true}, {6, 5, false, true, MeshBase::Inner, true},
        {3, 3, false, true, MeshBase::None, true},  {7, 4, true, false, MeshBase::None, true},
    };
    for (const MeshShape& shape : kShapes) {
        SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height) +
                     (shape.periodic ? " turn" : "") + (shape.poles ? " poles" : "") +
                     (shape.base == MeshBase::Inner ? " solid" : ""));
        const core::MeshLayout textured(shape);
        MeshShape weldedShape = shape;
        weldedShape.textured = false;
        const core::MeshLayout welded(weldedShape);
        const auto joined = [&](std::uint64_t v) {
            std::int32_t y = shape.height - 1;
            while (textured.rowStart(y) > v) {
                --y;
            }
            const auto i = static_cast<std::int32_t>(v - textured.rowStart(y));
            return welded.rowStart(y) + static_cast<std::uint64_t>(textured.joinedIndex(y, i));
        };
        using Triangle = std::array<std::uint64_t, 3>;
        std::vector<Triangle> fromCopies, own;
        std::vector<char> used(textured.vertexCount(), 0);
        for (std::int32_t r = 1; r < shape.height; ++r) {
            textured.forEachTriangle(r, [&](std::uint64_t a, std::uint64_t b, std::uint64_t c) {
                fromCopies.push_back({joined(a), joined(b), joined(c)});
                used[a] = used[b] = used[c] = 1;
            });
            welded.forEachTriangle(r, [&](std::uint64_t a, std::uint64_t b, std::uint64_t c) {
                own.push_back({a, b, c});
            });
        }
        EXPECT_EQ(fromCopies, own);
        EXPECT_EQ(std::count(used.begin(), used.end(), 0), 0) << "vertices no triangle uses";
        // And the copies are there.
        EXPECT_GT(textured.vertexCount(), welded.vertexCount());
    }
}

TEST(MeshLayout, ShapesTheImageIsTooSmallForFail) {
    const struct {
        MeshShape shape;
        const char* message;
    } cases[] = {
        {{2, 4, true, false, MeshBase::None}, "at least 3 columns"},
        {{2, 4, true, false, MeshBase::Inner}, "at least 3 columns"},
        {{4, 2, false, true, MeshBase::None}, "at least 3 rows"},
        {{1, 4, false, false, MeshBase::Flat}, "at least 2 x 2"},
        {{4, 0, false, false, MeshBase::None}, "at least 2 x 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            const core::MeshLayout layout(c.shape);
            ADD_FAILURE() << "no failure";
        } catch (const core::ImageError& error) {
            EXPECT_EQ(error.cause(), core::Cause::ImageTooSmall);
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

} // namespace
