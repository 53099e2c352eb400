// The guard: a small jointed model (hips, torso, head, two arms, two legs, each bone a box of
// its own vertices, and a skull inside the head) and its tracks: idle, walk, attack, hit and
// death. The players' body is the same figure in a suit of its own colour.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tools/kdata/byte_writer.h"
#include "tools/kdata/model_writer.h"
#include "tools/kdata/track_writer.h"
#include "tools/mkdemo/demo_area.h"

namespace mkdemo {

namespace {

using Vec = std::array<float, 3>;

// Each bone's name is both its object name in the model and its object name in every track; parent
// is an index into kBones (0xFFFF for the root); lo and hi are opposite corners of its
// axis-aligned box.
struct GuardBone {
    const char* name;
    Vec pivot;
    uint16_t parent;  // 0xFFFF: the top
    Vec lo, hi;       // its box
};

// Parents come before their children, and a bone's index here is the number its children give as
// parent and the number tagged on its vertices. The feet stand at y 0 and the head's top at 176.
const GuardBone kBones[] = {
    {"body", {0, 90, 0}, 0xFFFF, {-20, 80, -12}, {20, 100, 12}},
    {"torso", {0, 100, 0}, 0, {-24, 100, -14}, {24, 150, 14}},
    {"head", {0, 150, 0}, 1, {-10, 150, -10}, {10, 176, 10}},
    {"arm_l", {-28, 148, 0}, 1, {-34, 98, -6}, {-24, 148, 6}},
    {"arm_r", {28, 148, 0}, 1, {24, 98, -6}, {34, 148, 6}},
    {"leg_l", {-12, 88, 0}, 0, {-18, 0, -8}, {-6, 88, 8}},
    {"leg_r", {12, 88, 0}, 0, {6, 0, -8}, {18, 88, 8}},
};
constexpr int kBoneCount = int(sizeof kBones / sizeof kBones[0]);

// Copies the float's raw bits into an integer, so a pivot can be stored as three 32-bit words;
// memcpy does this without breaking aliasing rules.
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The eight corners of a box are numbered by bits: bit 0 takes hi x, bit 1 hi y, bit 2 hi z,
// otherwise lo. Each of the six quads becomes two triangles, so every box adds 12 faces.
kdata::ModelFileDesc GuardModel(const char* texture) {
    kdata::ModelObjectDesc object;
    std::vector<size_t> neverCut;
    const uint32_t quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (int b = 0; b < kBoneCount; ++b) {
        const GuardBone& bone = kBones[b];
        // Offset of this box's corners. The skull's eight corners follow the head's, so body is
        // 0..7, torso 8..15, head 16..23, skull 24..31 and arm_l starts at 32.
        const uint32_t first = uint32_t(object.positions.size());
        for (int i = 0; i < 8; ++i) {
            object.positions.push_back({i & 1 ? bone.hi[0] : bone.lo[0], i & 2 ? bone.hi[1] : bone.lo[1],
                                        i & 4 ? bone.hi[2] : bone.lo[2]});
            object.vertexObjects.push_back(uint16_t(b));
        }
        for (const auto& q : quads) {
            object.faces.push_back({first + q[0], first + q[1], first + q[2]});
            object.faces.push_back({first + q[0], first + q[2], first + q[3]});
        }
        // The skull, inside the head, is the part cuts never reach (face flag 0x10): it makes
        // the guard a type that shots can cut.
        if (std::strcmp(bone.name, "head") == 0) {
            const uint32_t skull = uint32_t(object.positions.size());
            for (int i = 0; i < 8; ++i) {
                object.positions.push_back({i & 1 ? 5.0f : -5.0f, i & 2 ? 170.0f : 156.0f, i & 4 ? 5.0f : -5.0f});
                object.vertexObjects.push_back(uint16_t(b));
            }
            for (const auto& q : quads) {
                object.faces.push_back({skull + q[0], skull + q[1], skull + q[2]});
                object.faces.push_back({skull + q[0], skull + q[2], skull + q[3]});
                // These are the indices of the two triangles just added. They are only collected
                // here, because faceFlags is sized after every face exists.
                neverCut.push_back(object.faces.size() - 2);
                neverCut.push_back(object.faces.size() - 1);
            }
        }
        object.objectNames.push_back(bone.name);
        object.objectGroups.push_back({Bits(bone.pivot[0]), Bits(bone.pivot[1]), Bits(bone.pivot[2])});
        object.objectWords.push_back(bone.parent);
    }
    // Texture 0 and flag 0 for every face, then the skull's 12 faces get 0x10.
    object.faceTextures.assign(object.faces.size(), 0);
    object.faceFlags.assign(object.faces.size(), 0);
    for (size_t f : neverCut) object.faceFlags[f] = 0x10;
    // Every face gets the same eight UV values.
    for (size_t f = 0; f < object.faces.size(); ++f) object.uvs1.push_back({0, 1, 1, 0, 0, 0, 1, 1});
    kdata::ModelFileDesc file;
    file.textures = {texture};
    file.objects.push_back(object);
    return file;
}

// One turn of a bone: x, y, z angles in degrees and a translation at a frame.
struct Pose {
    int frame;
    const char* bone;
    Vec angles;
    Vec move;
};

// A track over every bone: rest keys at the first and last frame, the given poses between.
kdata::TrackFileDesc GuardTrack(int lastFrame, const std::vector<Pose>& poses, bool playOnce) {
    kdata::TrackFileDesc track;
    track.lastFrame = lastFrame;
    track.fps = 25;
    // Set for the hit and death tracks, which play once; the others loop.
    track.trailer2 = playOnce ? 1u : 0u;
    for (const GuardBone& bone : kBones) {
        kdata::TrackObjectDesc object;
        object.name = bone.name;
        const auto key = [](int frame, const Vec& angles, const Vec& move) {
            kdata::TrackKeyDesc k;
            k.frame = frame;
            // Three angles, three translation values, then three ones.
            k.values = {angles[0], angles[1], angles[2], move[0], move[1], move[2], 1, 1, 1};
            return k;
        };
        bool first = true, last = true;
        for (const Pose& p : poses)
            if (std::strcmp(p.bone, bone.name) == 0) {
                // Either flag turns false as soon as any pose of this bone falls on frame 0 or on
                // lastFrame.
                first = first && p.frame != 0;
                last = last && p.frame != lastFrame;
            }
        if (first) object.keys.push_back(key(0, {0, 0, 0}, {0, 0, 0}));
        for (const Pose& p : poses)
            if (std::strcmp(p.bone, bone.name) == 0) object.keys.push_back(key(p.frame, p.angles, p.move));
        if (last) object.keys.push_back(key(lastFrame, {0, 0, 0}, {0, 0, 0}));
        track.objects.push_back(object);
    }
    return track;
}

} // namespace

// Writes the five tracks, then the two models. The models have the same geometry and differ only
// in their texture path.
bool WriteDemoGuard(const std::string& root) {
    const std::string tracks = root + "/data/tracks/characters/demo/";
    const struct {
        const char* file;
        int lastFrame;
        std::vector<Pose> poses;
        bool playOnce;
    } kTracks[] = {
        {"guard_idle.trk", 50, {{25, "torso", {6, 0, 0}, {}}, {25, "head", {0, 20, 0}, {}}, {25, "arm_l", {0, 0, -8}, {}}}, false},
        {"guard_walk.trk", 24,
         {{6, "leg_l", {30, 0, 0}, {}}, {6, "leg_r", {-30, 0, 0}, {}}, {6, "arm_l", {-25, 0, 0}, {}},
          {6, "arm_r", {25, 0, 0}, {}}, {18, "leg_l", {-30, 0, 0}, {}}, {18, "leg_r", {30, 0, 0}, {}},
          {18, "arm_l", {25, 0, 0}, {}}, {18, "arm_r", {-25, 0, 0}, {}}},
         false},
        {"guard_attack.trk", 20, {{10, "arm_r", {-100, 0, 0}, {}}, {10, "torso", {0, -25, 0}, {}}}, false},
        {"guard_hit.trk", 10, {{4, "torso", {-25, 0, 0}, {}}, {4, "head", {-20, 0, 0}, {}}}, true},
        {"guard_death.trk", 30,
         {{15, "body", {-45, 0, 0}, {0, -30, 0}}, {30, "body", {-90, 0, 0}, {0, -70, 0}}, {30, "head", {20, 0, 0}, {}}},
         true},
    };
    // Returns false at the first track that cannot be written, so the later tracks and both models
    // are skipped.
    for (const auto& t : kTracks)
        if (!kdata::WriteFile(tracks + t.file, kdata::TrackFile(GuardTrack(t.lastFrame, t.poses, t.playOnce)))) return false;
    const std::string models = root + "/data/models/characters/demo/";
    return kdata::WriteFile(models + "guard.cmf", kdata::ModelFile(GuardModel("textures\\demo\\metal.bmp"))) &&
           kdata::WriteFile(models + "player.cmf", kdata::ModelFile(GuardModel("textures\\demo\\suit.bmp")));
}

} // namespace mkdemo
