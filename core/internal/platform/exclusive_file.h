// An output file held for exclusive writing from creation to close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace core::platform {

// Owns one file descriptor opened for writing with an exclusive lock.
class ExclusiveFile {
public:
    ExclusiveFile() = default;
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    // Opens or creates path as a regular file, locks it against other writers and only then
    // empties it. Refuses a path that names the same file as protectedPath (when not empty).
    // Throws OutputError; on failure an existing file is left as it was.
    void create(const std::string& path, const std::string& protectedPath);

    // As create, but the file is made beside target under a hidden name, and commit puts it at
    // target; target itself is not touched before then. Messages name target. Refuses a target
    // that is not a regular file or that is protectedPath.
    void createBeside(const std::string& target, const std::string& protectedPath);

    // Closes a file made by createBeside and moves it to its target, replacing what is there;
    // throws OutputError (the file made is removed then).
    void commit();

    // Closes and removes a file made by createBeside, after a failure; never throws.
    void discard() noexcept;

    // Writes all of data; throws OutputError when the file system refuses part of it.
    void writeAll(const char* data, std::size_t size);

    // Overwrites size bytes at offset, which must lie within what was written; the position of
    // writeAll is kept. Throws OutputError.
    void writeAt(std::uint64_t offset, const char* data, std::size_t size);

    // Cuts the file back to 0 bytes and writes on from its start. Throws OutputError.
    void truncate();

    // Releases the file; throws OutputError when the close reports a failure. Does nothing
    // when no file is open.
    void close();

private:
    [[noreturn]] void fail(const char* what, int errorNumber) const;
    // Calls write(from, n) until all of data is written, on after EINTR; fails on errors.
    template <typename Write>
    void writeLoop(const char* data, std::size_t size, Write&& write) const;

    int m_fd = -1;
    std::string m_path;   // the file written
    std::string m_target; // where commit puts it, for a file made by createBeside
    std::string m_shown;  // the path messages name
};

} // namespace core::platform
