/*
 * Processor queries and thread start and join on POSIX threads. StartThread hands the entry and
 * argument to the new thread in a heap ThreadStart, which ThreadTrampoline copies and frees before
 * calling the entry. It then applies the optional priority and processor pin from the calling
 * thread while the new thread may already be running. The pthread_t is carried in the handle;
 * JoinThread waits on it and clears it, so a Thread is joined at most once.
 */
#include "platform/system.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#ifdef __x86_64__
#include <cpuid.h>
#endif

namespace platform {
namespace {

struct ThreadStart {
    ThreadEntry entry;
    void* arg;
};

void* ThreadTrampoline(void* p) {
    // Copying and freeing before the call releases the block even when the entry never returns.
    ThreadStart start = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    start.entry(start.arg);
    return nullptr;
}

} // namespace

unsigned ProcessorCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure; that case and 0 both report 1.
    return n > 0 ? static_cast<unsigned>(n) : 1u;
}

bool CpuId(uint32_t leaf, uint32_t& eax, uint32_t& ebx, uint32_t& ecx, uint32_t& edx) {
#ifdef __x86_64__
    unsigned a, b, c, d;
    // __get_cpuid returns 0 for a leaf above the highest the processor supports.
    if (!__get_cpuid(leaf, &a, &b, &c, &d)) return false;
    eax = a, ebx = b, ecx = c, edx = d;
    return true;
#else
    (void)leaf;
    eax = ebx = ecx = edx = 0;
    return false;
#endif
}

Thread StartThread(ThreadEntry entry, void* arg, bool highestPriority, int cpu) {
    Thread thread;
    auto* start = new ThreadStart{entry, arg};
    pthread_t id;
    if (pthread_create(&id, nullptr, ThreadTrampoline, start) != 0) {
        delete start;
        return thread;
    }
    if (highestPriority) {
        // Real-time scheduling needs privileges most users lack; a refusal leaves the
        // thread at normal priority, which is what "best effort" means here.
        sched_param param{};
        param.sched_priority = sched_get_priority_max(SCHED_RR);
        (void)pthread_setschedparam(id, SCHED_RR, &param);
    }
    // The bounds keep CPU_SET inside the set; an out-of-range cpu leaves the thread unpinned
    // without any error.
    if (cpu >= 0 && static_cast<unsigned>(cpu) < ProcessorCount() && cpu < CPU_SETSIZE) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        (void)pthread_setaffinity_np(id, sizeof set, &set);
    }
    thread.handle = reinterpret_cast<void*>(id);
    return thread;
}

void JoinThread(Thread& thread) {
    if (!thread.handle) return;
    pthread_join(reinterpret_cast<pthread_t>(thread.handle), nullptr);
    thread.handle = nullptr;
}

} // namespace platform
