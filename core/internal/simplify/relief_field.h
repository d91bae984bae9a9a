// ReliefField: every pixel's full-resolution vertex, by image position, for measuring how far a
// simplified mesh strays from the relief.
#pragma once

#include "core/internal/mesh/mesh_rows.h"

#include <array>
#include <cstdint>
#include <vector>

namespace core {

using Point3 = std::array<double, 3>;

class ReliefField {
public:
    // heights: the width x height heights of the meshed part, row 0 at the top. grid places them
    // as MeshRows does; periodic repeats column 0 as column width, the end of a full turn; poles
    // puts each of the first and last rows on the axis.
    ReliefField(const ReliefGrid& grid, std::int32_t width, std::int32_t height, bool periodic, bool poles,
                std::vector<float> heights);

    // Columns of the field: one more than the image for a full turn.
    std::int32_t columns() const noexcept { return m_columns; }
    std::int32_t rows() const noexcept { return m_height; }
    bool periodic() const noexcept { return m_periodic; }
    // Whether the first and last rows are each one point on the axis.
    bool poles() const noexcept { return m_poles; }
    // On a plane only the height counts: the error is vertical.
    bool vertical() const noexcept { return m_vertical; }

    // The vertex of column x, row (0 at the top); only its z on a plane.
    Point3 position(std::int32_t x, std::int32_t row) const noexcept;

    // The heights of a row, one per image column.
    const float* rowHeights(std::int32_t row) const noexcept {
        return m_heights.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(m_width);
    }

    // The height of column x, row: the z of a plane's vertex.
    double height(std::int32_t x, std::int32_t row) const noexcept {
        const std::size_t column = static_cast<std::size_t>(x == m_width ? 0 : x);
        return m_heights[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_width) + column];
    }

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
    std::vector<double> m_poleRadius;   // sphere with poles: first and last row
    std::vector<float> m_heights;
};

} // namespace core
