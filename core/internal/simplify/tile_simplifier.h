// TileSimplifier: greedy insertion inside one rectangle of the image, a tile. Its four sides are
// border lines, each simplified by itself (so a neighbour that shares one keeps the same points
// on it); inside, the pixel farthest from the mesh goes in next.
#pragma once

#include "core/internal/simplify/delaunay_mesh.h"
#include "core/internal/simplify/relief_field.h"
#include "core/internal/simplify/worst_first.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace core {

// A rectangle of the field: columns x0 .. x0 + width - 1, rows y0 .. y0 + height - 1 counted up
// from the bottom row; both sizes at least 2.
struct TileRect {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// A tile's heights: its top row at top, each row stride floats below the one above; for a full
// turn the column after the image's last is its first again.
struct TileHeights {
    const float* top = nullptr;
    std::ptrdiff_t stride = 0;
};

// What the simplified relief is made of: pixels of the field (y up) and counter-clockwise
// triangles of them.
struct ReliefMesh {
    std::vector<GridPoint> points;
    std::vector<std::array<std::uint32_t, 3>> triangles;
};

class TileSimplifier {
public:
    TileSimplifier(const TileSimplifier&) = delete;
    TileSimplifier& operator=(const TileSimplifier&) = delete;

    // Triangles whose pixels all lie within floor of the mesh are never split.
    TileSimplifier(const ReliefField& field, const TileRect& rect, const TileHeights& heights, double floor);

    // Inserts the points of the sides that their lines keep at a larger error than level.
    void insertSides(double level);

    // Adds what a weld needs of the mesh of a tile that is the whole field: columns 0, W / 3 and
    // 2W / 3 on a ring that has fewer than three, the middle row of a globe, or the middle of a
    // sphere's two meridians.
    void closeWelds();

    // Inserts the worst pixel inside while it lies more than level from the mesh.
    void insertInside(double level);

    std::int32_t triangleCount() const noexcept { return m_mesh.triangleCount(); }
    // Points inserted on the field's border, besides the tile's corners.
    std::uint64_t borderPoints() const noexcept { return m_borderPoints; }

    // The largest distance of a pixel from the mesh: inside, and on the sides at the level they
    // were last inserted at.
    double maxError() const;

    // Adds the tile's points (in the field) and triangles to mesh.
    void appendTo(ReliefMesh& mesh) const;

    // What simplifyTile leaves besides the mesh.
    struct Result {
        double maxError = 0.0;
        std::uint64_t triangles = 0;
        std::uint64_t borderPoints = 0;
    };

private:
    struct Scan {
        double worst = 0.0;
        std::uint32_t candidate = 0;
    };

    // Scans every triangle, once the sides are in.
    void prepare();
    void rescan(std::int32_t t);
    // The worst pixel strictly inside the tile of triangle t (triangle_scan.cpp).
    Scan scan(std::int32_t t) const;
    template <bool kVertical, bool kLeaveOutCorners>
    Scan scanRows(const GridPoint (&q)[3]) const;
    const float* row(std::int32_t y) const noexcept { return m_rows + static_cast<std::ptrdiff_t>(y) * m_rect.width; }
    std::int32_t fieldRow(std::int32_t y) const noexcept { return m_field.rows() - 1 - (m_rect.y0 + y); }
    Point3 position(std::int32_t x, std::int32_t y) const noexcept {
        return m_field.position(m_rect.x0 + x, fieldRow(y), row(y)[x]);
    }
    bool onFieldBorder(const GridPoint& p) const noexcept;
    // The vertices of the side from corner from, count pixels in steps of (dx, dy).
    std::vector<Point3> sideLine(GridPoint from, std::int32_t dx, std::int32_t dy, std::int32_t count) const;
    // Inserts p (tile coordinates) unless it is a vertex already.
    void insertPoint(const GridPoint& p);
    void closeRing(std::int32_t y);
    std::ptrdiff_t distinctColumns(std::int32_t first, std::int32_t last) const;

    struct SidePoint {
        GridPoint point;
        double level;
    };

    const ReliefField& m_field;
    TileRect m_rect;
    // The tile's own copy of its heights, bottom row first: close together, and without the
    // power-of-two stride of image rows that maps a column of pixels onto few cache sets.
    std::vector<float> m_heights;
    const float* m_rows;
    double m_floor;
    DelaunayMesh m_mesh;
    WorstFirst m_heap;
    std::vector<float> m_errors;    // per triangle, rounded up
    std::vector<SidePoint> m_sides; // in order around the tile
    double m_sideLevel;             // the level the sides were last inserted at
    std::vector<std::int32_t> m_changed;
    std::int32_t m_walkFrom = 0;
    bool m_scanned = false;
    std::uint64_t m_borderPoints = 0;
};

// The tile within error, sides first, into part; closeWelds for a tile that is the whole field.
TileSimplifier::Result simplifyTile(const ReliefField& field, const TileRect& rect, const TileHeights& heights,
                                    double error, bool closeWelds, ReliefMesh& part);

} // namespace core
