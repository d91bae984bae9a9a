// MeshProducer: the bytes of a full-grid mesh in any format, made row by row for the row pipeline.
#pragma once

#include "core/internal/formats/mesh_writer.h"
#include "core/internal/mesh/mesh_layout.h"
#include "core/internal/mesh/mesh_rows.h"
#include "core/internal/run/height_rows.h"
#include "core/internal/run/row_pipeline.h"

namespace core {

class MeshProducer {
public:
    // All must outlive the producer; image is read from the thread that calls produce. With holes,
    // the triangles at a vertex that is not valid are left out.
    MeshProducer(HeightRows& image, const MeshLayout& layout, MeshRows& rows, MeshWriter& writer, bool normals,
                 bool holes);

    // Writes the header, the vertices (marking each image row done in the vertex pass) and the
    // triangles (marking each row pair done in the face pass) to out.
    void produce(ChunkWriter& out);

private:
    void produceVertices(ChunkWriter& out, ByteSink& sink);
    void produceTriangles(ChunkWriter& out, ByteSink& sink);
    std::span<MeshVertex> makeRow(std::int32_t y, std::vector<MeshVertex>& vertices);

    HeightRows& m_image;
    const MeshLayout& m_layout;
    MeshRows& m_rows;
    MeshWriter& m_writer;
    bool m_normals;
    bool m_holes;
    std::vector<double> m_values;
    MeshVertex m_middle;
};

} // namespace core
