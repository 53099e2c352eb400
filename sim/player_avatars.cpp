/*
 * Runs the server's item pickup, steps the two-part avatar animation, lights the client's avatars
 * and tests for decorations near a point. Each body half is an int array indexed by
 * AnimationField. AnimateAvatar advances the blend clocks first, then the times under the old
 * animation, then picks the new animation and rewraps its time, and last hands the values saved
 * before the pick to ApplyChange to restart time or begin a cross-fade. PickUpItems searches the
 * one map-sector cell under the player's feet, offering entity items first and placed item slots
 * second to the "player_getitem" hook.
 */
#include "sim/player_avatars.h"

#include <algorithm>
#include <cmath>

#include "core/core.h"
#include "net/net.h"
#include "script/script.h"
#include "sim/item_respawns.h"
#include "world/world.h"

namespace {

// The fields of a body half's animation state.
enum AnimationField { kAnimation, kTime, kBlendClock, kPrevious, kPreviousTime };

// Track indices as the header lists them. A blend clock of 256 ms or more ends a cross-fade. A
// change while the clock is 128 or less keeps the cross-fade already running instead of starting a
// new one.
constexpr int32_t kIdle = 0, kWalk = 1, kRun = 2, kWalkBack = 3, kOneShot = 4, kDeath = 5;
constexpr int32_t kBlendDone = 256;
constexpr int32_t kYoungBlend = 128;
// The cap keeps repeated additions of frame milliseconds from overflowing the clocks.
constexpr int32_t kClockCap = 1 << 20;
// Leg twist angles: 36 degrees on a diagonal, 72 degrees on a pure strafe.
constexpr float kTwistNear = kPi / 5.0f;
constexpr float kTwistFar = 2.0f * kPi / 5.0f;

// A time inside its animation: wrapped by the track length, the death animation holding its
// last frame; a track of no length keeps time 0.
int32_t WrapTime(int32_t time, int32_t animation) {
    // Example: length 1000 and time 1250 give 250; for death the same time gives 999.
    const int32_t length = PlayerTrackLength(animation);
    if (length <= 0) return 0;
    if (animation == kDeath) return std::min(time, length - 1);
    return time % length;
}

// Diagonals moving backwards mirror the forward ones, so back plus right twists like forward plus
// left. Forward or back alone gives 0.
float TwistTarget(int32_t keys) {
    const bool forward = keys & kKeyForward, back = keys & kKeyBack;
    const bool right = keys & kKeyStrafeRight, left = keys & kKeyStrafeLeft;
    if (forward && right) return kTwistNear;
    if (forward && left) return -kTwistNear;
    if (back && right) return -kTwistNear;
    if (back && left) return kTwistNear;
    if (right) return kTwistFar;
    if (left) return -kTwistFar;
    return 0.0f;
}

// A change of animation restarts its time; an old enough blend starts a cross-fade from the
// animation and time it had before this call.
void ApplyChange(int32_t* half, int32_t oldAnimation, int32_t oldTime) {
    // An unchanged animation keeps its running time.
    if (half[kAnimation] == oldAnimation) return;
    half[kTime] = 0;
    if (half[kBlendClock] > kYoungBlend) {
        half[kPrevious] = oldAnimation;
        half[kPreviousTime] = oldTime;
        half[kBlendClock] = 1;
    }
}

// Reach of the pickup around the player's position: horizontally per axis for entity items
// and placed items, vertically around a point this far above the feet.
constexpr float kEntityItemReach = 148.0f;
// A cell is 2^14 = 16384 units wide, and 16 cells per side cover x and z from 0 to 262143.
// Example: x = 40000 gives column 2.
constexpr float kPlacedItemReach = 168.0f;
constexpr float kVerticalReach = 168.0f;
constexpr float kReachCentreHeight = 128.0f;
constexpr int32_t kCellShift = 14;
constexpr int32_t kCellSide = 16;

// A box test, not a distance test. With feet at y 0, items between y -40 and 296 count vertically.
bool WithinReach(const Vec3& item, const float* feet, float horizontal) {
    return std::fabs(item.x - feet[0]) <= horizontal && std::fabs(item.z - feet[2]) <= horizontal &&
           std::fabs(item.y - (feet[1] + kReachCentreHeight)) <= kVerticalReach;
}

// Offers an item to the scripts; true when "player_getitem" takes it.
bool OfferItem(int32_t itemType) {
    // The result is zeroed first, so a hook that leaves it alone refuses the item.
    SetEngineFloat(EngineVarIndexes.result, 0.0f);
    SetEngineFloat(EngineVarIndexes.param1, static_cast<float>(ItemTypeId(itemType)));
    RunProcedure(HookProcedures.playerGetItem);
    return EngineFloat(EngineVarIndexes.result) >= 0.5f;
}

} // namespace

void PickUpItems(int32_t slot) {
    if (slot < 0 || slot >= PlayerSlotCount || RecordState.playback == 1) return;
    const Player& p = ServerPlayers[slot];
    if (p.health <= 0) return;
    // Positions come from peers and scripts: one outside the grid (or not a number) is in no
    // cell and picks nothing up.
    const int32_t x = TruncToInt(p.position[0]), z = TruncToInt(p.position[2]);
    // TruncToInt gives kIntIndefinite when the position cannot be truncated.
    if (x == kIntIndefinite || z == kIntIndefinite || !std::isfinite(p.position[1])) return;
    // A negative coordinate shifts to a negative cell, which the next line rejects.
    const int32_t column = x >> kCellShift, row = z >> kCellShift;
    if (column < 0 || column >= kCellSide || row < 0 || row >= kCellSide) return;

    const int32_t entities = MapSectorCellEntityCount(column, row);
    for (int32_t k = 0; k < entities; ++k) {
        MapEntityItemView item;
        if (!FindMapEntityItem(column, row, k, item) || (*item.state & kEntityItemHidden)) continue;
        if (!WithinReach(item.position, p.position, kEntityItemReach)) continue;
        // A refused item stays visible and is offered again on the next call.
        if (OfferItem(item.itemType)) *item.state |= kEntityItemHidden;
    }
    const int32_t slots = MapSectorCellSlotCount(column, row);
    for (int32_t i = 0; i < slots; ++i) {
        MapItemSlotView item;
        // A nonzero marker means the slot is already taken. Inactive slots are never offered.
        if (!FindMapItemSlot(column, row, i, item) || *item.marker != 0 || item.active == 0) continue;
        if (!WithinReach(item.currentPosition, p.position, kPlacedItemReach)) continue;
        if (!OfferItem(item.itemType)) continue;
        *item.marker = kItemHidden;
        // The event carries the slot's cell and index along with the position, so whatever handles
        // it can find the slot again.
        QueueGameEvent(kGameEventItemTaken, item.currentPosition.x, item.currentPosition.y, item.currentPosition.z,
                       column, row, i);
    }
}

void AnimateAvatar(Player& p, float dt) {
    if (!std::isfinite(dt)) return;
    // Milliseconds are clamped before the integer cast so that an extreme dt cannot overflow it.
    // Example: dt 0.016 gives 16 ms.
    const int32_t ms = static_cast<int32_t>(std::clamp(dt * 1000.0f, -1e6f, 1e6f));
    const float hs = std::hypot(p.velocity[0], p.velocity[2]);
    const int32_t keys = p.keys;

    // Legs turn toward the strafe angle only while the horizontal speed is above 0.5. Otherwise
    // they ease back to straight.
    deltafunc(&p.legTwist, hs > 0.5f ? TwistTarget(keys) : 0.0f, std::fabs(dt) * 5.0f);

    int32_t* upper = p.upperAnimation;
    int32_t* lower = p.lowerAnimation;
    for (int32_t* half : {upper, lower}) {
        half[kBlendClock] = std::min(half[kBlendClock] + ms, kClockCap);
        // Once the cross-fade has run its course, previous is set to current, so the blend has
        // nothing left to fade from.
        if (half[kBlendClock] >= kBlendDone) half[kPrevious] = half[kAnimation];
    }
    // Without an idle track, only the clocks and the leg twist advance.
    if (PlayerTrackLength(kIdle) <= 0) return;

    const int32_t oldUpper = upper[kAnimation], oldUpperTime = upper[kTime];
    const int32_t oldLower = lower[kAnimation], oldLowerTime = lower[kTime];
    upper[kTime] = WrapTime(upper[kTime] + ms, upper[kAnimation]);
    const int32_t lowerLength = PlayerTrackLength(lower[kAnimation]);
    // This is tested on the unwrapped time, so a one-shot sees its end before wrapping hides it.
    // Example: length 500, time 490, ms 16 gives 506, which counts as ended.
    const bool lowerEnded = lower[kTime] + ms >= lowerLength;
    lower[kTime] = WrapTime(lower[kTime] + ms, lower[kAnimation]);

    if (p.health <= 0) {
        upper[kAnimation] = lower[kAnimation] = kDeath;
    } else {
        int32_t choice = kIdle;
        // Any movement key, or drift faster than 1, picks walk or run. Back without forward then
        // overrides both with walk-back.
        if ((keys & (kKeyForward | kKeyBack | kKeyStrafeLeft | kKeyStrafeRight)) || hs > 1.0f)
            choice = (keys & kKeyRun) ? kRun : kWalk;
        if ((keys & kKeyBack) && !(keys & kKeyForward)) choice = kWalkBack;
        upper[kAnimation] = choice;
        // A lower-body one-shot plays to its end. The upper body always follows the movement
        // choice.
        if (!(lower[kAnimation] == kOneShot && !lowerEnded)) lower[kAnimation] = choice;
    }
    // The times were wrapped by the old animation's length, so they are wrapped again for the one
    // just chosen.
    upper[kTime] = WrapTime(upper[kTime], upper[kAnimation]);
    lower[kTime] = WrapTime(lower[kTime], lower[kAnimation]);
    // Runs after the pick, comparing against the animation from before this call.
    ApplyChange(upper, oldUpper, oldUpperTime);
    ApplyChange(lower, oldLower, oldLowerTime);
}

void BoundAvatarAnimation(Player& p) {
    for (int32_t* half : {p.upperAnimation, p.lowerAnimation}) {
        // Animations are held to 0..5 and clocks to 0..2^20, the ranges AnimateAvatar itself
        // produces.
        for (AnimationField f : {kAnimation, kPrevious}) half[f] = std::clamp(half[f], kIdle, kDeath);
        for (AnimationField f : {kTime, kBlendClock, kPreviousTime}) half[f] = std::clamp(half[f], 0, kClockCap);
    }
}

void UpdateRemoteAvatars() {
    for (int32_t i = 0; i < PlayerSlotCount; ++i) {
        Player& p = ClientPlayers[i];
        if (!p.used) continue;
        AnimateAvatar(p, FrameTime.dt);
        // The first frame animates the avatar but samples no light.
        if (FrameTime.frameCounter <= 1) continue;
        int32_t sector = -1;
        // Light is sampled 64 units above the feet.
        const uint32_t c = LightAtObject(p.position[0], p.position[1] + 64.0f, p.position[2], &sector);
        p.lightValue = sector;
        // During the first four frames the large rate lets the light jump straight to its target.
        // After that it moves 256 a second.
        const float rate = FrameTime.frameCounter < 5 ? 500.0f : FrameTime.dt * 256.0f;
        for (int k = 0; k < 3; ++k) {
            // c packs three 8-bit channels at bits 16, 8 and 0. Each gets 16 added and is capped
            // at 254; example: a channel of 250 gives 254.
            const float target = std::fmin(static_cast<float>((c >> (16 - 8 * k)) & 0xFF) + 16.0f, 254.0f);
            deltafunc(&p.avatarLight[k], target, rate);
        }
    }
}

void RunPlaybackPlayerHook(const Player& p) {
    SetEngineFloat(EngineVarIndexes.param1, p.throwCharge);
    RunProcedure(HookProcedures.playerThrowObjectSound);
}

int32_t TestObstacleNear(float x, float y, float z) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return 0;
    // Coordinates are clamped to 0..262143 and shifted by 8 into 256-unit marker cells. The loop
    // then searches the 5×5 cells around that one.
    const int32_t cx = static_cast<int32_t>(std::clamp(x, 0.0f, 262143.0f)) >> 8;
    const int32_t cz = static_cast<int32_t>(std::clamp(z, 0.0f, 262143.0f)) >> 8;
    DecorationModelInfo info;
    for (int32_t j = cz - 2; j <= cz + 2; ++j) {
        for (int32_t i = cx - 2; i <= cx + 2; ++i) {
            if (i < 0 || j < 0 || i >= kMarkerGridSide || j >= kMarkerGridSide) continue;
            const int32_t cell = j * kMarkerGridSide + i;
            // Marker values of 256 or more, or with no decoration model, are skipped.
            if (SectorMarkers[cell] >= 256 || !GetDecorationModel(SectorMarkers[cell], info)) continue;
            const float base = float(MarkerHeights[cell]);
            // Vertical overlap between the span y..y+64 and the decoration's span from base+bottom
            // to base+top.
            if (y + 64.0f < base + float(info.bottom) || base + float(info.top) < y) continue;
            // Distance is measured from a point 128 units into the cell on each axis. It must be
            // under the collision radius minus 32; example: radius 96 blocks within 64.
            const float dx = x - (float(i) * kMarkerCellSize + 128.0f);
            const float dz = z - (float(j) * kMarkerCellSize + 128.0f);
            if (std::sqrt(dx * dx + dz * dz) < float(info.collisionRadius) - 32.0f) return 1;
        }
    }
    return 0;
}
