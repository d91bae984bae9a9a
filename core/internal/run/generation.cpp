// Small helpers of the public run interface: the output path rule, row progress and the stage
// texts.
#include "core/generation.h"

#include <filesystem>
#include <system_error>

namespace core {

std::string outputPathFor(const std::string& sourcePath) {
    // Separators are ASCII, so a byte-wise scan is also a character-wise scan of UTF-8 text.
    const std::size_t found = sourcePath.find_last_of("/\\:.");
    if (found != std::string::npos && sourcePath[found] == '.' && found > 0 &&
        sourcePath[found - 1] != '/' && sourcePath[found - 1] != '\\') {
        return sourcePath.substr(0, found) + ".obj";
    }
    return sourcePath + ".obj";
}

std::string outputFileKey(const std::string& outputPath) {
    std::error_code ignored;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(outputPath, ignored);
    return canonical.empty() ? outputPath : canonical.string();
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
