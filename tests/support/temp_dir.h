// A scratch folder for one test, removed with everything in it at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // Path of name inside the folder, as a string.
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// Writes bytes to path, replacing the file.
void writeBytes(const std::string& path, std::span<const std::uint8_t> bytes);
void writeText(const std::string& path, const std::string& text);
// The whole content of path; throws std::runtime_error when it cannot be read.
std::string readText(const std::string& path);

} // namespace testsupport
