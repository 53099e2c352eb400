#include "world/anim_track.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/core.h"
#include "platform/platform.h"
#include "world/model_file.h"
#include "world/model_file_local.h"
#include "world/resource_services.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kEaseScale = 0.03125f;
constexpr size_t kTrackHeaderBytes = 16;
constexpr size_t kKeyBytes = 44;
constexpr size_t kObjectHeaderBytes = kModelObjectNameSize + 4;

uint32_t TrackSerial = 0;

// The keys each record filled by LoadTrack owns. Track records are copied whole (a character's
// task tracks and a type's user slots are copies of a type's slot or of a table track), so a
// copy cannot be told from its original by anything it carries: the owner is the record at the
// address the keys were loaded into, and only releasing that record frees them.
std::unordered_map<const AnimTrack*, TrackKey*>& OwnedKeys() {
    static auto* owned = new std::unordered_map<const AnimTrack*, TrackKey*>;
    return *owned;
}

[[noreturn]] void BadTrack() {
    AbnormalHalt("Error loading Animation (LipSync)");
    __builtin_unreachable();
}

// Bounded reading of the file's bytes; running past the end is a damaged track.
struct TrackReader {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    const uint8_t* Take(size_t n) {
        if (n > bytes.size() - at) BadTrack();
        const uint8_t* p = bytes.data() + at;
        at += n;
        return p;
    }
    uint32_t U32() { return ReadU32(Take(4)); }
};

TrackKey& KeyAt(AnimTrack& t, int32_t frame, int32_t object) {
    return t.keys[size_t(frame) * size_t(t.objectCount) + size_t(object)];
}

} // namespace

void CopyTrackKey(TrackKey& destination, const TrackKey& source) { destination = source; }

namespace {

// Key (f, o) from the set keys at frames p and n around it.
void InterpolateBetween(AnimTrack& t, int32_t o, int32_t f, int32_t p, int32_t n) {
    if (n == p) return;
    const TrackKey& from = KeyAt(t, p, o);
    const TrackKey& to = KeyAt(t, n, o);
    float tt = float(f - p) / float(n - p);
    float k = float(from.ease) * kEaseScale;
    float s = tt * (k * tt + (1.0f - k));
    TrackKey& key = KeyAt(t, f, o);
    for (int w = 0; w < 9; ++w) key.values[w] = from.values[w] + (to.values[w] - from.values[w]) * s;
}

} // namespace

void InterpolateTrackKeys(AnimTrack& t, int32_t o, int32_t f) {
    int32_t p = 0;
    for (int32_t i = f - 1; i >= 0; --i)
        if (KeyAt(t, i, o).set) {
            p = i;
            break;
        }
    int32_t n = t.frameCount - 1;
    for (int32_t i = f + 1; i < t.frameCount; ++i)
        if (KeyAt(t, i, o).set) {
            n = i;
            break;
        }
    InterpolateBetween(t, o, f, p, n);
}

// The same result as InterpolateTrackKeys on every unset key, with the neighbouring set keys
// found in one pass per object instead of a scan per key.
void FillTrackKeys(AnimTrack& t) {
    std::vector<int32_t> next(size_t(t.frameCount));
    for (int32_t o = 0; o < t.objectCount; ++o) {
        int32_t after = t.frameCount - 1;
        for (int32_t f = t.frameCount - 1; f >= 0; --f) {
            next[size_t(f)] = after;
            if (KeyAt(t, f, o).set) after = f;
        }
        int32_t before = 0;
        for (int32_t f = 0; f < t.frameCount; ++f) {
            if (KeyAt(t, f, o).set) before = f;
            else InterpolateBetween(t, o, f, before, next[size_t(f)]);
        }
    }
}

void ReleaseTrack(AnimTrack& track) {
    auto& owned = OwnedKeys();
    if (auto found = owned.find(&track); found != owned.end()) {
        FreeCounted(found->second);
        owned.erase(found);
    }
    track.keys = nullptr;
}

void LoadTrack(AnimTrack& track, Model* model, const char* name) {
    if (!model || !name) return;
    std::string path = name;
    LowerCase(path);
    if (path.find("data\\") == std::string::npos) path = std::string("data\\tracks\\") + name;
    std::vector<uint8_t> bytes;
    if (!ReadDataFile(path.c_str(), bytes)) {
        AbnormalHalt("Error opening file\n%s.", path.c_str());
        return;
    }
    TrackReader in{bytes};
    if (bytes.size() < kTrackHeaderBytes) BadTrack();
    const uint32_t objects = in.U32();
    const int64_t lastFrame = int32_t(in.U32());
    const int64_t firstFrame = (in.U32() >> 8) & 0xFF;
    const int32_t fps = int32_t(in.U32());
    const int64_t frameCount = lastFrame + 1 - firstFrame;
    if (frameCount < 2 || frameCount > kMaxTrackFrames || fps <= 0) BadTrack();
    if (objects != model->objectCount) {
        AbnormalHalt("Objects in track are not the same as in model.\n Track: %s", name);
        return;
    }
    const int32_t objectCount = int32_t(model->objectCount);

    ReleaseTrack(track);
    track.fps = fps;
    track.frameCount = int32_t(frameCount);
    track.lengthMs = int32_t(frameCount * 1000 / fps);
    track.objectCount = objectCount;
    track.keys = static_cast<TrackKey*>(
        AllocCounted(size_t(frameCount) * size_t(objectCount ? objectCount : 1) * sizeof(TrackKey)));
    OwnedKeys()[&track] = track.keys;
    track.state = -1;
    std::memset(track.name, 0, sizeof(track.name));
    std::strncpy(track.name, name, kTrackNameSize - 1);

    for (uint32_t r = 0; r < objects; ++r) {
        char objectName[kModelObjectNameSize + 1] = {};
        std::memcpy(objectName, in.Take(kModelObjectNameSize), kModelObjectNameSize);
        int32_t object = FindModelObject(*model, objectName);
        uint32_t keyCount = in.U32();
        if (uint64_t(keyCount) * (4 + kKeyBytes) > bytes.size() - in.at) BadTrack();
        for (uint32_t k = 0; k < keyCount; ++k) {
            int64_t frame = int32_t(in.U32()) - firstFrame;
            const uint8_t* raw = in.Take(kKeyBytes);
            if (object < 0 || frame < 0 || frame >= frameCount) continue;
            TrackKey& key = KeyAt(track, int32_t(frame), object);
            std::memcpy(&key, raw, kKeyBytes);
            for (int w = 0; w < 3; ++w) key.values[w] *= kDegreesToRadians;
        }
    }
    track.serial = ++TrackSerial;
    track.objectCount = objectCount;
    track.trailer1 = in.U32();
    track.trailer2 = in.U32();
    FillTrackKeys(track);

    size_t tracks = path.find("data\\tracks\\");
    track.procedure = tracks == std::string::npos ? 0 : FindProcedureQuietly(path.c_str() + tracks + 12);
}
