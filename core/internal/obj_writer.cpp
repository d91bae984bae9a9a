// ObjWriter: the output path and the exclusively held output file of one run.
#include "core/internal/obj_writer.h"

#include "core/generation.h"

namespace core {

void ObjWriter::prepare(const std::string& sourcePath, const std::string& outputPath) {
    m_sourcePath = sourcePath;
    m_outputPath = outputPath.empty() ? outputPathFor(sourcePath) : outputPath;
}

void ObjWriter::createFile() {
    m_file.create(m_outputPath, m_sourcePath);
}

void ObjWriter::write(const char* text, std::size_t size) {
    m_file.writeAll(text, size);
}

void ObjWriter::discardAll() {
    m_file.truncate();
}

void ObjWriter::close() {
    m_file.close();
}

} // namespace core
