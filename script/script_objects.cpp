/*
 * Moves data between scripts and engine objects, and runs string assignment lines. An object name
 * maps to a number through kObjectNames, and that number is cached in the line. A "get" copies the
 * object's fields as floats into the numeric variables starting at objData. A "set" copies 48 of
 * those variables and writes them back into the object's fields, and the "index" variable picks
 * the element for list-like objects. String lines are classified once, and each result is built in
 * a local buffer before it is copied into its target string variable.
 */
#include "script/procedure_compiler_local.h"
#include "script/script_objects.h"

#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "script/script_keys.h"
#include "net/net.h"
#include "render/render.h"
#include "script/engine_vars.h"
#include "script/script_vars.h"
#include "script/script_vars_local.h"
#include "script/trigger_blocks.h"
#include "script/trigger_blocks_local.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

// One row of the name table, pairing an object's lower-case script name with its object number.
struct ObjectName {
    const char* name;
    int32_t number;
};
// Names are compared exactly against the lower-cased line text, and a name not listed here gives
// object 0.
constexpr ObjectName kObjectNames[] = {
    {"camera", kObjectCamera},
    {"character", kObjectCharacter},
    {"characters_count", kObjectCharactersCount},
    {"render_viewr", kObjectRenderViewRange},
    {"itemscount", kObjectItemsCount},
    {"trackkey", kObjectTrackKey},
    {"track.anitime", kObjectTrackAniTime},
    {"waitkeyptr", kObjectWaitKeyPtr},
    {"zerodata", kObjectZeroData},
    {"tracer", kObjectTracer},
    {"lmatrix", kObjectLMatrix},
    {"model.header", kObjectModelHeader},
    {"model.object", kObjectModelObject},
    {"splayer", kObjectServerPlayer},
    {"cplayer", kObjectClientPlayer},
    {"splayer_equip", kObjectServerPlayerEquip},
    {"cplayer_equip", kObjectClientPlayerEquip},
    {"gfxobject", kObjectGfxObject},
    {"gameobject", kObjectGameObject},
    {"waypoint", kObjectWaypoint},
    {"item", kObjectItem},
    {"entity", kObjectEntity},
    {"character_damages_info", kObjectCharacterDamagesInfo},
    {"render_notnlflag", kObjectRenderNoTnlFlag},
};

// The local block size: SetObjectDataById always copies this many floats from the variables,
// whatever the object.
constexpr int kDataBlockSize = 48;
// "zerodata" clears this many variables, D0..D31.
constexpr int kZeroDataCount = 32;
constexpr int kPlayerViewSize = 22;
constexpr int kEquipBytes = 18;
// Two words followed by the 18 ammunition bytes, 20 floats in all.
constexpr int kEquipViewSize = 2 + kEquipBytes;
// Positions in the character view that hold millisecond times; scripts see and write them in
// seconds.
constexpr int kCharacterAnimTime = 15;
constexpr int kCharacterSlotLength = 28;

// The render view range keeps the limits of its console variable.
constexpr int32_t kViewRangeMin = 22;
constexpr int32_t kViewRangeMax = 512;

// D0, the first float of the object block, is the numeric variable at objData.
float* Data() { return &ScriptFloatVars.values[EngineVarIndexes.objData]; }
// The "index" variable, truncated toward zero.
int32_t Element() { return TruncToInt(ScriptFloatVars.values[EngineVarIndexes.index]); }

// Writes only `count` floats, so the variables past the view keep their old values.
void CopyOut(const float* values, int count) {
    float* data = Data();
    for (int k = 0; k < count; ++k) data[k] = values[k];
}

// The element for the character views: k clamped to the characters present, -1 when none.
int32_t ClampedCharacter() {
    // For example, with 3 characters an index of 5 gives 2 and an index of -1 gives 0.
    const int32_t count = ScriptCharacterCount();
    if (count <= 0) return -1;
    const int32_t k = Element();
    return k < 0 ? 0 : k >= count ? count - 1 : k;
}

Player* PlayerRecord(int32_t object) {
    // The server objects use the first server player, and every other object the first client
    // player.
    return object == kObjectServerPlayer || object == kObjectServerPlayerEquip ? &ServerPlayers[0] : &ClientPlayers[0];
}

float AsFloat(int32_t value) { return static_cast<float>(value); }
int32_t AsInt(float value) { return TruncToInt(value); }

// The "camera" object: D0-D2 position, D3-D5 the view angles, D6-D7 the projection scale
// factors.
constexpr int kCameraViewSize = 8;
void GetCameraView(float* v) {
    const float values[kCameraViewSize] = {Camera.position.x, Camera.position.y, Camera.position.z,
                                           Camera.yaw,        Camera.pitch,      Camera.roll,
                                           Camera.projScaleX, Camera.projScaleY};
    std::memcpy(v, values, sizeof values);
}
// All eight fields are written, so a script must fill D0..D7 before a set.
void SetCameraView(const float* v) {
    Camera.position = {v[0], v[1], v[2]};
    Camera.yaw = v[3];
    Camera.pitch = v[4];
    Camera.roll = v[5];
    Camera.projScaleX = v[6];
    Camera.projScaleY = v[7];
}

void GetPlayerView(const Player& p, float* v) {
    // Layout: D0..D3 integer words, D4..D6 velocity, D7..D9 eye height, its speed and the fall
    // apex. Then D10..D14 weapon, authorisation, weapons, health and maximum health, D15..D17
    // position, D18..D19 yaw and pitch, D20..D21 light and ground.
    const float values[kPlayerViewSize] = {
        AsFloat(p.used), AsFloat(p.id), AsFloat(p.keys), AsFloat(p.stateFlags), p.velocity[0], p.velocity[1],
        p.velocity[2], p.eyeHeight, p.eyeHeightSpeed, p.fallApex, AsFloat(p.weapon),
        static_cast<float>(p.autorize), AsFloat(p.weaponsAvailable), AsFloat(p.health), AsFloat(p.maxHealth),
        p.position[0], p.position[1], p.position[2], p.yaw, p.pitch, AsFloat(p.lightValue), AsFloat(p.ground),
    };
    for (int k = 0; k < kPlayerViewSize; ++k) v[k] = values[k];
}

// An integer field takes the value only when the script changed it: a float holds 24 bits, so
// a wider value (the player's id is its network address, which the client matches its own
// record by) would come back rounded from a plain get and set.
template <typename T>
void SetIfChanged(T& field, float v) {
    // For example, an id of 16777217 reads as 16777216.0. Setting that float back compares equal
    // to the field, so the id is kept; a script that writes 5 stores 5.
    if (v != static_cast<float>(field)) field = static_cast<T>(AsInt(v));
}

// The float fields are always written, while the integer fields are written only when the script
// changed them.
void SetPlayerView(Player& p, const float* v) {
    SetIfChanged(p.used, v[0]);
    SetIfChanged(p.id, v[1]);
    SetIfChanged(p.keys, v[2]);
    SetIfChanged(p.stateFlags, v[3]);
    for (int k = 0; k < 3; ++k) p.velocity[k] = v[4 + k];
    p.eyeHeight = v[7];
    p.eyeHeightSpeed = v[8];
    p.fallApex = v[9];
    SetIfChanged(p.weapon, v[10]);
    SetIfChanged(p.autorize, v[11]);
    SetIfChanged(p.weaponsAvailable, v[12]);
    SetIfChanged(p.health, v[13]);
    SetIfChanged(p.maxHealth, v[14]);
    for (int k = 0; k < 3; ++k) p.position[k] = v[15 + k];
    p.yaw = v[18];
    p.pitch = v[19];
    SetIfChanged(p.lightValue, v[20]);
    SetIfChanged(p.ground, v[21]);
}

// The equipment: the authorisation word, the weapons word and the first 18 ammunition bytes.
void GetEquipView(const Player& p, float* v) {
    v[0] = static_cast<float>(p.autorize);
    v[1] = AsFloat(p.weaponsAvailable);
    for (int k = 0; k < kEquipBytes; ++k) v[2 + k] = AsFloat(p.ammo[k]);
}

void SetEquipView(Player& p, const float* v) {
    // Unlike the player view, every field is written here, each truncated and then narrowed to its
    // field's width.
    p.autorize = static_cast<uint32_t>(AsInt(v[0]));
    p.weaponsAvailable = static_cast<uint16_t>(AsInt(v[1]));
    for (int k = 0; k < kEquipBytes; ++k) p.ammo[k] = static_cast<uint8_t>(AsInt(v[2 + k]));
}

int32_t LineObject(ScriptInstruction& line) {
    // Cache 0 means not looked up yet. A miss also leaves 0, so the lookup and its error beep
    // repeat on every run of the line.
    if (line.cache == 0) {
        char name[kProcedureNameSize];
        // A copy is taken because GetScriptObjectId lower-cases its argument in place, and the
        // line's text must stay as compiled.
        std::snprintf(name, sizeof name, "%s", LineText(line));
        line.cache = GetScriptObjectId(name);
    }
    return line.cache;
}

// Kept in the line's `cache`; 0 means the line has not been classified yet.
enum StringClass : int32_t {
    kStringUnclassified = 0,
    kAssignLiteral = 1,
    kAssignVariable = 2,
    kAppendLiteral = 3,
    kAppendVariable = 4,
};

int32_t LookUpStringVar(const char* text) {
    char name[kScriptVarNameSize * 2];
    // The name is lower-cased into a local copy first. Index 0 means unknown, and the miss is
    // reported here, once per line, since classification runs once.
    CopyLower(name, sizeof name, text);
    const int32_t index = GetStrVarIndex(name);
    if (index == 0) {
        ErrorBeep();
        printlogef("String var. not found: %s\n", name);
    }
    return index;
}

// Works out the class of a string line once: `cache` the class, `cache2` the source string
// variable or, for an appended literal, where the literal starts in the text.
void ClassifyStringLine(ScriptInstruction& line) {
    const char* text = LineText(line);
    // A text starting with "+=" appends to the target rather than replacing it.
    if (text[0] == '+' && text[1] == '=') {
        const char* rest = text + 2;
        while (*rest == ' ') ++rest;
        if (*rest == '"') {
            line.cache = kAppendLiteral;
            // For example, in the text +="ab" preceded by a space after "=", the quote sits at
            // offset 3, so the literal starts at 4.
            line.cache2 = static_cast<int32_t>(rest + 1 - text);
        } else {
            line.cache = kAppendVariable;
            line.cache2 = LookUpStringVar(rest);
        }
        return;
    }
    // The compiler marks quoted text with kLineTextLiteral.
    if (line.flags & kLineTextLiteral) {
        line.cache = kAssignLiteral;
        return;
    }
    line.cache = kAssignVariable;
    line.cache2 = LookUpStringVar(text);
}

const char* StringVarValue(int32_t index) {
    static const char kEmpty[1] = "";
    // Any index outside 1..count-1, including 0 from a failed lookup, reads as an empty text.
    return index >= 1 && index < ScriptStringVars.count ? ScriptStringVars.values[index] : kEmpty;
}

} // namespace

int32_t GetScriptObjectId(char* name) {
    // The name is lower-cased in place, so callers pass a writable copy.
    LowerCase(name);
    for (const ObjectName& object : kObjectNames)
        if (std::strcmp(object.name, name) == 0) return object.number;
    // A miss beeps, is logged and returns 0, which both data switches ignore.
    ErrorBeep();
    printlogef("Object not found: %s\n", name);
    return 0;
}

void GetObjectData(ScriptInstruction& line) { GetObjectDataById(LineObject(line)); }
void SetObjectData(ScriptInstruction& line) { SetObjectDataById(LineObject(line)); }

void GetObjectDataById(int32_t object) {
    // The values are zeroed, so "zerodata" needs no source. An unknown object, or a view that
    // reports failure, leaves the variables unchanged.
    float* data = Data();
    float values[kDataBlockSize] = {};
    switch (object) {
    case kObjectCamera:
        GetCameraView(values);
        CopyOut(values, kCameraViewSize);
        break;
    case kObjectCharacter: {
        const int32_t k = ClampedCharacter();
        // With no characters present, or a failing view, nothing is written.
        if (k < 0 || !GetCharacterView(k, values)) break;
        // Times in seconds.
        values[kCharacterAnimTime] *= 0.001f;
        values[kCharacterSlotLength] *= 0.001f;
        CopyOut(values, kCharacterViewSize);
        break;
    }
    case kObjectCharactersCount: data[0] = AsFloat(ScriptCharacterCount()); break;
    case kObjectRenderViewRange: data[0] = AsFloat(RenderVars.view); break;
    case kObjectItemsCount: data[0] = AsFloat(MapItemList.count); break;
    case kObjectTrackKey: {
        const int32_t k = Element();
        // Indices outside the table clamp to the first or the last pose sample.
        const int32_t sample = k < 0 ? 0 : k >= kPoseSampleCount ? kPoseSampleCount - 1 : k;
        if (GetPoseSample(sample, values)) CopyOut(values, kPoseSampleSize);
        break;
    }
    case kObjectTrackAniTime:
        // The last millisecond of the track: a length of 1000 gives 999, and a length of 0 gives
        // 0.
        if (ResourceLookup.currentTrackData) data[0] = AsFloat(ResourceLookup.currentTrackData->lengthMs > 0 ? ResourceLookup.currentTrackData->lengthMs - 1 : 0);
        break;
    case kObjectZeroData: CopyOut(values, kZeroDataCount); break;
    case kObjectTracer:
        if (GetTraceView(Element(), values)) CopyOut(values, kTraceViewSize);
        break;
    case kObjectLMatrix: CopyOut(lmatrix.m, 9); break;
    case kObjectModelHeader:
        if (ResourceLookup.currentModel && ResourceLookup.currentModelSet) data[0] = ResourceLookup.currentModelSet->scale;
        break;
    case kObjectModelObject: {
        const int32_t k = Element();
        // The element must index one of the current model's objects; otherwise nothing is written.
        if (!ResourceLookup.currentModel || k < 0 || static_cast<uint32_t>(k) >= ResourceLookup.currentModel->objectCount) break;
        const Vec3 pivot = ModelObjectPivot(*ResourceLookup.currentModel, static_cast<uint32_t>(k));
        values[0] = pivot.x;
        values[1] = pivot.y;
        values[2] = pivot.z;
        CopyOut(values, 3);
        break;
    }
    case kObjectServerPlayer:
    case kObjectClientPlayer:
        GetPlayerView(*PlayerRecord(object), values);
        CopyOut(values, kPlayerViewSize);
        break;
    case kObjectServerPlayerEquip:
    case kObjectClientPlayerEquip:
        GetEquipView(*PlayerRecord(object), values);
        CopyOut(values, kEquipViewSize);
        break;
    case kObjectGfxObject:
    case kObjectGameObject:
        // "gameobject" reads the client copy of the list, while its set below writes the server
        // list.
        if (GetGfxObjectView(object == kObjectGfxObject ? GfxObjectList::Main : GfxObjectList::ClientCopy, Element(), values))
            CopyOut(values, kGfxObjectViewSize);
        break;
    case kObjectWaypoint:
        if (GetWaypointView(Element(), values)) CopyOut(values, kWaypointViewSize);
        break;
    case kObjectItem:
        if (GetItemView(Element(), values)) CopyOut(values, kItemViewSize);
        break;
    case kObjectEntity:
        if (GetEntityView(values)) CopyOut(values, kEntityViewSize);
        break;
    case kObjectCharacterDamagesInfo: {
        const int32_t k = ClampedCharacter();
        if (k >= 0 && GetCharacterDamageInfo(k, values)) CopyOut(values, kDamageInfoSize);
        break;
    }
    default: break;
    }
}

void SetObjectDataById(int32_t object) {
    // The whole block is copied before the switch, so the objects with no setter here (item and
    // track counts, track time, zerodata, model objects) change nothing.
    float values[kDataBlockSize];
    std::memcpy(values, Data(), sizeof values);
    switch (object) {
    case kObjectCamera: SetCameraView(values); break;
    case kObjectCharacter: {
        const int32_t k = ClampedCharacter();
        if (k < 0) break;
        // Seconds, as "get_objectdata" gives them, back to whole milliseconds.
        values[kCharacterAnimTime] = AsFloat(AsInt(values[kCharacterAnimTime] * 1000.0f));
        values[kCharacterSlotLength] = AsFloat(AsInt(values[kCharacterSlotLength] * 1000.0f));
        SetCharacterView(k, values);
        break;
    }
    case kObjectCharactersCount: SetScriptCharacterCount(AsInt(values[0])); break;
    case kObjectRenderViewRange: {
        const int32_t range = AsInt(values[0]);
        // For example, 600 is stored as 512 and 10 as 22.
        RenderVars.view = range < kViewRangeMin ? kViewRangeMin : range > kViewRangeMax ? kViewRangeMax : range;
        break;
    }
    case kObjectTrackKey: {
        const int32_t k = Element();
        SetPoseSample(k < 0 ? 0 : k >= kPoseSampleCount ? kPoseSampleCount - 1 : k, values);
        break;
    }
    case kObjectWaitKeyPtr: {
        const int32_t k = Element();
        // A negative index stops capturing with -1. An index in 1..count-1 captures the next key
        // into that variable, while 0 or an index past the table is ignored.
        if (k < 0)
            CaptureNextKeyInto(-1);
        else if (k >= 1 && k < ScriptFloatVars.count)
            CaptureNextKeyInto(k);
        break;
    }
    case kObjectTracer: SetTraceView(Element(), values); break;
    case kObjectLMatrix:
        for (int k = 0; k < 9; ++k) lmatrix.m[k] = values[k];
        break;
    case kObjectModelHeader:
        if (ResourceLookup.currentModel && ResourceLookup.currentModelSet) ResourceLookup.currentModelSet->scale = values[0];
        break;
    case kObjectServerPlayer:
    case kObjectClientPlayer: SetPlayerView(*PlayerRecord(object), values); break;
    case kObjectServerPlayerEquip:
    case kObjectClientPlayerEquip: SetEquipView(*PlayerRecord(object), values); break;
    case kObjectGfxObject: SetGfxObjectView(GfxObjectList::Main, Element(), values); break;
    case kObjectGameObject: SetGfxObjectView(GfxObjectList::Server, Element(), values); break;
    case kObjectWaypoint: SetWaypointView(Element(), values); break;
    case kObjectItem: SetItemView(Element(), values); break;
    case kObjectEntity: SetEntityView(values); break;
    case kObjectCharacterDamagesInfo: {
        const int32_t k = ClampedCharacter();
        if (k >= 0) SetCharacterDamageCounters(k, values);
        break;
    }
    case kObjectRenderNoTnlFlag: SetNoTnlFlag(AsInt(values[0])); break;
    default: break;
    }
}

void StringOperation(ScriptInstruction& line, int32_t target) {
    // A target outside 1..count-1 does nothing, and the line is not even classified.
    if (target < 1 || target >= ScriptStringVars.count) return;
    if (line.cache == kStringUnclassified) ClassifyStringLine(line);
    const char* text = LineText(line);
    // Built apart first: the source may be the target itself.
    char result[kScriptStringSize];
    size_t used = 0;
    switch (line.cache) {
    case kAssignLiteral: used = AppendScriptText(result, 0, text); break;
    case kAssignVariable: used = AppendScriptText(result, 0, StringVarValue(line.cache2)); break;
    case kAppendLiteral: {
        const size_t textLength = std::strlen(text);
        // A stored offset outside the text falls back to 0.
        const size_t start = line.cache2 >= 0 && static_cast<size_t>(line.cache2) <= textLength ? static_cast<size_t>(line.cache2) : 0;
        const char* literal = text + start;
        size_t length = textLength - start;
        // The closing quote is dropped. For example, with +="ab" written with a space after "=",
        // the literal starts at offset 4, its length 3 drops to 2, and "ab" is appended.
        if (length > 0 && literal[length - 1] == '"') --length;
        // The target's current text comes first, then the literal, both measured into the same
        // buffer.
        used = AppendScriptText(result, 0, ScriptStringVars.values[target]);
        used = AppendScriptText(result, used, literal, length);
        break;
    }
    case kAppendVariable:
        used = AppendScriptText(result, 0, ScriptStringVars.values[target]);
        used = AppendScriptText(result, used, StringVarValue(line.cache2));
        break;
    // An unknown class leaves the target as it was.
    default: return;
    }
    // One more byte than the built length, so the terminator is copied along.
    std::memcpy(ScriptStringVars.values[target], result, used + 1);
}
