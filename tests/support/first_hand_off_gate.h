// An observer that holds a run at its first hand-off until the test opens the gate.
#pragma once

#include "core/generation.h"

#include <condition_variable>
#include <mutex>

namespace testsupport {

class FirstHandOffGate : public core::RunObserver {
public:
    void afterRow() override {
        std::unique_lock lock(m_mutex);
        if (!m_reached) {
            m_reached = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
        }
    }
    void waitUntilReached() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_reached; });
    }
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_open = false;
};

} // namespace testsupport
