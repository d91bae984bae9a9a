// MeshProducer: the bytes of a mesh beyond the exact OBJ, made row by row for the row pipeline.
#pragma once

#include "core/internal/bmp/height_image.h"
#include "core/internal/formats/mesh_writer.h"
#include "core/internal/mesh/mesh_layout.h"
#include "core/internal/mesh/mesh_rows.h"
#include "core/internal/run/row_pipeline.h"

namespace core {

class MeshProducer {
public:
    // All must outlive the producer; image is read from the thread that calls produce.
    MeshProducer(HeightImage& image, const MeshLayout& layout, MeshRows& rows, MeshWriter& writer, bool normals);

    // Writes the header, the vertices (marking each image row done in the vertex pass) and the
    // triangles (marking each row pair done in the face pass) to out.
    void produce(ChunkWriter& out);

private:
    void produceVertices(ChunkWriter& out, ByteSink& sink);
    void produceTriangles(ChunkWriter& out, ByteSink& sink);
    std::span<MeshVertex> makeRow(std::int32_t y, std::vector<MeshVertex>& vertices);

    HeightImage& m_image;
    const MeshLayout& m_layout;
    MeshRows& m_rows;
    MeshWriter& m_writer;
    bool m_normals;
    std::vector<std::uint32_t> m_pixels;
    MeshVertex m_middle;
};

} // namespace core
