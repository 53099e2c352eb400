// Reader of the chunked binary container that sector (".csf") and model (".cmf") files use.
//
// A file is a sequence of chunks {u32 id, u32 size, size payload bytes}, little-endian, with
// no file header of its own. Sector and model files start with a chunk whose id spells
// "UBFC". Readers loop over headers, read the payloads of ids they know with the "If"
// operations and skip the others by their size.
//
// Every read is checked. A short read (truncated file), a read past the declared end of the
// current chunk, a skip outside the file or a step back before its start marks the file as
// failed: nothing more is read, so the usual header loop simply ends, and the reader asks
// ChunkFileFailed afterwards to tell a damaged file from a complete one. A clean end of file
// (no byte of a further header) is not a failure.
//
// Payload data are copied byte for byte: multi-byte fields in them are little-endian, and
// readers of float or integer arrays rely on the host being little-endian too.
//
// Main thread or any single thread at a time; one ChunkFile per open file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

// The id of the first chunk of sector and model files; its bytes in the file are "UBFC".
inline constexpr uint32_t ChunkIdUbfc = 0x43464255;
inline constexpr int ChunkHeaderBytes = 8;

struct ChunkFile {
    uint32_t currentId = 0;  // id of the last complete header read
    std::FILE* file = nullptr;
    int64_t fileSize = 0;    // bytes in the file when it was opened
    int64_t chunkEnd = -1;   // file offset just past the current chunk's declared payload; -1 none
    bool failed = false;

    ChunkFile() = default;
    ~ChunkFile();
    ChunkFile(const ChunkFile&) = delete;
    ChunkFile& operator=(const ChunkFile&) = delete;
};

// Opens a file through the engine's path resolver ("rb" for reading). Closes a file the record
// still holds first. Returns false when the file does not open; the record is then inert and
// every operation reads nothing and returns 0.
bool ChunkFileOpen(ChunkFile& cf, std::string_view name, const char* mode);
void ChunkFileClose(ChunkFile& cf);

// Sets size to 0, reads the id and the size and remembers the id as the current one. Returns
// the number of bytes of the size field read: 4 for a complete header, 0 at the clean end of
// the file. A header cut short returns fewer than 4 (id and size stay 0) and marks the file
// failed. A failed or unopened file returns 0.
// The size is not checked here: some chunks carry a size word their readers ignore. Readers
// that use the size check it with ChunkFilePayloadFits or read through the bounded
// operations below.
int ChunkFileReadHeader(ChunkFile& cf, uint32_t& id, uint32_t& size);

// Reads `bytes` bytes into buffer. Returns 1 when all were read. Returns 0, reading nothing
// and marking the file failed, when the bytes are not all in the file or run past the end of
// the current chunk; 0 too for a failed or unopened file. A read of 0 bytes returns 1.
int ChunkFileRead(ChunkFile& cf, void* buffer, size_t bytes);

// Reads `count` elements of `elementSize` bytes one after another into buffer, element i at
// byte offset i * stride. The buffer holds (count - 1) * stride + elementSize bytes. Same
// checks and result as ChunkFileRead for the elementSize * count bytes taken from the file.
int ChunkFileReadStrided(ChunkFile& cf, void* buffer, size_t elementSize, size_t count,
                         size_t stride);

// When id equals the current id, reads like ChunkFileRead and returns its result; otherwise
// reads nothing, leaves the position and returns 0. A 0 from a matching id means failure:
// ChunkFileFailed is then true.
int ChunkFileReadIf(ChunkFile& cf, uint32_t id, void* buffer, size_t bytes);
int ChunkFileReadStridedIf(ChunkFile& cf, uint32_t id, void* buffer, size_t elementSize,
                           size_t count, size_t stride);

// File position; 0 without an open file.
int64_t ChunkFileTell(const ChunkFile& cf);

// Moves the position by `bytes` (back when negative). Returns 1 when the new position lies in
// the file (the end included); otherwise the position stays, the file is marked failed and 0
// is returned.
int ChunkFileSkip(ChunkFile& cf, int64_t bytes);

// Steps back over one header (8 bytes) so the next ChunkFileReadHeader sees it again; the
// current chunk is forgotten. Returns 1, or 0 (failed) when that would go before the start.
int ChunkFileUnreadHeader(ChunkFile& cf);

// True once a read, skip or step back has failed; false for an unopened file.
bool ChunkFileFailed(const ChunkFile& cf);

// Bytes from the position to the end of the file (0 without a file).
int64_t ChunkFileRemaining(const ChunkFile& cf);
// Bytes from the position to the declared end of the current chunk's payload, as the header
// declared it (it may exceed ChunkFileRemaining when the size lies). 0 without a current chunk
// or when the position is past its end.
int64_t ChunkFilePayloadRemaining(const ChunkFile& cf);
// True when there is a current chunk whose declared payload ends within the file.
bool ChunkFilePayloadFits(const ChunkFile& cf);

// Reads the rest of the current chunk's payload into buffer (capacity bytes). Returns the
// number of bytes read. Returns -1 and reads nothing when the payload is larger than capacity
// (the file is not marked failed: the reader may skip the chunk instead) or when there is no
// current chunk; -1 and marks the file failed when the payload runs past the end of the file.
int64_t ChunkFileReadPayload(ChunkFile& cf, void* buffer, size_t capacity);

// Skips the rest of the current chunk's payload. Same result as ChunkFileSkip; without a
// current chunk it does nothing and returns 1.
int ChunkFileSkipPayload(ChunkFile& cf);
