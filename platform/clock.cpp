/*
 * Supplies the monotonic clocks and thread helpers. Milliseconds reads CLOCK_MONOTONIC unless a
 * source set through SetMillisecondSource replaces it. The performance counter counts nanoseconds,
 * and CPU time, sleeping and yielding wrap the POSIX calls.
 */
#include "platform/system.h"

#include <sched.h>
#include <time.h>

#include <atomic>

namespace platform {
namespace {

// Atomic, so the source can be swapped from one thread while another reads the time.
std::atomic<MillisecondSource> gMillisecondSource{nullptr};

int64_t MonotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace

uint32_t Milliseconds() {
    if (MillisecondSource source = gMillisecondSource.load(std::memory_order_acquire)) return source();
    // The 32-bit result wraps after 2^32 ms, about 49.7 days, so callers must compare times by
    // difference.
    return static_cast<uint32_t>(static_cast<uint64_t>(MonotonicNs()) / 1000000u);
}

void SetMillisecondSource(MillisecondSource source) {
    gMillisecondSource.store(source, std::memory_order_release);
}

int64_t PerfCounter() { return MonotonicNs(); }
// PerfCounter's unit is the nanosecond, so a difference divided by this gives seconds.
int64_t PerfFrequency() { return 1000000000; }

namespace {
double CpuSeconds(clockid_t clock) {
    timespec ts{};
    // A clock that cannot be read reports 0 seconds.
    if (clock_gettime(clock, &ts) != 0) return 0.0;
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
} // namespace

double ThreadCpuSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }
double ProcessCpuSeconds() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

void SleepMs(uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the time still left into ts, so an interrupted sleep resumes for only the
    // remainder.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void YieldThread() { sched_yield(); }

} // namespace platform
