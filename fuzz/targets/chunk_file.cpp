// The chunk reader: walks every chunk the way the model and sector readers do, reading some
// payloads whole, some in strided pieces, stepping back over headers and skipping the rest.
#include <cstring>

#include "core/core.h"
#include "fuzz/fuzz_support.h"

FUZZ_TARGET(chunk_file) {
    fuzz::WriteScratchFile("fuzz.chunks", data, size);
    ChunkFile cf;
    if (!ChunkFileOpen(cf, "fuzz.chunks", "rb")) return;
    uint8_t buffer[256];
    uint32_t id = 0, chunkSize = 0;
    int steps = 0;
    bool unread = false;
    while (ChunkFileReadHeader(cf, id, chunkSize) == 4 && ++steps < 4096) {
        (void)ChunkFilePayloadFits(cf);
        (void)ChunkFileRemaining(cf);
        switch (id & 7) {
        case 0:
            ChunkFileReadPayload(cf, buffer, sizeof buffer);
            break;
        case 1:
            ChunkFileReadIf(cf, id, buffer, chunkSize < sizeof buffer ? chunkSize : sizeof buffer);
            ChunkFileSkipPayload(cf);
            break;
        case 2:
            // 4-byte elements at a 12-byte stride: at most 21 fit the buffer.
            ChunkFileReadStridedIf(cf, id, buffer, 4, chunkSize / 4 < 21 ? chunkSize / 4 : 21, 12);
            ChunkFileSkipPayload(cf);
            break;
        case 3:
            // Each header is seen twice: once stepped back over, once skipped.
            if (!unread) {
                unread = true;
                ChunkFileUnreadHeader(cf);
                continue;
            }
            ChunkFileSkipPayload(cf);
            break;
        case 4:
            ChunkFileSkip(cf, int32_t(chunkSize));
            break;
        case 5:
            ChunkFileRead(cf, buffer, chunkSize < sizeof buffer ? chunkSize : sizeof buffer);
            break;
        default:
            ChunkFileSkipPayload(cf);
            break;
        }
        unread = false;
    }
    (void)ChunkFileFailed(cf);
    (void)ChunkFileTell(cf);
    ChunkFileClose(cf);
}
