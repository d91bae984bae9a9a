// The triangle counts the view shows.
#include "core/view_mesh.h"

#include <gtest/gtest.h>

namespace {

// Gives viewTriangleText meshes that hold only index and triangle counts, and compares the whole
// text. Exact counts get thousands separators, and simplified ones are shortened on both sides.
struct Case {
    std::uint64_t shown;
    std::uint64_t file;
    bool simplified;
    const char* text;
};

// The unit is chosen after rounding: 999960 would round to 1000.0 k and so reads 1.0 M, while
// 999949 stays 999.9 k.
constexpr Case kCases[] = {
    {0, 0, false, "0 triangles"},
    {1, 1, false, "1 triangle"},
    {2, 2, false, "2 triangles"},
    {999, 999, false, "999 triangles"},
    {5390, 5390, false, "5,390 triangles"},
    {1234567, 1234567, false, "1,234,567 triangles"},
    {1000000, 33538050, true, "shown at 1.0 M of 33.5 M triangles"},
    {999960, 536821760, true, "shown at 1.0 M of 536.8 M triangles"},
    {512, 2046, true, "shown at 512 of 2.0 k triangles"},
    {20000, 522242, true, "shown at 20.0 k of 522.2 k triangles"},
    {999949, 1130000000, true, "shown at 999.9 k of 1.1 G triangles"},
    {0, 1, true, "shown at 0 of 1 triangle"},
};

TEST(ViewText, CountsAsTheViewShowsThem) {
    for (const Case& c : kCases) {
        core::ViewMesh mesh;
        mesh.indices.assign(3 * c.shown, 0);
        mesh.fileTriangles = c.file;
        mesh.simplified = c.simplified;
        EXPECT_EQ(core::viewTriangleText(mesh), c.text);
    }
}

} // namespace
