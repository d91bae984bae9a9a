// The runs a window started: those still going, and how the last ones ended.
#include "ui/run_log.h"

#include <QString>

#include <algorithm>

namespace ui {

// The reference points into m_records. Later additions leave it valid, but an erase in ended may
// not, so a caller that wants the run later should keep its id and use find.
const RunRecord& RunLog::add(const std::shared_ptr<core::TBitmapProc>& worker, bool stoppable) {
    RunRecord record;
    record.id = m_nextId++;
    // Held weakly: the log does not keep a worker alive, and a worker destroyed without reporting
    // can be told by its expired pointer.
    record.worker = worker;
    record.image = QString::fromStdString(worker->params().FileName);
    record.output = QString::fromStdString(core::outputPathOf(worker->params()));
    record.stoppable = stoppable;
    m_records.push_back(std::move(record));
    return m_records.back();
}

RunRecord* RunLog::runningRecord(const core::TBitmapProc& worker) {
    for (RunRecord& record : m_records) {
        // Only a live worker can match: lock on an expired pointer gives null, which equals no
        // worker's address. A new worker placed at an old one's address is therefore not mistaken
        // for it.
        if (record.state == RunRecord::State::Running && record.worker.lock().get() == &worker) {
            return &record;
        }
    }
    return nullptr;
}

const RunRecord* RunLog::find(std::uint64_t id) const {
    for (const RunRecord& record : m_records) {
        if (record.id == id) {
            return &record;
        }
    }
    return nullptr;
}

// Only a record still Running is changed, so a second report about the same run does nothing and
// the first outcome stands.
void RunLog::finished(const core::TBitmapProc& worker, std::uint64_t triangles, qint64 bytes) {
    if (RunRecord* record = runningRecord(worker)) {
        record->triangles = triangles;
        record->bytes = bytes;
        // Must come last: ended may erase this very record, when the run started before six others
        // that have ended already, and the pointer then dangles.
        ended(*record, RunRecord::State::Finished);
    }
}

void RunLog::failed(const core::TBitmapProc& worker, const QString& explanation, bool stopped) {
    if (RunRecord* record = runningRecord(worker)) {
        record->failure = explanation;
        ended(*record, stopped ? RunRecord::State::Stopped : RunRecord::State::Failed);
    }
}

void RunLog::ended(RunRecord& record, RunRecord::State state) {
    record.state = state;
    record.worker.reset();
    std::size_t endedCount = 0;
    for (const RunRecord& r : m_records) {
        endedCount += r.state != RunRecord::State::Running ? 1 : 0;
    }
    // The oldest ended runs make room; running ones always stay.
    for (auto it = m_records.begin(); endedCount > kEndedKept && it != m_records.end();) {
        // Oldest means started first, not ended first, as the deque is in starting order. With six
        // ended runs kept, a seventh makes endedCount 7 and one record goes.
        if (it->state != RunRecord::State::Running) {
            it = m_records.erase(it);
            --endedCount;
        } else {
            ++it;
        }
    }
}

std::vector<const RunRecord*> RunLog::running() const {
    std::vector<const RunRecord*> list;
    for (const RunRecord& record : m_records) {
        // A worker that ended without a word (it could not even report) is not running.
        if (record.state == RunRecord::State::Running && !record.worker.expired()) {
            list.push_back(&record);
        }
    }
    return list;
}

// Walks the starting order backwards. The pointers lead into m_records and hold only until a later
// ended erases a record.
std::vector<const RunRecord*> RunLog::ended() const {
    std::vector<const RunRecord*> list;
    for (auto it = m_records.rbegin(); it != m_records.rend(); ++it) {
        if (it->state != RunRecord::State::Running) {
            list.push_back(&*it);
        }
    }
    return list;
}

int RunLog::stoppableRunning() const {
    const std::vector<const RunRecord*> list = running();
    return static_cast<int>(std::count_if(list.begin(), list.end(), [](const RunRecord* r) { return r->stoppable; }));
}

QString sizeText(qint64 bytes) {
    if (bytes < 1024) {
        return QStringLiteral("%1 bytes").arg(bytes);
    }
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    // The unit stops at TiB, however large the value grows. For example, 1536 bytes give "1.5
    // KiB", and 1048576 bytes pass through 1024.0 KiB to "1.0 MiB".
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(kUnits[unit]));
}

} // namespace ui
