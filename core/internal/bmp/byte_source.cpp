// ByteSource implementations: a regular file read with pread, and a buffer in memory.
#include "core/internal/bmp/byte_source.h"

#include "core/error.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

// Supplies an image's bytes at any offset, from an open file or from a private copy in memory.
// openFileSource checks the path and hands the descriptor to a FileByteSource, which closes it
// when destroyed; makeMemorySource does the same job for a buffer. Both kinds of readAt either
// deliver all n bytes or throw, and reading past the end gives the same error in both. Each read
// names its own offset, so reads can come in any order.
[[noreturn]] void throwTruncated() {
    throw ImageError("Bitmap data is truncated", Cause::DamagedImage);
}

class FileByteSource final : public ByteSource {
public:
    // Takes over fd. The size is a snapshot that readAt does not consult; the end of the file is
    // noticed by pread itself.
    FileByteSource(int fd, std::uint64_t size, std::string path) : m_fd(fd), m_size(size), m_path(std::move(path)) {}
    ~FileByteSource() override { ::close(m_fd); }
    // A copy would close the same descriptor a second time.
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    std::uint64_t size() const noexcept override { return m_size; }

    void readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) override {
        constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
        // pread may return fewer bytes than asked, so the loop goes on from where it stopped until
        // n is used up.
        while (n > 0) {
            // off_t is signed, and a larger offset would turn negative in the cast below. The test
            // is repeated because offset grows with each piece.
            if (offset > kMaxOffset) {
                throwTruncated();
            }
            // Large rows go in pieces a single read call is sure to accept.
            const std::size_t chunk = n < (std::size_t{1} << 30) ? n : (std::size_t{1} << 30);
            const ssize_t got = ::pread(m_fd, dst, chunk, static_cast<off_t>(offset));
            if (got < 0) {
                // A signal arrived before anything was read, so the same piece is tried again.
                if (errno == EINTR) {
                    continue;
                }
                throw ImageError("Unable to read file \"" + m_path + "\"", Cause::ImageUnreadable);
            }
            if (got == 0) {
                // The file is shorter than its headers promised, or it shrank after loading.
                throwTruncated();
            }
            const auto done = static_cast<std::size_t>(got);
            dst += done;
            offset += done;
            n -= done;
        }
    }

private:
    int m_fd;
    std::uint64_t m_size;
    std::string m_path;
};

class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : m_bytes(bytes.begin(), bytes.end()) {}

    std::uint64_t size() const noexcept override { return m_bytes.size(); }

    void readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) override {
        // Subtracting avoids offset + n, which could wrap around. With 100 bytes, offset 90 and n
        // 20, 20 exceeds the 10 left and the read throws.
        if (offset > m_bytes.size() || n > m_bytes.size() - offset) {
            throwTruncated();
        }
        // An empty vector may have a null data pointer, which memcpy must not be given even for 0
        // bytes.
        if (n > 0) {
            std::memcpy(dst, m_bytes.data() + offset, n);
        }
    }

private:
    std::vector<std::uint8_t> m_bytes;
};

} // namespace

std::unique_ptr<ByteSource> openFileSource(const std::string& path) {
    const std::string cannotOpen = "Unable to open file \"" + path + "\"";
    // O_NONBLOCK keeps open() from hanging on a FIFO without a writer; it is cleared again below
    // once fstat has shown a regular file.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throw ImageError(cannotOpen, Cause::ImageUnreadable);
    }
    struct stat info {};
    // Checking the descriptor instead of the path makes sure the file tested is the one that was
    // opened.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        ::close(fd);
        throw ImageError(cannotOpen, Cause::ImageUnreadable);
    }
    // F_SETFL replaces the status flags as a whole, so the current ones are fetched first and only
    // O_NONBLOCK is taken out.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        throw ImageError(cannotOpen, Cause::ImageUnreadable);
    }
    // Until the FileByteSource exists nothing else owns fd, so a failed allocation has to close it
    // here.
    try {
        return std::make_unique<FileByteSource>(fd, static_cast<std::uint64_t>(info.st_size), path);
    } catch (...) {
        ::close(fd);
        throw;
    }
}

std::unique_ptr<ByteSource> makeMemorySource(std::span<const std::uint8_t> bytes) {
    return std::make_unique<MemoryByteSource>(bytes);
}

} // namespace core
