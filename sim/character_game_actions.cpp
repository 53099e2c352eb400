// The game-action executor: a game action steers one character through its sections, one
// section at a time set up as a task in the character's task flags and targets; the AI and
// the movement carry the task out and CheckTaskDone says when the next section is due.
#include "sim/character_game_actions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "net/net.h"
#include "script/script.h"
#include "sim/ai_local.h"
#include "sim/ai_queries.h"
#include "sim/camera.h"
#include "sim/character_update.h"
#include "sim/characters.h"
#include "sim/path_nets.h"
#include "sim/waypoint_graph.h"
#include "world/world.h"

namespace {

using namespace vec3;

// Opcodes of the section lines that RunSectionLines dispatches on. The four animation opcodes are
// consecutive, so subtracting kGaAni gives the animation group 0..3.
enum GameActionOpcode : uint32_t {
    kGaCommand = 190,
    kGaTime = 1200,
    kGaAni = 1900,
    kGaAniDeath = 1901,
    kGaAniFire = 1902,
    kGaAniAttack = 1903,
    kGaAniScale = 1904,
    kGaAniLoop = 2002,
    kGaUsePathBasis = 2005,
    kGaMoveCharacter = 2006,
    kGaMoveNode = 2007,
    kGaMoveVector = 2008,
    kGaMovePlayer = 2009,
    kGaMoveLocal = 2010,
    kGaAttackPlayer = 2011,
    kGaAttackCharacter = 2012,
    kGaAttackGroup = 2013,
    kGaAttackNode = 2014,
    kGaAttackVector = 2015,
    kGaMovePath = 2020,
    kGaKeepAngle = 2021,
    kGaDoWhile = 2022,
    kGaSeekNode = 2023,
    kGaOnHit = 2024,
};

// Option bits of a game-action definition.
constexpr uint32_t kGameActionLooped = 0x20;
// Set on the definition by LaunchCharacterGameAction and cleared at the end of every
// RunGameActions call, so only the first executor run after a launch sees it.
constexpr uint32_t kGameActionFirstRun = 0x40;
// Launched on a character whose AI state was 0.
constexpr uint32_t kGameActionIdleStart = 0x80;

// The animation lines of the section being set up: four groups ("ani", "ani_death",
// "ani_fire", "ani_attack") of four.
constexpr int32_t kAnimationGroups = 4;
// One animation line loaded for the section being set up. When it is picked for track 0, its flags
// are ORed into the character's task flags.
constexpr int32_t kAnimationsPerGroup = 4;
struct ScratchAnimation {
    AnimTrack track;
    float speed;
    uint32_t flags;
};
// Scratch storage shared by all characters. Entry k is group * 4 + line, so the third "ani_fire"
// line lands in 2 * 4 + 2 = 10. LoadGameActionAnimation fills it inside RunSectionLines and
// ChooseSectionAnimations reads it straight after. Its contents only hold for the section just
// run.
ScratchAnimation GameActionAnimations[kAnimationGroups * kAnimationsPerGroup];

// The character is being driven by a game action rather than by its own AI.
bool Scripted(const Character& c) { return (c.taskFlags & kTaskScripted) != 0; }

// Arrival is judged on the ground plane; height differences are ignored.
float HorizontalDistance(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Vector operands are relative to the character's sector; a character without a sector record uses
// the world origin.
Vec3 SectorOrigin(const Character& c) { return c.sectorRecord ? c.sectorRecord->origin : Vec3{0.0f, 0.0f, 0.0f}; }

// The value of an expression line; 0 reports the line and means "no effect".
bool ExpressionValue(const Character& c, const ActionSection& section, int32_t& i, float& value) {
    // EvalExpression takes the line and the index by pointer, so the cast drops const and the call
    // may move i. The loop in RunSectionLines then carries on from there. A result of exactly 0
    // (e.g. "time 0") is reported and the line is ignored.
    ScriptInstruction& line = const_cast<ScriptInstruction&>(section.lines[i]);
    value = 0.0f;
    EvalExpression(line, &i, &value);
    if (value != 0.0f) return true;
    PrintToHud("GA error for ID:%d: '%s' ", c.id, LineText(line));
    return false;
}

// The node a "move_node", "attack_node" or "seek_node" line names: "sector:id" or an id in
// the character's own sector. Null (with the HUD line) when it names none.
const WaypointNode* NamedNode(const Character& c, ScriptInstruction& line, const char* command) {
    // With a colon, the text before it is lower-cased, cut to kSectorNameSize - 1, and looked up
    // as a sector name. "Town:12" means node 12 of sector "town". Without a colon, the whole text
    // is an id in the character's current sector.
    const char* text = LineText(line);
    const char* colon = std::strchr(text, ':');
    int32_t sector = c.sector;
    int32_t id = 0;
    if (colon) {
        char name[kSectorNameSize] = {};
        std::memcpy(name, text, std::min<size_t>(size_t(colon - text), sizeof name - 1));
        for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        // FindSector leaves the sector index in line.cache2; a negative result means no sector has
        // that name.
        if (FindSector(name, line.cache2) < 0) {
            PrintToHud("GA error for ID:%d: Unknown sector name in command %s '%s'", c.id, command, name);
            return nullptr;
        }
        sector = line.cache2;
        id = std::atoi(colon + 1);
    } else {
        id = std::atoi(text);
        if (sector < 0) {
            PrintToHud("GA error for ID:%d: Character stands on terrain, point out sector for %s %d", c.id, command,
                       id);
            return nullptr;
        }
    }
    // FindWaypointNode stores the node's index in line.cache, which is then used to index the
    // net's nodes.
    const PathNet* net = SectorPathNetByIndex(sector);
    if (FindWaypointNode(net, id, line.cache) >= 0) return &net->nodes[line.cache];
    PrintToHud("GA error for ID:%d: AI path node not found: sector=%s, node ID=%d", c.id,
               sector >= 0 && sector < kMaxSectors ? Sectors[sector].name : "", id);
    return nullptr;
}

// The path-net node is mapped to the nearest node of the level waypoint graph, which becomes the
// goal (targetNode). The character's own position is mapped the same way. scriptedTarget first
// holds the goal and is then replaced by the next hop on the route. kTaskRoute makes CheckTaskDone
// also require the goal itself to be within reach.
void SeekNode(Character& c, ScriptInstruction& line) {
    const WaypointNode* node = NamedNode(c, line, "seek_node");
    if (!node) return;
    const float at[3] = {node->position.x, node->position.y, node->position.z};
    int32_t g = -1;
    FindNearestNode(at, &g);
    if (g < 0) {
        PrintToHud("GA error for ID:%d: AI path do not correspond to AI level path", c.id);
        return;
    }
    c.targetNode = g;
    c.scriptedTarget = WaypointGraph->nodes[g].position;
    const float here[3] = {c.position.x, c.position.y, c.position.z};
    int32_t from = -1;
    FindNearestNode(here, &from);
    if (from < 0) {
        PrintToHud("GA error for ID:%d: Can't find nearest level node", c.id);
        return;
    }
    // When the character's nearest node already is the goal, no route is asked for.
    const int32_t next = from == g ? g : FindRoute(from, g);
    if (next < 0) {
        PrintToHud("GA error for ID:%d: Can't find optimal level path from node %d to node %d", c.id, from, g);
        return;
    }
    c.pathNode = next;
    c.scriptedTarget = WaypointGraph->nodes[next].position;
    c.taskFlags |= kTaskMoveSet | kTaskRoute;
}

// GetPath selects the named path into CurrentPath, which is read right after. The path is anchored
// at the character's sector origin. taskStart keeps the start position so FollowCharacterPath can
// move the character relative to the path's first key.
void MovePath(Character& c, ScriptInstruction& line) {
    char name[256] = {};
    std::snprintf(name, sizeof name, "%s", LineText(line));
    GetPath(name, &line.cache);
    PathRecord* path = PathInSlot(CurrentPath);
    if (!path) {
        PrintToHud("GA error for ID:%d: Path '%s' not found", c.id, LineText(line));
        return;
    }
    path->origin = SectorOrigin(c);
    c.taskPath = CurrentPath;
    c.taskPathTime = 0.0f;
    c.taskStart = c.position;
    c.taskFlags |= kTaskMoveSet | kTaskPathMove;
}

// Per section: how many lines each animation group got (at most four), and whether an
// attack_character or attack_group line found no target. A missing target keeps fire animations
// from being picked.
struct SectionResult {
    int32_t animations[kAnimationGroups] = {};
    bool namedTargetMissing = false;
};

// Runs the section's lines; false when a console line changed the character's game action,
// so the executor must stop at once.
bool RunSectionLines(int32_t ci, ActionSection& section, SectionResult& result) {
    // A reference into Characters; it is only trusted again after the console-line check below.
    Character& c = Characters[ci];
    const int32_t action = c.gameAction, next = c.gameActionNext;
    // Bounded by both the section's own count and the fixed line capacity.
    for (int32_t i = 0; i < section.lineCount && i < kActionSectionLines; ++i) {
        ScriptInstruction& line = section.lines[i];
        const float* n = line.operand;
        float value = 0.0f;
        switch (line.opcode) {
        case kGaCommand:
            ExecuteCommandLine(LineText(line), 0);
            // A console line can remove characters or give this one a new action. Either way the
            // loop stops, and RunGameActions returns without touching the character further.
            if (ci >= CharacterCount || c.gameAction != action || c.gameActionNext != next) return false;
            break;
        case kGaTime:
            // A failed or zero expression leaves the timer unset, so the task ends by its other
            // conditions.
            if (!ExpressionValue(c, section, i, value)) break;
            c.taskTime = value;
            c.taskFlags |= kTaskTimer;
            break;
        case kGaAni: case kGaAniDeath: case kGaAniFire: case kGaAniAttack: {
            // E.g. ani_fire: 1902 - 1900 = group 2. The fifth and later lines of a group are
            // dropped.
            const int32_t group = int32_t(line.opcode - kGaAni);
            if (result.animations[group] >= kAnimationsPerGroup) break;
            LoadGameActionAnimation(line, c, group * kAnimationsPerGroup + result.animations[group]++);
            if (line.opcode == kGaAniDeath) c.taskFlags |= kTaskSetAniDeath;
            break;
        }
        case kGaAniScale:
            if (!ExpressionValue(c, section, i, value)) break;
            c.taskAnimationScale = value;
            c.taskFlags |= kTaskAniScaleSet;
            break;
        case kGaAniLoop:
            if (!ExpressionValue(c, section, i, value)) break;
            // CheckTaskDone treats the loop as finished once taskLoopCount has fallen below 0.
            c.taskLoopCount = TruncToInt(value);
            c.taskFlags |= kTaskAniLoopSet;
            break;
        case kGaUsePathBasis: c.taskFlags |= kTaskPathOrientation; break;
        case kGaKeepAngle: c.taskFlags |= kTaskHoldYaw; break;
        case kGaMoveCharacter: {
            // The found character's id is stored rather than its index. Its position is taken
            // once, as the target of this set-up.
            const int32_t o = FindCharacterById(TruncToInt(n[0]));
            if (o < 0) {
                PrintToHud("GA error for ID:%d: Incorrect character ID in command: move_character %d", c.id,
                           TruncToInt(n[0]));
                break;
            }
            c.moveToCharacterId = Characters[o].id;
            c.scriptedTarget = Characters[o].position;
            // kTaskCharacterMove makes CheckTaskDone use the type's attack range as the arrival
            // distance.
            c.taskFlags |= kTaskMoveSet | kTaskCharacterMove;
            break;
        }
        case kGaMoveNode:
        case kGaAttackNode: {
            const bool move = line.opcode == kGaMoveNode;
            const WaypointNode* node = NamedNode(c, line, move ? "move_node" : "attack_node");
            if (!node) break;
            if (move) {
                c.scriptedTarget = node->position;
                c.taskFlags |= kTaskMoveSet;
            } else {
                c.attackTarget = node->position;
                c.taskFlags |= kTaskAttackSet;
            }
            break;
        }
        case kGaMoveVector:
        case kGaAttackVector: {
            const Vec3 p = Add(Vec3{n[0], n[1], n[2]}, SectorOrigin(c));
            if (line.opcode == kGaMoveVector) {
                c.scriptedTarget = p;
                c.taskFlags |= kTaskMoveSet;
            } else {
                c.attackTarget = p;
                c.taskFlags |= kTaskAttackSet;
            }
            break;
        }
        case kGaMovePlayer: {
            // The first server player's position is copied once; the target does not follow the
            // player after set-up.
            const float* p = ServerPlayers[0].position;
            c.scriptedTarget = {p[0], p[1], p[2]};
            c.taskFlags |= kTaskMoveSet | kTaskPlayerMove;
            break;
        }
        case kGaMoveLocal: {
            // The offset is given in the character's own frame and turned by its yaw. With yaw π/2
            // (s = 1, co = 0), an offset (0, 0, 100) moves the target 100 along world x and 0
            // along z.
            const float s = std::sin(c.yaw), co = std::cos(c.yaw);
            c.scriptedTarget = {c.position.x + n[0] * co + n[2] * s, c.position.y + n[1],
                                c.position.z - n[0] * s + n[2] * co};
            c.taskFlags |= kTaskMoveSet;
            break;
        }
        case kGaAttackPlayer: {
            const float* p = ServerPlayers[0].position;
            // Aims a quarter of the host player's height above the player's position.
            c.attackTarget = {p[0], p[1] + HostPlayerHeight() / 4.0f, p[2]};
            c.taskFlags |= kTaskAttackSet | kTaskPlayerAttack;
            break;
        }
        case kGaAttackCharacter: {
            // Of the characters with that id, the one nearest to this character is taken.
            const int32_t o = FindNearestCharacterById(c.position, TruncToInt(n[0]));
            if (o < 0) {
                PrintToHud("GA error for ID:%d: Incorrect character ID in command: attack_character %d", c.id,
                           TruncToInt(n[0]));
                result.namedTargetMissing = true;
                break;
            }
            c.attackCharacterId = Characters[o].id;
            c.attackTarget = CharacterAimPoint(Characters[o]);
            c.taskFlags |= kTaskAttackSet | kTaskCharacterAttack;
            break;
        }
        // The attack flags are set even when no member was found. attackGroupId is then -1, which
        // ChooseSectionAnimations reads as having no fire target.
        case kGaAttackGroup: {
            const int32_t o = FindNearestCharacterByGroup(c.position, TruncToInt(n[0]));
            if (o < 0) {
                PrintToHud("GA error for ID:%d: Incorrect character group ID in command: attack_group %d", c.id,
                           TruncToInt(n[0]));
                c.attackGroupId = -1;
                result.namedTargetMissing = true;
            } else {
                c.attackGroupId = TruncToInt(n[0]);
                c.attackTarget = CharacterAimPoint(Characters[o]);
            }
            c.taskFlags |= kTaskAttackSet | kTaskGroupAttack;
            break;
        }
        case kGaMovePath: MovePath(c, line); break;
        case kGaDoWhile: {
            // The variable name is lower-cased before lookup. In CheckTaskDone, an index of 0 or
            // less reads as 0, which ends the task at the next check.
            char name[128] = {};
            std::snprintf(name, sizeof name, "%s", LineText(line));
            for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            c.taskLoop = GetVarIndex(name);
            c.taskFlags |= kTaskWaitVariable;
            break;
        }
        case kGaSeekNode: SeekNode(c, line); break;
        case kGaOnHit:
            // Keeps the line text and the current health. CheckTaskDone runs the line when health
            // drops below this snapshot.
            c.onHitLine = LineText(line);
            c.onHitHealth = c.health;
            c.taskFlags |= kTaskWaitsForHealthDrop;
            break;
        default:
            break;
        }
    }
    return true;
}

// The animation choice of a set-up section: each group picks one of its lines by a draw.
void ChooseSectionAnimations(Character& c, const SectionResult& r) {
    // Fire lines are used only with an attack target that was found and can be seen. Melee lines
    // are used only when the attack target is inside the type's attack range.
    const bool hasFire = r.animations[2] > 0;
    const bool mayFire = hasFire && (c.taskFlags & kTaskAttackSet) && !r.namedTargetMissing &&
                         !((c.taskFlags & kTaskGroupAttack) && c.attackGroupId == -1) && CanSeeAttackTarget(c);
    const bool inMelee = r.animations[3] > 0 && c.typeRecord &&
                         Length(Sub(c.attackTarget, c.position)) < c.typeRecord->attackRange;
    // Only track 0 takes the line's flags. Track 1 receives the death group.
    auto take = [&](int32_t group, int32_t track) {
        const ScratchAnimation& a = GameActionAnimations[group * kAnimationsPerGroup +
                                                         RandomInt(r.animations[group] - 1)];
        if (track == 0) c.taskFlags |= a.flags;
        c.userTracks[track] = a.track;
        c.userTrackSpeeds[track] = a.speed;
    };
    // Later picks overwrite track 0, so melee wins over fire, and fire replaces the plain group.
    if (r.animations[0] > 0 && !mayFire) take(0, 0);
    if (r.animations[1] > 0) take(1, 1);
    if (mayFire) take(2, 0);
    if (inMelee) take(3, 0);
}

// A track named by its file moves the character as the type's slot that plays the same file
// does ("ani walk.trk" walks at the walk slot's speed); a file none of the type's slots plays
// runs in place (speed 0), which makes a move task with it a turn.
float NamedTrackSpeed(const CharacterType& type, const AnimTrack& track) {
    // The task's own user slots are skipped so a task track cannot match itself. The first slot
    // with a loaded track of the same name gives the speed.
    for (int32_t slot = 0; slot < kAnimationSlots; ++slot) {
        if (slot >= kSlotUser && slot < kSlotUser + kCharacterUserTracks) continue;  // the task's own
        const AnimTrack& own = type.animTracks[slot];
        if (own.lengthMs > 0 && EqualNoCase(own.name, track.name)) return type.slotSpeeds[slot];
    }
    return 0.0f;
}

}  // namespace

// ---- sections ------------------------------------------------------------------------------

void LoadGameActionAnimation(ScriptInstruction& line, Character& c, int32_t k) {
    // An out-of-range entry, or a character without a type, returns before the entry is cleared.
    if (k < 0 || k >= kAnimationGroups * kAnimationsPerGroup || !c.typeRecord) return;
    ScratchAnimation& a = GameActionAnimations[k];
    // A line that names nothing leaves no track, never the one an earlier section left here
    // (its keys may have gone with the area or the type since).
    a = ScratchAnimation{};
    const char* text = LineText(line);
    // A line starting with a digit names a slot of the type by number; an out-of-range slot leaves
    // the cleared entry.
    if (std::isdigit(static_cast<unsigned char>(text[0]))) {
        const int32_t slot = TruncToInt(line.operand[0]);
        if (slot < 0 || slot >= kAnimationSlots) return;
        a.track = c.typeRecord->animTracks[slot];
        a.speed = c.typeRecord->slotSpeeds[slot];
        return;
    }
    char name[256];
    // Any other text is a track file under the characters' track folder. GetTrack runs with the
    // type's first model (or none) set as the current model. When no track data results, the entry
    // stays empty with speed 0.
    std::snprintf(name, sizeof name, "data\\tracks\\characters\\%s", text);
    ResourceLookup.currentModel =
        c.typeRecord->modelSet.modelCount > 0 ? c.typeRecord->modelSet.models[0] : nullptr;
    GetTrack(name, &line.cache);
    if (!ResourceLookup.currentTrackData) return;
    a.track = *ResourceLookup.currentTrackData;
    a.speed = NamedTrackSpeed(*c.typeRecord, a.track);
}

// Two modes. Immediate is called right after a section is set up, to see whether the task is
// already complete. Otherwise it is the per-frame check through CheckCharacterTask. A done task
// sets kTaskDone, which RunGameActions needs before it sets up the next section.
bool CheckTaskDone(Character& c, bool immediate) {
    if (!Scripted(c)) return false;
    const uint32_t f = c.taskFlags;
    const bool loopDone = (f & kTaskAniLoopSet) && c.taskLoopCount < 0;
    bool arrived = false, turned = false, turnTask = false;
    if ((f & kTaskMoveSet) && !(f & kTaskPathMove)) {
        // When the type's kSlotUser speed is 0, the move is a turn: it is complete when yaw is
        // within 0.05 rad of heading.
        if (c.typeRecord && c.typeRecord->slotSpeeds[kSlotUser] == 0.0f) {
            turnTask = true;
            turned = std::fabs(AngleBetween(c.yaw, c.heading)) < 0.05f;
        } else {
            // Reach is 64 at set-up and 48 per frame. Moves toward the player or a character use
            // the attack range instead: with range 200 that is 200 at set-up and 168 per frame.
            float reach = immediate ? 64.0f : 48.0f;
            if ((f & (kTaskPlayerMove | kTaskCharacterMove)) && c.typeRecord)
                reach = c.typeRecord->attackRange - (immediate ? 0.0f : 32.0f);
            arrived = HorizontalDistance(c.scriptedTarget, c.position) < reach;
            // On a route, scriptedTarget is only the next hop, so the goal node must be within
            // reach too.
            if ((f & kTaskRoute) && arrived)
                arrived = WaypointGraph && c.targetNode >= 0 && c.targetNode < WaypointGraph->nodeCount &&
                          HorizontalDistance(WaypointGraph->nodes[c.targetNode].position, c.position) < reach;
        }
    } else if ((f & kTaskMoveSet) && (f & kTaskPathMove)) {
        const PathRecord* path = PathInSlot(c.taskPath);
        // A missing or zero-length path counts as arrived.
        arrived = !path || !(path->totalTime > 0.0f) || c.taskPathTime / path->totalTime >= 1.0f;
    }
    const bool reached = arrived || turned;
    // The do_while variable is read only when waiting on it with an index above 0.
    const float variable = (f & kTaskWaitVariable) && c.taskLoop > 0 ? EngineFloat(c.taskLoop) : 0.0f;
    bool done = false;
    if (!immediate) {
        // "on_hit" watches the task it is part of: a hit runs its line and ends this frame's
        // check; without a hit the task ends by its own conditions.
        if ((f & kTaskWaitsForHealthDrop) && c.health < c.onHitHealth) {
            c.onHitHealth = c.health;
            if (c.onHitLine) ExecuteCommandLine(c.onHitLine, 0);
            return false;
        }
        // A timer decides alone: the task ends only when taskTime has gone below 0, whatever the
        // move or attack state.
        if (f & kTaskTimer) {
            done = c.taskTime < 0.0f;
        } else if (!(f & kTaskWaitVariable)) {
            if ((f & kTaskCharacterAttack) && FindCharacterById(c.attackCharacterId) < 0) done = true;
            // A group attack with no move or loop ends when no member of the group is alive.
            if ((f & kTaskGroupAttack) && !(f & (kTaskMoveSet | kTaskAniLoopSet)) &&
                CountLivingCharactersByGroupId(c.attackGroupId) == 0)
                done = true;
            if (loopDone && (!(f & kTaskMoveSet) || reached)) done = true;
            if ((f & kTaskMoveSet) && !(f & kTaskAniLoopSet) && reached) done = true;
        } else {
            // While the variable is non-zero and the loop has run out, the task ends and
            // gameActionNext steps back. RunGameActions already advanced it at set-up, so the same
            // section is set up again.
            if (variable == 0.0f) done = true;
            else if (loopDone && (f & kTaskAniLoopSet)) {
                done = true;
                --c.gameActionNext;
            }
        }
    } else {
        // At set-up the task counts as done unless something holds it open. A section of console
        // lines alone sets no task bits, so the executor goes straight on to the next section in
        // the same call.
        bool open = false;
        if ((f & kTaskAniLoopSet) && !loopDone && !((f & kTaskMoveSet) && arrived)) open = true;
        if ((f & kTaskMoveSet) && !turnTask && !arrived) open = true;
        if (turnTask && !turned) open = true;
        if ((f & kTaskCharacterAttack) &&
            (FindCharacterById(c.attackCharacterId) < 0 || !(f & (kTaskMoveSet | kTaskAniLoopSet))))
            open = true;
        if ((f & kTaskGroupAttack) &&
            (!(f & (kTaskMoveSet | kTaskAniLoopSet)) || CountLivingCharactersByGroupId(c.attackGroupId) > 0))
            open = true;
        if ((f & kTaskWaitVariable) && variable > 0.0f) open = true;
        if ((f & kTaskTimer) && !(c.taskTime < 0.0f)) open = true;
        done = !open;
    }
    if (done) c.taskFlags |= kTaskDone;
    return done;
}

// Does nothing until the character's current task is done. Sections are then set up one after
// another while each completes at once. It stops at the first section left open, which later
// CheckCharacterTask calls will finish.
void RunGameActions(int32_t action, int32_t ci) {
    if (ci < 0 || ci >= CharacterCount || action < 0 || action >= GameActionDefs.count) return;
    Character& c = Characters[ci];
    if (!(c.taskFlags & kTaskDone) || !c.typeRecord) return;
    GameActionDef& def = GameActionDefs.records[action];
    SetEngineFloat(EngineVarIndexes.index, float(ci));
    SetEngineFloat(EngineVarIndexes.curChar, float(ci));
    // Track 0 before set-up is kept so a change can be detected by byte comparison afterwards.
    const AnimTrack before = c.userTracks[0];
    const float beforeSpeed = c.userTrackSpeeds[0];
    bool restarted = false;
    bool hadAnimations = false;
    for (;;) {
        if (c.gameActionNext >= def.sectionCount || c.gameActionNext < 0) {
            // The last task is complete: the action ends, or a looped one starts again, at
            // most once a call so that sections that all complete at once cannot spin.
            if (!(def.flags & kGameActionLooped) || def.sectionCount <= 0) {
                ClearCharacterGameAction(ci);
                return;
            }
            if (restarted) break;
            restarted = true;
            c.gameActionNext = 0;
        }
        // The engine vector variable is refreshed with the character's position before every
        // section, so its expressions read the current position.
        SetEngineFloat(EngineVarIndexes.vector, c.position.x);
        SetEngineFloat(EngineVarIndexes.vector + 1, c.position.y);
        SetEngineFloat(EngineVarIndexes.vector + 2, c.position.z);
        // The storage count is checked separately from sectionCount before indexing.
        if (!def.sections.data || c.gameActionNext >= def.sections.count) {
            ClearCharacterGameAction(ci);
            return;
        }
        ActionSection& section = def.sections.data[c.gameActionNext];
        c.taskLoopCount = 0;
        // Clears kTaskDone and every bit of the previous task; the lines below set up the new one.
        c.taskFlags = kTaskScripted;
        SectionResult result;
        // The action was changed by a console line, so nothing below may touch the character.
        if (!RunSectionLines(ci, section, result)) return;
        ChooseSectionAnimations(c, result);
        hadAnimations = result.animations[0] > 0;
        ApplyUserTracks(c);
        UpdateCharacterTargets(c);
        HeadForGoal(c);
        CheckTaskDone(c, true);
        ++c.gameActionNext;
        if (!(c.taskFlags & kTaskDone)) break;
        // Only the last section set up, the one left open, decides whether the animation blend
        // below runs.
        hadAnimations = false;
    }
    const bool firstRun = (def.flags & kGameActionFirstRun) != 0;
    const bool changed = std::memcmp(&before, &c.userTracks[0], sizeof before) != 0;
    if (hadAnimations && (changed || firstRun)) {
        // The new track goes to track 2 as the blend source: on a first run the new track itself,
        // otherwise the track played before. Root motion is reset and the animation's yaw folded
        // into the character's yaw.
        c.userTracks[2] = firstRun ? c.userTracks[0] : before;
        c.userTrackSpeeds[2] = firstRun ? c.userTrackSpeeds[0] : beforeSpeed;
        c.rootOffset = c.appliedRootOffset = {0.0f, 0.0f, 0.0f};
        c.yaw += c.animationYaw;
        c.animationYaw = 0.0f;
        c.taskFlags |= kTaskPhaseChanged;
        if (firstRun) {
            // On a first run the character starts its user slot from time 0, with no blend from
            // another slot.
            c.slot = c.blendFromSlot = kSlotUser;
            c.slotMs = c.blendFromMs = 0;
        }
    }
    // Cleared on every call, including calls that set up no section.
    def.flags &= ~kGameActionFirstRun;
}

// ---- what the world logic, the console and the character update call ----------------------

bool GetCharacterGameAction(int32_t index, CharacterGameActionState& out) {
    if (index < 0 || index >= CharacterCount) return false;
    const Character& c = Characters[index];
    out.id = c.id;
    out.scripted = Scripted(c);
    out.gameAction = c.gameAction;
    return true;
}

// Only the scripted bit is taken off; any other task bits stay in taskFlags.
void ClearCharacterGameAction(int32_t index) {
    if (index < 0 || index >= CharacterCount) return;
    Character& c = Characters[index];
    c.taskFlags &= ~kTaskScripted;
    c.gameAction = 0;
    c.gameActionNext = 0;
}

void UpdateGameActions() {
    // The first three frames run no game actions.
    if (FrameTime.frameCounter <= 3) return;
    for (int32_t i = 0; i < CharacterCount; ++i)
        if (Scripted(Characters[i])) RunGameActions(Characters[i].gameAction, i);
}

// Relaunching the action a character already runs does nothing. Dead characters and those with
// zero health are left alone.
void LaunchCharacterGameAction(int32_t gameAction, int32_t character) {
    if (character < 0 || character >= CharacterCount || gameAction < 0 || gameAction >= GameActionDefs.count) return;
    Character& c = Characters[character];
    if (Scripted(c) && c.gameAction == gameAction) return;
    if (c.aiState == kAiDead || c.health == 0.0f) return;
    GameActionDef& def = GameActionDefs.records[gameAction];
    // The idle-start mark is stored on the definition, not on the character.
    if (c.aiState == kAiFreeze) def.flags |= kGameActionIdleStart;
    // The bits of a task under way stay; the executor's first section sets up its own.
    c.taskFlags |= kTaskScripted | kTaskDone;
    c.aiState = kAiAttack2;
    c.gameActionNext = 0;
    c.gameAction = gameAction;
    def.flags |= kGameActionFirstRun;
    RunGameActions(gameAction, character);
}

void CheckCharacterTask(Character& c) { CheckTaskDone(c, false); }

// Moves the character so the path's first key lands on taskStart, shifting the whole path by that
// offset.
void FollowCharacterPath(Character& c) {
    const PathRecord* path = PathInSlot(c.taskPath);
    if (!path || !(path->totalTime > 0.0f) || path->keyCount == 0) return;
    const float length = path->totalTime;
    // At or past the end, the time is pulled back to half a frame before it so the last point is
    // sampled. The increment below then takes it past the length, which CheckTaskDone reads as
    // arrival.
    if (c.taskPathTime >= length) c.taskPathTime = length - FrameTime.dt / 2.0f;
    PathPoint point{};
    if (PathPointAtDistance(0.0f, 0.0f, 0.0f, *path, c.taskPathTime, point, 1.0f)) {
        const Vec3& first = path->keys[0].position;
        c.position = Add(Sub(c.taskStart, first), point.position);
        if (c.taskFlags & kTaskPathOrientation) {
            c.pathMatrix = point.basis;
            c.stateBits |= kCharacterPathOriented;
        }
    }
    if ((c.taskFlags & kTaskAniScaleSet) && c.typeRecord) {
        // With an animation scale set, the slot's time follows progress along the path. With slot
        // length 1000 ms, path length 4, time 2 and scale 1.5, it becomes 500 * 1.5 = 750, wrapped
        // by the slot length.
        const int32_t slotLength = c.typeRecord->animTracks[c.slot & 63].lengthMs;
        if (slotLength > 0)
            c.slotMs = int32_t(float(TruncToInt(float(slotLength) / length * c.taskPathTime)) *
                               c.taskAnimationScale) % slotLength;
    }
    c.taskPathTime += FrameTime.dt;
}

// Writes x, y, z into record, somewhere within 3072 of the camera on x and z. A null record is
// ignored.
void PlaceRandomAroundCamera(float* record, bool high) {
    if (!record) return;
    const float x = Camera.position.x + RandomFloatSigned(3072.0f);
    const float z = Camera.position.z + RandomFloatSigned(3072.0f);
    // The higher of land and water is taken, so the point is never below the water surface.
    const float ground = std::max(GetLandHeight(x, z), GetWaterLevel(x, z));
    record[0] = x;
    // High points are 256 plus a random part up to 3072 above that ground. Others are whole
    // multiples of 256 from 8 * 256 = 2048 up.
    record[1] = high ? ground + 256.0f + RandomFloat(3072.0f) : ground + float(8 + RandomInt(5)) * 256.0f;
    record[2] = z;
}
