/*
 * Serializes a TrackFileDesc: a header of object count, last frame, first-frame word and fps, then
 * each object's 32-byte name, key count and keys (frame, set, ease, nine floats), then two trailer
 * words. A set optional count is written in place of the real size, so the stored count can
 * disagree with the records that follow.
 */
#include "tools/kdata/track_writer.h"

#include "tools/kdata/byte_writer.h"

namespace kdata {

std::vector<uint8_t> TrackFile(const TrackFileDesc& desc) {
    ByteWriter out;
    out.U32(desc.objectCount ? *desc.objectCount : uint32_t(desc.objects.size()));
    out.I32(desc.lastFrame);
    out.U32(desc.firstFrameWord);
    out.I32(desc.fps);
    for (const auto& o : desc.objects) {
        out.FixedString(o.name, 32);
        out.U32(o.keyCount ? *o.keyCount : uint32_t(o.keys.size()));
        for (const auto& k : o.keys) {
            out.I32(k.frame);
            out.I32(k.set);
            out.I32(k.ease);
            for (float v : k.values) out.F32(v);
        }
    }
    out.U32(desc.trailer1);
    out.U32(desc.trailer2);
    return out.Take();
}

} // namespace kdata
