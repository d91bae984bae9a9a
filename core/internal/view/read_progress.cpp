// Progress of a mesh read: a report about every 1 % of the planned bytes, never going back.
#include "core/internal/view/read_progress.h"

#include "core/error.h"
#include "core/internal/view/mapped_file.h"

#include <algorithm>
#include <utility>

namespace core {

namespace {

constexpr double kReportStep = 0.01;
// Bytes of a pass between two ticks: often enough for 1 % of a file of a few hundred megabytes,
// seldom enough to cost nothing.
constexpr std::size_t kProgressStep = std::size_t{1} << 22;

} // namespace

ReadProgress::ReadProgress(std::function<bool(double)> report, std::string path)
    : m_report(std::move(report)), m_path(std::move(path)) {}

void ReadProgress::report() {
    const double fraction = std::clamp(m_done / std::max(m_total, 1.0), 0.0, 1.0);
    m_next = m_done + kReportStep * m_total;
    if (fraction < m_shown + kReportStep && fraction < 1.0) {
        return; // a pass added to the plan pulled the fraction back
    }
    m_shown = fraction;
    if (m_report && !m_report(fraction)) {
        throw Error("Stopped reading \"" + m_path + "\"", Cause::Stopped);
    }
}

void ReadProgress::finish() {
    if (m_report && !m_report(1.0)) {
        throw Error("Stopped reading \"" + m_path + "\"", Cause::Stopped);
    }
}

void PassTicker::tick(std::size_t offset) {
    m_next = offset + kProgressStep;
    m_progress.at(static_cast<double>(offset - m_begin));
    // Keep a step behind: a record being read may start before offset.
    if (offset > m_released + 2 * kProgressStep) {
        const std::size_t end = offset - kProgressStep;
        m_file.release(m_released, end);
        m_released = end;
    }
}

} // namespace core
