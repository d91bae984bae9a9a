// MeshProducer: vertices row by row (a row's normals once the rows on both sides are known),
// then the triangles of each row pair.
#include "core/internal/run/mesh_producer.h"

#include "core/generation.h"
#include "core/internal/mesh/vertex_normals.h"
#include "core/internal/run/stage_sink.h"

#include <utility>

namespace core {

MeshProducer::MeshProducer(HeightRows& image, const MeshLayout& layout, MeshRows& rows, MeshWriter& writer,
                           bool normals, bool holes)
    : m_image(image), m_layout(layout), m_rows(rows), m_writer(writer), m_normals(normals), m_holes(holes) {
    m_values.resize(static_cast<std::size_t>(layout.shape().width));
    if (layout.shape().base == MeshBase::Flat) {
        m_middle = rows.middle();
    }
}

void MeshProducer::produce(ChunkWriter& out) {
    StageSink vertexSink(out, StageVertices);
    produceVertices(out, vertexSink);
    StageSink faceSink(out, StageFaces);
    produceTriangles(out, faceSink);
}

std::span<MeshVertex> MeshProducer::makeRow(std::int32_t y, std::vector<MeshVertex>& vertices) {
    const auto size = static_cast<std::size_t>(m_layout.rowSize(y));
    if (vertices.size() < size) {
        vertices.resize(size);
    }
    m_image.readRow(y, m_values.data());
    m_rows.makeRow(y, m_values.data(), vertices.data());
    return {vertices.data(), size};
}

void MeshProducer::produceVertices(ChunkWriter& out, ByteSink& sink) {
    m_writer.begin(sink);
    const std::int32_t height = m_layout.shape().height;
    const bool flat = m_layout.shape().base == MeshBase::Flat;
    if (!m_writer.listsVertices()) {
        for (std::int32_t y = 0; y < height; ++y) {
            out.rowDone(StageVertices, y + 1);
        }
        return;
    }
    std::vector<MeshVertex> above;
    std::vector<MeshVertex> below;
    if (!m_normals) {
        for (std::int32_t y = 0; y < height; ++y) {
            m_writer.vertices(sink, VertexStreams(makeRow(y, below)));
            if (flat && y == height - 1) {
                m_writer.vertices(sink, VertexStreams({&m_middle, 1}));
            }
            out.rowDone(StageVertices, y + 1);
        }
        return;
    }
    // A row's normals need the triangles on both of its sides: each row goes out one row late.
    VertexNormals normals(m_layout);
    std::span<MeshVertex> previous = makeRow(0, above);
    for (std::int32_t y = 1; y < height; ++y) {
        const std::span<MeshVertex> current = makeRow(y, below);
        normals.addPair(y, {m_layout.rowStart(y - 1), previous, m_layout.rowStart(y), current, &m_middle});
        normals.finishRow(previous);
        m_writer.vertices(sink, VertexStreams(previous));
        out.rowDone(StageVertices, y);
        std::swap(above, below);
        previous = {above.data(), current.size()};
    }
    normals.finishRow(previous);
    m_writer.vertices(sink, VertexStreams(previous));
    if (flat) {
        normals.finishMiddle(m_middle);
        m_writer.vertices(sink, VertexStreams({&m_middle, 1}));
    }
    out.rowDone(StageVertices, height);
}

void MeshProducer::produceTriangles(ChunkWriter& out, ByteSink& sink) {
    const std::int32_t height = m_layout.shape().height;
    // Holes are known from the rows' vertices, like the corners an STL repeats.
    const bool corners = m_writer.needsCorners() || m_holes;
    std::vector<MeshVertex> above;
    std::vector<MeshVertex> below;
    PairVertices pair;
    pair.middle = &m_middle;
    if (corners) {
        pair.below = makeRow(0, below);
    }
    std::vector<MeshTriangle> triangles(static_cast<std::size_t>(m_layout.pairTriangles()));
    const bool plain = m_layout.isPlainGrid() && !corners;
    for (std::int32_t r = 1; r < height; ++r) {
        if (plain && m_writer.gridCells(sink, r, m_layout.shape().width)) {
            out.rowDone(StageFaces, r + 1);
            continue;
        }
        if (corners) {
            std::swap(above, below);
            pair.above = {above.data(), pair.below.size()};
            pair.aboveStart = m_layout.rowStart(r - 1);
            pair.below = makeRow(r, below);
            pair.belowStart = m_layout.rowStart(r);
        }
        MeshTriangle* next = triangles.data();
        m_layout.forEachTriangle(r, [&](std::uint64_t a, std::uint64_t b, std::uint64_t c) {
            if (m_holes && !(pair.at(a).valid && pair.at(b).valid && pair.at(c).valid)) {
                return;
            }
            *next++ = {{static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(c)}};
        });
        m_writer.triangles(sink, {triangles.data(), next}, pair);
        out.rowDone(StageFaces, r + 1);
    }
}

} // namespace core
