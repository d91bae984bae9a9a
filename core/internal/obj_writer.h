// ObjWriter: output path, exclusive file and buffered vertex and face lines of one run.
#pragma once

#include "core/internal/platform/exclusive_file.h"
#include "core/tnode.h"

#include <cstdint>
#include <memory>
#include <string>

namespace core {

class ObjWriter {
public:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    ObjWriter();
    ~ObjWriter();
    ObjWriter(const ObjWriter&) = delete;
    ObjWriter& operator=(const ObjWriter&) = delete;

    // Binds the writer to the output path of sourcePath, or to outputPath when it is not empty.
    // Touches no file.
    void prepare(const std::string& sourcePath, const std::string& outputPath = {});
    const std::string& outputPath() const noexcept { return m_outputPath; }

    // Creates or empties the output file and holds it for exclusive writing. Refuses an output
    // path that names the source file itself. Throws OutputError.
    void createFile();

    // Appends the 54-byte vertex line of node. Throws OutputError when a write fails.
    void writeVertexLine(const TNode& node);
    // Appends the vertex lines of count nodes.
    void writeVertexLines(const TNode* nodes, std::size_t count);
    // Appends the two face lines of cell (r, c) of an image w pixels wide.
    void writeCellFaces(std::int32_t r, std::int32_t c, std::int32_t w);
    // Appends the face lines of every cell of row r (c = 1 .. w - 1).
    void writeFaceRow(std::int32_t r, std::int32_t w);

    // Writes out what is buffered and releases the file; does nothing when createFile did not
    // succeed. Throws OutputError; the file is released all the same.
    void close();

private:
    void flush();
    char* reserve(std::size_t bytes);

    std::string m_sourcePath;
    std::string m_outputPath;
    platform::ExclusiveFile m_file;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_used = 0;
};

} // namespace core
