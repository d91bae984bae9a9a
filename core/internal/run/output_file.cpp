// OutputFile: the output path and the exclusively held output file of one run.
#include "core/internal/run/output_file.h"

namespace core {

void OutputFile::prepare(const std::string& sourcePath, const std::string& outputPath) {
    m_sourcePath = sourcePath;
    m_outputPath = outputPath;
}

void OutputFile::createFile() {
    m_file.create(m_outputPath, m_sourcePath);
}

void OutputFile::write(const char* text, std::size_t size) {
    m_file.writeAll(text, size);
}

void OutputFile::writeAt(std::uint64_t offset, const char* text, std::size_t size) {
    m_file.writeAt(offset, text, size);
}

void OutputFile::discardAll() {
    m_file.truncate();
}

void OutputFile::close() {
    m_file.close();
}

} // namespace core
