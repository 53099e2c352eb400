// Clocks, threads, the single-instance lock, shared libraries, message boxes and the
// process's last step on a fatal error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// ---- clocks ---------------------------------------------------------------------------
// Milliseconds since an arbitrary start; 32-bit, so it wraps after about 49.7 days.
// Differences taken as unsigned (or signed 32-bit) stay right across the wrap.
uint32_t Milliseconds();
// A monotonic counter and its ticks per second (nanoseconds here).
int64_t PerfCounter();
int64_t PerfFrequency();
void SleepMs(uint32_t ms);
// Processor seconds used by the calling thread, and by the whole process (every thread).
double ThreadCpuSeconds();
double ProcessCpuSeconds();
void YieldThread();

// Tests replace the millisecond clock to pin time stamps; null restores the real one.
using MillisecondSource = uint32_t (*)();
void SetMillisecondSource(MillisecondSource source);

// ---- processor --------------------------------------------------------------------------
unsigned ProcessorCount();  // logical processors the system reports, at least 1
// Runs the processor identification instruction; false where there is none.
bool CpuId(uint32_t leaf, uint32_t& eax, uint32_t& ebx, uint32_t& ecx, uint32_t& edx);

// ---- memory -----------------------------------------------------------------------------
// Asks the C library to keep memory the program frees for its next allocations instead of
// handing it back to the system at once. The graphics driver allocates and frees its upload
// buffers every frame; each time a free shrank the heap, the next frame paid for fresh pages
// again, and on some heap layouts that alone halved the frame rate. Call once, first thing.
void KeepFreedMemory();

// ---- threads ------------------------------------------------------------------------------
struct Thread {
    void* handle = nullptr;
    bool Running() const { return handle != nullptr; }
};
using ThreadEntry = void (*)(void* arg);
// Starts a thread; `highestPriority` and `cpu` (>= 0 pins it to that processor) are best
// effort: where the system refuses them the thread still runs.
Thread StartThread(ThreadEntry entry, void* arg, bool highestPriority = false, int cpu = -1);
void JoinThread(Thread& thread);

// ---- single instance ---------------------------------------------------------------------
// A lock file of that name and the working folder's in the temporary folder (TMPDIR
// respected), held with flock for the life of the process. Returns false when another
// process in the same working folder holds it: programs in other folders (a copy of the
// data tree for a second player) each hold their own.
bool AcquireInstanceLock(std::string_view name);
void ReleaseInstanceLock();

// ---- shared libraries ---------------------------------------------------------------------
// "X.dll" is loaded as "X.so" from the same folder. A name without a folder is looked for
// beside the executable; a name with one resolves under the working folder like any file.
void* LoadLibrary(std::string_view name);
void* FindSymbol(void* library, const char* symbol);
void FreeLibrary(void* library);
std::string LibraryError();      // the last loader error text, for logs
std::string ExecutableFolder();  // folder of the running program, with no trailing slash

// ---- messages to the user ---------------------------------------------------------------
// Always written to stderr; a dialog appears only when a display is present.
void MessageBox(std::string_view text, std::string_view caption);
void Beep(uint32_t frequency, uint32_t ms);  // no speaker to drive: does nothing

// ---- fatal exit --------------------------------------------------------------------------
// The last step of a fatal halt. By default it ends the process with the status given;
// tests install a handler that throws so halts can be asserted.
using HaltHandler = void (*)(const char* text, int status);
void SetHaltHandler(HaltHandler handler);  // null restores the default
[[noreturn]] void EndProcess(const char* text, int status);

} // namespace platform
