// The progress of reading a mesh file over one or more passes, reported about every 1 % and
// stopped when the caller says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace core {

class MappedFile;

class ReadProgress {
public:
    // report may be empty. path names the file in the Error thrown when report asks to stop.
    ReadProgress(std::function<bool(double)> report, std::string path);

    // The bytes the whole read goes through, over every pass planned from now on, counting those
    // done so far; a pass added later makes it larger. Progress never goes back.
    void plan(double totalBytes) noexcept { m_total = totalBytes; }
    double planned() const noexcept { return m_total; }
    // Starts a pass: offsets given to at() count from the bytes done before it.
    void startPass() noexcept { m_passBase = m_done; }
    // The pass has reached offset; reports when another 1 % is done. Throws Error (Cause::Stopped)
    // when the report returns false.
    void at(double offset) {
        m_done = m_passBase + offset;
        if (m_done >= m_next) {
            report();
        }
    }
    double done() const noexcept { return m_done; }
    // Reports 1 at the end of the read.
    void finish();

private:
    void report();

    std::function<bool(double)> m_report;
    std::string m_path;
    double m_total = 1.0;
    double m_passBase = 0.0;
    double m_done = 0.0;
    double m_next = 0.0;
    double m_shown = 0.0;
};

// A pass through the bytes of file from begin on: every 1/256 of the file (at most 4 MiB), reports
// the bytes done to progress, gives the pages of this pass well behind offset back to the system and
// throws Error (Cause::MeshChanged) once the file has changed.
class PassTicker {
public:
    PassTicker(ReadProgress& progress, const MappedFile& file, std::size_t begin = 0);
    // offset: in the file, not in the pass.
    void at(std::size_t offset) {
        if (offset >= m_next) {
            tick(offset);
        }
    }

private:
    void tick(std::size_t offset);

    ReadProgress& m_progress;
    const MappedFile& m_file;
    std::size_t m_begin;
    std::size_t m_step;
    std::size_t m_next;
    std::size_t m_released;
};

} // namespace core
