// The hand-off of a worker's progress into the window thread, built on Qt's blocking queued call.
#include "ui/qt_hand_off.h"

#include "ui/frm_main.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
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

void QtHandOff::show(const core::TBitmapProc& worker) {
    if (m_window->isNewestWorker(worker)) {
        m_window->UpdateProgress();
    }
}

void QtHandOff::handOff(const core::TBitmapProc& worker) {
    // The worker waits in this call, so its stage and progress hold still while read here.
    onWindowThread([&] { show(worker); });
}

void QtHandOff::handOffRows(const core::TBitmapProc& worker, std::int32_t count,
                            const std::function<void(std::int32_t)>& advance) {
    for (std::int32_t first = 0; first < count; first += kRowsPerCall) {
        const std::int32_t end = std::min(count, first + kRowsPerCall);
        // The worker waits in this call: its progress moves here, one row at a time.
        onWindowThread([&] {
            for (std::int32_t i = first; i < end; ++i) {
                advance(i);
                show(worker);
            }
        });
    }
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

void serveEventsWhileWorkersRun() {
    if (core::TBitmapProc::runningWorkers() == 0) {
        return;
    }
    // Nothing announces a worker's end, so look again every few milliseconds.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (core::TBitmapProc::runningWorkers() == 0) {
            loop.quit();
        }
    });
    poll.start(10);
    loop.exec();
}

} // namespace ui
