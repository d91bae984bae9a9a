// The progress line that terrafold-cli redraws on a terminal while a run goes on.
#pragma once

#include "core/generation.h"

#include <chrono>
#include <ostream>
#include <string>

namespace cli {

// Redraws "<image>: <stage text> <n>%" in place, at most ten times a second and on every change
// of stage; when not enabled it shows nothing.
class ProgressLine : public core::RunObserver {
public:
    ProgressLine(std::ostream& err, bool enabled, std::string image, const core::RunProgress& progress);
    void afterRow() override;
    // Leaves the last state on screen and moves to the next line.
    void finish();
    // Removes the line, leaving the cursor at the start of an empty line.
    void clear();

private:
    std::ostream& m_err;
    bool m_enabled;
    std::string m_image;
    const core::RunProgress& m_progress;
    std::int32_t m_shownStage = core::StageNone;
    std::chrono::steady_clock::time_point m_lastDraw{};
    bool m_drawn = false;
};

} // namespace cli
