// Progress of a mesh read: a report about every 1 % of the planned bytes, never going back.
#include "core/internal/view/read_progress.h"

#include "core/error.h"
#include "core/internal/view/mapped_file.h"

#include <algorithm>
#include <utility>

namespace core {

namespace {

constexpr double kReportStep = 0.01;
// Bytes of a pass between two ticks: a 256th of the file, often enough for every 1 %, but at
// least 4 KiB and at most 4 MiB, seldom enough to cost nothing.
constexpr std::size_t kMinTick = std::size_t{1} << 12;
constexpr std::size_t kMaxTick = std::size_t{1} << 22;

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

PassTicker::PassTicker(ReadProgress& progress, const MappedFile& file, std::size_t begin)
    : m_progress(progress),
      m_file(file),
      m_begin(begin),
      m_step(std::clamp(file.size() / 256, kMinTick, kMaxTick)),
      m_next(begin),
      m_released(begin) {
    m_progress.startPass();
}

void PassTicker::tick(std::size_t offset) {
    // A file written to while it is read gives bytes that may be anything: no use reading on.
    m_file.checkUnchanged();
    m_next = offset + m_step;
    m_progress.at(static_cast<double>(offset - m_begin));
    // Keep a step behind: a record being read may start before offset.
    if (offset > m_released + 2 * kMaxTick) {
        const std::size_t end = offset - kMaxTick;
        m_file.release(m_released, end);
        m_released = end;
    }
}

} // namespace core
