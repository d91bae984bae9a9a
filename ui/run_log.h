// The runs a window started: those still going, and how the last ones ended.
#pragma once

#include "core/bitmap_proc.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace ui {

struct RunRecord {
    enum class State { Running, Finished, Failed, Stopped };

    std::uint64_t id = 0;
    std::weak_ptr<core::TBitmapProc> worker;
    QString image;          // the image it meshes
    QString output;         // where its mesh goes
    bool stoppable = false; // written beside its file, so stopping it loses nothing
    State state = State::Running;
    std::uint64_t triangles = 0; // once finished
    qint64 bytes = 0;            // once finished: the file's size
    QString failure;             // once failed: the whole explanation
};

class RunLog {
public:
    // Ended runs kept for the menu; the oldest goes first.
    static constexpr std::size_t kEndedKept = 6;

    const RunRecord& add(const std::shared_ptr<core::TBitmapProc>& worker, bool stoppable);
    // The record of worker while it runs, or nullptr.
    RunRecord* runningRecord(const core::TBitmapProc& worker);
    const RunRecord* find(std::uint64_t id) const;

    void finished(const core::TBitmapProc& worker, std::uint64_t triangles, qint64 bytes);
    void failed(const core::TBitmapProc& worker, const QString& explanation, bool stopped);

    std::vector<const RunRecord*> running() const;
    // Newest first.
    std::vector<const RunRecord*> ended() const;
    int stoppableRunning() const;

private:
    void ended(RunRecord& record, RunRecord::State state);

    std::deque<RunRecord> m_records; // in the order started
    std::uint64_t m_nextId = 1;
};

// "1.2 MiB", "512 bytes": a file size as a person reads it.
QString sizeText(qint64 bytes);

} // namespace ui
