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
#include <tuple>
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

    struct Created {
        int fd = -1;
        int error = 0; // the errno value of a refusal
        Key key;
    };

    // Creates path, which must not exist, and locks it, all under the mutex: a run of this
    // process that meets the name finds it locked and known.
    Created createLocked(const std::string& path) {
        const std::lock_guard guard(m_mutex);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            return {-1, errno, {}};
        }
        struct stat own {};
        if (::fstat(fd, &own) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            ::unlink(path.c_str());
            return {-1, err, {}};
        }
        const Key key{static_cast<std::uint64_t>(own.st_dev), static_cast<std::uint64_t>(own.st_ino)};
        m_held.insert(key);
        return {fd, 0, key};
    }

    // Tries the lock on fd and lets it go at once; returns 0, or the errno value of the refusal
    // together with whether this process holds the lock.
    std::pair<int, bool> tryLock(int fd, const Key& key) {
        const std::lock_guard guard(m_mutex);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            return {err, m_held.contains(key)};
        }
        ::flock(fd, LOCK_UN);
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
    discard();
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

// What is at a name, looked at without following a link or taking a lock that stays.
struct Probe {
    bool regular = false; // a regular file, not a link
    struct stat info {};
    int lockError = 0;     // the errno value of a refused lock: someone holds it
    bool heldHere = false; // and that someone is a run of this process
};

Probe probe(const std::string& path) {
    Probe found;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return found;
    }
    found.regular = ::fstat(fd, &found.info) == 0 && S_ISREG(found.info.st_mode);
    if (found.regular) {
        const HeldFiles::Key key{static_cast<std::uint64_t>(found.info.st_dev),
                                 static_cast<std::uint64_t>(found.info.st_ino)};
        std::tie(found.lockError, found.heldHere) = heldFiles().tryLock(fd, key);
    }
    ::close(fd);
    return found;
}

} // namespace

void ExclusiveFile::failInUse(bool heldHere) const {
    if (heldHere) {
        throw OutputError("Unable to create file \"" + m_shown + "\": the file is in use by another run",
                          Cause::FileInUse);
    }
    const std::string message = "Unable to create file \"" + m_shown + "\": the file is in use by another program";
    throw OutputError(message, Cause::FileInUseByOtherProgram,
                      message + ", which holds it locked; try again once that program has let it go");
}

void ExclusiveFile::createNew(const std::string& path) {
    m_path = path;
    // O_EXCL | O_NOFOLLOW: the name is made here, never opened through a link or a file planted at
    // it. The lock is taken under the registry's mutex together with the creation, so another run
    // of this process that meets the name always finds it locked.
    HeldFiles::Created created = heldFiles().createLocked(path);
    if (created.fd < 0 && created.error == EEXIST && removeLeftOver(path)) {
        created = heldFiles().createLocked(path);
    }
    if (created.fd < 0) {
        if (created.error == EEXIST) {
            failTaken(path);
        }
        fail("Unable to create file", created.error);
    }
    m_fd = created.fd;
    m_device = created.key.first;
    m_inode = created.key.second;
    m_written = 0;
}

bool ExclusiveFile::removeLeftOver(const std::string& path) {
    // Unlocked, it is no run's: a run of ours that was killed left it. Locked, it is a run's.
    const Probe found = probe(path);
    const bool ours = found.regular && found.lockError == 0 && found.info.st_nlink == 1 &&
                      found.info.st_uid == ::geteuid();
    // unlink removes the name only: were it swapped for a link meanwhile, the link goes, not its target.
    return ours && ::unlink(path.c_str()) == 0;
}

void ExclusiveFile::failTaken(const std::string& path) const {
    if (const Probe found = probe(path); found.lockError == EWOULDBLOCK) {
        failInUse(found.heldHere);
    }
    const std::string message = "Unable to create file \"" + m_shown + "\": the name \"" + path + "\" is taken";
    throw OutputError(message, Cause::NameTaken,
                      message +
                          " by something this run did not make (a link, or another user's file); nothing was "
                          "written through it: remove it if it is not wanted, or choose another output");
}

void ExclusiveFile::checkTargetFree(const std::string& target) const {
    // Runs never lock a target, only their hidden names: a lock here is another program's.
    if (probe(target).lockError == EWOULDBLOCK) {
        failInUse(false);
    }
}

void ExclusiveFile::createBeside(const std::string& target, const std::string& protectedPath) {
    m_target = target;
    m_shown = target;
    // The target's own name is what is replaced: a link there is replaced, not followed.
    struct stat existing {};
    const bool exists = ::lstat(target.c_str(), &existing) == 0;
    // Followed through a link too: whoever named a link to the image meant the image.
    struct stat pointed {};
    struct stat source {};
    if (!protectedPath.empty() && ::stat(protectedPath.c_str(), &source) == 0 &&
        ::stat(target.c_str(), &pointed) == 0 && sameFile(source, pointed)) {
        throw OutputError("Unable to create file \"" + target + "\": it is the image file itself",
                          Cause::OutputIsImage);
    }
    if (exists && !S_ISLNK(existing.st_mode)) {
        if (S_ISDIR(existing.st_mode)) {
            fail("Unable to create file", EISDIR);
        }
        if (!S_ISREG(existing.st_mode)) {
            throw OutputError("Unable to create file \"" + target + "\": not a regular file", Cause::OutputNotAFile);
        }
        // A file this user may not write stays theirs, as writing it in place would.
        if (::access(target.c_str(), W_OK) != 0) {
            fail("Unable to create file", errno);
        }
        checkTargetFree(target);
    }
    // One name per target: a second run on the same target meets the first one's lock on it.
    const std::size_t slash = target.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    createNew(target.substr(0, nameStart) + "." + target.substr(nameStart) + ".partial");
    // The replacement keeps the permissions of the file it replaces.
    if (exists && S_ISREG(existing.st_mode) && ::fchmod(m_fd, existing.st_mode & 0777) != 0) {
        const int err = errno;
        discard();
        fail("Unable to create file", err);
    }
}

void ExclusiveFile::commit() {
    // The name moves while the file is still locked, so that no other run ever finds it unlocked.
    if (const int cutError = cutToWritten(); cutError != 0) {
        discard();
        fail("Unable to write file", cutError);
    }
    if (::rename(m_path.c_str(), m_target.c_str()) != 0) {
        const int err = errno;
        discard();
        fail("Unable to replace file", err);
    }
    if (const int closeError = release(); closeError != 0) {
        fail("Unable to close file", closeError);
    }
}

void ExclusiveFile::discard() noexcept {
    // Only a file this object holds is removed: a failed create may have met another run's. The
    // name goes before the lock does.
    if (m_fd < 0) {
        return;
    }
    ::unlink(m_path.c_str());
    release();
}

void ExclusiveFile::discardLeavingEmpty() noexcept {
    if (m_fd < 0) {
        return;
    }
    // link() makes the name only where nothing is: a file put there meanwhile is not replaced.
    if (::ftruncate(m_fd, 0) == 0) {
        m_written = 0;
        ::link(m_path.c_str(), m_target.c_str());
    }
    discard();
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

} // namespace core::platform
