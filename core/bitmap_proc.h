// TBitmapProc: one generation run on a thread of its own, handing its progress to a display.
#pragma once

#include "core/error.h"
#include "core/generation.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace core {

class TBitmapProc;

// The seam between a worker and the thread that displays its progress.
class ProgressHandOff {
public:
    virtual ~ProgressHandOff() = default;

    // Shows worker's stage and progress on the display thread and returns once that has run;
    // rethrows there what the display threw. The worker waits inside this call, so its
    // stage() and progress() stay put while the display reads them.
    virtual void handOff(const TBitmapProc& worker) = 0;

    // Shows the rows of worker's current stage in turn (see forEachRow), in one call across the
    // threads; returns once all are shown, or rethrows what showing one of them threw. The worker
    // waits inside this call with its progress at the last row.
    virtual void handOffRows(const TBitmapProc& worker, const RowBatch& rows) = 0;

    // Tells the display thread that worker's run failed, and why, and returns once told. Called
    // at most once, after the run's clean-up; the worker waits inside this call too.
    virtual void runFailed(const TBitmapProc& worker, const Error& failure) noexcept = 0;

    // Tells the display thread that worker's run has completed its file (its summary() is set),
    // after the last hand-off, and returns once told. Not called for a failed run.
    virtual void runFinished(const TBitmapProc& /*worker*/) noexcept {}

    // Called on a worker's own thread once the worker has been released and runningWorkers()
    // no longer counts it; must not block. Lets a display thread that waits for the workers to
    // end sleep until one does.
    virtual void workerEnded() noexcept {}
};

class TBitmapProc {
    struct Token {};

public:
    static constexpr std::size_t kStackSize = 4 * 1024 * 1024;

    // Builds a worker for one run and starts it on a new thread with a 4 MiB stack once every
    // field is set. The worker owns itself and is released on its own thread when the run ends,
    // so the caller gets a reference that does not own it. Throws ThreadError
    // ("Thread creation error: ...") when the system refuses the thread; nothing is started then.
    // With openRaster, an image that is not a BMP is read through it (a BMP gives the same bytes).
    static std::weak_ptr<TBitmapProc> Create(const std::string& FileName, std::int32_t U, std::int32_t V,
                                             std::int32_t Hmin, std::int32_t Hmax, std::int32_t R,
                                             std::int32_t SurfType, std::shared_ptr<ProgressHandOff> handOff,
                                             HeightSourceOpener openRaster = {});
    // The same for a run of any settings: format, mesh and raster options, output path.
    static std::weak_ptr<TBitmapProc> Create(GenerationParams params, std::shared_ptr<ProgressHandOff> handOff,
                                             HeightSourceOpener openRaster = {});

    TBitmapProc(Token, GenerationParams params, std::shared_ptr<ProgressHandOff> handOff,
                HeightSourceOpener openRaster);
    TBitmapProc(const TBitmapProc&) = delete;
    TBitmapProc& operator=(const TBitmapProc&) = delete;

    const GenerationParams& params() const noexcept { return m_params; }
    // Read these only inside a hand-off of this very worker.
    std::int32_t stage() const noexcept { return m_progress.Stage; }
    float progress() const noexcept { return m_progress.Progress; }
    // What the run wrote; read it in runFinished.
    const RunSummary& summary() const noexcept { return m_summary; }

    // Asks the run to stop: its next hand-off fails it with a StopError (Cause::Stopped), and it
    // cleans up as after any failure. Any thread; a run that has already ended is not affected.
    void requestStop() noexcept { m_stopRequested.store(true); }
    bool stopRequested() const noexcept { return m_stopRequested.load(); }

    // Workers of this process whose run has not ended yet.
    static int runningWorkers() noexcept;

private:
    class SyncObserver;

    void Execute() noexcept;
    void reportUnexpected(const char* message) noexcept;
    void SyncProgress();
    void SyncProgressRows(const RowBatch& rows);

    static std::weak_ptr<TBitmapProc> start(std::shared_ptr<TBitmapProc> worker);

    const GenerationParams m_params;
    RunProgress m_progress;
    RunSummary m_summary;
    const std::shared_ptr<ProgressHandOff> m_handOff;
    const HeightSourceOpener m_openRaster;
    std::atomic<bool> m_stopRequested{false};

    static std::atomic<int> s_running;
};

} // namespace core
