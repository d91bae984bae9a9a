// A mesh file that another program cuts short, grows or rewrites while the view reads it: the read
// ends with a core::Error saying so and naming the file, never with a signal, and the next read
// of the file, once it is whole again, shows it. The change is made from the read's own progress
// report, so that it falls in the middle of a pass every time.
#include "core/error.h"
#include "core/view_mesh.h"
#include "tests/support/temp_dir.h"
#include "tests/view/file_bytes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using viewtest::FileBytes;

// A grid of kSide x kSide vertices, two triangles a cell: 80,000 triangles, files of a few MB.
constexpr int kSide = 201;
constexpr std::uint64_t kTriangles = 2ull * (kSide - 1) * (kSide - 1);

float heightAt(int x, int y) {
    return static_cast<float>((x * 7 + y * 13) % 17) * 0.25f;
}

// The corners of every triangle, vertex numbers from 0.
template <typename Each>
void forEachTriangle(Each each) {
    for (int y = 0; y + 1 < kSide; ++y) {
        for (int x = 0; x + 1 < kSide; ++x) {
            const int a = y * kSide + x;
            each(a, a + 1, a + kSide + 1);
            each(a, a + kSide + 1, a + kSide);
        }
    }
}

std::string binaryStl() {
    FileBytes bytes;
    bytes.text(std::string(80, ' ')).put(static_cast<std::uint32_t>(kTriangles));
    forEachTriangle([&bytes](int a, int b, int c) {
        bytes.floats({0, 0, 1});
        for (const int v : {a, b, c}) {
            const int x = v % kSide;
            const int y = v / kSide;
            bytes.floats({static_cast<float>(x), static_cast<float>(y), heightAt(x, y)});
        }
        bytes.put(std::uint16_t{0});
    });
    return bytes.bytes();
}

std::string obj() {
    std::string text;
    for (int v = 0; v < kSide * kSide; ++v) {
        text += "v " + std::to_string(v % kSide) + ' ' + std::to_string(v / kSide) + ' ' +
                std::to_string(heightAt(v % kSide, v / kSide)) + '\n';
    }
    forEachTriangle([&text](int a, int b, int c) {
        text += "f " + std::to_string(a + 1) + ' ' + std::to_string(b + 1) + ' ' + std::to_string(c + 1) + '\n';
    });
    return text;
}

std::string plyHeader(const std::string& format) {
    return "ply\nformat " + format + " 1.0\nelement vertex " + std::to_string(kSide * kSide) +
           "\nproperty float x\nproperty float y\nproperty float z\nelement face " + std::to_string(kTriangles) +
           "\nproperty list uchar int vertex_indices\nend_header\n";
}

std::string binaryPly() {
    FileBytes bytes;
    bytes.text(plyHeader("binary_little_endian"));
    for (int v = 0; v < kSide * kSide; ++v) {
        bytes.floats({static_cast<float>(v % kSide), static_cast<float>(v / kSide), heightAt(v % kSide, v / kSide)});
    }
    forEachTriangle([&bytes](int a, int b, int c) { bytes.put(std::uint8_t{3}).put(a).put(b).put(c); });
    return bytes.bytes();
}

std::string asciiPly() {
    std::string text = plyHeader("ascii");
    for (int v = 0; v < kSide * kSide; ++v) {
        text += std::to_string(v % kSide) + ' ' + std::to_string(v / kSide) + ' ' +
                std::to_string(heightAt(v % kSide, v / kSide)) + '\n';
    }
    forEachTriangle([&text](int a, int b, int c) {
        text += "3 " + std::to_string(a) + ' ' + std::to_string(b) + ' ' + std::to_string(c) + '\n';
    });
    return text;
}

// The positions and indices of the grid in a buffer file beside the document.
std::string gltfBuffer() {
    FileBytes bytes;
    for (int v = 0; v < kSide * kSide; ++v) {
        bytes.floats({static_cast<float>(v % kSide), heightAt(v % kSide, v / kSide), static_cast<float>(v / kSide)});
    }
    forEachTriangle([&bytes](int a, int b, int c) {
        bytes.put(static_cast<std::uint32_t>(a)).put(static_cast<std::uint32_t>(b)).put(static_cast<std::uint32_t>(c));
    });
    return bytes.bytes();
}

std::string gltfDocument() {
    const std::size_t vertexBytes = std::size_t{12} * kSide * kSide;
    const std::size_t indexBytes = std::size_t{12} * kTriangles;
    return R"({"asset":{"version":"2.0"},"meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
           R"("buffers":[{"uri":"grid.bin","byteLength":)" +
           std::to_string(vertexBytes + indexBytes) + R"(}],"bufferViews":[{"buffer":0,"byteLength":)" +
           std::to_string(vertexBytes) + R"(},{"buffer":0,"byteOffset":)" + std::to_string(vertexBytes) +
           R"(,"byteLength":)" + std::to_string(indexBytes) +
           R"(}],"accessors":[{"bufferView":0,"componentType":5126,"count":)" + std::to_string(kSide * kSide) +
           R"(,"type":"VEC3","min":[0,0,0],"max":[200,4,200]},{"bufferView":1,"componentType":5125,"count":)" +
           std::to_string(3 * kTriangles) + R"(,"type":"SCALAR"}]})";
}

struct Format {
    const char* name;
    const char* file;    // the file read
    const char* changed; // the file changed: the one read, or a buffer beside it
    std::function<std::string()> bytes;
};

// What another program does to the file in the middle of the read.
struct Change {
    const char* name;
    std::function<void(int fd, off_t size)> make;
};

const std::vector<Format>& formats() {
    static const std::vector<Format> table = {
        {"binary STL", "grid.stl", "grid.stl", binaryStl},
        {"OBJ", "grid.obj", "grid.obj", obj},
        {"binary PLY", "grid.ply", "grid.ply", binaryPly},
        {"ASCII PLY", "grid.ply", "grid.ply", asciiPly},
        {"glTF buffer beside", "grid.gltf", "grid.bin", gltfDocument},
    };
    return table;
}

const std::vector<Change>& changes() {
    static const std::vector<Change> table = {
        {"cut to nothing", [](int fd, off_t) { ASSERT_EQ(::ftruncate(fd, 0), 0); }},
        {"cut in half", [](int fd, off_t size) { ASSERT_EQ(::ftruncate(fd, size / 2), 0); }},
        {"grown", [](int fd, off_t size) { ASSERT_EQ(::ftruncate(fd, size + 4096), 0); }},
        // A few bytes rewritten in place at the same size, a clock tick later.
        {"rewritten at the same size",
         [](int fd, off_t size) {
             ASSERT_EQ(::pwrite(fd, "9", 1, size / 3), 1);
             struct stat status {};
             ASSERT_EQ(::fstat(fd, &status), 0);
             const timespec later[2] = {status.st_atim, {status.st_mtim.tv_sec + 1, status.st_mtim.tv_nsec}};
             ASSERT_EQ(::futimens(fd, later), 0);
         }},
    };
    return table;
}

class ChangedFileTest : public testing::Test {
protected:
    testsupport::TempDir m_dir;

    // Writes format's files, the buffer beside a glTF document too; the path to read.
    std::string write(const Format& format) {
        if (std::string(format.file) == "grid.gltf") {
            testsupport::writeText(m_dir.file("grid.bin"), gltfBuffer());
        }
        testsupport::writeText(m_dir.file(format.file), format.bytes());
        return m_dir.file(format.file);
    }
};

TEST_F(ChangedFileTest, aFileChangedWhileItIsReadSaysSoAndReadsAgainOnceWhole) {
    for (const std::uint64_t budget : {std::uint64_t{1'000'000}, std::uint64_t{5'000}}) {
        for (const Format& format : formats()) {
            for (const Change& change : changes()) {
                SCOPED_TRACE(std::string(format.name) + ", " + change.name + ", budget " + std::to_string(budget));
                const std::string path = write(format);
                const std::string changed = m_dir.file(format.changed);
                bool made = false;
                core::ViewMeshOptions options;
                options.triangleBudget = budget;
                options.progress = [&](double fraction) {
                    if (!made && fraction >= 0.3) {
                        made = true;
                        const int fd = ::open(changed.c_str(), O_RDWR | O_CLOEXEC);
                        EXPECT_GE(fd, 0);
                        struct stat status {};
                        EXPECT_EQ(::fstat(fd, &status), 0);
                        change.make(fd, status.st_size);
                        ::close(fd);
                    }
                    return true;
                };
                try {
                    core::readViewMesh(path, options);
                    ADD_FAILURE() << "read without a failure";
                } catch (const core::Error& error) {
                    EXPECT_EQ(error.cause(), core::Cause::MeshChanged) << error.what();
                    EXPECT_EQ(std::string(error.what()),
                              "Cannot read mesh \"" + changed + "\": the file changed while it was read");
                    EXPECT_NE(error.explanation().find('"' + changed + "\" changed while it was read"),
                              std::string::npos)
                        << error.explanation();
                }
                EXPECT_TRUE(made) << "the read ended before the file was changed";

                // Whole again, the file reads as any other.
                write(format);
                const core::ViewMesh mesh = core::readViewMesh(path, {budget, {}});
                EXPECT_EQ(mesh.fileTriangles, kTriangles);
                EXPECT_EQ(mesh.simplified, budget < kTriangles);
            }
        }
    }
}

// A bus error that is not in a mapping of a mesh being read still ends the process as it would
// without the reader, or goes to the handler that was there before.
class ForeignBusErrorTest : public testing::Test {
protected:
    testsupport::TempDir m_dir;

    // Reads a small mesh, which puts the reader's handler in place.
    void readOnce() {
        const std::string path = m_dir.file("square.obj");
        testsupport::writeText(path, "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
        core::readViewMesh(path);
    }
};

// Touches the second page of a file mapped here and cut to one page.
void touchPageCutFromOwnMapping(const std::string& path) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    testsupport::writeText(path, std::string(2 * page, 'x'));
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    void* data = ::mmap(nullptr, 2 * page, PROT_READ, MAP_SHARED, fd, 0);
    if (fd < 0 || data == MAP_FAILED || ::ftruncate(fd, static_cast<off_t>(page)) != 0) {
        std::_Exit(3);
    }
    const volatile char* bytes = static_cast<const char*>(data);
    std::_Exit(bytes[page + 1]);
}

// How a bus error ends the process without the reader: by the signal, or under a sanitizer
// through its handler, which reports it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer exits with its code, or aborts when abort_on_error is set (as scripts/sanitize.sh does).
bool busErrorEnd(int status) {
    return (WIFEXITED(status) && WEXITSTATUS(status) != 0) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
}
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kBusErrorSays = "AddressSanitizer: BUS";
#else
constexpr const char* kBusErrorSays = "ThreadSanitizer: BUS";
#endif
#else
const testing::KilledBySignal busErrorEnd(SIGBUS);
constexpr const char* kBusErrorSays = "";
#endif

TEST_F(ForeignBusErrorTest, endsTheProcessAsWithoutTheReader) {
    EXPECT_EXIT(
        {
            readOnce();
            touchPageCutFromOwnMapping(m_dir.file("own.bin"));
        },
        busErrorEnd, kBusErrorSays);
    EXPECT_EXIT(
        {
            readOnce();
            std::raise(SIGBUS);
            std::_Exit(0);
        },
        busErrorEnd, kBusErrorSays);
}

TEST_F(ForeignBusErrorTest, goesToTheHandlerBefore) {
    // A process of its own, whose reader has not put its handler in place yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct sigaction before {};
            before.sa_handler = [](int) { std::_Exit(7); };
            sigemptyset(&before.sa_mask);
            ::sigaction(SIGBUS, &before, nullptr);
            readOnce();
            touchPageCutFromOwnMapping(m_dir.file("own.bin"));
        },
        testing::ExitedWithCode(7), "");
}

} // namespace
