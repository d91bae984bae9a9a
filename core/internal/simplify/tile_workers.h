// TileWorkers: a fixed number of threads that run the tasks given to them in the order given.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace core {

class TileWorkers {
public:
    explicit TileWorkers(unsigned threads);
    // Drops the tasks not yet started and waits for those under way.
    ~TileWorkers();
    TileWorkers(const TileWorkers&) = delete;
    TileWorkers& operator=(const TileWorkers&) = delete;

    // Queues task; after a task has failed, the rest are dropped.
    void add(std::function<void()> task);
    // Waits until the first count tasks given have run; rethrows a failure once no task is
    // under way.
    void waitFor(std::size_t count);

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_done;
    std::deque<std::pair<std::size_t, std::function<void()>>> m_tasks; // numbered in order given
    std::vector<bool> m_finished;                                      // per task: run, or dropped after a failure
    std::size_t m_finishedFirst = 0;                                   // the tasks before this one have all finished
    std::size_t m_running = 0;
    bool m_stopping = false;
    std::exception_ptr m_failure;
    std::vector<std::thread> m_threads;
};

} // namespace core
