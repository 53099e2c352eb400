#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "render/render.h"
#include "sim/characters.h"
#include "sim/sim.h"
#include "sim/poses.h"
#include "world/world.h"

namespace {

constexpr float kHalfPi = 1.57079633f;

// A hand-made jointed model: bones with rest positions and parents, each owning a run of
// vertices; and tracks whose keys the tests set word by word.
class PoseFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&CurrentPose, 0, sizeof CurrentPose);
        ResetPose(CurrentPose, kMaxPoseBones);
        ResetPoseSamples(CurrentPose, kMaxPoseBones);
        saved_ = RenderVars;
        RenderVars.realshadows = 0;
        SetNoTnlFlag(0);
        AimBone = -1;
    }
    void TearDown() override {
        RenderVars = saved_;
        SetNoTnlFlag(0);
        if (model_) ReleaseScratchModel(model_);
        // The tests fill the first records of the character table; later tests find it clear.
        for (int32_t i = 0; i < 8; ++i) std::memset(static_cast<void*>(&Characters[i]), 0, sizeof Characters[i]);
        CharacterCount = 0;
    }

    struct Bone {
        Vec3 position;
        int16_t parent;  // -1 top
        std::vector<Vec3> vertices;
    };
    Model& MakeModel(const std::vector<Bone>& bones) {
        uint32_t vertices = 0;
        for (const Bone& b : bones) vertices += uint32_t(b.vertices.size());
        model_ = CreateScratchModel(0, vertices);
        model_->vertexCount = vertices;
        model_->objectCount = uint32_t(bones.size());
        uint32_t v = 0;
        for (size_t i = 0; i < bones.size(); ++i) {
            ModelObject& o = model_->restObjects[i];
            std::snprintf(o.name, sizeof o.name, "bone%zu", i);
            std::memcpy(o.groupWords, &bones[i].position, sizeof(Vec3));
            o.objectWord = uint16_t(bones[i].parent);
            model_->objectFirstVertex[i] = v;
            for (const Vec3& p : bones[i].vertices) {
                model_->restPositions[v] = p;
                model_->vertexNormals[v] = {0.0f, 1.0f, 0.0f};
                model_->vertexObjects[v] = uint8_t(i);
                ++v;
            }
        }
        return *model_;
    }
    static Vec3 ObjectAt(const Model& m, int i) {
        Vec3 p;
        std::memcpy(&p, m.objects[i].groupWords, sizeof p);
        return p;
    }

    // A track of `frames` frames over `bones` bones, 1000 ms long, keys at rest.
    AnimTrack MakeTrack(int32_t frames, int32_t bones) {
        keys_.emplace_back(size_t(frames * bones));
        for (TrackKey& k : keys_.back()) {
            k = {};
            k.values[6] = k.values[7] = k.values[8] = 1.0f;
        }
        AnimTrack t{};
        t.fps = frames;
        t.frameCount = frames;
        t.lengthMs = 1000;
        t.objectCount = bones;
        t.keys = keys_.back().data();
        return t;
    }
    static float& Key(AnimTrack& t, int frame, int bone, int word) {
        return t.keys[frame * t.objectCount + bone].values[word - 2];
    }

    static void ExpectNear(const Vec3& got, const Vec3& want) {
        EXPECT_NEAR(got.x, want.x, 1e-4f);
        EXPECT_NEAR(got.y, want.y, 1e-4f);
        EXPECT_NEAR(got.z, want.z, 1e-4f);
    }

    Model* model_ = nullptr;
    std::vector<std::vector<TrackKey>> keys_;
    RenderVarsRecord saved_;
};

TEST_F(PoseFixture, TrackFramesInterpolateWeighAndRefuseBadRanges) {
    AnimTrack t = MakeTrack(3, 2);  // frames at 0, 500 and 1000 ms
    Key(t, 0, 1, 5) = 0.0f;
    Key(t, 1, 1, 5) = 8.0f;
    Key(t, 2, 1, 5) = 16.0f;
    Key(t, 0, 0, 5) = Key(t, 1, 0, 5) = Key(t, 2, 0, 5) = 3.0f;
    struct Case {
        uint32_t ms;
        int32_t weight, first, last;
        float start, want1, want0;  // word 5 of bone 1 (from start) and of bone 0 (from 0)
    } cases[] = {
        {250, 256, 0, 255, 0.0f, 4.0f, 3.0f},      // halfway between frames 0 and 1
        {750, 256, 1, 1, 0.0f, 12.0f, 0.0f},       // bone 1 only
        {1000, 256, 0, 255, 0.0f, 0.0f, 3.0f},     // the length wraps to frame 0
        {250, 0, 0, 255, 5.0f, 5.0f, 0.0f},        // weight 0 keeps the pose
        {250, 128, 0, 255, 6.0f, 5.0f, 1.5f},      // halfway blend with what was there
        {250, 256, 0, 2, 7.0f, 7.0f, 0.0f},        // beyond the track: refused
        {250, 256, -1, 1, 7.0f, 7.0f, 0.0f},       // negative first bone: refused
        {250, 256, 0, -3, 7.0f, 7.0f, 0.0f},       // negative last bone: refused
    };
    for (const Case& c : cases) {
        ResetPoseSamples(CurrentPose, 2);
        CurrentPose.samples[1].words[5] = c.start;
        CurrentPose.samples[1].words[0] = 42.0f;
        CreateTrackFrame(CurrentPose, &t, c.ms, c.weight, c.first, c.last);
        EXPECT_FLOAT_EQ(CurrentPose.samples[1].words[5], c.want1) << c.ms << " " << c.weight << " " << c.last;
        EXPECT_FLOAT_EQ(CurrentPose.samples[0].words[5], c.want0) << c.ms << " " << c.weight << " " << c.last;
        EXPECT_EQ(CurrentPose.samples[1].words[0], 42.0f);  // the first two words are never sampled
        EXPECT_FLOAT_EQ(CurrentPose.samples[1].words[8], 1.0f);
    }
    EXPECT_STREQ(ConsoleLines[0], "Incorrect CreateTrackFrame parameters");
    AnimTrack empty = t;
    empty.keys = nullptr;
    CreateTrackFrame(CurrentPose, &empty, 0, 256, 0, 255);  // no keys: nothing
    CreateTrackFrame(CurrentPose, nullptr, 0, 256, 0, 255);
}

TEST_F(PoseFixture, OneBoneTurnsItsVerticesAboutItsPosition) {
    Model& m = MakeModel({{{10.0f, 0.0f, 0.0f}, -1, {{10.0f, 0.0f, 5.0f}, {10.0f, 3.0f, 0.0f}}}});
    // The track order turns by -angle about y: (0, 0, 5) goes to (-5, 0, 0).
    CurrentPose.samples[0].words[3] = kHalfPi;
    ApplyPose(CurrentPose, &m);
    ExpectNear(m.positions[0], {5.0f, 0.0f, 0.0f});
    ExpectNear(m.positions[1], {10.0f, 3.0f, 0.0f});
    ExpectNear(ObjectAt(m, 0), {10.0f, 0.0f, 0.0f});
    EXPECT_TRUE(m.flags & kModelPosedThisFrame);
    EXPECT_NE(NoTnlFlag(), 0);
    EXPECT_NEAR(CurrentPose.matrices[0].m[2], -1.0f, 1e-6f);
    EXPECT_NEAR(CurrentPose.matrices[0].m[6], 1.0f, 1e-6f);
}

TEST_F(PoseFixture, TwoBonesChainRotationAndTranslation) {
    Model& m = MakeModel({{{0.0f, 0.0f, 0.0f}, -1, {{1.0f, 0.0f, 0.0f}}},
                          {{0.0f, 10.0f, 0.0f}, 0, {{0.0f, 12.0f, 0.0f}}}});
    CurrentPose.samples[0].words[4] = kHalfPi;  // z: (x, y) -> (-y, x)
    CurrentPose.samples[1].words[7] = 2.0f;     // bone 1 moves along z
    ApplyPose(CurrentPose, &m);
    ExpectNear(m.positions[0], {0.0f, 1.0f, 0.0f});
    // Bone 1 follows bone 0: at (-10, 0, 0), its vertex 2 further out, then moved by 2 in z.
    ExpectNear(ObjectAt(m, 1), {-10.0f, 0.0f, 2.0f});
    ExpectNear(m.positions[1], {-12.0f, 0.0f, 2.0f});
    ExpectNear(PosedNormals[1], {-1.0f, 0.0f, 0.0f});
    ExpectNear(PosedNormals[0], {-1.0f, 0.0f, 0.0f});

    // A translation of bone 0 carries the child; one below 0.01 moves nothing.
    for (float move : {0.005f, 0.02f}) {
        ResetPose(CurrentPose, 2);
        ResetPoseSamples(CurrentPose, 2);
        CurrentPose.samples[0].words[5] = move;
        ApplyPose(CurrentPose, &m);
        const float want = move >= 0.01f ? move : 0.0f;
        EXPECT_FLOAT_EQ(m.positions[0].x, 1.0f + want);
        EXPECT_FLOAT_EQ(m.positions[1].x, want);
        EXPECT_FLOAT_EQ(ObjectAt(m, 1).x, want);
    }
}

// The drawing layer cannot skin: with every hardware setting raised a pose still moves the
// vertices, whatever the model's bone count, and keeps the frame's later poses on the processor.
TEST_F(PoseFixture, PosesRunOnTheProcessorWithHardwareSkinningAsked) {
    RenderVars.realshadows = 1;
    RenderVars.tnl = 1;
    RenderVars.tnlcharacters = 1;
    for (int bones : {1, 29, 30}) {
        std::vector<Bone> list(size_t(bones), Bone{{0.0f, 0.0f, 0.0f}, -1, {{1.0f, 0.0f, 0.0f}}});
        Model& m = MakeModel(list);
        SetNoTnlFlag(0);
        CurrentPose.samples[0].words[4] = kHalfPi;
        ApplyPose(CurrentPose, &m);
        EXPECT_FALSE(CurrentPose.matricesValid) << bones;
        EXPECT_NE(NoTnlFlag(), 0) << bones;
        EXPECT_NEAR(m.positions[0].y, 1.0f, 1e-5f) << bones;
        EXPECT_NEAR(CurrentPose.matrices[0].m[3], 1.0f, 1e-5f) << bones;
        ReleaseScratchModel(model_);
        ResetPose(CurrentPose, kMaxPoseBones);
    }
}

TEST_F(PoseFixture, CharacterBlendsFromTheOldSlotAndOrientsByYaw) {
    Model& m = MakeModel({{{0.0f, 0.0f, 0.0f}, -1, {{0.0f, 0.0f, -4.0f}}}});
    static CharacterType type;
    type = CharacterType{};
    type.centreObject = type.bodyObject = -1;
    type.animTracks[1] = MakeTrack(2, 1);
    type.animTracks[46] = MakeTrack(2, 1);
    Key(type.animTracks[46], 0, 0, 5) = Key(type.animTracks[46], 1, 0, 5) = 8.0f;  // the hit track moves x by 8
    Character& c = Characters[0];
    std::memset(&c, 0, sizeof c);
    c.typeRecord = &type;
    c.scale = 1.0f;
    c.slot = 46;
    c.blendFromSlot = 1;
    struct Case {
        int32_t blendMs;
        float yaw, wantX, wantZ;
    } cases[] = {
        {64, 0.0f, 2.0f, -4.0f},        // a quarter into the hit blend
        {128, 0.0f, 4.0f, -4.0f},       // halfway
        {300, 0.0f, 8.0f, -4.0f},       // blend done
        {128, kHalfPi, -4.0f, -4.0f},   // facing (-1, 0, 0): model x goes to world -z
    };
    CharacterCount = 1;
    for (const Case& k : cases) {
        c.blendMs = k.blendMs;
        c.yaw = k.yaw;
        PoseCharacter(c, &m);
        ExpectNear(m.positions[0], {k.wantX, 0.0f, k.wantZ});
    }
    float box[6];
    ASSERT_TRUE(ModelBox(&m, box));
    EXPECT_NEAR(box[0], -4.0f, 1e-4f);
    EXPECT_NEAR(box[5], -4.0f, 1e-4f);
    EXPECT_FALSE(ModelBox(nullptr, box));
}

// A character's pose comes from its own type's tracks alone: bones none of them covers (every
// bone of a type without tracks, a bone past a short track) stand at rest, whatever the
// character posed before left in the shared pose.
TEST_F(PoseFixture, BonesWithoutATrackStandAtRestAfterAnotherCharactersPose) {
    Model& m = MakeModel({{{0.0f, 0.0f, 0.0f}, -1, {{0.0f, 10.0f, 0.0f}}},
                          {{0.0f, 10.0f, 0.0f}, 0, {{0.0f, 12.0f, 0.0f}}}});
    static CharacterType moving, still;
    std::memset(static_cast<void*>(&moving), 0, sizeof moving);
    moving.centreObject = moving.bodyObject = -1;
    moving.animTracks[1] = MakeTrack(2, 2);
    for (int bone : {0, 1})
        for (int frame : {0, 1}) Key(moving.animTracks[1], frame, bone, 4) = kHalfPi;  // about z
    CharacterCount = 2;
    for (int i : {0, 1}) {
        std::memset(static_cast<void*>(&Characters[i]), 0, sizeof Characters[i]);
        Characters[i].scale = 1.0f;
        Characters[i].slot = Characters[i].blendFromSlot = 1;
    }
    Characters[0].typeRecord = &moving;
    Characters[1].typeRecord = &still;
    for (const int32_t stillBones : {0, 1}) {
        std::memset(static_cast<void*>(&still), 0, sizeof still);
        still.centreObject = still.bodyObject = -1;
        if (stillBones) still.animTracks[1] = MakeTrack(2, stillBones);
        PoseCharacter(Characters[0], &m);
        ASSERT_GT(std::fabs(m.positions[1].x), 5.0f);  // the first character's pose turned both bones
        PoseCharacter(Characters[1], &m);
        ExpectNear(m.positions[0], {0.0f, 10.0f, 0.0f});
        ExpectNear(m.positions[1], {0.0f, 12.0f, 0.0f});
        ExpectNear(ObjectAt(m, 1), {0.0f, 10.0f, 0.0f});
    }
}

} // namespace

namespace {

// A measure needs posed vertices: "calccharacterbox" poses on the processor even where
// drawing would skin on the hardware, and leaves the drawing layer's flag alone.
TEST_F(PoseFixture, CharacterBoxPosesTheVerticesWhateverTheSkinningPath) {
    RenderVars.realshadows = 1;
    RenderVars.tnl = 1;
    RenderVars.tnlcharacters = 1;
    Model& m = MakeModel({{{0.0f, 0.0f, 0.0f}, -1, {{0.0f, 10.0f, 0.0f}}}});
    static CharacterType type;
    std::memset(static_cast<void*>(&type), 0, sizeof type);
    type.centreObject = type.bodyObject = -1;
    type.modelSet.modelCount = 1;
    type.modelSet.models[0] = &m;
    type.animTracks[1] = MakeTrack(2, 1);
    Key(type.animTracks[1], 0, 0, 4) = Key(type.animTracks[1], 1, 0, 4) = kHalfPi;  // about z
    CharacterCount = 1;
    Character& c = Characters[0];
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.typeRecord = &type;
    c.scale = 2.0f;
    c.slot = c.blendFromSlot = 1;
    float box[6];
    ASSERT_TRUE(GetCharacterBox(0, box));
    EXPECT_NEAR(box[0], -20.0f, 1e-4f);  // (0, 10, 0) turned to (-10, 0, 0), scaled by 2
    EXPECT_NEAR(box[3], 0.0f, 1e-4f);
    EXPECT_EQ(NoTnlFlag(), 0);
    EXPECT_FALSE(GetCharacterBox(1, box));
    type.modelSet = ModelSet{};
}


// A character becomes a column of the clip gathering whose top is its posed skeleton's top
// (never above 200 units a scale): the bones alone are posed, so the model's vertices, which
// the drawing shares between all characters of the type, are left as they were.
TEST_F(PoseFixture, ClipColumnTopComesFromTheBonesAndLeavesTheVerticesAlone) {
    Model& m = MakeModel({{{0.0f, 0.0f, 0.0f}, -1, {{0.0f, 10.0f, 0.0f}}},
                          {{0.0f, 150.0f, 0.0f}, 0, {{0.0f, 175.0f, 0.0f}}}});
    static CharacterType type;
    std::memset(static_cast<void*>(&type), 0, sizeof type);
    type.centreObject = type.bodyObject = -1;
    type.boundWidth = 30.0f;
    type.modelSet.modelCount = 1;
    type.modelSet.models[0] = &m;
    type.animTracks[1] = MakeTrack(2, 2);
    Character& c = Characters[0];
    const struct {
        float angle, scale, wantTop;
    } cases[] = {
        {0.0f, 1.0f, 150.0f},      // the head bone, not the vertex above it
        {kHalfPi, 1.0f, 0.0f},     // lying down: the top bone is the hips
        {0.0f, 2.0f, 300.0f},      // scaled
        {0.0f, 0.5f, 75.0f},
    };
    const Vec3 untouched{1.0f, 2.0f, 3.0f};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.angle + k.scale);
        for (int frame : {0, 1}) Key(type.animTracks[1], frame, 0, 4) = k.angle;  // about z
        std::memset(static_cast<void*>(&c), 0, sizeof c);
        c.typeRecord = &type;
        c.scale = k.scale;
        c.health = 100.0f;
        c.aiState = 1;
        c.slot = c.blendFromSlot = 1;
        c.position = {5000.0f, 1000.0f, 5000.0f};
        CharacterCount = 1;
        for (uint32_t v = 0; v < m.vertexCount; ++v) m.positions[v] = untouched;
        m.flags = 0;
        ClipContextMain.excludedCharacter = -1;
        CollectClipSurfaces(ClipContextMain, 5100.0f, 1000.0f, 5000.0f, kClipCharacters, 256, 0);
        ASSERT_EQ(ClipContextMain.columnCount, 1);
        EXPECT_NEAR(ClipContextMain.columns[0].top, 1000.0f + std::min(k.wantTop, 200.0f * k.scale), 1e-3f);
        EXPECT_NEAR(ClipContextMain.columns[0].radius, 30.0f * k.scale, 1e-4f);
        float radius = 0, top = 0;
        ASSERT_TRUE(CharacterBonesTop(0, radius, top));
        EXPECT_NEAR(top, k.wantTop, 1e-3f);
        for (uint32_t v = 0; v < m.vertexCount; ++v) ExpectNear(m.positions[v], untouched);
        EXPECT_EQ(m.flags & kModelPosedThisFrame, 0u);
    }
    type.modelSet = ModelSet{};
}


// Kept measures follow the character's animation state: a changed state is posed again,
// an unchanged one gives the same top (and the same root offset) without posing.
TEST_F(PoseFixture, KeptBoneMeasuresFollowTheAnimationState) {
    Model& m = MakeModel({{{0.0f, 0.0f, 0.0f}, -1, {}}, {{0.0f, 150.0f, 0.0f}, 0, {}}});
    static CharacterType type;
    std::memset(static_cast<void*>(&type), 0, sizeof type);
    type.centreObject = type.bodyObject = -1;
    type.modelSet.modelCount = 1;
    type.modelSet.models[0] = &m;
    type.animTracks[1] = MakeTrack(2, 2);
    Key(type.animTracks[1], 1, 0, 4) = kHalfPi;  // about z, over the track's second
    Character& c = Characters[0];
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.typeRecord = &type;
    c.scale = 1.0f;
    c.slot = c.blendFromSlot = 1;
    CharacterCount = 1;
    float radius = 0, top = 0, fresh = 0;
    KeepCharacterBoneMeasures(true);
    ASSERT_TRUE(CharacterBonesTop(0, radius, top));
    EXPECT_NEAR(top, 150.0f, 1e-3f);
    c.rootOffset = {9.0f, 9.0f, 9.0f};
    ASSERT_TRUE(CharacterBonesTop(0, radius, top));
    EXPECT_NEAR(top, 150.0f, 1e-3f);
    ExpectNear(c.rootOffset, {0.0f, 0.0f, 0.0f});  // as posing would have left it
    const struct {
        int32_t ms;
        float wantTop;
    } cases[] = {{500, 106.066f}, {999, 0.9f}, {0, 150.0f}};  // turned by 45 degrees, nearly 90, none
    for (const auto& k : cases) {
        c.slotMs = k.ms;
        ASSERT_TRUE(CharacterBonesTop(0, radius, top));
        KeepCharacterBoneMeasures(false);
        ASSERT_TRUE(CharacterBonesTop(0, radius, fresh));
        KeepCharacterBoneMeasures(true);
        EXPECT_NEAR(top, k.wantTop, 0.5f) << k.ms;
        EXPECT_EQ(top, fresh) << k.ms;
    }
    KeepCharacterBoneMeasures(false);
    type.modelSet = ModelSet{};
}

// A kept measure answers only for the very animation state it was posed from: a change of
// any part of that state gives what a fresh pose gives, and each case changes the answer
// (top, radius, root offset or animation yaw), so a part left out of the comparison shows.
TEST_F(PoseFixture, KeptBoneMeasuresNoticeEveryPartOfTheAnimationState) {
    // Hips (the centre), a spine and a head forward of it; the coarser level's head sits higher.
    Model* fine = &MakeModel({{{0.0f, 0.0f, 0.0f}, -1, {}}, {{0.0f, 100.0f, 0.0f}, 0, {}}, {{20.0f, 150.0f, 0.0f}, 1, {}}});
    model_ = nullptr;
    Model* coarse = &MakeModel({{{0.0f, 0.0f, 0.0f}, -1, {}}, {{0.0f, 100.0f, 0.0f}, 0, {}}, {{20.0f, 180.0f, 0.0f}, 1, {}}});
    model_ = nullptr;
    static CharacterType type, other;
    std::memset(static_cast<void*>(&type), 0, sizeof type);
    type.centreObject = 0;
    type.bodyObject = -1;
    type.objectFrontTorso = 1;  // the lean turns the spine and the head
    type.boundWidth = 30.0f;
    type.modelSet.modelCount = 2;
    type.modelSet.models[0] = fine;
    type.modelSet.models[1] = coarse;
    // Every track changes over its second, so each clock matters.
    const auto track = [&](int word, float from, float to) {
        AnimTrack t = MakeTrack(2, 3);
        Key(t, 0, 1, word) = from;
        Key(t, 1, 1, word) = to;
        Key(t, 0, 0, 5) = 10.0f;  // the centre walks along x and turns about y
        Key(t, 1, 0, 5) = 30.0f;
        Key(t, 0, 0, 3) = 0.1f;
        Key(t, 1, 0, 3) = 0.4f;
        return t;
    };
    type.animTracks[1] = track(4, 0.2f, 1.2f);   // spine about z
    type.animTracks[2] = track(2, 0.3f, 0.9f);   // spine about x
    type.animTracks[3] = track(4, -0.5f, -0.1f);
    std::memcpy(static_cast<void*>(&other), &type, sizeof type);
    other.animTracks[1] = track(4, -0.9f, -0.3f);
    const float savedFactor = DetailDistanceFactor;
    DetailDistanceFactor = 1.0f;
    CharacterCount = 1;
    Character& c = Characters[0];
    const auto base = [&] {
        std::memset(static_cast<void*>(&c), 0, sizeof c);
        c.typeRecord = &type;
        c.slot = 1;
        c.blendFromSlot = 2;
        c.blendMs = 128;
        c.slotMs = 250;
        c.blendFromMs = 100;
        c.yaw = 0.3f;
        c.lean = 0.05f;
        c.torsoYaw = 0.1f;
        c.torsoPitch = 0.2f;
        c.scale = 1.0f;
        Mat3SetIdentity(c.pathMatrix);
        c.pathMatrix.m[4] = c.pathMatrix.m[8] = std::cos(0.4f);  // tilted about x
        c.pathMatrix.m[5] = -std::sin(0.4f);
        c.pathMatrix.m[7] = std::sin(0.4f);
        RenderVars.mlods = 0;
        RenderVars.mdetail = 0;
    };
    struct Measure {
        float top, radius;
        Vec3 rootOffset;
        float animationYaw;
    };
    const auto measure = [&] {
        Measure m{};
        EXPECT_TRUE(CharacterBonesTop(0, m.radius, m.top));
        m.rootOffset = c.rootOffset;
        m.animationYaw = c.animationYaw;
        return m;
    };
    struct Case {
        const char* what;
        void (*before)(Character&);
        void (*change)(Character&);
    };
    static void (*const nothing)(Character&) = [](Character&) {};
    const Case cases[] = {
        {"clock", nothing, [](Character& k) { k.slotMs = 600; }},
        {"blend clock", nothing, [](Character& k) { k.blendMs = 200; }},
        {"blend-from clock", nothing, [](Character& k) { k.blendFromMs = 700; }},
        {"slot", nothing, [](Character& k) { k.slot = 3; }},
        {"blend-from slot", nothing, [](Character& k) { k.blendFromSlot = 3; }},
        {"yaw", nothing, [](Character& k) { k.yaw = 1.0f; }},
        {"lean", nothing, [](Character& k) { k.lean = 0.3f; }},
        {"torso yaw", nothing, [](Character& k) { k.torsoYaw = 0.7f; }},
        {"torso pitch", nothing, [](Character& k) { k.torsoPitch = 0.6f; }},
        {"scale", nothing, [](Character& k) { k.scale = 1.5f; }},
        {"path orientation", nothing, [](Character& k) { k.stateBits |= kCharacterPathOriented; }},
        {"path matrix", [](Character& k) { k.stateBits |= kCharacterPathOriented; },
         [](Character& k) { k.pathMatrix.m[5] = -k.pathMatrix.m[5], k.pathMatrix.m[7] = -k.pathMatrix.m[7]; }},
        {"type", nothing, [](Character& k) { k.typeRecord = &other; }},
        {"level of detail", nothing, [](Character&) { RenderVars.mlods = RenderVars.mdetail = 1; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        base();
        k.before(c);
        KeepCharacterBoneMeasures(true);
        const Measure was = measure();
        k.change(c);
        const Measure kept = measure();
        KeepCharacterBoneMeasures(false);
        const Measure fresh = measure();
        EXPECT_EQ(kept.top, fresh.top);
        EXPECT_EQ(kept.radius, fresh.radius);
        ExpectNear(kept.rootOffset, fresh.rootOffset);
        EXPECT_EQ(kept.animationYaw, fresh.animationYaw);
        const float moved = std::fabs(fresh.top - was.top) + std::fabs(fresh.radius - was.radius) +
                            std::fabs(fresh.rootOffset.x - was.rootOffset.x) + std::fabs(fresh.rootOffset.z - was.rootOffset.z) +
                            std::fabs(fresh.animationYaw - was.animationYaw);
        EXPECT_GT(moved, 1e-3f);
    }
    DetailDistanceFactor = savedFactor;
    type.modelSet = ModelSet{};
    other.modelSet = ModelSet{};
    ReleaseScratchModel(fine);
    ReleaseScratchModel(coarse);
}

// One gathering chooses the main model once per run of a type: characters of different types
// side by side each get their own type's top, and a type without a model (or a character
// without a type) the plain 200 units a scale, whether the measures are kept or not.
TEST_F(PoseFixture, ClipColumnsOfMixedTypesTakeTheirOwnTypesModel) {
    Model* low = &MakeModel({{{0.0f, 0.0f, 0.0f}, -1, {}}, {{0.0f, 120.0f, 0.0f}, 0, {}}});
    model_ = nullptr;
    Model* high = &MakeModel({{{0.0f, 0.0f, 0.0f}, -1, {}}, {{0.0f, 170.0f, 0.0f}, 0, {}}});
    model_ = nullptr;
    static CharacterType a, b, empty;
    for (CharacterType* t : {&a, &b, &empty}) {
        std::memset(static_cast<void*>(t), 0, sizeof *t);
        t->centreObject = t->bodyObject = -1;
        t->boundWidth = 20.0f;
        t->animTracks[1] = MakeTrack(2, 2);
    }
    a.modelSet.modelCount = b.modelSet.modelCount = 1;
    a.modelSet.models[0] = low;
    b.modelSet.models[0] = high;
    const struct {
        CharacterType* type;
        float wantTop;
    } people[] = {{&a, 120.0f}, {&b, 170.0f}, {&b, 170.0f}, {&a, 120.0f}, {&empty, 200.0f}, {nullptr, 200.0f}, {&b, 170.0f}};
    CharacterCount = 0;
    for (const auto& p : people) {
        Character& c = Characters[CharacterCount];
        std::memset(static_cast<void*>(&c), 0, sizeof c);
        c.typeRecord = p.type;
        c.scale = 1.0f;
        c.health = 100.0f;
        c.aiState = 1;
        c.slot = c.blendFromSlot = 1;
        c.position = {5000.0f + 40.0f * float(CharacterCount), 1000.0f, 5000.0f};
        ++CharacterCount;
    }
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        KeepCharacterBoneMeasures(keep);
        for (int round = 0; round < 2; ++round) {  // the second round answers from kept measures
            ClipContextMain.excludedCharacter = -1;
            CollectClipSurfaces(ClipContextMain, 5100.0f, 1000.0f, 5000.0f, kClipCharacters, 256, 0);
            ASSERT_EQ(ClipContextMain.columnCount, int32_t(std::size(people)));
            for (int32_t i = 0; i < ClipContextMain.columnCount; ++i)
                EXPECT_NEAR(ClipContextMain.columns[i].top, 1000.0f + people[i].wantTop, 1e-3f) << i;
        }
        KeepCharacterBoneMeasures(false);
    }
    for (CharacterType* t : {&a, &b}) t->modelSet = ModelSet{};
    ReleaseScratchModel(low);
    ReleaseScratchModel(high);
}

// The measures take the type's level of detail for distance 100: the finest level unless
// "r.mlods" is on and "r.mdetail" asks for a coarser one (clamped to the set).
TEST_F(PoseFixture, CharacterMeasuresTakeTheLevelDrawnAtDistance100) {
    Model* fine = &MakeModel({{{0.0f, 10.0f, 0.0f}, -1, {{0.0f, 10.0f, 0.0f}}}});
    model_ = nullptr;
    Model* coarse = &MakeModel({{{0.0f, 30.0f, 0.0f}, -1, {{0.0f, 30.0f, 0.0f}}}});
    static CharacterType type;
    std::memset(static_cast<void*>(&type), 0, sizeof type);
    type.centreObject = type.bodyObject = -1;
    type.boundWidth = 40.0f;
    type.modelSet.modelCount = 2;
    type.modelSet.models[0] = fine;
    type.modelSet.models[1] = coarse;
    type.animTracks[1] = MakeTrack(2, 1);
    CharacterCount = 1;
    Character& c = Characters[0];
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.typeRecord = &type;
    c.scale = 1.0f;
    c.slot = c.blendFromSlot = 1;
    struct Case {
        int32_t mlods, mdetail;
        float top;
    };
    const Case cases[] = {{0, 0, 10.0f}, {0, 1, 10.0f}, {1, 0, 10.0f}, {1, 1, 30.0f}, {1, 5, 30.0f}};
    const float savedFactor = DetailDistanceFactor;
    DetailDistanceFactor = 1.0f;
    for (const Case& k : cases) {
        RenderVars.mlods = k.mlods;
        RenderVars.mdetail = k.mdetail;
        float box[6], radius = 0.0f, top = 0.0f;
        ASSERT_TRUE(GetCharacterBox(0, box));
        EXPECT_NEAR(box[3], k.top, 1e-4f) << k.mlods << " " << k.mdetail;
        ASSERT_TRUE(CharacterBonesTop(0, radius, top));
        EXPECT_NEAR(top, k.top, 1e-4f) << k.mlods << " " << k.mdetail;
    }
    DetailDistanceFactor = savedFactor;
    type.modelSet = ModelSet{};
    ReleaseScratchModel(fine);
}

} // namespace
