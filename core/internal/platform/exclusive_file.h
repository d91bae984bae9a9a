// An output file made new beside its target and put in place only when complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace core::platform {

// Owns one new file, written beside its target and locked against other writers until it is put
// in place or removed. A file already at the target stays as it was until the new one is complete.
class ExclusiveFile {
public:
    ExclusiveFile() = default;
    // Removes a file that was neither committed nor discarded.
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    // Creates a new file beside target under a hidden name (".NAME.partial"), locked against other
    // writers; commit puts it at target, which is not touched before then. The hidden name is made
    // new, never opened through something already there: a run of this process writing the same
    // target fails with Cause::FileInUse, a run of another program with
    // Cause::FileInUseByOtherProgram, and anything else at that name (a link, another user's file)
    // with Cause::NameTaken, naming it; a file a killed run of this user left is replaced. A target held locked by
    // another program is refused the same way. Refuses a target that is a folder, not a regular file, or protectedPath
    // (when not empty). Messages name target. Throws OutputError.
    void createBeside(const std::string& target, const std::string& protectedPath);

    // Closes the file and moves it to its target, replacing what is there: a link at target is
    // replaced by the file, not written through. Throws OutputError (the file made is removed then).
    void commit();

    // Closes and removes the file after a failure, leaving target as it was; never throws.
    void discard() noexcept;

    // As discard, but where nothing was at target an empty file is left there, as a run that
    // failed before writing a line always has; never throws.
    void discardLeavingEmpty() noexcept;

    // Writes all of data; throws OutputError when the file system refuses part of it.
    void writeAll(const char* data, std::size_t size);

    // Overwrites size bytes at offset, which must lie within what was written; the position of
    // writeAll is kept. Throws OutputError.
    void writeAt(std::uint64_t offset, const char* data, std::size_t size);

    // Drops everything written: writeAll goes on from the start, and the file holds only what is
    // written from now on. Throws OutputError.
    void truncate();

private:
    [[noreturn]] void fail(const char* what, int errorNumber) const;
    // Creates and locks path, which must not exist; the lock is taken with the creation.
    void createNew(const std::string& path);
    // Removes path when it is a file a killed run of this user left: a regular file of this user,
    // of one name, that no one holds locked. Returns whether it did.
    static bool removeLeftOver(const std::string& path);
    // Refuses a file held by a run of this process (heldHere) or by another program.
    [[noreturn]] void failInUse(bool heldHere) const;
    // Why path, which exists, cannot be had: another run's, another program's or a stranger's.
    [[noreturn]] void failTaken(const std::string& path) const;
    // Refuses a target another program holds locked.
    void checkTargetFree(const std::string& target) const;
    // Calls write(from, n) until all of data is written, on after EINTR; fails on errors.
    template <typename Write>
    void writeLoop(const char* data, std::size_t size, Write&& write) const;
    // Cuts what lies beyond the written bytes; returns 0 or the errno value of the failure.
    int cutToWritten() const noexcept;
    // Closes the descriptor and forgets the lock; returns 0 or the errno value of the failure.
    int release() noexcept;

    int m_fd = -1;
    std::string m_path;          // the file written
    std::string m_target;        // where commit puts it
    std::string m_shown;         // the path messages name
    std::uint64_t m_written = 0; // bytes of writeAll since creation or the last truncate()
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
};

} // namespace core::platform
