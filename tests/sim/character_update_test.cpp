#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/core.h"
#include "net/net.h"
#include "render/render.h"
#include "script/script.h"
#include "sim/camera.h"
#include "sim/character_fixture.h"
#include "sim/character_update.h"
#include "sim/characters.h"
#include "sim/clip_surfaces.h"
#include "support/engine_state.h"
#include "support/temp_folder.h"
#include "world/world.h"

namespace {

// Characters of one type whose slots have track lengths (no keys), on open ground near the
// camera, with the character update switched on.
class CharacterFrame : public ::testing::Test {
protected:
    void SetUp() override {
        test::ResetConsoleState();
        test::ResetScriptState();
        test::ResetViewState();
        saved_ = test::SavedFrameState{};
        GameVars.characters = 1;
        RenderVars.view = 36;
        Camera.position = {0.0f, 0.0f, 0.0f};
        FrameTime.ms = 20;
        FrameTime.dt = 0.02f;
        CharacterCount = 0;
        std::memset(static_cast<void*>(&type_), 0, sizeof type_);
        type_.health = 100.0f;
        type_.turnSpeed = 2.0f;
        for (int slot : {0, 1, 38}) type_.animTracks[slot].lengthMs = 1000;
        type_.animTracks[38].trailer2 = 1;  // the death plays once
    }
    void TearDown() override {
        saved_.Restore();
        test::ClearCharacters();
    }

    Character& Add(int32_t id, float health, int32_t state = kAiWalk) {
        return test::AddCharacter(type_, id, health, state, {100.0f, 0.0f, 100.0f});
    }

    CharacterType type_;
    test::SavedFrameState saved_;
};

TEST_F(CharacterFrame, AnimationClockWrapsOrHolds) {
    Character& c = Add(1, 10.0f);
    struct Case {
        int32_t slot, ms, frameMs, wantMs;
        uint32_t wantEnded;
    } cases[] = {
        {kSlotWalk, 990, 20, 10, 1},     // a looping slot wraps
        {kSlotDeath1, 990, 20, 999, 1},  // a play-once slot holds at its last ms
        {kSlotWalk, 500, 20, 520, 0},
        {5, 500, 20, 0, 1},              // a slot without a track
    };
    for (const Case& k : cases) {
        c.slot = k.slot;
        c.slotMs = k.ms;
        c.eventMask = 7;
        c.rootOffset = {1.0f, 2.0f, 3.0f};
        FrameTime.ms = k.frameMs;
        AdvanceAnimationTime(c);
        EXPECT_EQ(c.slotMs, k.wantMs) << k.slot << " " << k.ms;
        EXPECT_EQ(c.animationEnded, k.wantEnded) << k.slot << " " << k.ms;
        EXPECT_EQ(c.eventMask, k.wantEnded ? 0u : 7u);
    }
    // Slot operations keep the old slot when the new one has no track.
    c.slot = kSlotWalk;
    SetAnimationSlot(c, 5);
    EXPECT_EQ(c.slot, kSlotWalk);
    c.slotMs = 400;
    ChooseAnimationSlot(c, 5, kSlotSleep);
    EXPECT_EQ(c.slot, kSlotSleep);
    EXPECT_EQ(c.slotMs, 0);
    c.animationYaw = 0.5f;
    c.yaw = 1.0f;
    SetAnimationSlot(c, kSlotWalk);
    EXPECT_FLOAT_EQ(c.yaw, 1.5f);
    EXPECT_EQ(c.animationYaw, 0.0f);
}

// The update counts the characters it moves for the statistics overlay, and "d.logstats" logs
// each with the count of those before it. A standing character (idle) is neither counted nor
// logged.
TEST_F(CharacterFrame, TheUpdateCountsAndLogsTheCharactersItMoves) {
    test::TempFolder folder;
    folder.Write("render.log", "");
    DebugVars.logstats = 1;
    Add(7, 50.0f);
    Add(8, 50.0f, kAiStand);
    Add(9, 50.0f);
    UpdateCharacters();
    DebugVars.logstats = 0;
    EXPECT_EQ(CharacterCounters.updated, 2);
    EXPECT_GE(CharacterCounters.updateMs, CharacterCounters.gatherMs);
    const std::string log = folder.Read("render.log");
    EXPECT_NE(log.find("no = 0, char_id = 7"), std::string::npos) << log;
    EXPECT_NE(log.find("no = 1, char_id = 9"), std::string::npos) << log;
    EXPECT_EQ(log.find("char_id = 8"), std::string::npos) << log;
    EXPECT_EQ(log.find("no = 2"), std::string::npos) << log;
}

TEST_F(CharacterFrame, TurningTowardTheHeadingAtTheTypesSpeed) {
    Character& c = Add(1, 10.0f);
    c.heading = 1.0f;
    TurnAndMove(c);
    EXPECT_FLOAT_EQ(c.yaw, 0.04f);  // 2 radians a second for 20 ms
    EXPECT_GT(c.turnSpeed, 0.0f);
    EXPECT_LT(c.lean, 0.0f);        // leans into the turn
    for (int frame = 0; frame < 40; ++frame) TurnAndMove(c);
    EXPECT_FLOAT_EQ(c.yaw, 1.0f);
    EXPECT_NEAR(c.facing.x, -std::sin(1.0f), 1e-6f);

    c.heading = 6.0f;  // the short way round is negative
    TurnAndMove(c);
    EXPECT_LT(c.turnSpeed, 0.0f);
    EXPECT_LT(c.yaw, 1.0f);
    c.taskFlags = kTaskScripted | kTaskHoldYaw;
    const float held = c.yaw;
    TurnAndMove(c);
    EXPECT_EQ(c.yaw, held);
}

// The head turns toward the target's angle at a rate set by that angle alone, not by what
// is left of the turn: a head nearly there still closes in fast, and a target beyond 72
// degrees (the head goes back to 0) is left slowly.
TEST_F(CharacterFrame, TheHeadTurnsAtARateSetByTheTargetsAngle) {
    struct Case {
        float targetYaw, headTurn, after;
    } cases[] = {
        {0.5f, 0.45f, 0.5f},                            // (0.3 + 0.04) x 0.02 x 8 = 0.0544 covers the rest
        {0.2f, 0.0f, 0.0384f},                          // (0.2 + 0.04) x 0.16
        {2.0f, 0.45f, 0.45f - 0.04f * 0.02f * 8.0f},    // beyond the limit: toward 0 at 0.04 x 0.16
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.targetYaw);
        Character& c = Add(1, 10.0f, kAiAttack);
        c.yaw = 0.0f;
        c.lean = 0.0f;
        c.headTurn = k.headTurn;
        c.attackTarget = {c.position.x - 1000.0f * std::sin(k.targetYaw), c.position.y,
                          c.position.z - 1000.0f * std::cos(k.targetYaw)};
        AimAtTarget(c);
        EXPECT_NEAR(c.headTurn, k.after, 1e-5f);
        test::ClearCharacters();
    }
}

TEST_F(CharacterFrame, CorpsesFadeAndLeaveInTheMiddleOfTheTable) {
    struct Case {
        float t;
        float alpha;
        bool secondPhase;
    } cases[] = {{5.0f, 255.0f, false}, {11.0f, 127.5f, false}, {13.0f, 255.0f, true}, {16.0f, 127.5f, true}};
    Character& c = Add(12, 0.0f, kAiDead);
    for (const Case& k : cases) {
        c.alpha = 255.0f;
        c.corpseTime = k.t;
        EXPECT_FALSE(UpdateCorpseFade(0));
        EXPECT_FLOAT_EQ(c.alpha, k.alpha) << k.t;
        EXPECT_EQ((c.stateBits & kCharacterSecondCorpsePhase) != 0, k.secondPhase) << k.t;
    }
    CharacterCount = 0;
    Add(1, 50.0f);
    Add(12, 0.0f, kAiDead).corpseTime = 17.5f;
    Add(5000, 0.0f, kAiDead).corpseTime = 30.0f;  // never faded
    Add(3, 50.0f).slotMs = 100;
    UpdateCharacters();
    ASSERT_EQ(CharacterCount, 3);
    EXPECT_EQ(Characters[1].id, 3);
    // The record that moved into the removed one's index ran its frame.
    EXPECT_TRUE(Characters[1].stateBits & kCharacterFirstUpdateDone);
    EXPECT_EQ(Characters[1].slotMs, 120);
    EXPECT_EQ(Characters[2].id, 5000);
    EXPECT_TRUE(Characters[0].stateBits & kCharacterFirstUpdateDone);

    // A corpse in a sector that was not drawn waits.
    CharacterCount = 0;
    Character& hidden = Add(12, 0.0f, kAiDead);
    hidden.corpseTime = 20.0f;
    hidden.sector = 3;
    SectorDrawnFlags[3] = 0;
    UpdateCharacters();
    EXPECT_EQ(CharacterCount, 1);
    SectorDrawnFlags[3] = 1;
    UpdateCharacters();
    EXPECT_EQ(CharacterCount, 0);
    SectorDrawnFlags[3] = 0;
}

// While a recording plays back the characters are the recording's: their frame does not run,
// so no clock moves, no first-update script runs and a corpse due to go stays in the table the
// replay fills.
TEST_F(CharacterFrame, NothingRunsWhileARecordingPlaysBack) {
    for (const int32_t mode : {1, 2}) {
        SCOPED_TRACE(mode);
        CharacterCount = 0;
        Add(3, 50.0f).slotMs = 100;
        Add(12, 0.0f, kAiDead).corpseTime = 17.5f;
        RecordState.playback = mode;
        UpdateCharacters();
        RecordState.playback = 0;
        ASSERT_EQ(CharacterCount, 2);
        EXPECT_EQ(Characters[0].slotMs, 100);
        EXPECT_EQ(Characters[0].stateBits & kCharacterFirstUpdateDone, 0u);
        EXPECT_EQ(Characters[1].id, 12);
    }
}

TEST_F(CharacterFrame, DyingPicksADeathSlotAndHoldsItsLastPose) {
    Character& c = Add(1, 0.0f);
    c.blendMs = 500;
    UpdateDeadCharacter(c);
    EXPECT_EQ(c.aiState, kAiDead);
    EXPECT_EQ(c.slot, kSlotDeath1);  // the only death slot with a track
    EXPECT_EQ(c.slotMs, 0);
    EXPECT_EQ(c.blendFromSlot, kSlotWalk);
    EXPECT_EQ(c.blendMs, 0);
    for (int frame = 0; frame < 60; ++frame) UpdateDeadCharacter(c);
    EXPECT_EQ(c.slotMs, 999);
    EXPECT_NEAR(c.corpseTime, 61 * 0.02f, 1e-4f);

    // An idle STAND character plays its sleep slot and returns from a hit.
    Character& idle = Add(2, 50.0f, kAiStand);
    idle.slot = kSlotHit1;
    type_.animTracks[kSlotHit1].lengthMs = 100;
    idle.slotMs = 90;
    idle.returnSlot = kSlotWalk;
    UpdateIdleCharacter(idle);
    EXPECT_EQ(idle.slot, kSlotWalk);
    UpdateIdleCharacter(idle);
    EXPECT_EQ(idle.slot, kSlotSleep);
}

// A character standing in a sector tilts toward the slope of the floor gathered around it:
// pitch from floor probes one half length ahead and behind, roll from probes one half width
// to each side, each moving at most dt a frame and clamped to the rate.
TEST_F(CharacterFrame, GroundAlignmentInASectorFollowsTheGatheredFloor) {
    type_.boundWidth = 40.0f;   // probes 40 ahead and behind, 20 to the sides
    type_.boundHeight = 200.0f;
    constexpr float kCx = 1000.0f, kCz = 1000.0f, kFeet = 100.0f;
    // The plane y = kFeet + rx (x - kCx) + rf (kCz - z): rising by rf a unit toward -z (ahead
    // at yaw 0) and by rx a unit toward +x (the right at yaw 0).
    const auto floorPlane = [&](float rx, float rf) {
        ClearClipContext(ClipContextMain);
        const auto y = [&](float x, float z) { return kFeet + rx * (x - kCx) + rf * (kCz - z); };
        const float xs[4] = {kCx - 500, kCx + 500, kCx + 500, kCx - 500};
        const float zs[4] = {kCz - 500, kCz - 500, kCz + 500, kCz + 500};
        for (int k = 0; k < 4; ++k) ClipContextMain.points[k] = {xs[k], y(xs[k], zs[k]), zs[k]};
        ClipContextMain.surfaces[0] = {};
        ClipContextMain.surfaces[0].body = -1;
        ClipContextMain.surfaces[0].normal = vec3::Normalised({-rx, 1.0f, rf});
        ClipContextMain.surfaceCount = 1;
        ClipContextMain.pointCount = 4;
    };
    struct Case {
        float rx, rf, yaw, rate;
        int frames;
        float pitch, roll;
        bool gathered;
    } cases[] = {
        {0.0f, 0.2f, 0.0f, 0.4f, 1, 0.02f, 0.0f, true},      // dt a frame
        {0.0f, 0.2f, 0.0f, 0.4f, 50, 0.2f, 0.0f, true},      // uphill ahead
        {0.0f, -0.2f, 0.0f, 0.4f, 50, -0.2f, 0.0f, true},    // downhill ahead
        {0.3f, 0.0f, 0.0f, 0.4f, 50, 0.0f, 0.3f, true},      // rising to the right
        {0.0f, 0.5f, 0.0f, 0.4f, 50, 0.4f, 0.0f, true},      // clamped to the rate
        {0.0f, 0.5f, 0.0f, 0.8f, 50, 0.5f, 0.0f, true},      // a corpse's wider rate
        {0.2f, 0.0f, 1.5707964f, 0.4f, 50, -0.2f, 0.0f, true},  // facing -x: the rise is behind
        {0.0f, 0.2f, 0.0f, 0.4f, 50, 0.0f, 0.0f, false},     // no floor found: level
    };
    Character& c = Add(1, 10.0f);
    Sector sector{};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.rx << " " << k.rf << " " << k.yaw << " " << k.frames);
        floorPlane(k.rx, k.rf);
        if (!k.gathered) ClearClipContext(ClipContextMain);
        c.sectorRecord = &sector;
        c.position = {kCx, kFeet, kCz};
        c.yaw = k.yaw;
        c.pitchTilt = c.rollTilt = 0.0f;
        for (int f = 0; f < k.frames; ++f) AlignToGround(c, 40.0f, 20.0f, k.rate);
        EXPECT_NEAR(c.pitchTilt, k.pitch, 1e-4f);
        EXPECT_NEAR(c.rollTilt, k.roll, 1e-4f);
    }
    ClearClipContext(ClipContextMain);
}

} // namespace
