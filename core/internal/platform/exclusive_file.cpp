// An output file held for exclusive writing from creation to close (Linux: flock).
#include "core/internal/platform/exclusive_file.h"

#include "core/error.h"
#include "core/internal/platform/system_error.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace core::platform {

namespace {

// The files this process holds locked through an ExclusiveFile, by device and inode, so that a
// refused lock tells a run of this process from another program. The lock is taken and looked
// up under the mutex, and an entry leaves only after its lock is gone, so a lock this process
// holds is always found.
class HeldFiles {
public:
    using Key = std::pair<std::uint64_t, std::uint64_t>;

    // Takes the lock on fd; returns 0, or the errno value of the refusal together with whether
    // this process holds the lock.
    std::pair<int, bool> lock(int fd, const Key& key) {
        const std::lock_guard guard(m_mutex);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            return {err, m_held.contains(key)};
        }
        m_held.insert(key);
        return {0, false};
    }

    void forget(const Key& key) noexcept {
        const std::lock_guard guard(m_mutex);
        if (const auto entry = m_held.find(key); entry != m_held.end()) {
            m_held.erase(entry);
        }
    }

private:
    std::mutex m_mutex;
    std::multiset<Key> m_held;
};

HeldFiles& heldFiles() {
    static HeldFiles files;
    return files;
}

// What a user makes of a refusal whose system words say little.
std::string explanationOf(const std::string& what, const std::string& path, Cause cause) {
    switch (cause) {
    case Cause::ReadOnlyFileSystem:
        return what + " \"" + path +
               "\": the file system it is on is mounted read-only, so nothing can be written there; choose a folder on "
               "a writable disk";
    default:
        return {};
    }
}

} // namespace

ExclusiveFile::~ExclusiveFile() {
    if (m_fd >= 0) {
        cutToWritten();
        release();
    }
}

void ExclusiveFile::fail(const char* what, int errorNumber) const {
    const Cause cause = outputCause(errorNumber);
    throw OutputError(std::string(what) + " \"" + m_shown + "\": " + systemMessage(errorNumber), cause,
                      explanationOf(what, m_shown, cause));
}

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

void ExclusiveFile::create(const std::string& path, const std::string& protectedPath) {
    m_path = path;
    if (m_target.empty()) {
        m_shown = path;
    }
    // No O_TRUNC: a file that another run is writing, or the image itself, is never touched; an
    // existing file is written over and cut at close, since freeing the blocks of a large one
    // takes a second or more. O_NONBLOCK keeps a FIFO from blocking.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
        fail("Unable to create file", errno);
    }
    struct stat own {};
    if (::fstat(fd, &own) != 0) {
        const int err = errno;
        ::close(fd);
        fail("Unable to create file", err);
    }
    if (!S_ISREG(own.st_mode)) {
        ::close(fd);
        throw OutputError("Unable to create file \"" + m_shown + "\": not a regular file", Cause::OutputNotAFile);
    }
    struct stat source {};
    if (!protectedPath.empty() && ::stat(protectedPath.c_str(), &source) == 0 && sameFile(source, own)) {
        ::close(fd);
        throw OutputError("Unable to create file \"" + m_shown + "\": it is the image file itself",
                          Cause::OutputIsImage);
    }
    const HeldFiles::Key key{static_cast<std::uint64_t>(own.st_dev), static_cast<std::uint64_t>(own.st_ino)};
    const auto [lockError, heldHere] = heldFiles().lock(fd, key);
    if (lockError != 0) {
        ::close(fd);
        if (lockError == EWOULDBLOCK && heldHere) {
            throw OutputError("Unable to create file \"" + m_shown + "\": the file is in use by another run",
                              Cause::FileInUse);
        }
        if (lockError == EWOULDBLOCK) {
            const std::string message = "Unable to create file \"" + m_shown +
                                        "\": the file is in use by another program";
            throw OutputError(message, Cause::FileInUseByOtherProgram,
                              message + ", which holds it locked; try again once that program has let it go");
        }
        fail("Unable to create file", lockError);
    }
    m_fd = fd;
    m_device = key.first;
    m_inode = key.second;
    m_written = 0;
    if (::fcntl(fd, F_SETFL, 0) != 0) {
        const int err = errno;
        release();
        fail("Unable to create file", err);
    }
}

void ExclusiveFile::createBeside(const std::string& target, const std::string& protectedPath) {
    m_target = target;
    m_shown = target;
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            fail("Unable to create file", EISDIR);
        }
        if (!S_ISREG(existing.st_mode)) {
            throw OutputError("Unable to create file \"" + target + "\": not a regular file", Cause::OutputNotAFile);
        }
        struct stat source {};
        if (!protectedPath.empty() && ::stat(protectedPath.c_str(), &source) == 0 && sameFile(source, existing)) {
            throw OutputError("Unable to create file \"" + target + "\": it is the image file itself",
                              Cause::OutputIsImage);
        }
    }
    // One name per target: a second run on the same target meets the first one's lock on it.
    const std::size_t slash = target.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    create(target.substr(0, nameStart) + "." + target.substr(nameStart) + ".partial", protectedPath);
}

void ExclusiveFile::commit() {
    try {
        close();
    } catch (...) {
        ::unlink(m_path.c_str());
        throw;
    }
    if (::rename(m_path.c_str(), m_target.c_str()) != 0) {
        const int err = errno;
        ::unlink(m_path.c_str());
        fail("Unable to replace file", err);
    }
}

void ExclusiveFile::discard() noexcept {
    // Only a file this object holds is removed: a failed create may have met another run's.
    if (m_fd < 0) {
        return;
    }
    release();
    ::unlink(m_path.c_str());
}

void ExclusiveFile::writeAll(const char* data, std::size_t size) {
    writeLoop(data, size, [this](const char* from, std::size_t n) {
        const ssize_t written = ::write(m_fd, from, n);
        m_written += written > 0 ? static_cast<std::uint64_t>(written) : 0;
        return written;
    });
}

void ExclusiveFile::writeAt(std::uint64_t offset, const char* data, std::size_t size) {
    writeLoop(data, size, [this, &offset](const char* from, std::size_t n) {
        const ssize_t written = ::pwrite(m_fd, from, n, static_cast<off_t>(offset));
        offset += written > 0 ? static_cast<std::uint64_t>(written) : 0;
        return written;
    });
}

template <typename Write>
void ExclusiveFile::writeLoop(const char* data, std::size_t size, Write&& write) const {
    while (size > 0) {
        const ssize_t written = write(data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("Unable to write file", errno);
        }
        if (written == 0) {
            fail("Unable to write file", ENOSPC);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void ExclusiveFile::truncate() {
    if (::lseek(m_fd, 0, SEEK_SET) != 0) {
        fail("Unable to write file", errno);
    }
    m_written = 0;
}

int ExclusiveFile::cutToWritten() const noexcept {
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        return errno;
    }
    // A file no longer than what was written is left alone: on some file systems (ext4) emptying
    // a file marks it for a flush of everything written when it is closed.
    if (static_cast<std::uint64_t>(info.st_size) > m_written && ::ftruncate(m_fd, static_cast<off_t>(m_written)) != 0) {
        return errno;
    }
    return 0;
}

int ExclusiveFile::release() noexcept {
    const int fd = std::exchange(m_fd, -1);
    // Closing releases the lock as well; a failing close may mean data the disk did not take.
    const int err = ::close(fd) != 0 && errno != EINTR ? errno : 0;
    heldFiles().forget({m_device, m_inode});
    return err;
}

void ExclusiveFile::close() {
    if (m_fd < 0) {
        return;
    }
    const int cutError = cutToWritten();
    const int closeError = release();
    if (cutError != 0) {
        fail("Unable to write file", cutError);
    }
    if (closeError != 0) {
        fail("Unable to close file", closeError);
    }
}

} // namespace core::platform
