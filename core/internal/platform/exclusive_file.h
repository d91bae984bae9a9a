// An output file held for exclusive writing from creation to close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace core::platform {

// Owns one file descriptor opened for writing with an exclusive lock. An existing file is
// written over from its start and cut to what was written when it is closed, so replacing a
// large file does not wait for its old blocks to be freed before the run begins.
class ExclusiveFile {
public:
    ExclusiveFile() = default;
    // Cuts and releases a file that close() did not release, ignoring any failure.
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    // Opens or creates path as a regular file and locks it against other writers. Refuses a path
    // that names the same file as protectedPath (when not empty). A lock held by another
    // ExclusiveFile of this process fails with Cause::FileInUse, one held anywhere else with
    // Cause::FileInUseByOtherProgram. Throws OutputError; on failure an existing file is left
    // as it was.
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

    // Drops everything written: writeAll goes on from the start, and close() leaves the file
    // holding only what is written from now on. Throws OutputError.
    void truncate();

    // Cuts the file to what was written, then releases it; throws OutputError when either
    // fails (the file is released anyway). Does nothing when no file is open.
    void close();

private:
    [[noreturn]] void fail(const char* what, int errorNumber) const;
    // Calls write(from, n) until all of data is written, on after EINTR; fails on errors.
    template <typename Write>
    void writeLoop(const char* data, std::size_t size, Write&& write) const;
    // Cuts what lies beyond the written bytes; returns 0 or the errno value of the failure.
    int cutToWritten() const noexcept;
    // Closes the descriptor and forgets the lock; returns 0 or the errno value of the failure.
    int release() noexcept;

    int m_fd = -1;
    std::string m_path;          // the file written
    std::string m_target;        // where commit puts it, for a file made by createBeside
    std::string m_shown;         // the path messages name
    std::uint64_t m_written = 0; // bytes of writeAll since creation or the last truncate()
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
};

} // namespace core::platform
