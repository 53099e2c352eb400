// The avatars' animation choice over the player's track list ("res.setupplayer").
#include <gtest/gtest.h>

#include <cmath>

#include "net/net.h"
#include "script/setup_types.h"
#include "script/setup_types_local.h"
#include "sim/sim.h"

namespace {

constexpr float kDt = 0.016f;  // 16 ms

class AvatarAnimation : public ::testing::Test {
protected:
    void SetUp() override {
        // idle 1000, walk 800, run 600, back 900, one-shot 300, death 500 ms.
        const int32_t lengths[] = {1000, 800, 600, 900, 300, 500};
        PlayerResources.trackCount = 6;
        for (int k = 0; k < 6; ++k) PlayerResources.tracks[k].lengthMs = lengths[k];
        p = Player{};
        p.used = 1;
        p.health = 100;
    }
    void TearDown() override {
        for (AnimTrack& track : PlayerResources.tracks) track.lengthMs = 0;
        PlayerResources.trackCount = 0;
    }
    void Frames(int count, int32_t keys, float dt = kDt) {
        for (int i = 0; i < count; ++i) {
            p.keys = keys;
            AnimateAvatar(p, dt);
        }
    }
    Player p;
};

TEST_F(AvatarAnimation, KeysAndSpeedChooseTheAnimationOfBothHalves) {
    struct Case {
        int32_t keys;
        float speed;
        int32_t animation;
    };
    const Case cases[] = {
        {0, 0.0f, 0},
        {0, 0.9f, 0},  // moving, but too slowly to walk
        {0, 1.5f, 1},
        {kKeyForward, 0.0f, 1},
        {kKeyStrafeLeft, 0.0f, 1},
        {kKeyForward | kKeyRun, 0.0f, 2},
        {kKeyBack, 0.0f, 3},
        {kKeyBack | kKeyRun, 0.0f, 3},
        {kKeyBack | kKeyForward, 0.0f, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        p.velocity[0] = c.speed;
        Frames(3, c.keys);
        EXPECT_EQ(p.upperAnimation[0], c.animation) << c.keys << " " << c.speed;
        EXPECT_EQ(p.lowerAnimation[0], c.animation) << c.keys << " " << c.speed;
    }
}

TEST_F(AvatarAnimation, ChangesCrossFadeOnlyFromASettledBlend) {
    Frames(20, 0);  // 320 ms of idle: the blend clock is past 256
    EXPECT_EQ(p.upperAnimation[0], 0);
    EXPECT_EQ(p.upperAnimation[1], 320);
    Frames(1, kKeyForward);
    EXPECT_EQ(p.upperAnimation[0], 1);
    EXPECT_EQ(p.upperAnimation[1], 0);
    EXPECT_EQ(p.upperAnimation[2], 1);    // a new blend
    EXPECT_EQ(p.upperAnimation[3], 0);    // from idle
    EXPECT_EQ(p.upperAnimation[4], 320);  // at the time before this call's advance
    // A change 64 ms later, while the blend is young: the time restarts, the blend stays.
    Frames(4, kKeyForward);
    Frames(1, kKeyForward | kKeyRun);
    EXPECT_EQ(p.upperAnimation[0], 2);
    EXPECT_EQ(p.upperAnimation[1], 0);
    EXPECT_EQ(p.upperAnimation[2], 1 + 5 * 16);
    EXPECT_EQ(p.upperAnimation[3], 0);
    // Times wrap by their track: walking 50 frames of 16 ms is 800 = 0 ms into the walk.
    SetUp();
    Frames(1, kKeyForward);
    Frames(50, kKeyForward);
    EXPECT_EQ(p.upperAnimation[1], 800 % 800);
}

TEST_F(AvatarAnimation, DeathHoldsItsLastFrameAndTheOneShotFinishes) {
    p.health = 0;
    Frames(100, kKeyForward);
    EXPECT_EQ(p.upperAnimation[0], 5);
    EXPECT_EQ(p.lowerAnimation[0], 5);
    EXPECT_EQ(p.upperAnimation[1], 499);
    EXPECT_EQ(p.lowerAnimation[1], 499);

    SetUp();
    p.lowerAnimation[0] = 4;  // a script started the one-shot
    Frames(10, kKeyForward);  // 160 ms: still playing
    EXPECT_EQ(p.lowerAnimation[0], 4);
    EXPECT_EQ(p.upperAnimation[0], 1);
    Frames(10, kKeyForward);  // 320 ms: ended, the legs follow the upper body
    EXPECT_EQ(p.lowerAnimation[0], 1);
}

TEST_F(AvatarAnimation, EmptyOrMissingTracksNeverDivideByZero) {
    // A missing walk-back track keeps time 0 rather than wrapping by 0.
    PlayerResources.tracks[3].lengthMs = 0;
    Frames(10, kKeyBack);
    EXPECT_EQ(p.upperAnimation[0], 3);
    EXPECT_EQ(p.upperAnimation[1], 0);
    // Without any track the animation never changes; the clocks and twist still run.
    TearDown();
    p = Player{};
    p.health = 100;
    p.velocity[0] = 2.0f;
    Frames(10, kKeyForward | kKeyStrafeRight);
    EXPECT_EQ(p.upperAnimation[0], 0);
    EXPECT_EQ(p.upperAnimation[1], 0);
    EXPECT_EQ(p.upperAnimation[2], 160);
    EXPECT_NEAR(p.legTwist, std::fmin(10 * kDt * 5.0f, 3.1415927f / 5), 1e-5f);
}

TEST_F(AvatarAnimation, LegsTwistTowardTheStrafeOnlyWhenMoving) {
    struct Case {
        int32_t keys;
        float speed;
        float twist;
    };
    const float near = 3.1415927f / 5, far = 2 * 3.1415927f / 5;
    const Case cases[] = {
        {kKeyForward | kKeyStrafeRight, 2.0f, near}, {kKeyForward | kKeyStrafeLeft, 2.0f, -near},
        {kKeyBack | kKeyStrafeRight, 2.0f, -near},   {kKeyBack | kKeyStrafeLeft, 2.0f, near},
        {kKeyStrafeRight, 2.0f, far},                {kKeyStrafeLeft, 2.0f, -far},
        {kKeyStrafeLeft, 0.4f, 0.0f},
    };
    for (const Case& c : cases) {
        SetUp();
        p.velocity[2] = c.speed;
        Frames(100, c.keys);
        EXPECT_NEAR(p.legTwist, c.twist, 1e-5f) << c.keys;
    }
}

} // namespace
