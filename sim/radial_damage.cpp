/*
 * An explosion is handled in passes that share the same centre, radius and power: the host player
 * (ServerPlayers[0]) is hurt and pushed, active physics bodies are pushed outward, characters are
 * hurt and their part counters raised, and glass groups in nearby sectors get break events. Script
 * hooks receive their arguments as engine floats at param1 + k, written by SetParam just before
 * RunProcedure. The part damage accessors read the counters the character pass raises.
 * CutTracedObjects walks the shared trace and cuts each hit entity's model at the hit point in its
 * body's frame.
 */
#include "sim/radial_damage.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>

#include "core/core.h"
#include "net/net.h"
#include "script/script.h"
#include "sim/bool_damage.h"
#include "sim/characters.h"
#include "sim/physics_world.h"
#include "sim/trace.h"
#include "world/world.h"

using namespace vec3;

namespace {

constexpr float kEyeHeight = 168.0f;     // the player's and a character's hit height
constexpr float kPlayerPushHeight = 60.0f;
constexpr float kKnockBackThreshold = 5.0f;
constexpr float kBodyPushFactor = 0.1f;
constexpr float kBodyPushSpin = 0.1f;
constexpr float kCharacterReach = 0.75f;  // of the type radius, taken off the distance
constexpr uint32_t kSectorHoldsGlass = 0x1000000;
constexpr uint32_t kGroupGlass = 0x8000;
constexpr int32_t kMapCellsPerSide = 16;
constexpr int32_t kMaxFilesInCell = 256;
constexpr float kGlassPowerDivisor = 150.0f;

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Hook argument k goes to engine float param1 + k; with no param1 index (0 or less) nothing is
// written, but the hooks still run.
void SetParam(int32_t k, float value) {
    if (EngineVarIndexes.param1 > 0) SetEngineFloat(EngineVarIndexes.param1 + k, value);
}

// The distance is measured to a point kEyeHeight above the player's position; the negated test
// also rejects a NaN distance.
void DamagePlayer(const Vec3& c, float radius, float power, int32_t playerValue) {
    Player& player = ServerPlayers[0];
    if (player.stateFlags & kPlayerStateNoDamage) return;
    const Vec3 position = {player.position[0], player.position[1], player.position[2]};
    const float d = Length(Sub(c, Add(position, {0, kEyeHeight, 0})));
    if (!(d <= radius)) return;
    const float damage = RadialDamageAt(d, radius, power);
    SetParam(0, damage);
    SetParam(1, static_cast<float>(playerValue));
    RunProcedure(HookProcedures.makePlayerDamage);
    // Knock-back uses a third of the damage, halved inside radius / 8. The damage-force engine
    // float is read after the hook runs, so the hook can scale the push. Example: damage 300 at d
    // below radius / 8 gives j = 50, and v has length about |v|, so the velocity change has length
    // about 50 times the force.
    if (!(power > kKnockBackThreshold)) return;
    float j = damage / 3.0f;
    if (d < radius / 8.0f) j *= 0.5f;
    const Vec3 v = Sub(Add(position, {0, kPlayerPushHeight, 0}), c);
    const float k = j * EngineFloat(EngineVarIndexes.damageForce) / std::sqrt(Dot(v, v) + kLengthEpsilon);
    player.velocity[0] += v.x * k;
    // Only an upward push is added; a push that points down contributes nothing to y.
    player.velocity[1] += std::max(0.0f, v.y * k * 2.0f / 3.0f);
    player.velocity[2] += v.z * k;
}

// The count is taken under the lock, then each body is read again under its own lock, and the pass
// stops if the list shrank or vanished meanwhile; PushBody is called with the lock released.
void PushBodies(const Vec3& c, float radius) {
    const int32_t count = [] {
        std::lock_guard<std::mutex> lock(PhysicsWorldLock());
        return PhysicsBodies.bodies ? PhysicsBodies.count : 0;
    }();
    for (int32_t i = 0; i < count; ++i) {
        Vec3 position;
        {
            std::lock_guard<std::mutex> lock(PhysicsWorldLock());
            if (i >= PhysicsBodies.count || !PhysicsBodies.bodies) return;
            const PhysicsBodyState& body = PhysicsBodies.bodies[i];
            if (body.inactive || (body.flags & kBodyInactive)) continue;
            position = body.position;
        }
        const Vec3 v = Sub(position, c);
        const float length = Length(v);
        if (!(length <= radius)) continue;
        // At the centre itself the blast has no direction: such a body goes straight up.
        const Vec3 dir = length < 1e-3f ? Vec3{0, 1, 0} : Scale(v, 1.0f / length);
        // The push falls linearly to zero at the radius: radius 500 and a body 300 away give a
        // push of length 20.
        PushBody(i, Scale(dir, (radius - length) * kBodyPushFactor), kBodyPushSpin, 0.0f);
    }
}

// The hit point is kEyeHeight above the character, and the distance is shortened by three quarters
// of the type's bound width, floored at 0.
void DamageCharacters(const Vec3& c, float radius, float power) {
    for (int32_t i = 0; i < CharacterCount && i < kMaxCharacters; ++i) {
        const Character& ch = Characters[i];
        if (ch.aiState == 0 || !ch.typeRecord) continue;
        const float dx = ch.position.x - c.x;
        const float dz = ch.position.z - c.z;
        const float dy = ch.position.y + kEyeHeight - c.y;
        const float d =
            std::max(0.0f, std::sqrt(dx * dx + dy * dy + dz * dz) - kCharacterReach * ch.typeRecord->boundWidth);
        if (!(d <= radius)) continue;
        const float damage = RadialDamageAt(d, radius, power);
        // k is a third of the damage divided by the horizontal distance, so params 3 and 4 form a
        // horizontal push of length about damage / 3. Example: damage 90 at horizontal distance 30
        // gives k = 1.
        const float k = (damage / 3.0f) / std::sqrt(dx * dx + dz * dz + kLengthEpsilon);
        SetParam(0, damage);
        SetParam(1, static_cast<float>(i));
        SetParam(2, 0.0f);
        SetParam(3, k * dx);
        SetParam(4, k * dz);
        RunProcedure(HookProcedures.makeCharacterDamage);
        if (i >= CharacterCount || !Characters[i].typeRecord) continue;  // the hook removed it
        Character& hit = Characters[i];
        for (int32_t p = 0; p < kCharacterBodyParts; ++p) {
            if (CharacterPartLost(i, p)) continue;
            // Both random spreads are drawn for every part that is not lost, whether or not an
            // event follows.
            const float r1 = RandomFloatSigned(8.0f * k);
            const float r2 = RandomFloatSigned(8.0f * k);
            // Each part's counter gains k, not the damage. A kIntIndefinite truncation leaves the
            // counter as it was.
            const int32_t counter = TruncToInt(static_cast<float>(hit.partDamage[p]) + k);
            if (counter == kIntIndefinite) continue;
            hit.partDamage[p] = counter;
            // A type without a threshold for the part never loses it.
            const float threshold = hit.typeRecord->damagesSepPower[p];
            if (!(threshold > 0.0f) || static_cast<float>(counter) < threshold) continue;
            // The event only throws the flying part; hiding the part on the body (its damage
            // bit) is left to the area's scripts, and until they do, each blast throws it again.
            QueueGameEventEx(kGameEventBodyPart, hit.position.x, hit.position.y, hit.position.z, r1,
                             4.0f * (k + 32.0f), r2, i, p, 0);
        }
    }
}

// The cube is axis-aligned with half side `half` around c; the sector box is moved by the sector's
// origin, and touching edges count as overlap.
bool BoxOverlapsCube(const SectorBox& box, const Vec3& origin, const Vec3& c, float half) {
    return box.minX + origin.x <= c.x + half && box.maxX + origin.x >= c.x - half &&
           box.minY + origin.y <= c.y + half && box.maxY + origin.y >= c.y - half &&
           box.minZ + origin.z <= c.z + half && box.maxZ + origin.z >= c.z - half;
}

void QueueGlassBreaks(const Vec3& c, float radius, float power) {
    // The centre is turned into one of 16 map cells per axis: x = 40000 gives 156, then 156 / 64 =
    // 2. The clamp keeps the cell in 0..15, and the pass then scans up to 5 by 5 cells around it.
    const int32_t cx = std::clamp(TruncToInt(c.x / 256.0f), 8, 1016) / 64;
    const int32_t cz = std::clamp(TruncToInt(c.z / 256.0f), 8, 1016) / 64;
    // A sector file placed in several cells is looked at once: a pane breaks once.
    bool seen[kMaxSectors] = {};
    int32_t files[kMaxFilesInCell];
    for (int32_t i = std::max(cx - 2, 0); i <= std::min(cx + 2, kMapCellsPerSide - 1); ++i) {
        for (int32_t j = std::max(cz - 2, 0); j <= std::min(cz + 2, kMapCellsPerSide - 1); ++j) {
            const int32_t fileCount = SectorFilesInMapCell(i, j, files, kMaxFilesInCell);
            for (int32_t n = 0; n < fileCount; ++n) {
                if (files[n] < 0 || files[n] >= SectorFiles.count) continue;
                const SectorFileEntry& entry = SectorFiles.files[files[n]];
                for (int32_t s = 0; s < entry.sectorCount; ++s) {
                    const int32_t index = entry.firstSector + s;
                    // Sectors of a file are consecutive, so the first index outside the table ends
                    // that file.
                    if (index < 0 || index >= SectorCount) break;
                    if (seen[index]) continue;
                    seen[index] = true;
                    const Sector& sector = Sectors[index];
                    // Only sectors with the glass flag and a zero lock word are considered, and
                    // only when their box meets the cube of half side radius.
                    if (!(sector.flags & kSectorHoldsGlass) || sector.lockWord != 0) continue;
                    if (!BoxOverlapsCube(sector.box, sector.origin, c, radius)) continue;
                    const int32_t groups = std::min(sector.groupCount, kSectorGroupSlots - 1);
                    // Group 0 is never looked at.
                    for (int32_t g = 1; g <= groups; ++g) {
                        const SectorGroup& group = sector.groups[g];
                        if (!(group.flags & kGroupGlass) || group.faceCount <= 0 || !group.faces) continue;
                        const Vec3 centre = Add(group.center, sector.origin);
                        if (!(Dot(Sub(centre, c), Sub(centre, c)) < radius * radius)) continue;
                        // The event packs sector index and group into one word (sector 3, group 2
                        // gives 0x30002) and sends power / 150 truncated: power 400 gives 2.
                        QueueGameEventEx(kGameEventGlass, centre.x, centre.y, centre.z, c.x, c.y, c.z,
                                         group.faces[0], TruncToInt(power / kGlassPowerDivisor),
                                         static_cast<int32_t>((static_cast<uint32_t>(index) << 16) | uint32_t(g)));
                    }
                }
            }
        }
    }
}

} // namespace

// Example: radius 800 and power 100 give inner 100; distance 450 gives 100 * 350 / 700 = 50. A NaN
// distance gives 0. With radius 0 the division is never reached, because a distance of 0 returns
// the power and anything larger returns 0.
float RadialDamageAt(float distance, float radius, float power) {
    const float inner = radius / 8.0f;
    if (distance <= inner) return power;
    if (!(distance <= radius)) return 0.0f;
    return power * (radius - distance) / (radius - inner);
}

void MakeRadialDamage(const Vec3& centre, float radius, float power, int32_t characterSwitch,
                      int32_t playerValue) {
    if (Finite(centre) && std::isfinite(radius) && std::isfinite(power) && radius > 0.0f) {
        DamagePlayer(centre, radius, power, playerValue);
    }
    // The reset happens after the player pass even for rejected input, so each explosion starts
    // the next with force 1.
    SetEngineFloat(EngineVarIndexes.damageForce, 1.0f);
    if (!Finite(centre) || !std::isfinite(radius) || !std::isfinite(power) || !(radius > 0.0f)) return;
    PushBodies(centre, radius);
    if (characterSwitch >= 0) DamageCharacters(centre, radius, power);
    QueueGlassBreaks(centre, radius, power);
}

int32_t CharacterPartDamage(int32_t character, int32_t part) {
    // Indices are checked against the table size, not CharacterCount, so records past the live
    // count are still read.
    if (character < 0 || character >= kMaxCharacters || part < 0 || part >= kCharacterBodyParts) return 0;
    return Characters[character].partDamage[part];
}

bool CharacterPartTorn(int32_t character, int32_t part) { return CharacterPartLost(character, part); }

void ClearCharacterPartDamage() {
    // Every record in the table is cleared, in use or not.
    for (Character& c : Characters) std::fill(std::begin(c.partDamage), std::end(c.partDamage), 0);
}

void CutTracedObjects() {
    const int32_t count = std::clamp(SharedTrace.count, 0, kTraceSegments);
    for (int32_t i = 0; i < count; ++i) {
        const TraceSegmentRecord& seg = SharedTrace.segments[i];
        int32_t entity = -1;
        if (seg.hitKind == static_cast<int32_t>(kTraceBodyEntities)) entity = PhysicsObjectEntity(seg.hitA);
        else if (seg.hitKind == static_cast<int32_t>(kTraceEntities)) entity = seg.hitA;
        else continue;
        EntityCutView view;
        if (entity < 0 || !GetEntityCutView(entity, view)) continue;
        // A body hit names its body directly; an entity hit uses the body named in the entity's
        // view.
        const int32_t body = seg.hitKind == static_cast<int32_t>(kTraceBodyEntities) ? seg.hitA : view.physicsObject;
        if (body < 0) return;
        // The body's published pose is where the entity is drawn; its placement is left behind
        // once the body moves.
        Vec3 origin;
        Mat3 turn;
        {
            std::lock_guard<std::mutex> lock(PhysicsWorldLock());
            if (!PhysicsBodies.bodies || body >= PhysicsBodies.count) continue;
            origin = PhysicsBodies.bodies[body].position;
            turn = PhysicsBodies.bodies[body].orientation;
        }
        if (!Finite(seg.hitPoint)) continue;
        const Vec3 p = Sub(seg.hitPoint, origin);
        // The offset from the body's position is projected onto the three rows of its orientation
        // to give the knife point.
        const Vec3 local = {Dot(p, Row(turn, 0)), Dot(p, Row(turn, 1)), Dot(p, Row(turn, 2))};
        Model* own = static_cast<Model*>(*view.ownModel);
        Model* model = own;
        if (!model) {
            if (view.type < 1 || view.type >= EntityTypeCount || view.type >= kEntityTypeSlots) continue;
            EntityType& type = EntityTypes[view.type];
            if (!type.modelName[0]) continue;
            // The current model is cleared so that `model` stays null unless GetModel sets it,
            // then restored so the shared current model is unchanged for other callers.
            Model* current = ResourceLookup.currentModel;
            ResourceLookup.currentModel = nullptr;
            GetModel(type.modelName, &type.modelSlot);
            model = ResourceLookup.currentModel;
            ResourceLookup.currentModel = current;
        }
        // Whatever `own` holds after the cut is stored back into the entity.
        CutObjectModel(own, model, local);
        *view.ownModel = own;
    }
}
