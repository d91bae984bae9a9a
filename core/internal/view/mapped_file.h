// A file mapped read-only into memory, for the mesh readers' passes over it.
#pragma once

#include "core/internal/view/mapping_guard.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace core {

class MappedFile {
public:
    MappedFile() = default;
    // Maps the regular file at path. Throws Error (Cause::MeshUnreadable) naming the file when it
    // is missing, not a regular file, or cannot be opened or mapped. An empty file maps to no bytes.
    explicit MappedFile(const std::string& path);
    // Bytes in memory as a file, for a reader given them directly (fuzzing); they must outlive it.
    static MappedFile over(std::string_view bytes) noexcept;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view bytes() const noexcept { return {m_data, m_size}; }
    std::size_t size() const noexcept { return m_size; }

    // Gives back the memory of the pages wholly inside bytes [begin, end): a pass that has read
    // them keeps the process small. Reading them again reads them from the file again.
    void release(std::size_t begin, std::size_t end) const noexcept;

    // Whether the file changed since it was mapped: cut short under the bytes (whose missing
    // pages then read as zeros), or written to, grown or shrunk (its size or modification time).
    // Bytes read from a changed file may be anything.
    bool changed() const noexcept;
    // Throws Error (Cause::MeshChanged) naming the file when it changed().
    void checkUnchanged() const;

private:
    void unmap() noexcept;

    const char* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_mapped = false;
    int m_fd = -1; // kept open to see whether the file changed
    std::timespec m_modified{};
    MappingGuard m_guard;
    std::string m_path;
};

} // namespace core
