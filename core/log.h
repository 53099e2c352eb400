// Progress and error logs, the script output file, the console history file, the
// stopwatch and processor detection.
//
// Each log line opens, appends to and closes its file under one process-wide lock, so a
// line is whole on disk as soon as the call returns and lines from the main thread and
// the worker never interleave. Safe to call from any thread.
#pragma once

#include <cstdint>

extern uint32_t LogStartTime;  // millisecond clock when the logs were opened

// Start-up, once, before anything logs: reads the history file, deletes "errors.log",
// empties "render.log".
void InitLogs();
// One line to "render.log" (only when the file exists) / "errors.log" (created on
// demand). One trailing line feed is dropped; a null text writes nothing.
void printlog(const char* text);
void printloge(const char* text);
// printf-style forms; the text is cut to 4095 characters.
void printlogf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printlogef(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats the stamp "%2d:%02d.%02d  " for `ms` milliseconds since LogStartTime
// (negative differences included); `out` holds at least 32 bytes.
void FormatLogStamp(int32_t ms, char* out);

// The script output file named by "io_setfile"; lines are appended with CR LF, no stamp.
constexpr int kIoFileNameSize = 256;
void SetIoFileName(const char* name);
const char* IoFileName();
void AppendIoFileLine(const char* text);

// Reads the history file into the console history (F6: the cursor is checked and every
// line terminated). A missing or short file leaves the history empty.
void LoadHistoryFile();
bool SaveHistoryFile();
void ShutdownLog();

// Returns the size of a file in bytes, or -1 when it cannot be opened.
int64_t GetFileSizeByName(const char* path);

// atan2(b, a) in radians, all four quadrants.
float Atan2F(float a, float b);

struct Stopwatch {
    int64_t previous = 0;
    uint32_t laps = 0;
};
// Seconds since the previous lap; the first lap of a stopwatch returns 0.
long double StopwatchLap(Stopwatch& watch);

struct CpuInfo {
    uint32_t packages = 1;
    uint32_t logical = 1;
    uint32_t features = 0;  // 1 MMX, 2 MMX ext, 4 3DNow!, 8 3DNow! ext, 16 SSE, 32 SSE2
    bool HasMmx() const { return features & 1; }
    bool HasMmxExt() const { return features & 2; }
    bool HasSse() const { return features & 16; }
    bool HasSse2() const { return features & 32; }
};
// Fills the record from the processor identification instruction and the processor count.
void DetectCpu(CpuInfo& info);
// The same rule on given inputs: per-package count from leaf 1 and the system's count.
void ComputeCpuPackages(CpuInfo& info, uint32_t perPackage, uint32_t processorCount);
