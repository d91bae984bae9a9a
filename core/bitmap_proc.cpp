// TBitmapProc: one generation run on a thread of its own, handing its progress to a display.
#include "core/bitmap_proc.h"

#include "core/internal/platform/worker_thread.h"

namespace core {

std::atomic<int> TBitmapProc::s_running{0};

class TBitmapProc::SyncObserver : public RunObserver {
public:
    explicit SyncObserver(TBitmapProc& worker) : m_worker(worker) {}
    void afterRow() override {
        stopIfAsked();
        m_worker.SyncProgress();
    }
    void afterRows(RunProgress& progress, const RowBatch& rows) override {
        stopIfAsked();
        // The worker's own fields end at the last row; the display shows each row on its way.
        progress.Progress = rowProgress(rows.first + rows.count - 1, rows.height);
        m_worker.SyncProgressRows(rows);
    }

private:
    void stopIfAsked() const {
        if (m_worker.stopRequested()) {
            throw StopError();
        }
    }

    TBitmapProc& m_worker;
};

TBitmapProc::TBitmapProc(Token, GenerationParams params, std::shared_ptr<ProgressHandOff> handOff,
                         HeightSourceOpener openRaster)
    : m_params(std::move(params)), m_handOff(std::move(handOff)), m_openRaster(std::move(openRaster)) {}

std::weak_ptr<TBitmapProc> TBitmapProc::Create(const std::string& FileName, std::int32_t U, std::int32_t V,
                                               std::int32_t Hmin, std::int32_t Hmax, std::int32_t R,
                                               std::int32_t SurfType, std::shared_ptr<ProgressHandOff> handOff,
                                               HeightSourceOpener openRaster) {
    GenerationParams params;
    params.FileName = FileName;
    params.U = U;
    params.V = V;
    params.Hmin = Hmin;
    params.Hmax = Hmax;
    params.R = R;
    params.SurfType = SurfType;
    return Create(std::move(params), std::move(handOff), std::move(openRaster));
}

std::weak_ptr<TBitmapProc> TBitmapProc::Create(GenerationParams params, std::shared_ptr<ProgressHandOff> handOff,
                                               HeightSourceOpener openRaster) {
    return start(std::make_shared<TBitmapProc>(Token{}, std::move(params), std::move(handOff), std::move(openRaster)));
}

std::weak_ptr<TBitmapProc> TBitmapProc::start(std::shared_ptr<TBitmapProc> worker) {
    std::weak_ptr<TBitmapProc> reference = worker;
    ++s_running;
    try {
        // The thread holds the only owning pointer and drops it when the run has ended.
        platform::startDetachedThread(kStackSize, [self = std::move(worker)]() mutable {
            const std::shared_ptr<ProgressHandOff> display = self->m_handOff;
            self->Execute();
            self.reset();
            --s_running;
            display->workerEnded();
        });
    } catch (...) {
        --s_running;
        throw;
    }
    return reference;
}

int TBitmapProc::runningWorkers() noexcept {
    return s_running.load();
}

void TBitmapProc::SyncProgress() {
    m_handOff->handOff(*this);
}

void TBitmapProc::SyncProgressRows(const RowBatch& rows) {
    m_handOff->handOffRows(*this, rows);
}

void TBitmapProc::Execute() noexcept {
    SyncObserver observer(*this);
    // The one place where a failed run is contained: the run has already closed its file.
    try {
        m_summary = m_openRaster ? runGeneration(m_params, m_progress, observer, m_openRaster)
                                 : runGeneration(m_params, m_progress, observer);
        m_handOff->runFinished(*this);
    } catch (const Error& error) {
        m_handOff->runFailed(*this, error);
    } catch (const std::exception& error) {
        reportUnexpected(error.what());
    } catch (...) {
        reportUnexpected("Unknown error");
    }
}

void TBitmapProc::reportUnexpected(const char* message) noexcept {
    try {
        m_handOff->runFailed(*this, Error(message, Cause::Unexpected));
    } catch (...) {
        // No memory even for the message: the run has ended all the same.
    }
}

} // namespace core
