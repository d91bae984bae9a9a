// A file mapped read-only: mmap of a regular file, opened without blocking.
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

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
    throw Error("Cannot read mesh \"" + path + "\": " + why, Cause::MeshUnreadable,
                "mesh file \"" + path + "\" cannot be read: " + why);
}

std::size_t pageSize() noexcept {
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

} // namespace

MappedFile::MappedFile(const std::string& path) {
    // O_NONBLOCK: a FIFO must not hold the reader up; it is refused below as no regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        refuse(path, error == ENOENT ? std::string("no such file") : platform::systemMessage(error));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        refuse(path, S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a regular file");
    }
    m_size = static_cast<std::size_t>(status.st_size);
    if (m_size == 0) {
        ::close(fd);
        return;
    }
    void* data = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
    const int error = errno;
    ::close(fd);
    if (data == MAP_FAILED) {
        m_size = 0;
        refuse(path, platform::systemMessage(error));
    }
    m_data = static_cast<const char*>(data);
    m_mapped = true;
    ::madvise(data, m_size, MADV_SEQUENTIAL);
}

MappedFile MappedFile::over(std::string_view bytes) noexcept {
    MappedFile file;
    file.m_data = bytes.data();
    file.m_size = bytes.size();
    return file;
}

MappedFile::~MappedFile() {
    if (m_mapped) {
        ::munmap(const_cast<char*>(m_data), m_size);
    }
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_mapped(std::exchange(other.m_mapped, false)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        this->~MappedFile();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, false);
    }
    return *this;
}

void MappedFile::release(std::size_t begin, std::size_t end) const noexcept {
    if (!m_mapped || end > m_size || begin >= end) {
        return;
    }
    const std::size_t page = pageSize();
    const auto start = reinterpret_cast<std::uintptr_t>(m_data);
    const std::uintptr_t first = (start + begin + page - 1) / page * page;
    const std::uintptr_t last = (start + end) / page * page;
    if (first < last) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }
}

} // namespace core
