// Starting a detached thread with a given stack size (POSIX threads).
#include "core/internal/platform/worker_thread.h"

#include "core/error.h"
#include "core/internal/platform/system_error.h"

#include <memory>
#include <pthread.h>

namespace core::platform {

namespace {

void* threadEntry(void* argument) {
    // Takes back the pointer that startDetachedThread gave up, so the body and its captures are
    // destroyed on this thread once the call ends.
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    (*body)();
    return nullptr;
}

[[noreturn]] void refused(int errorNumber) {
    throw ThreadError("Thread creation error: " + systemMessage(errorNumber));
}

} // namespace

void startDetachedThread(std::size_t stackSize, std::function<void()> body) {
    pthread_attr_t attributes;
    if (const int err = pthread_attr_init(&attributes); err != 0) {
        refused(err);
    }
    // Declared only after init succeeded, so the attributes are destroyed on every later exit,
    // including the throws from refused.
    struct AttributesGuard {
        pthread_attr_t* attributes;
        ~AttributesGuard() { pthread_attr_destroy(attributes); }
    } guard{&attributes};
    if (const int err = pthread_attr_setstacksize(&attributes, stackSize); err != 0) {
        refused(err);
    }
    if (const int err = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED); err != 0) {
        refused(err);
    }
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread;
    // pthread calls return the error number instead of setting errno. On failure owned still holds
    // the body and frees it as refused throws.
    if (const int err = pthread_create(&thread, &attributes, threadEntry, owned.get()); err != 0) {
        refused(err);
    }
    // The new thread may already have deleted the body, so from here the pointer may be dropped
    // but not dereferenced.
    owned.release(); // the thread owns the body now
}

} // namespace core::platform
