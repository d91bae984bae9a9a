// MeshPlan: the first pass of a run and what follows from it.
#include "core/internal/run/mesh_plan.h"

#include "core/error.h"
#include "core/internal/mesh/number_text.h"
#include "core/internal/run/scale_factor.h"
#include "core/surfaces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace core {

MeshPlan::MeshPlan(const GenerationParams& params, const HeightRows& rows, std::shared_ptr<const MeshTexture> texture)
    : m_params(params), m_rows(rows), m_texture(std::move(texture)) {
    m_min = std::numeric_limits<double>::infinity();
    m_max = -std::numeric_limits<double>::infinity();
}

MeshShape MeshPlan::shape() const {
    const MeshOptions& options = m_params.Mesh;
    MeshShape shape;
    shape.width = m_rows.width();
    shape.height = m_rows.height();
    shape.periodic = options.weld && isCurved(m_params.SurfType) && m_params.U == 360;
    shape.poles = options.weld && m_params.SurfType == Sphere && m_params.V == 180;
    if (options.solid > 0.0) {
        shape.base = isCurved(m_params.SurfType) ? MeshBase::Inner : MeshBase::Flat;
    }
    // STL lists no vertices, so it has no texture coordinates to split a weld for.
    shape.textured = options.texCoords() && options.format != MeshFormat::Stl;
    // A region welds only what it holds: a full turn needs every column, a pole its row.
    if (shape.periodic && m_rows.width() != m_rows.imageWidth()) {
        throw SettingsError("{weld} joins a full turn only when the region spans the image's whole width",
                            Cause::RegionOutside);
    }
    if (shape.poles && m_rows.height() != m_rows.imageHeight()) {
        throw SettingsError("{weld} joins the poles only when the region spans the image's whole height",
                            Cause::RegionOutside);
    }
    return shape;
}

void MeshPlan::addRow(std::int32_t y, const double* values) {
    const auto w = static_cast<std::size_t>(m_rows.width());
    // Without a branch: a value that is not a number compares false, so it leaves both as they are.
    double lowest = m_min;
    double highest = m_max;
    std::size_t valid = 0;
    for (std::size_t x = 0; x < w; ++x) {
        const double value = values[x];
        lowest = value < lowest ? value : lowest;
        highest = highest < value ? value : highest;
        valid += value == value ? 1 : 0;
    }
    m_min = lowest;
    m_max = highest;
    m_valid += valid;
    if (!holes() || m_rows.width() < 2 || m_rows.height() < 2) {
        return;
    }
    if (y == 0) {
        // Copies in texture coordinates leave out the triangles their welded vertices do.
        m_holeLayout.emplace(MeshLayout(shape()).joinedShape());
    }
    const MeshLayout& layout = *m_holeLayout;
    m_below.assign(static_cast<std::size_t>(layout.rowSize(y)), MeshVertex{});
    bool anyValid = false;
    for (std::size_t x = 0; x < w; ++x) {
        anyValid = anyValid || !std::isnan(values[x]);
    }
    if (layout.isPole(y)) {
        m_below[0].valid = anyValid; // the pole stands for the whole row
    } else {
        for (std::size_t x = 0; x < w; ++x) {
            m_below[x].valid = !std::isnan(values[x]);
        }
    }
    if (y > 0) {
        const PairVertices pair{layout.rowStart(y - 1), m_above, layout.rowStart(y), m_below, nullptr};
        layout.forEachTriangle(y, [&](std::uint64_t a, std::uint64_t b, std::uint64_t c) {
            if (!pair.at(a).valid || !pair.at(b).valid || !pair.at(c).valid) {
                ++m_omitted;
            }
        });
    }
    std::swap(m_above, m_below);
}

void MeshPlan::checkRadius(float lowest) const {
    if (!isCurved(m_params.SurfType)) {
        return;
    }
    const double radius = m_params.R + static_cast<double>(lowest);
    if (m_params.Mesh.weld && radius <= 0.0) {
        throw ImageError("the lowest point lies at radius " + numberText(radius) + ", at or through the axis",
                         Cause::ThroughAxis);
    }
    if (m_params.Mesh.solid > 0.0 && radius - m_params.Mesh.solid <= 0.0) {
        throw SettingsError("{solid} " + numberText(m_params.Mesh.solid) + " puts the inner surface at radius " +
                                numberText(radius - m_params.Mesh.solid) + "; it must be above 0",
                            Cause::ThroughAxis);
    }
}

void MeshPlan::finish() {
    const float stepU =
        scaleFactor(m_params.U, static_cast<std::int64_t>(m_rows.imageWidth()) - 1, Cause::ImageTooSmall, kTooNarrow);
    const float stepV =
        scaleFactor(m_params.V, static_cast<std::int64_t>(m_rows.imageHeight()) - 1, Cause::ImageTooSmall, kTooLow);
    // The exact OBJ's rule for pixel values starts from the widest range, and an image without
    // pixels keeps it: its mesh is empty rather than a failure.
    const bool exactRule = m_rows.pixelValues() && !m_params.Mesh.any() && !m_params.Raster.any();
    if (exactRule && (m_rows.width() == 0 || m_rows.height() == 0)) {
        m_layout.emplace(MeshLayout::withoutPixels(m_rows.width(), m_rows.height()));
        m_min = 16777215;
        m_max = 0;
    } else {
        m_layout.emplace(shape());
        if (m_valid == 0) {
            throw ImageError("no pixel of the image has data", Cause::NoHeightData);
        }
    }
    HeightMapping heights;
    heights.hmin = m_params.Hmin;
    heights.hmax = m_params.Hmax;
    heights.valueMin = m_min;
    heights.valueMax = m_max;
    if (m_params.Raster.zScale) {
        heights.kind = HeightMapping::Kind::Scaled;
        heights.zScale = *m_params.Raster.zScale;
    } else if (m_rows.pixelValues()) {
        heights.kind = HeightMapping::Kind::Pixel;
        heights.pixMin = static_cast<std::int32_t>(m_min);
        heights.heightScale = scaleFactor(static_cast<std::int64_t>(m_params.Hmax) - m_params.Hmin,
                                          static_cast<std::int64_t>(m_max) - heights.pixMin, Cause::FlatImage, kFlat);
    } else {
        heights.kind = HeightMapping::Kind::Linear;
        if (m_max == m_min) {
            scaleFactor(static_cast<std::int64_t>(m_params.Hmax) - m_params.Hmin, 0, Cause::FlatImage, kFlat);
        }
        heights.linearScale = (static_cast<long double>(m_params.Hmax) - m_params.Hmin) /
                              (static_cast<long double>(m_max) - m_min);
    }
    const float atMin = heights.heightOf(m_min);
    const float atMax = heights.heightOf(m_max);
    if (!std::isfinite(atMin) || !std::isfinite(atMax) || !std::isfinite(m_max - m_min)) {
        throw ImageError("heights from " + numberText(atMin) + " to " + numberText(atMax) +
                             " lie beyond what a mesh coordinate holds",
                         Cause::ImageTooLarge);
    }
    // The lowest point of the mesh: the lowest height with data, or below it a pixel without.
    float lowestPoint = std::min(atMin, atMax);
    heights.lowest = lowestPoint;
    const auto pixels = static_cast<std::uint64_t>(m_rows.width()) * static_cast<std::uint64_t>(m_rows.height());
    if (m_params.Raster.zScale && m_valid < pixels) {
        // With a fixed scale, tiles of one raster must agree on the height of a pixel without
        // data: it comes from the whole raster, not from the part meshed.
        if (const std::optional<double> lowestValue = m_rows.lowestValue()) {
            const float fill = heights.heightOf(*lowestValue);
            if (std::isfinite(fill)) {
                heights.lowest = fill;
                lowestPoint = std::min(lowestPoint, fill);
            }
        }
    }
    checkRadius(lowestPoint);

    m_grid.surfType = m_params.SurfType;
    m_grid.radius = m_params.R;
    m_grid.verticalExtent = m_params.V;
    m_grid.stepU = stepU;
    m_grid.stepV = stepV;
    // Only the options of the mesh formats turn degrees into radians with pi itself: a raster
    // read as it is keeps the exact OBJ's constant, so that a copy of a BMP gives the BMP's mesh.
    m_grid.degToRad = m_params.Mesh.any() ? kPiDegToRad : kDegToRad;
    m_grid.imageWidth = m_rows.imageWidth();
    m_grid.imageHeight = m_rows.imageHeight();
    m_grid.firstColumn = m_rows.region().x;
    m_grid.firstRow = m_rows.region().y;
    m_grid.heights = heights;
    m_grid.holes = holes();
    m_grid.baseLevel = static_cast<double>(lowestPoint) - m_params.Mesh.solid;
    if (!simplified()) {
        m_writer = writerFor(m_layout->vertexCount(), triangles());
    }
}

AttributeSet MeshPlan::attributes() const noexcept {
    return AttributeSet{}
        .with(Attribute::Normal, m_params.Mesh.normals)
        .with(Attribute::TexCoord, m_params.Mesh.texCoords());
}

std::unique_ptr<MeshWriter> MeshPlan::writerFor(std::uint64_t vertices, std::uint64_t triangles) const {
    const MeshFormat format = m_params.Mesh.format;
    const bool yUp = format == MeshFormat::Glb || m_params.Mesh.up == UpAxis::Y;
    return makeMeshWriter(format, {vertices, triangles, attributes(), yUp, m_texture});
}

std::unique_ptr<MeshWriter> MeshPlan::anotherWriter() const {
    return writerFor(m_layout->vertexCount(), triangles());
}

MeshWriter& MeshPlan::makeWriter(std::uint64_t vertices, std::uint64_t triangles) {
    m_writer = writerFor(vertices, triangles);
    return *m_writer;
}

} // namespace core
