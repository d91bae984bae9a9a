// The output path rule, with both kinds of separator.
#include "core/generation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PathCase {
    const char* source;
    const char* output;
};

constexpr PathCase kCases[] = {
    {"C:/maps/hill.bmp", "C:/maps/hill.obj"},
    {"C:/maps/hill.tar.bmp", "C:/maps/hill.tar.obj"},
    {"C:/maps/HILL.BMP", "C:/maps/HILL.obj"},
    {"C:/maps/hill", "C:/maps/hill.obj"},
    {"C:/maps.old/hill", "C:/maps.old/hill.obj"},
    {"C:/maps/hill.", "C:/maps/hill.obj"},
    {"C:/maps/.bmp", "C:/maps/.bmp.obj"},
    {"C:hill.bmp", "C:hill.obj"},
    {"C:.bmp", "C:.obj"},
    {".bmp", ".bmp.obj"},
    {"hill.bmp", "hill.obj"},
    {"", ".obj"},
    {"/home/ü/höhe.bmp", "/home/ü/höhe.obj"},
};

// Works on its own copy. UTF-8 never uses the byte of '/' inside a longer character, so the
// umlauts survive.
std::string withBackslashes(std::string text) {
    for (char& ch : text) {
        if (ch == '/') {
            ch = '\\';
        }
    }
    return text;
}

TEST(OutputPath, FollowsTheTableWithEitherSeparator) {
    for (const PathCase& c : kCases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(core::outputPathFor(c.source), c.output);
        EXPECT_EQ(core::outputPathFor(withBackslashes(c.source)), withBackslashes(c.output));
    }
}

TEST(StageText, NamesEveryPassAndNothingElse) {
    EXPECT_STREQ(core::stageText(core::StageExtrema), "Searching for height extrema...");
    EXPECT_STREQ(core::stageText(core::StageVertices), "Generating vertices...");
    EXPECT_STREQ(core::stageText(core::StageFaces), "Generating faces...");
    EXPECT_STREQ(core::stageText(core::StageFinished), "Finished!");
    EXPECT_EQ(core::stageText(core::StageNone), nullptr);
    // 5 is no stage, so an unknown number must give null as StageNone does.
    EXPECT_EQ(core::stageText(5), nullptr);
}

} // namespace
