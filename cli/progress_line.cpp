// The progress line that terrafold-cli redraws on a terminal while a run goes on.
#include "cli/progress_line.h"

namespace cli {

// Redraws one status line in place from a live reference to the run's progress, so that object and
// the stream must outlive this one. A call too soon after the last draw is dropped unless the
// stage changed.
ProgressLine::ProgressLine(std::ostream& err, bool enabled, std::string image, const core::RunProgress& progress)
    : m_err(err), m_enabled(enabled), m_image(std::move(image)), m_progress(progress) {}

void ProgressLine::afterRow() {
    if (!m_enabled) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const bool stageChanged = m_progress.Stage != m_shownStage;
    if (!stageChanged && now - m_lastDraw < std::chrono::milliseconds(100)) {
        return;
    }
    const char* text = core::stageText(m_progress.Stage);
    // Returning to column one and erasing to the line's end keeps a shorter text from leaving old
    // characters behind.
    m_err << "\r\033[K" << m_image << ": " << (text != nullptr ? text : "") << ' '
          << core::percentOf(m_progress.Progress) << '%' << std::flush;
    m_shownStage = m_progress.Stage;
    m_lastDraw = now;
    m_drawn = true;
}

void ProgressLine::finish() {
    // Resetting the flag makes a later clear() do nothing, so the finished line stays.
    if (m_drawn) {
        m_err << '\n' << std::flush;
        m_drawn = false;
    }
}

void ProgressLine::clear() {
    if (m_drawn) {
        m_err << "\r\033[K" << std::flush;
        m_drawn = false;
    }
}

} // namespace cli
