// ObjWriter: output path, exclusive file and buffered vertex and face lines of one run.
#include "core/internal/obj_writer.h"

#include "core/generation.h"
#include "core/internal/obj_format.h"

namespace core {

ObjWriter::ObjWriter() : m_buffer(new char[kBufferSize]) {}

ObjWriter::~ObjWriter() = default;

void ObjWriter::prepare(const std::string& sourcePath, const std::string& outputPath) {
    m_sourcePath = sourcePath;
    m_outputPath = outputPath.empty() ? outputPathFor(sourcePath) : outputPath;
}

void ObjWriter::createFile() {
    m_file.create(m_outputPath, m_sourcePath);
    m_used = 0;
}

char* ObjWriter::reserve(std::size_t bytes) {
    if (m_used + bytes > kBufferSize) {
        flush();
    }
    return m_buffer.get() + m_used;
}

void ObjWriter::flush() {
    const std::size_t size = m_used;
    // Whatever happens, the buffered text is gone: a failed write is not retried.
    m_used = 0;
    if (size > 0) {
        m_file.writeAll(m_buffer.get(), size);
    }
}

void ObjWriter::writeVertexLine(const TNode& node) {
    char* out = reserve(kVertexLineLength);
    m_used += static_cast<std::size_t>(formatVertexLine(node.X, node.Y, node.Z, out) - out);
}

void ObjWriter::writeVertexLines(const TNode* nodes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        writeVertexLine(nodes[i]);
    }
}

void ObjWriter::writeCellFaces(std::int32_t r, std::int32_t c, std::int32_t w) {
    char* out = reserve(kMaxCellFacesLength);
    m_used += static_cast<std::size_t>(formatCellFaces(r, c, w, out) - out);
}

void ObjWriter::writeFaceRow(std::int32_t r, std::int32_t w) {
    for (std::int32_t c = 1; c < w; ++c) {
        writeCellFaces(r, c, w);
    }
}

void ObjWriter::close() {
    if (!m_file.isOpen()) {
        return;
    }
    try {
        flush();
    } catch (...) {
        try {
            m_file.close();
        } catch (...) {
            // The write failure is the one worth reporting.
        }
        throw;
    }
    m_file.close();
}

} // namespace core
