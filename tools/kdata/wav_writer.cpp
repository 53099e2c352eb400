#include "tools/kdata/wav_writer.h"

#include "tools/kdata/byte_writer.h"

namespace kdata {

std::vector<uint8_t> WavFile(const WavFileDesc& desc) {
    ByteWriter out;
    out.Bytes("RIFF", 4);
    size_t riffSize = out.Size();
    out.U32(0);
    out.Bytes("WAVE", 4);
    out.Bytes("fmt ", 4);
    out.U32(16);
    out.U16(1);  // PCM
    out.U16(1);  // mono
    out.U32(desc.sampleRate);
    out.U32(desc.sampleRate * 2);
    out.U16(2);
    out.U16(16);
    out.Bytes("data", 4);
    out.U32(desc.dataLength ? *desc.dataLength : uint32_t(desc.pcm.size()));
    out.Bytes(desc.pcm);
    if (desc.loop) {
        out.Bytes("smpl", 4);
        out.U32(36 + 24);
        out.Zeros(7 * 4);  // manufacturer .. SMPTE offset
        out.U32(1);        // loops
        out.U32(0);        // sampler data
        out.U32(0);        // cue id
        out.U32(0);        // type: forward
        out.I32(desc.loop->start);
        out.I32(desc.loop->end);
        out.U32(0);  // fraction
        out.U32(0);  // play count
    }
    out.Bytes(desc.trailer);
    out.PatchU32(riffSize, uint32_t(out.Size() - 8));
    return out.Take();
}

} // namespace kdata
