// Writer of the chunked container ({u32 id, u32 size, payload}, little-endian) that sector and
// model files use; the counterpart of core/chunk_file.h, for fixtures and demo data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/core.h"
#include "tools/kdata/byte_writer.h"

namespace kdata {

// Bytes taken by n chunk headers.
constexpr uint32_t ChunkHeadersSize(uint32_t n) { return n * ChunkHeaderBytes; }

void WriteChunkHeader(ByteWriter& out, uint32_t id, uint32_t size);
// Raw payload bytes; nothing with a null data pointer.
void WriteChunkBytes(ByteWriter& out, const void* data, size_t size);
// Header (id, size) then the data; nothing with a null data pointer.
void WriteChunk(ByteWriter& out, uint32_t id, const void* data, uint32_t size);
// `count` elements of `elementSize` bytes taken from data at the given stride, written packed;
// nothing with a null data pointer.
void WriteStrided(ByteWriter& out, const void* data, size_t elementSize, size_t count,
                  size_t stride);
// Header whose size is elementSize * count, then the strided elements.
void WriteStridedChunk(ByteWriter& out, uint32_t id, const void* data, size_t elementSize,
                       size_t count, size_t stride);

// A chunk whose size is known only once its payload is written: BeginChunk writes the header
// with size 0 and returns its offset, EndChunk patches the size to the bytes written since.
size_t BeginChunk(ByteWriter& out, uint32_t id);
void EndChunk(ByteWriter& out, size_t headerOffset);

// The "UBFC" chunk that starts sector and model files: its header alone, size 0.
inline void WriteUbfcHeader(ByteWriter& out) { WriteChunkHeader(out, ChunkIdUbfc, 0); }

} // namespace kdata
