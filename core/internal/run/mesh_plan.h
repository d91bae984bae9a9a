// MeshPlan: the first pass of a run (the extrema of the values, and the triangles that holes
// leave out) and what follows from it: the layout, the grid of the vertex
// rows and the writer.
#pragma once

#include "core/generation.h"
#include "core/internal/formats/mesh_writer.h"
#include "core/internal/mesh/mesh_layout.h"
#include "core/internal/mesh/mesh_rows.h"
#include "core/internal/run/height_rows.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace core {

class MeshPlan {
public:
    // rows must be open and outlive the plan; texture is what a textured mesh's writer needs.
    MeshPlan(const GenerationParams& params, const HeightRows& rows,
             std::shared_ptr<const MeshTexture> texture = nullptr);

    // Takes the values of row y in the first pass, rows in order.
    void addRow(std::int32_t y, const double* values);

    // Works out the scales, the layout and the writer once every row has been added. Throws
    // ArithmeticError, ImageError or Error when the image cannot make the mesh.
    void finish();

    const MeshLayout& layout() const { return *m_layout; }
    const ReliefGrid& grid() const noexcept { return m_grid; }
    MeshWriter& writer() const { return *m_writer; }
    // One more writer of the full mesh, for another thread to write part of it with.
    std::unique_ptr<MeshWriter> anotherWriter() const;
    // A simplified mesh's writer, made once its counts are known. Throws ImageError when the mesh
    // does not fit the format.
    MeshWriter& makeWriter(std::uint64_t vertices, std::uint64_t triangles);
    // The vertex attributes the options ask for.
    AttributeSet attributes() const noexcept;
    bool simplified() const noexcept { return m_params.Mesh.simplified(); }
    // The triangles of the full mesh, less those holes leave out.
    std::uint64_t triangles() const { return m_layout->triangleCount() - m_omitted; }
    bool holes() const noexcept { return m_params.Raster.noDataHoles; }

private:
    MeshShape shape() const;
    std::unique_ptr<MeshWriter> writerFor(std::uint64_t vertices, std::uint64_t triangles) const;
    void checkRadius(float lowest) const;

    const GenerationParams& m_params;
    const HeightRows& m_rows;
    double m_min = 0.0;
    double m_max = 0.0;
    std::uint64_t m_valid = 0;
    // Holes: the layout (known from the start), the validity of the row before, and the triangles
    // left out so far.
    std::optional<MeshLayout> m_holeLayout;
    std::vector<MeshVertex> m_above;
    std::vector<MeshVertex> m_below;
    std::uint64_t m_omitted = 0;
    std::optional<MeshLayout> m_layout;
    ReliefGrid m_grid;
    std::unique_ptr<MeshWriter> m_writer;
    std::shared_ptr<const MeshTexture> m_texture;
};

} // namespace core
