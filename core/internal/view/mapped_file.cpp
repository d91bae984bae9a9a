// A file mapped read-only: mmap of a regular file, opened without blocking, its pages guarded
// against the file being cut short, and its size and time kept to tell whether it changed.
#include "core/internal/view/mapped_file.h"

#include "core/error.h"
#include "core/internal/platform/system_error.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

// Tells the same reason in both texts of the Error. It does not return, so the code after a call
// can rely on the condition it tested.
[[noreturn]] void refuse(const std::string& path, const std::string& why) {
    throw Error("Cannot read mesh \"" + path + "\": " + why, Cause::MeshUnreadable,
                "mesh file \"" + path + "\" cannot be read: " + why);
}

std::size_t pageSize() noexcept {
    // Asked of the system once, at the first call.
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

} // namespace

// The destructor does not run when a constructor throws, so every failure after the open has to
// close the descriptor itself: directly at first, through unmap once m_fd holds it.
MappedFile::MappedFile(const std::string& path) : m_path(path) {
    // O_NONBLOCK: a FIFO must not hold the reader up; it is refused below as no regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Copied at once, as later calls may overwrite errno.
        const int error = errno;
        refuse(path, error == ENOENT ? std::string("no such file") : platform::systemMessage(error));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        // If fstat itself failed, status is still all zeros and the second text is used.
        refuse(path, S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a regular file");
    }
    m_fd = fd;
    m_modified = status.st_mtim;
    m_size = static_cast<std::size_t>(status.st_size);
    // mmap refuses a length of 0. An empty file is therefore valid but has no mapping; the
    // descriptor stays open so that changed can still notice growth.
    if (m_size == 0) {
        return;
    }
    void* data = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        // Saved before unmap, whose close may set errno anew.
        const int error = errno;
        unmap();
        refuse(path, platform::systemMessage(error));
    }
    m_data = static_cast<const char*>(data);
    // Set after mmap has succeeded, because unmap relies on it to decide whether there is
    // something to give back.
    m_mapped = true;
    // Another program may cut the file short while it is read: the pages gone read as zeros.
    m_guard = MappingGuard(data, m_size);
    ::madvise(data, m_size, MADV_SEQUENTIAL);
}

// Gives bytes already in memory the same interface. They are not copied and must outlive the
// result.
MappedFile MappedFile::over(std::string_view bytes) noexcept {
    MappedFile file;
    file.m_data = bytes.data();
    file.m_size = bytes.size();
    return file;
}

MappedFile::~MappedFile() {
    unmap();
}

void MappedFile::unmap() noexcept {
    // The guard goes before the mapping, because after munmap the system may use the addresses for
    // something else.
    m_guard.drop();
    if (m_mapped) {
        ::munmap(const_cast<char*>(m_data), m_size);
    }
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    // Back to the empty state, so a second call finds nothing to release.
    m_data = nullptr;
    m_size = 0;
    m_mapped = false;
    m_fd = -1;
}

// The mapping keeps its address, so pointers into it remain valid. The source is left without
// mapping and descriptor, so that its destructor does not release what now belongs here.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_mapped(std::exchange(other.m_mapped, false)),
      m_fd(std::exchange(other.m_fd, -1)),
      m_modified(other.m_modified),
      m_guard(std::move(other.m_guard)),
      m_path(std::move(other.m_path)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    // Assigning to itself would otherwise unmap the very file it is to keep.
    if (this != &other) {
        unmap();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, false);
        m_fd = std::exchange(other.m_fd, -1);
        m_modified = other.m_modified;
        m_guard = std::move(other.m_guard);
        m_path = std::move(other.m_path);
    }
    return *this;
}

bool MappedFile::changed() const noexcept {
    // A fault in the guarded pages is proof enough, whatever size and time say.
    if (m_guard.faulted()) {
        return true;
    }
    if (m_fd < 0) {
        return false;
    }
    // Asks through the open descriptor and not the path, so a new file put in place under the same
    // name does not count as a change of this one.
    struct stat status {};
    if (::fstat(m_fd, &status) != 0) {
        return false;
    }
    // The nanoseconds matter for a file written again within the same second at the same size.
    return static_cast<std::size_t>(status.st_size) != m_size || status.st_mtim.tv_sec != m_modified.tv_sec ||
           status.st_mtim.tv_nsec != m_modified.tv_nsec;
}

void MappedFile::checkUnchanged() const {
    if (changed()) {
        throw Error("Cannot read mesh \"" + m_path + "\": the file changed while it was read", Cause::MeshChanged,
                    "mesh file \"" + m_path +
                        "\" changed while it was read: it is being written; open it again once it is complete");
    }
}

void MappedFile::release(std::size_t begin, std::size_t end) const noexcept {
    if (!m_mapped || end > m_size || begin >= end) {
        return;
    }
    const std::size_t page = pageSize();
    const auto start = reinterpret_cast<std::uintptr_t>(m_data);
    // Rounded inwards, the start up and the end down, so that pages shared with bytes outside the
    // range are kept. With pages of 4096 bytes, 1000 to 10000 gives back the one page from 4096 to
    // 8192; a range without a whole page does nothing. Released bytes may be read again: the
    // system then fetches them from the file.
    const std::uintptr_t first = (start + begin + page - 1) / page * page;
    const std::uintptr_t last = (start + end) / page * page;
    if (first < last) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }
}

} // namespace core
