/*
 * Builds a RIFF WAVE file in memory: the header with a placeholder size, caller chunks before and
 * after the format chunk, the data chunk, a sampler loop chunk on either side of it, more chunks
 * and raw trailer bytes.
 */
#include "tools/kdata/wav_writer.h"

#include "tools/kdata/byte_writer.h"

namespace kdata {

namespace {

void Chunks(ByteWriter& out, const std::vector<WavChunk>& chunks) {
    for (const WavChunk& c : chunks) {
        out.Bytes(c.id.data(), 4);
        out.U32(uint32_t(c.body.size()));
        out.Bytes(c.body);
        // Chunks start on even offsets, so an odd body gets a zero pad byte that its stored size
        // leaves out.
        if (c.body.size() & 1) out.U8(0);
    }
}

void Format(ByteWriter& out, const WavFileDesc& desc) {
    // Bytes per sample frame, with bits rounded up to whole bytes: 2 channels of 12 bits give 2 *
    // 2 = 4.
    const uint16_t blockAlign = uint16_t(desc.channels * ((desc.bitsPerSample + 7) / 8));
    out.Bytes("fmt ", 4);
    out.U32(desc.extensible ? 40 : 16);
    out.U16(desc.extensible ? 0xFFFE : desc.formatTag);
    out.U16(desc.channels);
    out.U32(desc.sampleRate);
    out.U32(desc.sampleRate * blockAlign);
    out.U16(blockAlign);
    out.U16(desc.bitsPerSample);
    if (!desc.extensible) return;
    // The extension size 22 covers the valid bits, the speaker mask and the 16-byte sub-format,
    // which is the format tag followed by the fixed 14-byte tail.
    out.U16(22);
    out.U16(desc.bitsPerSample);
    out.U32(desc.channels == 1 ? 4 : 3);  // speaker mask
    static const uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    out.U16(desc.formatTag);
    out.Bytes(kGuidTail, sizeof kGuidTail);
}

void Sampler(ByteWriter& out, const WavLoop& loop) {
    out.Bytes("smpl", 4);
    // 36 bytes of fixed fields plus one 24-byte loop record.
    out.U32(36 + 24);
    out.Zeros(7 * 4);  // manufacturer .. SMPTE offset
    out.U32(1);        // loops
    out.U32(0);        // sampler data
    out.U32(0);        // cue id
    out.U32(0);        // type: forward
    out.I32(loop.start);
    out.I32(loop.end);
    out.U32(0);  // fraction
    out.U32(0);  // play count
}

} // namespace

std::vector<uint8_t> WavFile(const WavFileDesc& desc) {
    ByteWriter out;
    out.Bytes("RIFF", 4);
    size_t riffSize = out.Size();
    out.U32(0);
    out.Bytes("WAVE", 4);
    Chunks(out, desc.beforeFormat);
    Format(out, desc);
    Chunks(out, desc.beforeData);
    if (desc.loop && desc.loopBeforeData) Sampler(out, *desc.loop);
    out.Bytes("data", 4);
    out.U32(desc.dataLength ? *desc.dataLength : uint32_t(desc.pcm.size()));
    out.Bytes(desc.pcm);
    const bool more = (desc.loop && !desc.loopBeforeData) || !desc.afterData.empty();
    // Without a following chunk an odd data chunk stays unpadded, so trailer bytes follow the PCM
    // directly.
    if (more && (desc.pcm.size() & 1)) out.U8(0);  // the pad byte of an odd-length chunk
    if (desc.loop && !desc.loopBeforeData) Sampler(out, *desc.loop);
    Chunks(out, desc.afterData);
    out.Bytes(desc.trailer);
    // The RIFF size counts everything after its own 8-byte header, trailer included.
    out.PatchU32(riffSize, uint32_t(out.Size() - 8));
    return out.Take();
}

} // namespace kdata
