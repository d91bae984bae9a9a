// The SIGBUS handler behind MappingGuard: a table of guarded address ranges that the handler
// reads without locks, and anonymous zero pages mapped over a range from the page that faulted.
#include "core/internal/view/mapping_guard.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace core {

namespace {

// Mappings guarded at once; a reader holds one or a few.
constexpr int kSlots = 256;

// A guarded range. begin is set last and cleared first: a handler that sees it non-zero sees the
// end of the same range, or a cleared end that matches nothing.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> faulted{false};
};

static_assert(std::atomic<std::uintptr_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler reads the table without locks");

Slot g_slots[kSlots];
std::uintptr_t g_pageSize = 0;
struct sigaction g_previous {};
std::once_flag g_installed;

// A fault that is none of ours goes where it would have gone without this handler.
void passOn(int signal, siginfo_t* info, void* context) {
    if ((g_previous.sa_flags & SA_SIGINFO) != 0) {
        if (g_previous.sa_sigaction != nullptr) {
            g_previous.sa_sigaction(signal, info, context);
        }
        return;
    }
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
        return;
    }
    // The default action, which ends the process: once this handler returns, a fault faults
    // again and a signal sent is delivered, both to the default action. (A fault cannot be ignored.)
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

void onBusError(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Slot& slot : g_slots) {
        const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        if (begin == 0 || address < begin) {
            continue;
        }
        const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
        if (address >= end || slot.begin.load(std::memory_order_acquire) != begin) {
            continue;
        }
        // The file ends before this page: every page from here on would fault as well.
        const std::uintptr_t page = address / g_pageSize * g_pageSize;
        void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED) {
            break;
        }
        slot.faulted.store(true, std::memory_order_release);
        errno = savedErrno;
        return;
    }
    passOn(signal, info, context);
    errno = savedErrno;
}

void install() {
    g_pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &g_previous);
}

} // namespace

MappingGuard::MappingGuard(const void* begin, std::size_t size) noexcept {
    if (begin == nullptr || size == 0) {
        return;
    }
    std::call_once(g_installed, install);
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t end = (first + size + g_pageSize - 1) / g_pageSize * g_pageSize;
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = g_slots[i];
        bool free = false;
        if (slot.taken.compare_exchange_strong(free, true, std::memory_order_acq_rel)) {
            slot.faulted.store(false, std::memory_order_relaxed);
            slot.end.store(end, std::memory_order_release);
            slot.begin.store(first, std::memory_order_release);
            m_slot = i;
            return;
        }
    }
}

MappingGuard::MappingGuard(MappingGuard&& other) noexcept : m_slot(std::exchange(other.m_slot, -1)) {}

MappingGuard& MappingGuard::operator=(MappingGuard&& other) noexcept {
    if (this != &other) {
        drop();
        m_slot = std::exchange(other.m_slot, -1);
    }
    return *this;
}

bool MappingGuard::faulted() const noexcept {
    return m_slot >= 0 && g_slots[m_slot].faulted.load(std::memory_order_acquire);
}

void MappingGuard::drop() noexcept {
    if (m_slot < 0) {
        return;
    }
    Slot& slot = g_slots[m_slot];
    slot.begin.store(0, std::memory_order_release);
    slot.end.store(0, std::memory_order_release);
    slot.taken.store(false, std::memory_order_release);
    m_slot = -1;
}

} // namespace core
