// The player's body posed from the player's track list, and the eye point read from it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "net/net.h"
#include "render/render.h"
#include "script/setup_types.h"
#include "script/setup_types_local.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

constexpr float kHalfPi = 1.57079633f;
constexpr int32_t kTrackBones = 22;  // the torso layer reaches bone 19

// Seven bones, one vertex each: bone i at height i under bone 0 at the feet, except bone 6,
// the eye, 10 up and 5 ahead under bone 1. Tracks 0 and 1 are 1000 ms long: track 0 lifts bone 0 by 2, track 1
// also pushes bone 6 along x by 4.
class PlayerBody : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = RenderVars;
        RenderVars.realshadows = 0;
        SetNoTnlFlag(0);
        std::memset(&CurrentPose, 0, sizeof CurrentPose);
        ResetPoseSamples(CurrentPose, kMaxPoseBones);
        model_ = CreateScratchModel(0, 7);
        model_->vertexCount = 7;
        model_->objectCount = 7;
        for (int i = 0; i < 7; ++i) {
            const Vec3 at = i == 6 ? Vec3{0.0f, 10.0f, -5.0f} : Vec3{0.0f, float(i), 0.0f};
            ModelObject& o = model_->restObjects[i];
            std::memcpy(o.groupWords, &at, sizeof at);
            o.objectWord = uint16_t(i == 0 ? -1 : i == 6 ? 1 : 0);
            model_->objectFirstVertex[i] = uint32_t(i);
            model_->restPositions[i] = at;
            model_->vertexNormals[i] = {0.0f, 1.0f, 0.0f};
            model_->vertexObjects[i] = uint8_t(i);
        }
        for (int t = 0; t < 2; ++t) {
            keys_[t].assign(2 * kTrackBones, TrackKey{});
            for (int f = 0; f < 2; ++f) {
                for (int b = 0; b < kTrackBones; ++b) {
                    float* v = keys_[t][f * kTrackBones + b].values;
                    v[6] = v[7] = v[8] = 1.0f;
                }
                keys_[t][f * kTrackBones].values[4] = 2.0f;
                if (t == 1) keys_[t][f * kTrackBones + 6].values[3] = 4.0f;
            }
            AnimTrack& track = PlayerResources.tracks[t];
            track = AnimTrack{};
            track.fps = 2;
            track.frameCount = 2;
            track.lengthMs = 1000;
            track.objectCount = kTrackBones;
            track.keys = keys_[t].data();
        }
        PlayerResources.trackCount = 2;
        PlayerResources.modelSet = ModelSet{};
        player_ = Player{};
        PlayerViewPoint = {-1.0f, -1.0f, -1.0f};
    }
    void TearDown() override {
        for (AnimTrack& track : PlayerResources.tracks) track = AnimTrack{};
        PlayerResources.trackCount = 0;
        PlayerResources.modelSet = ModelSet{};
        ClientPlayers[0] = Player{};
        ReleaseScratchModel(model_);
        RenderVars = saved_;
        SetNoTnlFlag(0);
    }
    static void SetLayer(int32_t layer[5], int32_t animation, int32_t ms, int32_t blend, int32_t previous) {
        layer[0] = animation;
        layer[1] = ms;
        layer[2] = blend;
        layer[3] = previous;
        layer[4] = ms;
    }

    Model* model_ = nullptr;
    std::vector<TrackKey> keys_[2];
    Player player_;
    RenderVarsRecord saved_;
};

TEST_F(PlayerBody, LayersBlendTwistAndPitchMoveTheEye) {
    struct Case {
        int32_t upper, blend;
        float twist, pitch;
        Vec3 eyeAhead;  // the eye's offset from bone 0's lifted pivot (0, 2, 0), x and z signless
    } cases[] = {
        {0, 256, 0.0f, 0.0f, {0.0f, 10.0f, 5.0f}},             // legs only: lifted by 2
        {1, 256, 0.0f, 0.0f, {4.0f, 10.0f, 5.0f}},             // torso track moves the eye
        {1, 128, 0.0f, 0.0f, {2.0f, 10.0f, 5.0f}},             // halfway through its blend
        {0, 256, kHalfPi, 0.0f, {5.0f, 10.0f, 0.0f}},          // the body twist turns about y
        {0, 256, 0.0f, kHalfPi * 2.5f, {0.0f, 0.0f, 0.0f}},    // pitch tips the eye about bone 1
    };
    for (const Case& c : cases) {
        SetLayer(player_.lowerAnimation, 0, 250, 256, 0);
        SetLayer(player_.upperAnimation, c.upper, 250, c.blend, 0);
        player_.legTwist = c.twist;
        player_.pitch = c.pitch;
        ResetPoseSamples(CurrentPose, kMaxPoseBones);
        ASSERT_TRUE(PosePlayerBody(player_, model_)) << c.upper;
        const Vec3 eye = PlayerViewPoint;
        if (c.pitch != 0.0f) {
            // Bone 1 (lifted to height 3) takes 0.4 x pitch, a quarter turn about x: the eye's
            // 9 up and 5 ahead become 5 up or down and 9 ahead or behind.
            EXPECT_NEAR(eye.x, 0.0f, 1e-3f);
            EXPECT_NEAR(std::fabs(eye.y - 3.0f), 5.0f, 1e-3f);
            EXPECT_NEAR(std::fabs(eye.z), 9.0f, 1e-3f);
            continue;
        }
        EXPECT_NEAR(std::fabs(eye.x), c.eyeAhead.x, 1e-3f) << c.upper << " " << c.blend << " " << c.twist;
        EXPECT_NEAR(eye.y - 2.0f, c.eyeAhead.y, 1e-3f);
        EXPECT_NEAR(std::fabs(eye.z), c.eyeAhead.z, 1e-3f);
        EXPECT_NE(model_->flags & kModelPosedThisFrame, 0u);
    }
}

TEST_F(PlayerBody, NoPoseOutsideTheLegsTrackAndNoEyeWithoutItsObject) {
    SetLayer(player_.upperAnimation, 0, 0, 256, 0);
    for (int32_t ms : {1000, -1}) {
        SetLayer(player_.lowerAnimation, 0, ms, 256, 0);
        EXPECT_FALSE(PosePlayerBody(player_, model_)) << ms;
    }
    SetLayer(player_.lowerAnimation, 7, 0, 256, 7);  // not in the list
    EXPECT_FALSE(PosePlayerBody(player_, model_));
    EXPECT_EQ(model_->flags & kModelPosedThisFrame, 0u);

    // The eye point of the client's own record; left alone without a body model.
    SetLayer(player_.lowerAnimation, 0, 0, 256, 0);
    ClientPlayers[0] = player_;
    Vec3 eye = {7.0f, 7.0f, 7.0f};
    ClientPlayerEyePoint(eye);
    EXPECT_EQ(eye.x, 7.0f);
    PlayerResources.modelSet.modelCount = 1;
    PlayerResources.modelSet.models[0] = model_;
    ClientPlayerEyePoint(eye);
    EXPECT_NEAR(eye.y, 12.0f, 1e-3f);
    EXPECT_NEAR(eye.z, -5.0f, 1e-3f);

    // A body of six objects has no eye: posed, but the eye point stays.
    model_->objectCount = 6;
    eye = {7.0f, 7.0f, 7.0f};
    PlayerViewPoint = eye;
    EXPECT_TRUE(PosePlayerBody(player_, model_));
    ClientPlayerEyePoint(eye);
    EXPECT_EQ(PlayerViewPoint.x, 7.0f);
    EXPECT_EQ(eye.y, 7.0f);
}

} // namespace
