// OutputFile: the output path and the exclusively held output file of one run.
#pragma once

#include "core/internal/platform/exclusive_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace core {

class OutputFile {
public:
    // Binds the writer to outputPath; sourcePath is the image, which createFile refuses to
    // overwrite. Touches no file.
    void prepare(const std::string& sourcePath, const std::string& outputPath);

    // Creates or empties the output file and holds it for exclusive writing. Refuses an output
    // path that names the source file itself. Throws OutputError.
    void createFile();

    // Appends a block of mesh text, front to back. Throws OutputError when the file system
    // refuses part of it; what it took stays in the file.
    void write(const char* text, std::size_t size);

    // Overwrites size bytes at offset, within what was written. Throws OutputError.
    void writeAt(std::uint64_t offset, const char* text, std::size_t size);

    // Empties the file again, for a run that stops before its first vertex would have been
    // written. Throws OutputError.
    void discardAll();

    // Releases the file; does nothing when createFile did not succeed. Throws OutputError.
    void close();

private:
    std::string m_sourcePath;
    std::string m_outputPath;
    platform::ExclusiveFile m_file;
};

} // namespace core
