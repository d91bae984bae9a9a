// The hand-off of a worker's progress into the window thread, built on Qt's blocking queued call.
#include "ui/qt_hand_off.h"

#include "ui/frm_main.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <exception>

namespace ui {

void QtHandOff::onWindowThread(const std::function<void()>& work) {
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        m_window,
        [&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void QtHandOff::display(std::int32_t stage, float progress) {
    m_window->UpdateProgress(stage, progress);
}

void QtHandOff::show(const core::TBitmapProc& worker) {
    if (m_window->isNewestWorker(worker)) {
        display(worker.stage(), worker.progress());
    } else {
        m_window->noteHiddenProgress(worker);
    }
}

void QtHandOff::handOff(const core::TBitmapProc& worker) {
    // The worker waits in this call, so its stage and progress hold still while read here.
    onWindowThread([&] { show(worker); });
}

void QtHandOff::handOffRows(const core::TBitmapProc& worker, const core::RowBatch& rows) {
    onWindowThread([&] {
        if (!m_window->isNewestWorker(worker)) {
            m_window->noteHiddenProgress(worker);
            return;
        }
        core::RunProgress shown{worker.stage(), worker.progress()};
        core::forEachRow(shown, rows, [&] { display(shown.Stage, shown.Progress); });
    });
}

void QtHandOff::runFailed(const core::TBitmapProc& worker, const core::Error& failure) noexcept {
    try {
        QMetaObject::invokeMethod(
            m_window,
            [&] {
                try {
                    m_window->runFailed(worker, failure);
                } catch (...) {
                    // Out of memory while setting a caption: the display keeps what it had.
                }
            },
            Qt::BlockingQueuedConnection);
    } catch (...) {
        // Nothing is left to tell: the run has ended already.
    }
}

void QtHandOff::runFinished(const core::TBitmapProc& worker) noexcept {
    try {
        QMetaObject::invokeMethod(
            m_window,
            [&] {
                try {
                    m_window->runFinished(worker);
                } catch (...) {
                    // Out of memory while noting it: the file is complete all the same.
                }
            },
            Qt::BlockingQueuedConnection);
    } catch (...) {
        // The run has ended already; its file is complete.
    }
}

void QtHandOff::workerEnded() noexcept {
    // The application object outlives every worker (the window waits for them), the window may not.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
}

void serveEventsWhileWorkersRun() {
    // A worker counts itself out before it posts its wake-up, so no end goes unnoticed.
    while (core::TBitmapProc::runningWorkers() > 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

} // namespace ui
