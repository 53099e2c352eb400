/*
 * Emits chunk headers and payloads into a ByteWriter. Every writer except WriteChunkHeader does
 * nothing at all, header included, for a null data pointer. BeginChunk and EndChunk go in pairs
 * around a payload: the offset BeginChunk returns must be handed to EndChunk after the last
 * payload byte is written.
 */
#include "tools/kdata/chunk_writer.h"

namespace kdata {

void WriteChunkHeader(ByteWriter& out, uint32_t id, uint32_t size) {
    out.U32(id);
    out.U32(size);
}

void WriteChunkBytes(ByteWriter& out, const void* data, size_t size) {
    if (data) out.Bytes(data, size);
}

void WriteChunk(ByteWriter& out, uint32_t id, const void* data, uint32_t size) {
    if (!data) return;
    WriteChunkHeader(out, id, size);
    out.Bytes(data, size);
}

void WriteStrided(ByteWriter& out, const void* data, size_t elementSize, size_t count,
                  size_t stride) {
    if (!data) return;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < count; ++i) out.Bytes(p + i * stride, elementSize);
}

void WriteStridedChunk(ByteWriter& out, uint32_t id, const void* data, size_t elementSize,
                       size_t count, size_t stride) {
    if (!data) return;
    // The size counts packed bytes, not the stride: 3 elements of 12 bytes at stride 32 give a
    // size of 36.
    WriteChunkHeader(out, id, uint32_t(elementSize * count));
    WriteStrided(out, data, elementSize, count, stride);
}

size_t BeginChunk(ByteWriter& out, uint32_t id) {
    const size_t offset = out.Size();
    WriteChunkHeader(out, id, 0);
    return offset;
}

void EndChunk(ByteWriter& out, size_t headerOffset) {
    // The size field sits 4 bytes past the header start, after the id, and excludes the header
    // itself: bytes written since the header began, minus ChunkHeaderBytes.
    out.PatchU32(headerOffset + 4, uint32_t(out.Size() - headerOffset - ChunkHeaderBytes));
}

} // namespace kdata
