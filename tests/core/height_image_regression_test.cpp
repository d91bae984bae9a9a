// Inputs that once broke the BMP decoder (fuzz/regressions): each loads and reads cleanly now.
#include "core/internal/bmp/height_image.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TERRAFOLD_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TERRAFOLD_TEST_SANITIZED 1
#endif
#endif

namespace {

namespace fs = std::filesystem;

fs::path regressionDir() {
    // ctest sets TERRAFOLD_TEST_DATA to <repository>/tests/data; by hand, the folder is found
    // from this file.
    const char* data = std::getenv("TERRAFOLD_TEST_DATA");
    const fs::path root = data != nullptr ? fs::path(data).parent_path().parent_path()
                                          : fs::path(__FILE__).parent_path().parent_path().parent_path();
    return root / "fuzz" / "regressions";
}

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "WxH" after a load and a read of every row, or the ImageError's message. Anything else
// (another exception, a pixel value out of range) is reported with a "!" in front.
std::string outcome(const std::vector<std::uint8_t>& bytes) {
    try {
        core::HeightImage image;
        image.loadFromMemory(bytes);
        const std::int32_t width = image.width();
        const std::int32_t height = image.height();
        std::vector<std::uint32_t> row(height > 0 ? static_cast<std::size_t>(width) : 0);
        for (std::int32_t y = 0; y < height; ++y) {
            image.readRow(y, row.data());
            if (std::any_of(row.begin(), row.end(), [](std::uint32_t p) { return p > 0xFFFFFFu; })) {
                return "! pixel value above 16777215 in row " + std::to_string(y);
            }
        }
        return std::to_string(width) + "x" + std::to_string(height);
    } catch (const core::ImageError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("! unexpected exception: ") + e.what();
    }
}

// Runs outcome() in a child process whose address space is capped at what the test process
// already uses plus 512 MiB, so a forged size that makes the decoder allocate gigabytes fails
// ("Not enough memory ...") instead of passing slowly. A crash becomes a readable result too.
// Sanitizer runtimes reserve terabytes of address space: there the cap is left out.
std::string outcomeInChild(const std::vector<std::uint8_t>& bytes) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return "! pipe failed";
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        return "! fork failed";
    }
    if (pid == 0) {
        ::close(fds[0]);
#ifndef TERRAFOLD_TEST_SANITIZED
        long pages = 0;
        std::ifstream statm("/proc/self/statm");
        statm >> pages;
        const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
                           (rlim_t{512} << 20);
        const rlimit limit{cap, cap};
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        const std::string text = outcome(bytes);
        const ssize_t written = ::write(fds[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
        return "! killed by signal " + std::to_string(WTERMSIG(status));
    }
    return text;
}

// What each committed finding must give, worked out from the file's bytes by hand.
struct Expected {
    const char* file;
    const char* outcome;
};
constexpr Expected kExpected[] = {
    // 24 bits, width 2147483647, 0 rows, no pixel data: a picture without pixels is no failure,
    // and no row buffer of 6 GiB may be allocated for it.
    {"rgb24_no_rows_max_width.bmp", "2147483647x0"},
};

TEST(HeightImage, EveryCommittedFindingDecodesCleanly) {
    const fs::path dir = regressionDir();
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        const std::vector<std::uint8_t> bytes = readBytes(path);
        ASSERT_FALSE(bytes.empty());
        const std::string result = outcomeInChild(bytes);
        const auto known = std::find_if(std::begin(kExpected), std::end(kExpected),
                                        [&](const Expected& e) { return path.filename() == e.file; });
        if (known != std::end(kExpected)) {
            EXPECT_EQ(result, known->outcome);
        } else {
            // A finding not yet described: at least a clean outcome within the memory cap.
            EXPECT_NE(result.rfind("!", 0), 0u) << result;
            EXPECT_NE(result, "Not enough memory to load the image");
        }
    }
}

TEST(HeightImage, EveryExpectationHasItsFile) {
    for (const Expected& e : kExpected) {
        EXPECT_TRUE(fs::is_regular_file(regressionDir() / e.file)) << e.file;
    }
}

} // namespace
