// ReliefField: per-column angles and per-row latitudes worked out once, as the vertex rows do.
#include "core/internal/simplify/relief_field.h"

#include <cmath>

namespace core {

ReliefField::ReliefField(const ReliefGrid& grid, std::int32_t width, std::int32_t height, bool periodic, bool poles)
    : m_width(width),
      m_height(height),
      m_columns(periodic ? width + 1 : width),
      m_periodic(periodic),
      m_poles(poles),
      m_vertical(grid.surfType == Plane),
      m_surfType(grid.surfType),
      m_radius(grid.radius) {
    m_cosA.resize(static_cast<std::size_t>(m_columns));
    m_sinA.resize(static_cast<std::size_t>(m_columns));
    for (std::int32_t x = 0; x < m_columns; ++x) {
        // A full turn divides by the image's width, not by the columns: width 4 gives 0, 90, 180,
        // 270 and 360 degrees, the last for the repeated column.
        const float degrees = periodic ? static_cast<float>(360.0L * x / width)
                                       : timesStep(grid.firstColumn + x, grid.stepU);
        // The angle is rounded to float before its cosine and sine are taken, though both are kept
        // as doubles.
        const long double angle = static_cast<float>(static_cast<long double>(degrees) * grid.degToRad);
        m_cosA[static_cast<std::size_t>(x)] = static_cast<double>(std::cos(angle));
        m_sinA[static_cast<std::size_t>(x)] = static_cast<double>(std::sin(angle));
    }
    m_rowZ.resize(static_cast<std::size_t>(height));
    m_cosB.resize(static_cast<std::size_t>(height));
    m_sinB.resize(static_cast<std::size_t>(height));
    for (std::int32_t row = 0; row < height; ++row) {
        // Row 0 is the top but heights along the axis grow upwards, so the count is flipped:
        // imageHeight 100 and firstRow 10 give row 0 the count 89.
        const float by = timesStep(static_cast<std::int64_t>(grid.imageHeight) - 1 - (grid.firstRow + row), grid.stepV);
        m_rowZ[static_cast<std::size_t>(row)] = by;
        // Half the vertical extent is latitude 0: with an extent of 180 degrees, by = 0 is -90 and
        // by = 90 is the equator.
        const long double latitude =
            static_cast<float>((-static_cast<long double>(grid.verticalExtent) * 0.5L + static_cast<long double>(by)) *
                               grid.degToRad);
        m_cosB[static_cast<std::size_t>(row)] = static_cast<double>(std::cos(latitude));
        m_sinB[static_cast<std::size_t>(row)] = static_cast<double>(std::sin(latitude));
    }
    // On other surfaces both angles stay 0.
    if (m_surfType == Sphere) {
        const long double degrees = periodic ? 360.0L / width : static_cast<long double>(grid.stepU);
        m_columnAngle = static_cast<double>(degrees * grid.degToRad);
        m_rowAngle = static_cast<double>(grid.stepV * grid.degToRad);
    }
}

void ReliefField::setPoleRow(std::int32_t row, const float* heights) noexcept {
    // A welded pole lies on the axis at its row's mean height.
    long double sum = 0.0L;
    for (std::int32_t x = 0; x < m_width; ++x) {
        sum += heights[x];
    }
    // The mean is over m_width, so a full turn's repeated column does not count twice: radius 10
    // with heights 1, 2 and 3 gives 12.
    m_poleRadius[row == 0 ? 0 : 1] = static_cast<float>(m_radius + sum / m_width);
}

Point3 ReliefField::position(std::int32_t x, std::int32_t row, double h) const noexcept {
    if (m_vertical) {
        return {0.0, 0.0, h};
    }
    // Radius plus height is rounded to float and widened again, so distances are measured from a
    // point with single-precision radius.
    const double rho = static_cast<float>(m_radius + h);
    const auto r = static_cast<std::size_t>(row);
    if (m_surfType == Cylinder) {
        return {m_cosA[static_cast<std::size_t>(x)] * rho, m_sinA[static_cast<std::size_t>(x)] * rho, m_rowZ[r]};
    }
    // h and x play no part at a pole, so every column of the row gives the same point. Before
    // setPoleRow the stored radius is 0, which would put the pole at the sphere's centre.
    if (m_poles && (row == 0 || row == m_height - 1)) {
        return {0.0, 0.0, row == 0 ? m_poleRadius[0] : -m_poleRadius[1]};
    }
    // The radius of the row's circle around the axis: at latitude 60 degrees and rho 10 it is 5,
    // with z about 8.66.
    const double ring = m_cosB[r] * rho;
    return {ring * m_cosA[static_cast<std::size_t>(x)], ring * m_sinA[static_cast<std::size_t>(x)], m_sinB[r] * rho};
}

Point3 ReliefField::direction(std::int32_t x, std::int32_t row) const noexcept {
    // Returned exactly, since a rounded cosine near 90 degrees need not be zero and the row's
    // columns would then differ slightly.
    if (m_poles && (row == 0 || row == m_height - 1)) {
        return {0.0, 0.0, row == 0 ? 1.0 : -1.0};
    }
    const auto r = static_cast<std::size_t>(row);
    const auto c = static_cast<std::size_t>(x);
    return {m_cosB[r] * m_cosA[c], m_cosB[r] * m_sinA[c], m_sinB[r]};
}

} // namespace core
