// Small helpers of the public run interface: the output path rule, row progress and the stage
// texts.
#include "core/generation.h"

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace core {

std::string outputPathFor(const std::string& sourcePath, const char* extension) {
    // Separators are ASCII, so a byte-wise scan is also a character-wise scan of UTF-8 text.
    const std::size_t found = sourcePath.find_last_of("/\\:.");
    if (found != std::string::npos && sourcePath[found] == '.' && found > 0 && sourcePath[found - 1] != '/' &&
        sourcePath[found - 1] != '\\') {
        return sourcePath.substr(0, found) + extension;
    }
    return sourcePath + extension;
}

std::string outputPathOf(const GenerationParams& params) {
    if (!params.OutputPath.empty()) {
        return params.OutputPath;
    }
    return outputPathFor(params.FileName, (std::string(".") + formatName(params.Mesh.format)).c_str());
}

std::string imageFileProblem(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return errno == ENOENT ? "No such file" : std::system_category().message(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return S_ISDIR(info.st_mode) ? "Is a folder, not an image file" : "Not a regular file";
    }
    return {};
}

std::string outputFileKey(const std::string& outputPath) {
    std::error_code ignored;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(outputPath, ignored);
    return canonical.empty() ? outputPath : canonical.string();
}

int percentOf(float progress) noexcept {
    // 100.0f * progress is exact in double precision, so nearbyint sees the true product.
    const double percent = std::nearbyint(100.0 * static_cast<double>(progress));
    if (!(percent > 0.0)) {
        return 0;
    }
    return percent >= 100.0 ? 100 : static_cast<int>(percent);
}

float rowProgress(std::int32_t rowsDone, std::int32_t height) noexcept {
    return static_cast<float>(static_cast<long double>(rowsDone) / height);
}

const char* stageText(std::int32_t stage) noexcept {
    switch (stage) {
    case StageExtrema:
        return "Searching for height extrema...";
    case StageVertices:
        return "Generating vertices...";
    case StageFaces:
        return "Generating faces...";
    case StageFinished:
        return "Finished!";
    default:
        return nullptr;
    }
}

} // namespace core
