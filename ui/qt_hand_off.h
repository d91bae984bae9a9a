// The hand-off of a worker's progress into the window thread, built on Qt's blocking queued call.
#pragma once

#include "core/bitmap_proc.h"

#include <functional>

namespace ui {

class Tfrm_Main;

// Serves every hand-off of the window's workers on the window thread and returns once served;
// only the newest worker's hand-offs change the display. What the display throws is raised again
// on the worker's thread and ends that run. The window must outlive every worker that holds this
// hand-off (its destructor waits for them).
class QtHandOff : public core::ProgressHandOff {
public:
    explicit QtHandOff(Tfrm_Main* window) : m_window(window) {}

    void handOff(const core::TBitmapProc& worker) override;
    // All rows in one blocking call: a call across the threads costs far more than showing a
    // row, and the window still runs UpdateProgress once for every row.
    void handOffRows(const core::TBitmapProc& worker, const core::RowBatch& rows) override;
    void runFailed(const core::TBitmapProc& worker, const core::Error& failure) noexcept override;
    void runFinished(const core::TBitmapProc& worker) noexcept override;
    // Wakes the window thread if it waits for the workers to end.
    void workerEnded() noexcept override;

protected:
    // Shows one row's stage and progress in the window, on the window thread. Virtual so that a
    // test can put a display that fails in its place.
    virtual void display(std::int32_t stage, float progress);

private:
    // Runs work on the window thread and returns once it has run; rethrows what it threw.
    void onWindowThread(const std::function<void()>& work);
    // Shows worker's progress when it is the window's newest worker.
    void show(const core::TBitmapProc& worker);

    Tfrm_Main* const m_window;
};

// Serves events on the calling (window) thread until no worker of the process runs any more.
// A worker blocked in its hand-off needs these events to finish, so a plain wait would deadlock;
// each worker that ends wakes the thread (QtHandOff::workerEnded).
void serveEventsWhileWorkersRun();

} // namespace ui
