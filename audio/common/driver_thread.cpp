/*
 * Runs a driver's pass periodically on its own thread until asked to stop. The thread reads pass,
 * context and period through a pointer to the DriverThread, so that record must outlive the
 * thread; ending clears the initialised flag under the lock, then stops and joins without it.
 */
#include "audio/common/driver_common.h"

namespace {

void RunDriverThread(void* argument) {
    auto& thread = *static_cast<DriverThread*>(argument);
    // The stop flag is checked before each pass, so after a stop request at most the running pass
    // and its sleep finish.
    while (!thread.stopRequested.load()) {
        thread.pass(thread.context);
        platform::SleepMs(thread.periodMs);
    }
}

} // namespace

bool StartDriverThread(DriverThread& thread, void (*pass)(void*), void* context, uint32_t periodMs) {
    if (thread.thread.Running() || !pass) return false;
    thread.stopRequested.store(false);
    thread.pass = pass;
    thread.context = context;
    thread.periodMs = periodMs;
    thread.thread = platform::StartThread(RunDriverThread, &thread, true);
    return thread.thread.Running();
}

void EndDriverThread(DriverLock& lock, bool& initialised, DriverThread& thread) {
    {
        DriverLockGuard guard(lock);
        initialised = false;
    }
    thread.stopRequested.store(true);
    if (thread.thread.Running()) platform::JoinThread(thread.thread);
    // Reset so a second call or a later start sees no running thread.
    thread.thread = platform::Thread{};
}
