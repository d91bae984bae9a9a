// The baseline of the end-to-end bench: the same mesh written the straightforward way, every
// number through snprintf into a 64 KiB buffer, one vertex at a time.
#include "core/internal/bmp/height_image.h"
#include "core/internal/grid/surface.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Turns a BMP height image into an OBJ mesh with one vertex per pixel and two triangles per cell
// of four neighbouring pixels. A first pass over the rows finds the lowest and highest pixel,
// because the height scale depends on both; a second pass maps and prints the vertices, and the
// faces follow from the indices alone. All text goes through Output, which writes its buffer out
// when the next piece no longer fits and once more on destruction.
class Output {
public:
    explicit Output(const char* path) : m_fd(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
        if (m_fd < 0) {
            std::perror(path);
            std::exit(1);
        }
    }
    ~Output() {
        flush();
        ::close(m_fd);
    }
    void append(const char* text, std::size_t size) {
        // A piece is copied whole after the flush, so it must fit the buffer by itself; the
        // longest one here is the 54-byte vertex line.
        if (m_used + size > sizeof m_buffer) {
            flush();
        }
        std::copy(text, text + size, m_buffer + m_used);
        m_used += size;
    }
    void flush() {
        if (m_used > 0 && ::write(m_fd, m_buffer, m_used) != static_cast<ssize_t>(m_used)) {
            std::perror("write");
            std::exit(1);
        }
        m_used = 0;
    }

private:
    int m_fd;
    char m_buffer[64 * 1024];
    std::size_t m_used = 0;
};

void coordinate(float value, char* out) {
    char text[32];
    // A leading space stands where a minus sign would.
    std::snprintf(text, sizeof text, "% .9E", static_cast<double>(value));
    // Sign or space, digit, point, nine digits, E, exponent sign and two exponent digits make 16
    // characters, as a finite float never needs a third exponent digit. The terminating zero is
    // left behind.
    std::memcpy(out, text, 16);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: baseline_snprintf IMAGE.bmp OUT.obj\n");
        return 2;
    }
    std::setlocale(LC_ALL, "C");
    try {
        core::HeightImage image;
        image.loadFromFile(argv[1]);
        const std::int32_t w = image.width();
        const std::int32_t h = image.height();
        std::vector<std::uint32_t> row(static_cast<std::size_t>(w));
        std::int32_t pixMin = 16777215;
        std::int32_t pixMax = 0;
        for (std::int32_t y = 0; y < h; ++y) {
            image.readRow(y, row.data());
            for (const std::uint32_t p : row) {
                pixMin = std::min(pixMin, static_cast<std::int32_t>(p));
                pixMax = std::max(pixMax, static_cast<std::int32_t>(p));
            }
        }
        // w columns have w - 1 gaps: 5 columns give a step of 250.
        const float stepU = static_cast<float>(1000.0L / (w - 1));
        const float stepV = static_cast<float>(1000.0L / (h - 1));
        const float scale = static_cast<float>(110.0L / (pixMax - pixMin));
        // Opened only once the image is loaded and scanned, so an exception before this point
        // leaves an existing output file as it was.
        Output out(argv[2]);
        // The whole vertex buffer, as a straightforward implementation keeps it.
        std::vector<core::TNode> nodes(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        char line[64];
        for (std::int32_t y = 0; y < h; ++y) {
            image.readRow(y, row.data());
            for (std::int32_t x = 0; x < w; ++x) {
                const float bx = static_cast<float>(static_cast<long double>(x) * stepU);
                const float by = static_cast<float>(static_cast<long double>(h - 1 - y) * stepV);
                // The lowest pixel lands on -10 and the highest on about 100: with pixels from 0
                // to 220 the scale is 0.5, and 100 becomes 40.
                const float bz = static_cast<float>(
                    static_cast<long double>(static_cast<std::int32_t>(row[static_cast<std::size_t>(x)]) - pixMin) *
                        scale -
                    10.0L);
                core::TNode& node =
                    nodes[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
                node = core::TNode{bx, by, bz}; // the plane
                line[0] = 'v';
                line[1] = ' ';
                coordinate(node.X, line + 2);
                line[18] = ' ';
                coordinate(node.Y, line + 19);
                line[35] = ' ';
                coordinate(node.Z, line + 36);
                line[52] = '\r';
                line[53] = '\n';
                out.append(line, 54);
            }
        }
        for (std::int32_t r = 1; r < h; ++r) {
            for (std::int32_t c = 1; c < w; ++c) {
                // OBJ counts vertices from 1, row after row; b lies directly below a. With w = 4
                // the first cell has a = 1 and b = 5, which gives the faces 1 5 6 and 1 6 2, both
                // counter-clockwise seen from above.
                const std::int32_t a = (r - 1) * w + c;
                const std::int32_t b = r * w + c;
                int n = std::snprintf(line, sizeof line, "f %d %d %d\r\n", a, b, b + 1);
                out.append(line, static_cast<std::size_t>(n));
                n = std::snprintf(line, sizeof line, "f %d %d %d\r\n", a, b + 1, a + 1);
                out.append(line, static_cast<std::size_t>(n));
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "baseline_snprintf: %s\n", error.what());
        return 1;
    }
    return 0;
}
