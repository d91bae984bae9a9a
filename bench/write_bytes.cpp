// The yardstick of the end-to-end bench: writes N bytes of mesh-like text from memory to a file
// in 64 KiB writes, the least any mesh writer must do.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: write_bytes BYTES OUT\n");
        return 2;
    }
    std::uint64_t remaining = std::strtoull(argv[1], nullptr, 10);
    const int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::perror(argv[2]);
        return 1;
    }
    const char line[] = "v  1.234567890E+02  9.876543210E+01 -1.000000000E+01\r\n";
    std::vector<char> block(64 * 1024);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = line[i % (sizeof line - 1)];
    }
    while (remaining > 0) {
        const std::size_t chunk = remaining < block.size() ? static_cast<std::size_t>(remaining) : block.size();
        const ssize_t written = ::write(fd, block.data(), chunk);
        if (written <= 0) {
            std::perror("write");
            return 1;
        }
        remaining -= static_cast<std::uint64_t>(written);
    }
    return ::close(fd) == 0 ? 0 : 1;
}
