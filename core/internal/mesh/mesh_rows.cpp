// MeshRows: relief, welded poles and a solid's base, row by row.
#include "core/internal/mesh/mesh_rows.h"

#include <cmath>
#include <cstddef>

namespace core {

namespace {

std::vector<float> columnBases(const MeshShape& shape, const ReliefGrid& grid) {
    std::vector<float> bx(static_cast<std::size_t>(shape.width));
    for (std::int32_t x = 0; x < shape.width; ++x) {
        // A full turn puts its columns 360 / W degrees apart, so the last cell reaches the first.
        bx[static_cast<std::size_t>(x)] = shape.periodic ? static_cast<float>(360.0L * x / shape.width)
                                                         : timesStep(grid.firstColumn + x, grid.stepU);
    }
    return bx;
}

float fraction(std::int64_t n, std::int32_t whole) {
    return static_cast<float>(static_cast<long double>(n) / static_cast<long double>(whole - 1));
}

// u of a column of the meshed part, or of a point between columns: a full turn's W columns split
// the picture into W equal cells, the last one reaching u = 1 at the seam.
float columnU(long double x, const MeshShape& shape, const ReliefGrid& grid) {
    if (shape.periodic) {
        return static_cast<float>(x / static_cast<long double>(shape.width));
    }
    return static_cast<float>((static_cast<long double>(grid.firstColumn) + x) /
                              static_cast<long double>(grid.imageWidth - 1));
}

} // namespace

MeshRows::MeshRows(const MeshLayout& layout, const ReliefGrid& grid)
    : m_layout(layout),
      m_grid(grid),
      m_bx(columnBases(layout.shape(), grid)),
      m_mapper(grid.surfType, grid.radius, grid.verticalExtent, m_bx, grid.degToRad) {
    const MeshShape& shape = layout.shape();
    const auto w = static_cast<std::size_t>(shape.width);
    m_u.resize(w);
    for (std::size_t x = 0; x < w; ++x) {
        m_u[x] = columnU(static_cast<long double>(x), shape, grid);
    }
    if (layout.splitPoles()) {
        m_poleU.resize(static_cast<std::size_t>(layout.cells()));
        for (std::size_t x = 0; x < m_poleU.size(); ++x) {
            m_poleU[x] = columnU(static_cast<long double>(x) + 0.5L, shape, grid);
        }
    }
    m_bz.resize(w);
    m_valid.assign(w, 1);
    m_nodes.resize(w);
    m_baseHeight = static_cast<float>(grid.baseLevel);
    m_baseBz.assign(w, m_baseHeight);
    m_pixelHeights.entries.resize(std::size_t{1} << HeightMapping::PixelHeightCache::kBits);
}

void MeshRows::makeRow(std::int32_t y, const double* values, MeshVertex* out) {
    const MeshShape& shape = m_layout.shape();
    const auto w = static_cast<std::size_t>(shape.width);
    const std::int64_t rowsBelow = static_cast<std::int64_t>(m_grid.imageHeight) - 1 - (m_grid.firstRow + y);
    const float by = timesStep(rowsBelow, m_grid.stepV);
    const float v = fraction(rowsBelow, m_grid.imageHeight);
    m_grid.heights.heightsOf(values, m_bz.data(), w, m_pixelHeights);
    bool anyValid = true;
    if (m_grid.holes) {
        anyValid = false;
        for (std::size_t x = 0; x < w; ++x) {
            m_valid[x] = !std::isnan(values[x]);
            anyValid = anyValid || m_valid[x];
        }
    }
    MeshVertex* base = out + m_layout.reliefSize(y);
    if (m_layout.isPole(y)) {
        // The whole row meets in one point on the axis, at the row's mean height.
        long double sum = 0.0L;
        for (const float bz : m_bz) {
            sum += bz;
        }
        const float sign = y == 0 ? 1.0f : -1.0f;
        const auto rho = static_cast<float>(m_grid.radius + sum / static_cast<long double>(w));
        out[0] = MeshVertex{{0.0f, 0.0f, sign * rho}, {}, {0.5f, v}, anyValid};
        if (shape.base == MeshBase::Inner) {
            const auto inner = static_cast<float>(static_cast<long double>(m_grid.radius) + m_baseHeight);
            base[0] = MeshVertex{{0.0f, 0.0f, sign * inner}, {}, {0.5f, v}};
        }
        // The same point once per cell column, each in the middle of its cell in u.
        for (std::size_t x = 0; x < m_poleU.size(); ++x) {
            out[x] = out[0];
            out[x].texCoord[0] = m_poleU[x];
            if (shape.base == MeshBase::Inner) {
                base[x] = base[0];
                base[x].texCoord[0] = m_poleU[x];
            }
        }
        return;
    }
    // A normal is set once both rows around its vertex are known, and read only then.
    for (std::size_t x = 0; x < w; ++x) {
        MeshVertex& vertex = out[x];
        vertex.texCoord[0] = m_u[x];
        vertex.texCoord[1] = v;
        vertex.valid = m_valid[x] != 0;
    }
    // Straight into the records' positions.
    m_mapper.mapRow(by, m_bz.data(),
                    NodesOut{reinterpret_cast<char*>(out) + offsetof(MeshVertex, position), sizeof(MeshVertex)});
    const bool seam = m_layout.splitSeam();
    if (seam) {
        out[w] = out[0];
        out[w].texCoord[0] = 1.0f;
    }
    switch (shape.base) {
    case MeshBase::Inner:
        m_mapper.mapRow(by, m_baseBz.data(), m_nodes.data());
        for (std::size_t x = 0; x < w; ++x) {
            base[x] = MeshVertex{m_nodes[x], {}, {m_u[x], v}};
        }
        if (seam) {
            base[w] = MeshVertex{m_nodes[0], {}, {1.0f, v}};
        }
        break;
    case MeshBase::Flat:
        if (m_layout.baseSize(y) == shape.width) {
            for (std::size_t x = 0; x < w; ++x) {
                base[x] = MeshVertex{{m_bx[x], by, m_baseHeight}, {}, {m_u[x], v}};
            }
        } else {
            base[0] = MeshVertex{{m_bx[0], by, m_baseHeight}, {}, {m_u[0], v}};
            base[1] = MeshVertex{{m_bx[w - 1], by, m_baseHeight}, {}, {m_u[w - 1], v}};
        }
        break;
    case MeshBase::None:
        break;
    }
}

MeshVertex MeshRows::middle() const {
    const MeshShape& shape = m_layout.shape();
    const std::int64_t top = static_cast<std::int64_t>(m_grid.imageHeight) - 1 - m_grid.firstRow;
    const long double x = (static_cast<long double>(m_bx.front()) + m_bx.back()) / 2;
    const long double y =
        (static_cast<long double>(timesStep(top, m_grid.stepV)) + timesStep(top - (shape.height - 1), m_grid.stepV)) /
        2;
    return MeshVertex{{static_cast<float>(x), static_cast<float>(y), m_baseHeight}, {}, {0.5f, 0.5f}};
}

} // namespace core
