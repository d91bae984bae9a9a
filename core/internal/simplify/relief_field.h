// ReliefField: where each pixel's full-resolution vertex lies, by image position and height, for
// measuring how far a simplified mesh strays from the relief.
#pragma once

#include "core/internal/mesh/mesh_rows.h"

#include <array>
#include <cstdint>
#include <vector>

namespace core {

using Point3 = std::array<double, 3>;

class ReliefField {
public:
    // The width x height pixels of the meshed part, placed as MeshRows places them; periodic
    // repeats column 0 as column width, the end of a full turn; poles puts each of the first and
    // last rows on the axis, at a height setPoleRow gives.
    ReliefField(const ReliefGrid& grid, std::int32_t width, std::int32_t height, bool periodic, bool poles);

    // Columns of the field: one more than the image for a full turn.
    std::int32_t columns() const noexcept { return m_columns; }
    std::int32_t rows() const noexcept { return m_height; }
    // Pixels of an image row.
    std::int32_t width() const noexcept { return m_width; }
    bool periodic() const noexcept { return m_periodic; }
    // Whether the first and last rows are each one point on the axis.
    bool poles() const noexcept { return m_poles; }
    // On a plane only the height counts: the error is vertical.
    bool vertical() const noexcept { return m_vertical; }

    // With poles: the heights of the first or last row, which place its pole at their mean. Each
    // is set before a position of its row is asked for.
    void setPoleRow(std::int32_t row, const float* heights) noexcept;

    // The vertex of column x, row (0 at the top) at height h; only its z on a plane.
    Point3 position(std::int32_t x, std::int32_t row, double h) const noexcept;

    // On a sphere, for shaping triangles: the point of column x, row on the unit sphere (a welded
    // pole row's on the axis), and the angles between columns and between rows, in radians.
    bool sphere() const noexcept { return m_surfType == Sphere; }
    Point3 direction(std::int32_t x, std::int32_t row) const noexcept;
    double columnAngle() const noexcept { return m_columnAngle; }
    double rowAngle() const noexcept { return m_rowAngle; }

private:
    std::int32_t m_width;
    std::int32_t m_height;
    std::int32_t m_columns;
    bool m_periodic;
    bool m_poles;
    bool m_vertical;
    std::int32_t m_surfType;
    double m_radius;
    std::vector<double> m_cosA, m_sinA; // per column
    std::vector<double> m_rowZ;         // cylinder: the row's z
    std::vector<double> m_cosB, m_sinB; // sphere: per row
    double m_poleRadius[2] = {};        // sphere with poles: first and last row
    double m_columnAngle = 0.0;         // sphere
    double m_rowAngle = 0.0;            // sphere
};

} // namespace core
