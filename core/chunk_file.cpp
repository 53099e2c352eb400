/*
 * Implements the checked chunk reader on top of stdio. Open records the file size once, and every
 * later bound check compares the ftell position with that size and with chunkEnd. Each complete
 * header sets chunkEnd, while a short header, a step back or a close resets it to -1. Failures go
 * through Fail, which sets the sticky failed flag that Usable tests at the start of each read,
 * skip and step back, so after a failure they all return 0 until ChunkFileClose or a new open
 * clears it.
 */
#include "core/chunk_file.h"

#include "platform/platform.h"

namespace {

// Builds the value from little-endian bytes whatever the host order; bytes 01 02 00 00 give 0x201,
// that is 513.
uint32_t LoadU32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool Usable(const ChunkFile& cf) { return cf.file != nullptr && !cf.failed; }

// Returns 0 so that callers can return Fail(cf) as their own result.
int Fail(ChunkFile& cf) {
    cf.failed = true;
    return 0;
}

// True when `bytes` more bytes from the position lie in the file and within the current chunk.
bool InBounds(const ChunkFile& cf, uint64_t bytes) {
    // ftell reports an error as -1, which counts as out of bounds.
    const int64_t pos = ChunkFileTell(cf);
    if (pos < 0) return false;
    // Converted to unsigned only after the comparison, so a position past the recorded size gives
    // 0 instead of wrapping.
    const uint64_t left = cf.fileSize > pos ? uint64_t(cf.fileSize - pos) : 0;
    if (bytes > left) return false;
    // A chunkEnd of -1 means no current chunk, so only the file bound applies. With pos 100,
    // chunkEnd 108 and fileSize 200, 8 bytes pass and 9 fail.
    if (cf.chunkEnd >= 0) {
        const uint64_t inChunk = cf.chunkEnd > pos ? uint64_t(cf.chunkEnd - pos) : 0;
        if (bytes > inChunk) return false;
    }
    return true;
}

// fread can stop short at the end of the file or on an error; only a full count succeeds.
bool ReadExactly(ChunkFile& cf, void* buffer, size_t bytes) {
    return std::fread(buffer, 1, bytes, cf.file) == bytes;
}

} // namespace

// The destructor closes the FILE the record holds, and copies are deleted so it is closed only
// once.
ChunkFile::~ChunkFile() { ChunkFileClose(*this); }

bool ChunkFileOpen(ChunkFile& cf, std::string_view name, const char* mode) {
    // Resets the record, the failed flag included, before the new file is tried, so a failed open
    // leaves it closed and inert.
    ChunkFileClose(cf);
    std::FILE* f = platform::OpenFile(name, mode);
    if (!f) return false;
    int64_t size = -1;
    // size stays -1 when the seek or ftell fails, and the open is then refused.
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return false;
    }
    cf.file = f;
    cf.fileSize = size;
    return true;
}

void ChunkFileClose(ChunkFile& cf) {
    if (cf.file) std::fclose(cf.file);
    cf.file = nullptr;
    cf.currentId = 0;
    cf.fileSize = 0;
    cf.chunkEnd = -1;
    cf.failed = false;
}

int ChunkFileReadHeader(ChunkFile& cf, uint32_t& id, uint32_t& size) {
    size = 0;
    if (!Usable(cf)) return 0;
    unsigned char header[ChunkHeaderBytes];
    const size_t got = std::fread(header, 1, sizeof header, cf.file);
    if (got == sizeof header) {
        id = LoadU32(header);
        size = LoadU32(header + 4);
        cf.currentId = id;
        // Taken right after the header, so chunkEnd marks where the declared payload ends; it is
        // not compared with the file size here.
        cf.chunkEnd = ChunkFileTell(cf) + int64_t(size);
        return 4;
    }
    cf.chunkEnd = -1;
    if (got == 0) return 0;
    cf.failed = true;
    // Counts only the bytes that reached the size field: 6 header bytes give 2, and 3 bytes give 0
    // even though the file is marked failed.
    return got > 4 ? int(got - 4) : 0;
}

int ChunkFileRead(ChunkFile& cf, void* buffer, size_t bytes) {
    if (!Usable(cf)) return 0;
    // A zero-byte read succeeds before the buffer and bounds checks, so a null buffer is accepted
    // then.
    if (bytes == 0) return 1;
    if (!buffer || !InBounds(cf, bytes) || !ReadExactly(cf, buffer, bytes)) return Fail(cf);
    return 1;
}

int ChunkFileReadStrided(ChunkFile& cf, void* buffer, size_t elementSize, size_t count,
                         size_t stride) {
    if (!Usable(cf)) return 0;
    if (elementSize == 0 || count == 0) return 1;
    // Refuses an elementSize * count product that would overflow size_t, such as elementSize 8
    // with count above SIZE_MAX / 8.
    if (!buffer || count > SIZE_MAX / elementSize) return Fail(cf);
    // The whole span is checked before the first element is read; stride only sets where each
    // element lands in memory.
    if (!InBounds(cf, uint64_t(elementSize) * count)) return Fail(cf);
    auto* out = static_cast<unsigned char*>(buffer);
    for (size_t i = 0; i < count; ++i) {
        if (!ReadExactly(cf, out + i * stride, elementSize)) return Fail(cf);
    }
    return 1;
}

int ChunkFileReadIf(ChunkFile& cf, uint32_t id, void* buffer, size_t bytes) {
    // A different id is not a failure: the position stays, so the caller can test another id or
    // skip the chunk.
    if (!Usable(cf) || id != cf.currentId) return 0;
    return ChunkFileRead(cf, buffer, bytes);
}

int ChunkFileReadStridedIf(ChunkFile& cf, uint32_t id, void* buffer, size_t elementSize,
                           size_t count, size_t stride) {
    if (!Usable(cf) || id != cf.currentId) return 0;
    return ChunkFileReadStrided(cf, buffer, elementSize, count, stride);
}

int64_t ChunkFileTell(const ChunkFile& cf) {
    if (!cf.file) return 0;
    return std::ftell(cf.file);
}

int ChunkFileSkip(ChunkFile& cf, int64_t bytes) {
    if (!Usable(cf)) return 0;
    const int64_t pos = ChunkFileTell(cf);
    if (pos < 0) return Fail(cf);
    // Keeps the new position within 0..fileSize, the end included: at pos 10 a skip of -10 passes
    // and -11 fails.
    if (bytes < 0 ? bytes < -pos : bytes > cf.fileSize - pos) return Fail(cf);
    if (std::fseek(cf.file, long(pos + bytes), SEEK_SET) != 0) return Fail(cf);
    return 1;
}

int ChunkFileUnreadHeader(ChunkFile& cf) {
    if (!Usable(cf)) return 0;
    // ChunkFileSkip marks the file failed when the step would go before the start.
    if (!ChunkFileSkip(cf, -ChunkHeaderBytes)) return 0;
    // The chunk whose header was stepped over stops being current, so the payload operations see
    // no chunk until the next header.
    cf.chunkEnd = -1;
    return 1;
}

bool ChunkFileFailed(const ChunkFile& cf) { return cf.file != nullptr && cf.failed; }

int64_t ChunkFileRemaining(const ChunkFile& cf) {
    if (!cf.file) return 0;
    const int64_t pos = ChunkFileTell(cf);
    return pos >= 0 && cf.fileSize > pos ? cf.fileSize - pos : 0;
}

int64_t ChunkFilePayloadRemaining(const ChunkFile& cf) {
    if (!cf.file || cf.chunkEnd < 0) return 0;
    const int64_t pos = ChunkFileTell(cf);
    return pos >= 0 && cf.chunkEnd > pos ? cf.chunkEnd - pos : 0;
}

bool ChunkFilePayloadFits(const ChunkFile& cf) {
    // A size word that points past the end of the file makes this false.
    return cf.file != nullptr && cf.chunkEnd >= 0 && cf.chunkEnd <= cf.fileSize;
}

int64_t ChunkFileReadPayload(ChunkFile& cf, void* buffer, size_t capacity) {
    if (!Usable(cf) || cf.chunkEnd < 0) return -1;
    const int64_t left = ChunkFilePayloadRemaining(cf);
    // Checked before anything is read, so an oversize payload leaves the position and the flag as
    // they were. left is never negative, because ChunkFilePayloadRemaining clamps it.
    if (uint64_t(left) > capacity) return -1;
    // Going through ChunkFileRead means a payload that runs past the end of the file marks the
    // file failed.
    if (!ChunkFileRead(cf, buffer, size_t(left))) return -1;
    return left;
}

int ChunkFileSkipPayload(ChunkFile& cf) {
    if (!Usable(cf)) return 0;
    if (cf.chunkEnd < 0) return 1;
    return ChunkFileSkip(cf, ChunkFilePayloadRemaining(cf));
}
