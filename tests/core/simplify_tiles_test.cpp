// The simplifier's tiles: simplified apart, on any number of threads, they make one triangulation
// of the image without a crack, keep every pixel within the bound (a feature on a seam too) and
// share a triangle budget by error. Checked by brute force over the pixels.
#include "core/internal/simplify/greedy_simplifier.h"
#include "core/internal/simplify/triangle_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Rows run from the top here, while mesh points count y from the bottom, so code that meets both
// converts with height - 1 - y.
struct Image {
    std::int32_t width;
    std::int32_t height;
    std::vector<float> heights; // row 0 at the top
    float& at(std::int32_t x, std::int32_t row) {
        // Both factors are widened before the multiplication, so the index is not computed in 32
        // bits. x and row must lie inside the image.
        return heights[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    float at(std::int32_t x, std::int32_t row) const {
        return heights[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

// Hills with a little noise, 0 .. 100.
Image hills(std::int32_t width, std::int32_t height) {
    // Heights start empty and are appended row by row with x innermost, which is the layout at()
    // indexes.
    Image image{width, height, {}};
    std::uint32_t state = 7;
    for (std::int32_t row = 0; row < height; ++row) {
        for (std::int32_t x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps modulo 2^32, so the fixed seed gives the same noise on
            // every run.
            state = state * 1664525u + 1013904223u;
            // The shift leaves 24 bits, so the quotient lies in [0, 1) and the noise in [-0.5,
            // 0.5). With the waves of 40 around 50, heights stay between 9.5 and 90.5.
            const double noise = static_cast<double>(state >> 8) / (1 << 24) - 0.5;
            image.heights.push_back(static_cast<float>(50.0 + 40.0 * std::sin(x / 7.0) * std::cos(row / 5.0) + noise));
        }
    }
    return image;
}

// The callers set one of the two limits and pass 0 for the other: goalOf(0.5, 0, ...) bounds the
// error, goalOf(0, 6000, ...) the triangles.
core::SimplifyGoal goalOf(double maxError, std::uint64_t maxTriangles, std::int32_t tileCells, unsigned threads) {
    core::SimplifyGoal goal;
    goal.maxError = maxError;
    goal.maxTriangles = maxTriangles;
    // As for a solid on a flat base: three triangles for each border edge.
    goal.fileTriangles = [](std::uint64_t relief, std::uint64_t border) { return relief + 3 * border; };
    goal.tileCells = tileCells;
    goal.threads = threads;
    return goal;
}

// The tiles' meshes as one, their points as they are (those between tiles twice).
struct Simplified {
    core::ReliefMesh mesh;
    // The error the simplifier reports itself, kept so that tests can hold it against the one
    // measured by largestError.
    double maxError;
};

Simplified simplify(const Image& image, const core::SimplifyGoal& goal) {
    core::ReliefGrid grid;
    grid.surfType = core::Plane;
    grid.imageWidth = image.width;
    grid.imageHeight = image.height;
    core::ReliefField field(grid, image.width, image.height, false, false);
    // The callback hands over one image row at a time, counted from the top, and only reads the
    // image.
    const core::SimplifiedRelief relief = core::simplifyRelief(
        field,
        [&image](std::int32_t row, float* out) {
            std::copy_n(image.heights.begin() + static_cast<std::ptrdiff_t>(row) * image.width, image.width, out);
        },
        goal);
    Simplified joined{{}, relief.maxError};
    for (const core::ReliefMesh& part : relief.parts) {
        // Taken before the part's points are appended, since each part numbers its points from 0.
        // After a first part of 10 points, triangle {0, 1, 2} of the second becomes {10, 11, 12}.
        const auto base = static_cast<std::uint32_t>(joined.mesh.points.size());
        joined.mesh.points.insert(joined.mesh.points.end(), part.points.begin(), part.points.end());
        for (const auto& t : part.triangles) {
            joined.mesh.triangles.push_back({base + t[0], base + t[1], base + t[2]});
        }
    }
    return joined;
}

using Key = std::pair<std::int32_t, std::int32_t>;

// Naming a vertex by its pixel instead of its index makes the two copies of a seam point equal, so
// edges can be matched across tiles.
Key keyOf(const core::ReliefMesh& mesh, std::uint32_t v) {
    return {mesh.points[v].x, mesh.points[v].y};
}

// Twice the signed area of a, b, c: positive when counter-clockwise with y upward, 0 when they lie
// on a line. (0, 0), (1, 0), (0, 1) gives 1. The products are taken in 64 bits because coordinates
// near 1048575 would overflow 32.
std::int64_t orient(Key a, Key b, Key c) {
    return static_cast<std::int64_t>(b.first - a.first) * (c.second - a.second) -
           static_cast<std::int64_t>(b.second - a.second) * (c.first - a.first);
}

// What keeps mesh from being one triangulation of the w x h rectangle, its points taken by pixel:
// a triangle turned the wrong way, an edge inside that only one triangle has (a crack, or a
// T-junction where a vertex of one side is not a vertex of the other), an edge used twice the same
// way, or an area other than the rectangle's.
std::vector<std::string> triangulationProblems(const core::ReliefMesh& mesh, std::int32_t w, std::int32_t h) {
    std::vector<std::string> problems;
    std::map<std::pair<Key, Key>, int> edges;
    std::int64_t area = 0;
    for (const auto& t : mesh.triangles) {
        const Key k[3] = {keyOf(mesh, t[0]), keyOf(mesh, t[1]), keyOf(mesh, t[2])};
        const std::int64_t twice = orient(k[0], k[1], k[2]);
        // A triangle without area is reported here too, not only one turned over.
        if (twice <= 0) {
            problems.push_back("not counter-clockwise");
        }
        area += twice;
        for (int i = 0; i < 3; ++i) {
            // Edges keep their direction. Two counter-clockwise neighbours run along their shared
            // edge in opposite directions, so in a sound mesh each directed edge occurs once.
            ++edges[{k[i], k[(i + 1) % 3]}];
        }
    }
    // Both ends must lie on the same side of the rectangle; an edge that cuts a corner from one
    // side to another is still an inside edge.
    auto onBorder = [w, h](Key a, Key b) {
        return (a.first == b.first && (a.first == 0 || a.first == w - 1)) ||
               (a.second == b.second && (a.second == 0 || a.second == h - 1));
    };
    for (const auto& [edge, uses] : edges) {
        if (uses > 1) {
            problems.push_back("edge used twice the same way");
        }
        // At a T-junction one side has (16, 0)-(16, 8) and the other (16, 8)-(16, 4) and (16,
        // 4)-(16, 0). None of the three finds its reverse, so all are listed.
        if (edges.count({edge.second, edge.first}) == 0 && !onBorder(edge.first, edge.second)) {
            problems.push_back("open edge inside from (" + std::to_string(edge.first.first) + ", " +
                               std::to_string(edge.first.second) + ") to (" + std::to_string(edge.second.first) + ", " +
                               std::to_string(edge.second.second) + ")");
        }
    }
    // Comparing doubled areas keeps the test in exact integers: 40 x 30 pixels must give 2 * 39 *
    // 29 = 2262. An empty mesh has no edges to fault and is caught only here.
    if (area != 2 * static_cast<std::int64_t>(w - 1) * (h - 1)) {
        problems.push_back("area " + std::to_string(area));
    }
    return problems;
}

// The largest vertical distance of a pixel from the mesh, each pixel interpolated in a triangle
// that holds it; infinite when a pixel lies in none.
double largestError(const core::ReliefMesh& mesh, const Image& image) {
    std::vector<char> covered(image.heights.size(), 0);
    double largest = 0.0;
    // Converts a mesh point's y, counted from the bottom, to the image's row.
    auto heightAt = [&image](Key p) { return static_cast<double>(image.at(p.first, image.height - 1 - p.second)); };
    for (const auto& t : mesh.triangles) {
        const Key k[3] = {keyOf(mesh, t[0]), keyOf(mesh, t[1]), keyOf(mesh, t[2])};
        const auto area = static_cast<double>(orient(k[0], k[1], k[2]));
        // The whole bounding box is scanned, both ends included, so that pixels on vertices and
        // edges are measured as well.
        for (std::int32_t y = std::min({k[0].second, k[1].second, k[2].second});
             y <= std::max({k[0].second, k[1].second, k[2].second}); ++y) {
            for (std::int32_t x = std::min({k[0].first, k[1].first, k[2].first});
                 x <= std::max({k[0].first, k[1].first, k[2].first}); ++x) {
                const Key p{x, y};
                // Each weight is twice the area of the triangle that p forms with the side
                // opposite that vertex. The three add up to area; at p = k[0] they are area, 0, 0,
                // which gives the height of k[0] itself.
                const std::int64_t w0 = orient(k[1], k[2], p), w1 = orient(k[2], k[0], p), w2 = orient(k[0], k[1], p);
                // Zero is let through, so a pixel on a shared edge is checked in both triangles.
                if (w0 < 0 || w1 < 0 || w2 < 0) {
                    continue;
                }
                const double onMesh = (static_cast<double>(w0) * heightAt(k[0]) +
                                       static_cast<double>(w1) * heightAt(k[1]) +
                                       static_cast<double>(w2) * heightAt(k[2])) /
                                      area;
                largest = std::max(largest, std::fabs(heightAt(p) - onMesh));
                covered[static_cast<std::size_t>(image.height - 1 - y) * static_cast<std::size_t>(image.width) +
                        static_cast<std::size_t>(x)] = 1;
            }
        }
    }
    // One uncovered pixel makes the result infinite, which fails any comparison with a finite
    // bound.
    return std::count(covered.begin(), covered.end(), 0) == 0 ? largest : HUGE_VAL;
}

// Counts directed edges whose reverse is absent. A square of two triangles has six, the diagonal
// cancels out, and four remain. A crack inside would be counted too, so the number means the
// border only for a mesh that triangulationProblems accepts.
std::uint64_t borderEdges(const core::ReliefMesh& mesh) {
    std::map<std::pair<Key, Key>, int> edges;
    for (const auto& t : mesh.triangles) {
        for (int i = 0; i < 3; ++i) {
            ++edges[{keyOf(mesh, t[i]), keyOf(mesh, t[(i + 1) % 3])}];
        }
    }
    return static_cast<std::uint64_t>(std::count_if(edges.begin(), edges.end(), [&edges](const auto& e) {
        return edges.count({e.first.second, e.first.first}) == 0;
    }));
}

bool hasPoint(const core::ReliefMesh& mesh, Key p) {
    return std::any_of(mesh.points.begin(), mesh.points.end(),
                       [p](const core::GridPoint& q) { return q.x == p.first && q.y == p.second; });
}

struct TileCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    std::int32_t tileCells;
    double error;
};

// The bound of 1000 exceeds the whole height range, so no pixel's error can call for a point and
// the case tests the joining of tiles by itself.
constexpr TileCase kTileCases[] = {
    {"one tile", 40, 30, 512, 0.5},
    {"3 x 2 tiles", 70, 50, 24, 0.5},
    {"thin tiles", 90, 20, 8, 2.0},
    {"tiles of one cell", 9, 7, 1, 0.25},
    {"everything within the bound", 60, 40, 16, 1000.0},
};

TEST(SimplifyTiles, TilesJoinIntoOneTriangulationWithinTheBound) {
    for (const TileCase& c : kTileCases) {
        SCOPED_TRACE(c.name);
        const Image image = hills(c.width, c.height);
        const Simplified relief = simplify(image, goalOf(c.error, 0, c.tileCells, 2));
        EXPECT_EQ(triangulationProblems(relief.mesh, c.width, c.height), std::vector<std::string>{});
        const double largest = largestError(relief.mesh, image);
        EXPECT_LE(largest, c.error);
        EXPECT_NEAR(relief.maxError, largest, 1e-9) << "the reported error is the largest one";
    }
}

TEST(SimplifyTiles, AFeatureOnASeamStaysWithinTheBound) {
    // Tiles of 16 cells on 49 x 33 pixels meet at columns 16 and 32 and at row 16 (from the bottom).
    struct Spike {
        const char* name;
        std::int32_t x;
        std::int32_t y;
        float height; // above the flat rest
    };
    // 20 lies far above the bound of 0.5 and 0.375 below it. 10.375 is exact in a float, so
    // rounding does not blur the last case.
    constexpr Spike kSpikes[] = {{"on a column between tiles", 16, 9, 20.0f},
                                 {"on a row between tiles", 25, 16, 20.0f},
                                 {"where four tiles meet", 32, 16, 20.0f},
                                 {"next to a seam", 17, 16, 20.0f},
                                 {"within the bound on a seam", 16, 9, 0.375f}};
    for (const Spike& s : kSpikes) {
        SCOPED_TRACE(s.name);
        Image image{49, 33, std::vector<float>(49 * 33, 10.0f)};
        image.at(s.x, image.height - 1 - s.y) += s.height;
        const Simplified relief = simplify(image, goalOf(0.5, 0, 16, 2));
        EXPECT_EQ(triangulationProblems(relief.mesh, image.width, image.height), std::vector<std::string>{});
        // A lone spike above the bound can be met only by a vertex on it, since interpolating
        // between flat vertices gives 10. At 0.375 the flat mesh is already good enough, so a
        // point there would be wasted.
        EXPECT_EQ(hasPoint(relief.mesh, {s.x, s.y}), s.height > 0.5f);
        const double largest = largestError(relief.mesh, image);
        EXPECT_LE(largest, 0.5);
        EXPECT_NEAR(relief.maxError, largest, 1e-9) << "the reported error is the largest one";
    }
}

TEST(SimplifyTiles, TheSameMeshOnAnyNumberOfThreads) {
    const Image image = hills(100, 80);
    // Both ways of stopping are covered, each with one thread as the reference.
    for (const core::SimplifyGoal& goal : {goalOf(0.5, 0, 16, 1), goalOf(0, 6000, 32, 1)}) {
        SCOPED_TRACE(goal.maxError > 0 ? "maximum error" : "triangle budget");
        const Simplified one = simplify(image, goal);
        for (const unsigned threads : {2u, 3u, 8u}) {
            SCOPED_TRACE(threads);
            core::SimplifyGoal more = goal;
            more.threads = threads;
            const Simplified other = simplify(image, more);
            // The sizes must agree before the loop below indexes both meshes. Triangles are
            // compared with their indices, so the order of parts, points and triangles must not
            // depend on the threads either.
            ASSERT_EQ(other.mesh.points.size(), one.mesh.points.size());
            ASSERT_EQ(other.mesh.triangles, one.mesh.triangles);
            for (std::size_t i = 0; i < one.mesh.points.size(); ++i) {
                EXPECT_EQ(keyOf(other.mesh, static_cast<std::uint32_t>(i)),
                          keyOf(one.mesh, static_cast<std::uint32_t>(i)));
            }
            // Compared without a tolerance: the thread count may not change even the last bit.
            EXPECT_EQ(other.maxError, one.maxError);
        }
    }
}

TEST(SimplifyTiles, TilesShareATriangleBudgetByError) {
    // Flat but for hills in one corner: the tile that holds them needs nearly all of the budget.
    // 161 x 121 pixels in tiles of 80 cells: four, meeting at (80, 60).
    Image image = hills(161, 121);
    for (std::int32_t row = 0; row < image.height; ++row) {
        for (std::int32_t x = 0; x < image.width; ++x) {
            // Hills remain in columns 0 to 50 of rows 0 to 40, which is y 80 to 120 from the
            // bottom: left of column 80 and above y 60, so inside a single tile.
            if (x > 50 || row > 40) {
                image.at(x, row) = 50.0f;
            }
        }
    }
    for (const std::uint64_t budget : {2000u, 3000u}) {
        SCOPED_TRACE(budget);
        // Tiles of 1000 cells exceed the image, so this run is one mesh without seams, the
        // yardstick for the tiled one.
        const Simplified whole = simplify(image, goalOf(0, budget, 1000, 2));
        const Simplified tiled = simplify(image, goalOf(0, budget, 80, 2));
        // The surface is flat around (80, 60), so a point there comes from the tile corners and
        // shows that the image was really split. Otherwise the comparison below would set one mesh
        // against itself.
        ASSERT_TRUE(hasPoint(tiled.mesh, {80, 60})) << "four tiles";
        EXPECT_EQ(triangulationProblems(tiled.mesh, image.width, image.height), std::vector<std::string>{});
        // The same count as fileTriangles in goalOf, worked out again from the finished mesh.
        const std::uint64_t file = tiled.mesh.triangles.size() + 3 * borderEdges(tiled.mesh);
        EXPECT_LE(file, budget);
        EXPECT_GT(file, budget * 9 / 10) << "the budget should be nearly used";
        const double largest = largestError(tiled.mesh, image);
        EXPECT_NEAR(tiled.maxError, largest, 1e-9);
        EXPECT_LE(largest, 1.25 * whole.maxError) << "the tiles should share the budget as one mesh would";
    }
}

TEST(SimplifyTiles, TriangleRowsHoldThePixelsInsideOrOnAnEdge) {
    // Random triangles in boxes small and large, near the origin and near the largest image
    // width, clipped or not, against the signs of the three edge functions at every pixel.
    struct Box {
        std::int32_t origin;
        std::int32_t size;
        int every; // one triangle in this many
    };
    // The large box takes every 100th i, 20 triangles instead of 2000, because the check visits
    // all 1500 x 1500 pixels for each.
    constexpr Box kBoxes[] = {{0, 9, 1}, {0, 60, 1}, {1048575 - 60, 60, 1}, {0, 1500, 100}};
    std::uint32_t state = 99;
    auto next = [&state](std::int32_t below) {
        // The low bits of such a generator repeat after short periods, so they are dropped before
        // the remainder is taken.
        state = state * 1664525u + 1013904223u;
        return static_cast<std::int32_t>((state >> 8) % static_cast<std::uint32_t>(below));
    };
    for (const Box& box : kBoxes) {
        SCOPED_TRACE(box.size);
        for (int i = 0; i < 2000; i += box.every) {
            Key k[3];
            for (Key& p : k) {
                p = {box.origin + next(box.size), box.origin + next(box.size)};
            }
            if (orient(k[0], k[1], k[2]) == 0) {
                continue;
            }
            // Swapping two vertices flips the sign of the area. Inside then means that all three
            // edge functions are at least 0, as the check below assumes.
            if (orient(k[0], k[1], k[2]) < 0) {
                std::swap(k[1], k[2]);
            }
            // An odd i draws the clip in by one pixel on every side, an even i leaves the whole
            // box. With steps of 100, i stays even.
            const std::int32_t low = box.origin + (i % 2), high = box.origin + box.size - 1 - (i % 2);
            const core::RowClip clip{low, high, low, high};
            core::TriangleRows rows({k[0].first, k[0].second}, {k[1].first, k[1].second}, {k[2].first, k[2].second},
                                    clip);
            std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> spans;
            std::int32_t y = 0, first = 0, last = 0;
            while (rows.next(y, first, last)) {
                // The map would silently overwrite a repeated row, so it is looked up first. Rows
                // may come in any order.
                EXPECT_EQ(spans.count(y), 0u) << "row " << y << " twice";
                spans[y] = {first, last};
            }
            std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> expected;
            for (std::int32_t py = low; py <= high; ++py) {
                for (std::int32_t px = low; px <= high; ++px) {
                    const Key p{px, py};
                    if (orient(k[0], k[1], p) >= 0 && orient(k[1], k[2], p) >= 0 && orient(k[2], k[0], p) >= 0) {
                        // insert leaves an existing entry alone, so first stays at the leftmost
                        // pixel while second moves on: pixels 3, 4, 5 give {3, 3}, {3, 4}, {3, 5}.
                        // A row without pixels gets no entry, so TriangleRows must not return one
                        // for it.
                        expected.insert({py, {px, px}}).first->second.second = px;
                    }
                }
            }
            ASSERT_EQ(spans, expected) << "(" << k[0].first << ", " << k[0].second << ") (" << k[1].first << ", "
                                       << k[1].second << ") (" << k[2].first << ", " << k[2].second << ")";
        }
    }
}

} // namespace
