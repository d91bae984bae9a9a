// A watchdog for tests that could hang.
#include "tests/support/watchdog.h"

#include <cstdio>
#include <cstdlib>

namespace testsupport {

// Starts a thread that aborts the process unless the destructor disarms it within limit. m_thread
// is declared last, so the mutex, condition and flag exist before the thread uses them.
Watchdog::Watchdog(std::chrono::seconds limit, std::string what)
    : m_thread([this, limit, what = std::move(what)] {
          std::unique_lock lock(m_mutex);
          // The predicate also catches a disarm that came before the wait began.
          if (!m_done.wait_for(lock, limit, [this] { return m_disarmed; })) {
              std::fprintf(stderr, "watchdog: %s did not finish within %lld s\n", what.c_str(),
                           static_cast<long long>(limit.count()));
              std::abort();
          }
      }) {}

Watchdog::~Watchdog() {
    {
        std::lock_guard lock(m_mutex);
        m_disarmed = true;
    }
    m_done.notify_all();
    m_thread.join();
}

} // namespace testsupport
