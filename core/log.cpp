/*
 * Writes the render log, the error log and an optional I/O trace file as CR LF lines under one
 * mutex, and loads and saves the console history file, beside small timing and CPU helpers.
 * InitLogs must run first: it sets the time every stamp counts from, loads the history, deletes
 * the error log and empties the render log. Render-log appends do not create the file; error-log
 * and trace appends do.
 */
#include "core/log.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/console.h"
#include "platform/platform.h"

uint32_t LogStartTime = 0;

namespace {

constexpr const char* kRenderLog = "render.log";
constexpr const char* kErrorLog = "errors.log";
constexpr const char* kHistoryReadName = "DATA\\history.bin";
constexpr const char* kHistoryWriteName = "data\\history.bin";
constexpr size_t kHistoryBytes = sizeof ConsoleHistory;  // 64 lines of 128 bytes
constexpr int kFormatBufferSize = 4096;

std::mutex gLogMutex;
char gIoFileName[kIoFileNameSize];

// Stamp, text less one trailing line feed, CR LF, in one write under the log lock.
void WriteStampedLine(const char* file, const char* text, bool create) {
    if (!text) return;
    size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n') --length;
    char stamp[32];
    FormatLogStamp(static_cast<int32_t>(platform::Milliseconds() - LogStartTime), stamp);
    std::string line;
    line.reserve(length + 48);
    line.append(stamp).append(text, length).append("\r\n");
    // Only the append is locked, so lines written by different threads land one after another.
    std::lock_guard<std::mutex> lock(gLogMutex);
    platform::AppendToFile(file, line.data(), line.size(), create);
}

void PutLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

} // namespace

void FormatLogStamp(int32_t ms, char* out) {
    // Minutes, seconds and hundredths: 83456 ms gives " 1:23.45  " (1 minute, 23 s, 456 / 10 =
    // 45), then two spaces before the text.
    std::snprintf(out, 32, "%2d:%02d.%02d  ", ms / 60000, (ms / 1000) % 60, (ms % 1000) / 10);
}

void InitLogs() {
    LogStartTime = platform::Milliseconds();
    LoadHistoryFile();
    platform::DeleteFile(kErrorLog);
    std::lock_guard<std::mutex> lock(gLogMutex);
    platform::WriteWholeFile(kRenderLog, "", 0);
}

void printlog(const char* text) { WriteStampedLine(kRenderLog, text, false); }
void printloge(const char* text) { WriteStampedLine(kErrorLog, text, true); }

void printlogf(const char* format, ...) {
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    printlog(buffer);
}

void printlogef(const char* format, ...) {
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    printloge(buffer);
}

void SetIoFileName(const char* name) {
    std::lock_guard<std::mutex> lock(gLogMutex);
    std::snprintf(gIoFileName, sizeof gIoFileName, "%s", name ? name : "");
}

const char* IoFileName() { return gIoFileName; }

void AppendIoFileLine(const char* text) {
    if (!text) return;
    std::string line(text);
    line.append("\r\n");
    std::lock_guard<std::mutex> lock(gLogMutex);
    // An empty name turns tracing off and the line is dropped.
    if (gIoFileName[0]) platform::AppendToFile(gIoFileName, line.data(), line.size(), true);
}

void LoadHistoryFile() {
    std::memset(ConsoleHistory, 0, sizeof ConsoleHistory);
    ConsoleState.historyCursor = -1;
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(kHistoryReadName, bytes)) return;
    // A short file is a damaged one: keep the history empty rather than half-filled.
    if (bytes.size() < 4 + kHistoryBytes) return;
    // The stored cursor keeps its place in the file, but a new session starts on a fresh
    // edit line with no history line selected, so the first Up shows the newest line.
    std::memcpy(ConsoleHistory, bytes.data() + 4, kHistoryBytes);
    // Forces a NUL at the end of every line, so a damaged file cannot leave one unterminated.
    for (auto& line : ConsoleHistory) line[kConsoleLineSize - 1] = '\0';
}

bool SaveHistoryFile() {
    std::vector<uint8_t> bytes(4 + kHistoryBytes);
    // Layout: a 4-byte little-endian cursor, then the raw history lines; LoadHistoryFile skips
    // those first 4 bytes.
    PutLe32(bytes.data(), static_cast<uint32_t>(ConsoleState.historyCursor));
    std::memcpy(bytes.data() + 4, ConsoleHistory, kHistoryBytes);
    return platform::WriteWholeFile(kHistoryWriteName, bytes.data(), bytes.size());
}

void ShutdownLog() {}

int64_t GetFileSizeByName(const char* path) { return path ? platform::FileSize(path) : -1; }

// Arguments are swapped: Atan2F(a, b) is atan2(b, a), the angle of the vector with x = a and y =
// b.
float Atan2F(float a, float b) { return std::atan2(b, a); }

// The first lap only records the counter and returns 0; each later lap returns the seconds since
// the previous one, so 3000000 ticks at 10000000 per second give 0.3.
long double StopwatchLap(Stopwatch& watch) {
    int64_t now = platform::PerfCounter();
    ++watch.laps;
    if (watch.laps == 1) {
        watch.previous = now;
        return 0.0L;
    }
    long double seconds = static_cast<long double>(now - watch.previous) /
                          static_cast<long double>(platform::PerfFrequency());
    watch.previous = now;
    return seconds;
}

// Rounds down to whole packages: 8 processors at 3 per package give 2 packages and 6 logical;
// fewer processors than one package gives 1 and 1.
void ComputeCpuPackages(CpuInfo& info, uint32_t perPackage, uint32_t processorCount) {
    if (perPackage == 0) perPackage = 1;
    info.packages = processorCount / perPackage;
    info.logical = info.packages * perPackage;
    if (info.packages == 0) info.packages = info.logical = 1;
}

void DetectCpu(CpuInfo& info) {
    uint32_t a, b, c, d;
    if (!platform::CpuId(1, a, b, c, d)) return;
    uint32_t features = 0;
    // CPUID leaf 1 EDX bits 23, 25 and 26 (MMX, SSE, SSE2) become flags 1, 16 and 32.
    if (d & (1u << 23)) features |= 1;
    if (d & (1u << 25)) features |= 16;
    if (d & (1u << 26)) features |= 32;
    // EDX bit 28 says EBX bits 16..23 hold the logical processors per package; without it one per
    // package is assumed.
    uint32_t perPackage = (d & (1u << 28)) ? (b >> 16) & 0xFF : 1;
    uint32_t ea, eb, ec, ed;
    if (platform::CpuId(0x80000001u, ea, eb, ec, ed)) {
        if (ed & (1u << 22)) features |= 2;
        if (ed & (1u << 31)) features |= 4;
        if (ed & (1u << 30)) features |= 8;
    }
    info.features = features;
    ComputeCpuPackages(info, perPackage, platform::ProcessorCount());
}
