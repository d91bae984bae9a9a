// TileWorkers: one queue under one mutex; tasks are large (a tile each), so the queue is never
// the bottleneck.
#include "core/internal/simplify/tile_workers.h"

namespace core {

TileWorkers::TileWorkers(unsigned threads) {
    m_threads.reserve(threads);
    try {
        for (unsigned i = 0; i < threads; ++i) {
            m_threads.emplace_back([this] { work(); });
        }
    } catch (...) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_queued.notify_all();
        for (std::thread& t : m_threads) {
            t.join();
        }
        throw;
    }
}

TileWorkers::~TileWorkers() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_tasks.clear();
    }
    m_queued.notify_all();
    for (std::thread& t : m_threads) {
        t.join();
    }
}

void TileWorkers::add(std::function<void()> task) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_failure) {
            return;
        }
        m_tasks.emplace_back(m_finished.size(), std::move(task));
        m_finished.push_back(false);
    }
    m_queued.notify_one();
}

void TileWorkers::waitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // After a failure, the tasks under way still use what the caller is about to unwind.
    m_done.wait(lock, [&] { return m_finishedFirst >= count || (m_failure && m_running == 0); });
    if (m_failure) {
        std::rethrow_exception(m_failure);
    }
}

void TileWorkers::work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        if (m_stopping) {
            return;
        }
        auto [number, task] = std::move(m_tasks.front());
        m_tasks.pop_front();
        ++m_running;
        lock.unlock();
        std::exception_ptr failure;
        try {
            task();
        } catch (...) {
            failure = std::current_exception();
        }
        task = nullptr; // what it holds goes before the task counts as finished
        lock.lock();
        --m_running;
        m_finished[number] = true;
        while (m_finishedFirst < m_finished.size() && m_finished[m_finishedFirst]) {
            ++m_finishedFirst;
        }
        if (failure && !m_failure) {
            m_failure = failure;
            m_tasks.clear();
        }
        m_done.notify_all();
    }
}

} // namespace core
