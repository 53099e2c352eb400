/*
 * Appends driver log texts to the named file, opening and closing it for each text, and formats
 * printf-style messages into the log's own buffer before writing them.
 */
#include "audio/common/driver_common.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void LogLine(const DriverLog& log, const char* text) {
    if (!text || !log.fileName) return;
    size_t length = std::strlen(text);
    const bool endsLine = length > 0 && text[length - 1] == '\n';
    if (log.style == LogStyle::KeepOpenLines && length == 0) return;
    const bool addLineEnd = log.style == LogStyle::EndEveryText || endsLine;
    // "ok\n" writes "ok" then CR LF in both styles; "ok" gets CR LF only in EndEveryText; an empty
    // text in EndEveryText writes just CR LF.
    if (endsLine) --length;
    std::FILE* file = platform::OpenFile(log.fileName, "ab");
    if (!file) return;
    std::fwrite(text, 1, length, file);
    if (addLineEnd) std::fwrite("\r\n", 1, 2, file);
    std::fclose(file);
}

void LogFormat(DriverLog& log, const char* format, ...) {
    // A buffer size of 0 or above the array falls back to the whole array.
    const size_t size = log.bufferSize == 0 || log.bufferSize > sizeof log.buffer ? sizeof log.buffer : log.bufferSize;
    va_list args;
    va_start(args, format);
    std::vsnprintf(log.buffer, size, format, args);
    va_end(args);
    LogLine(log, log.buffer);
}

void DeleteLog(const DriverLog& log) {
    if (log.fileName) platform::DeleteFile(log.fileName);
}
