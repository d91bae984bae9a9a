// An output file held for exclusive writing from creation to close (Linux: flock).
#include "core/internal/platform/exclusive_file.h"

#include "core/error.h"
#include "core/internal/platform/system_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core::platform {

ExclusiveFile::~ExclusiveFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void ExclusiveFile::fail(const char* what, int errorNumber) const {
    throw OutputError(std::string(what) + " \"" + m_shown + "\": " + systemMessage(errorNumber),
                      outputCause(errorNumber));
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
    // No O_TRUNC: the file is emptied only once the lock is held, so a file that another run is
    // writing, or the image itself, is never touched. O_NONBLOCK keeps a FIFO from blocking.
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
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            throw OutputError("Unable to create file \"" + m_shown + "\": the file is in use by another run",
                              Cause::FileInUse);
        }
        fail("Unable to create file", err);
    }
    // A file that is already empty is left alone: on some file systems (ext4) emptying a file
    // marks it for a flush of everything written when it is closed, which a new file need not pay.
    struct stat locked {};
    if (::fstat(fd, &locked) != 0 || (locked.st_size != 0 && ::ftruncate(fd, 0) != 0) || ::fcntl(fd, F_SETFL, 0) != 0) {
        const int err = errno;
        ::close(fd);
        fail("Unable to create file", err);
    }
    m_fd = fd;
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
    ::close(m_fd);
    m_fd = -1;
    ::unlink(m_path.c_str());
}

void ExclusiveFile::writeAll(const char* data, std::size_t size) {
    writeLoop(data, size, [this](const char* from, std::size_t n) { return ::write(m_fd, from, n); });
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
    if (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0) {
        fail("Unable to write file", errno);
    }
}

void ExclusiveFile::close() {
    if (m_fd < 0) {
        return;
    }
    const int fd = m_fd;
    m_fd = -1;
    // Closing releases the lock as well; a failing close may mean data the disk did not take.
    if (::close(fd) != 0 && errno != EINTR) {
        fail("Unable to close file", errno);
    }
}

} // namespace core::platform
