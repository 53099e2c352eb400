/*
 * Implements the numbered built-in procedures that script lines call. Each built-in takes its
 * numeric arguments from consecutive float variables starting at param1, returns a value through
 * the result variable and takes its text through the str_ax string variable. CallBuiltin turns a
 * line's name into a number once through GetBuiltinId, keeps it in the line's cache and dispatches
 * through the kBuiltins table by number. BeginCharacterRun resets the CharacterRun counters that
 * OnTime relies on. getdate and gettime read the clock through gClock, which SetScriptClockSource
 * can replace.
 */
#include "script/builtins.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/core.h"
#include "audio/audio.h"
#include "script/engine_vars_local.h"
#include "script/procedure_runner_local.h"
#include "script/script_keys.h"
#include "net/net.h"
#include "platform/platform.h"
#include "render/render.h"
#include "script/engine_vars.h"
#include "script/procedure_runner.h"
#include "script/runner_services.h"
#include "script/script_vars.h"
#include "sim/sim.h"
#include "world/world.h"

// Holds the OnTime call counter and the event bits of the character run in progress;
// BeginCharacterRun sets both at the start of each run.
CharacterRunRecord CharacterRun;

namespace {

// io_setfile keeps at most this many characters of str_ax, and its buffer has one more byte for
// the terminator.
constexpr int32_t kIoFileNameLimit = 63;
// The length of the objData block; getstreamdata and setstreamdata clamp their counts to it.
constexpr int32_t kObjDataCount = 48;
// One read takes at most this many characters, and the piece buffer has one more byte for the
// terminator.
constexpr int kTextReadChars = 254;

// tm_year counts from 1900 and tm_mon from 0, so both are shifted to a full year and a month of 1
// to 12. When localtime fails, every field is zero, and getdate then writes "00/00/00".
void SystemClock(ScriptDateTime& now) {
    const std::time_t seconds = std::time(nullptr);
    const std::tm* local = std::localtime(&seconds);
    if (!local) {
        now = {};
        return;
    }
    now = {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday, local->tm_hour, local->tm_min, local->tm_sec};
}
// Defaults to the system clock; SetScriptClockSource replaces it.
ScriptClockSource gClock = SystemClock;

// ---- arguments and results --------------------------------------------------------------

float& Var(int32_t index) { return ScriptFloatVars.values[index]; }
// Arguments are numbered from 1, so P(1) reads param1 and P(3) reads the variable two past it.
float P(int k) { return Var(EngineVarIndexes.param1 + k - 1); }
int32_t PInt(int k) { return TruncToInt(P(k)); }
void SetResult(float value) { Var(EngineVarIndexes.result) = value; }
char* StrAx() { return ScriptStringVars.values[kStrVarAx]; }

// True when numeric variables first .. first + count - 1 all exist.
bool VarRange(int32_t first, int32_t count) {
    // Valid numeric indexes run from 1 to count - 1. With 100 variables, first 97 and count 3 pass
    // (97, 98, 99), while first 98 fails because 98 > 97. Subtracting from the count instead of
    // adding to first keeps a huge first from overflowing.
    return first >= 1 && count >= 0 && first <= ScriptFloatVars.count - count;
}
// Index 0 is excluded, just as for numeric variables.
bool StringVar(int32_t index) { return index >= 1 && index < ScriptStringVars.count; }

// V(n) of argument k: the index of its first variable, or 0 when the three do not exist.
int32_t VectorArg(int k) {
    // The argument holds a variable index. For example, a value of 10.7 truncates to 10 and names
    // variables 10, 11 and 12.
    const int32_t first = PInt(k);
    return VarRange(first, 3) ? first : 0;
}
Vec3 ReadVector(int32_t first) { return Vec3{Var(first), Var(first + 1), Var(first + 2)}; }
void WriteVector(int32_t first, const Vec3& v) {
    Var(first) = v.x;
    Var(first + 1) = v.y;
    Var(first + 2) = v.z;
}
Vec3 VectorBlock() { return ReadVector(EngineVarIndexes.vector); }
const float* ObjData() { return &Var(EngineVarIndexes.objData); }
int32_t CurrentCharacter() { return TruncToInt(Var(EngineVarIndexes.index)); }

// The float's bit pattern is copied unchanged into an int, so an event word carries the exact
// float. memcpy avoids reading one type through a pointer to the other.
int32_t FloatBits(float value) {
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void LogThree(const char* first, const char* name) {
    printloge(first);
    printloge(name);
    printloge("\n");
}

// Script file names resolve under the working folder only; a refused name is reported as a
// file that cannot be opened.
bool AcceptFileName(const char* name) {
    // An empty name is refused and reported the same way as one the platform rejects.
    if (name[0] && platform::IsSafeName(name)) return true;
    LogThree("Can't open file: ", name);
    return false;
}

// Beyond requiring a current model with positions, the vertex count must stay within capacity, so
// loops up to vertexCount stay inside the position buffer.
bool HaveModel() { return ResourceLookup.currentModel && ResourceLookup.currentModel->positions && ResourceLookup.currentModel->vertexCount <= ResourceLookup.currentModel->vertexCapacity; }

// ---- vectors and numbers ----------------------------------------------------------------

void SubVectors() {
    // If any of the three vector arguments is out of range, nothing is written. Both inputs are
    // read in full before the write, so out may name the same variables as a or b.
    const int32_t a = VectorArg(1), b = VectorArg(2), out = VectorArg(3);
    if (!a || !b || !out) return;
    Vec3 r;
    WriteVector(out, Vec3Sub(ReadVector(a), r, ReadVector(b)));
}
void AddVectors() {
    const int32_t a = VectorArg(1), b = VectorArg(2), out = VectorArg(3);
    if (!a || !b || !out) return;
    Vec3 r;
    WriteVector(out, Vec3Add(ReadVector(a), r, ReadVector(b)));
}
void NormVector() {
    const int32_t v = VectorArg(1);
    if (!v) return;
    Vec3 x = ReadVector(v);
    // The vector is scaled to length P(2). For example, (3, 4, 0) with P(2) = 10 gives a scale
    // near 10/5 = 2 and so (6, 8, 0). The epsilon under the root keeps a zero vector from dividing
    // by zero, and it stays zero.
    const float scale = P(2) / std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z + kNormalizeEpsilon);
    WriteVector(v, Vec3{x.x * scale, x.y * scale, x.z * scale});
}
void VectorLength() {
    if (const int32_t v = VectorArg(1)) SetResult(Vec3Length(ReadVector(v)));
}
void ScaleVector() {
    const int32_t v = VectorArg(1);
    if (!v) return;
    Vec3 x = ReadVector(v);
    Vec3ScaleInPlace(x, P(2));
    WriteVector(v, x);
}
void TransformToCamera() {
    const int32_t v = VectorArg(1);
    if (!v) return;
    // The camera position is subtracted first, so transformtocamera receives the point relative to
    // the camera; the result replaces the vector in place.
    const Vec3 camera = Camera.position;
    Vec3 relative;
    Vec3Sub(ReadVector(v), relative, camera);
    Vec3 out;
    WriteVector(v, transformtocamera(out, relative));
}
void ApplyParentTransform() {
    const int32_t v = VectorArg(1);
    if (!v) return;
    Vec3 out;
    WriteVector(v, Mat3TransformTransposed(EventBasis, out, ReadVector(v)));
}
void AngleDiff() { SetResult(anglediff(P(1), P(2))); }
void DeltaFunc() {
    const int32_t index = PInt(1);
    // Argument 1 names the variable that deltafunc updates in place; an index out of range does
    // nothing.
    if (VarRange(index, 1)) deltafunc(&Var(index), P(2), P(3));
}
void PackVector() {
    if (const int32_t v = VectorArg(1)) SetResult(static_cast<float>(pack_vector(Var(v), Var(v + 1), Var(v + 2))));
}
void CalcLMatrix() { calclmatrix(P(1), P(2), P(3)); }
void CalcTrackMatrix() { calctrackmatrix(P(1), P(2), P(3)); }

// The path point's first seven words (position, two angles, a word the path leaves, value)
// are seven consecutive variables.
void CalcPath() {
    const int32_t first = PInt(2);
    // With no path in CurrentPath's slot or a block out of range, nothing happens. The word at
    // first + 5 is neither read nor written, so it keeps its value.
    PathRecord* path = PathInSlot(CurrentPath);
    if (!path || !VarRange(first, 7)) return;
    PathPoint point{};
    point.position = ReadVector(first);
    point.angleA = Var(first + 3);
    point.angleB = Var(first + 4);
    point.value = Var(first + 6);
    calcpath(*path, P(1), point);
    WriteVector(first, point.position);
    Var(first + 3) = point.angleA;
    Var(first + 4) = point.angleB;
    Var(first + 6) = point.value;
}

// k counts the calls of this character run; a bit is set once, the first time its time is
// reached. Beyond 32 calls there is no bit left.
void OnTime() {
    // The result is 0 by default, so the early return and an unset bit both report 0. For example,
    // the first call of a run uses bit 1: with P(1) = 5 and P(2) = 3, it sets the bit and returns
    // 1. A later run seeded with that mask returns 0 from the same call. The counter advances even
    // after the bits run out.
    SetResult(0.0f);
    const int32_t k = CharacterRun.onTimeCalls++;
    if (k < 0 || k >= 32) return;
    const uint32_t bit = 1u << k;
    if (P(1) >= P(2) && !(CharacterRun.eventMask & bit)) {
        CharacterRun.eventMask |= bit;
        // The mask is copied into the eventMask variable after every change, so scripts see the
        // same bits.
        Var(EngineVarIndexes.eventMask) = static_cast<float>(CharacterRun.eventMask);
        SetResult(1.0f);
    }
}
// Both ends are inclusive: P(1) = 3 with a range of 3 to 5 gives 1.
void InTime() { SetResult(P(2) <= P(1) && P(1) <= P(3) ? 1.0f : 0.0f); }

// ---- terrain and grids --------------------------------------------------------------------

void GetLandH() { SetResult(GetLandHeight(P(1), P(2))); }
void GetObjectsMap() {
    int32_t value = 0;
    // A cell that cannot be read reports 0.
    SetResult(GetObjectsMapCell(PInt(1), PInt(2), value) ? static_cast<float>(value) : 0.0f);
}
// The cast keeps only the low 16 bits of the value: 70000 is stored as 4464.
void SetObjectsMap() { SetObjectsMapCell(PInt(1), PInt(2), static_cast<uint16_t>(PInt(3))); }

// ---- characters ---------------------------------------------------------------------------

void AddCharacter() {
    const int32_t v = VectorArg(1);
    if (!v) return;
    // The result is 1 or 0 according to AddScriptCharacter; when the position vector is out of
    // range, the result is left unchanged.
    SetResult(AddScriptCharacter(ReadVector(v), PInt(2), PInt(3), PInt(4), P(5), PInt(6), PInt(7)) ? 1.0f : 0.0f);
}
void RemoveCharacterCall() { RemoveCharacter(PInt(1)); }
void GetCharacterIdCall() {
    int32_t id = 0;
    // When the lookup fails, the result keeps its previous value.
    if (GetCharacterId(PInt(1), id)) SetResult(static_cast<float>(id));
}
void GetCharacterById() {
    // The found value also goes into the index variable, so later calls that use CurrentCharacter
    // act on this character.
    const float found = static_cast<float>(FindCharacterById(PInt(1)));
    SetResult(found);
    Var(EngineVarIndexes.index) = found;
}
void CalcAliveById() { SetResult(static_cast<float>(CountLivingCharactersById(PInt(1)))); }
void CalcAliveByGroupId() { SetResult(static_cast<float>(CountLivingCharactersByGroupId(PInt(1)))); }
void SetChState() { SetCharacterState(PInt(1), PInt(2)); }
void SetChNewPhase() { SetCharacterPhase(PInt(1), PInt(2)); }
void SetChNewDmPhase() { SetCharacterDamagedPhase(PInt(1), PInt(2)); }
void SelectHitAni() { SelectHitAnimation(PInt(1), PInt(2)); }
void CalcCharacterSkeleton() { PoseCharacterSkeleton(CurrentCharacter()); }
void CalcCharacterBox() {
    float box[6];
    if (!GetCharacterBox(PInt(1), box)) return;
    // When GetCharacterBox fails, the six box variables are left as they were.
    for (int k = 0; k < 6; ++k) Var(EngineVarIndexes.box + k) = box[k];
}
void DamageBitById(bool on) {
    const int32_t character = FindCharacterById(PInt(1));
    // A negative value from FindCharacterById counts as not found: it skips the damage call and
    // the result is 0.
    SetResult(character >= 0 && SetCharacterDamageBit(character, PInt(2), on) ? 1.0f : 0.0f);
}
void SetDamageById() { DamageBitById(true); }
void ResetDamageById() { DamageBitById(false); }
void SetDamage() { SetCharacterDamageBit(CurrentCharacter(), PInt(1), true); }
void ResetDamage() { SetCharacterDamageBit(CurrentCharacter(), PInt(1), false); }
void DoMineCharacter() { MineCharacter(CurrentCharacter()); }
void DoDetonateCharacter() { DetonateCharacter(CurrentCharacter()); }
void MakeNoiseCall() { MakeNoise(P(1)); }
void MoveObjectCall() {
    const int32_t position = VectorArg(1), motion = VectorArg(2);
    if (!position || !motion) return;
    // MoveObject may change p, which is written back to the position vector; the motion vector is
    // only read.
    Vec3 p = ReadVector(position);
    MoveObject(p, ReadVector(motion), P(3));
    WriteVector(position, p);
}

// ---- damage, traces and cuts ------------------------------------------------------------

void MakeRadialDamageCall() { MakeRadialDamage(VectorBlock(), P(1), P(2), PInt(3), PInt(4)); }
void TraceMultiVectorsCall() { TraceMultiVectors(); }
void TraceVectorCall() { TraceVector(PInt(1)); }
// Only arguments 1 and 3 are passed here, so argument 2 is never read.
void MakeBoolDamageCall() { MakeBoolDamage(PInt(1), PInt(3), false); }
void MakeBoolDamageAddEvent() { MakeBoolDamage(PInt(1), PInt(3), true); }
void MakeBoolDamagePos() { MakeBoolDamageAt(PInt(1), PInt(2), PInt(3), PInt(4), true); }
void MakeBoolDamagePos2() { MakeBoolDamageAt(PInt(1), PInt(2), PInt(3), PInt(4), false); }

// ---- effects, objects and lights --------------------------------------------------------

void AddObjectFromData(bool server) {
    // Type 0 means no object has that name. A grey message is shown and nothing is added; the
    // extra 32 bytes hold the text around the name.
    const int32_t type = GetGfxObjectIndex(StrAx());
    if (type == 0) {
        char message[kScriptStringSize + 32];
        std::snprintf(message, sizeof message, "Object %s not found.", StrAx());
        addmessage(message, kGreyMessageColour);
        return;
    }
    const GfxObject object = GfxObjectFromData(type, ObjData());
    // addgameobject passes true to reach AddServerGfxObject, and addgfxobject passes false to
    // reach AddGfxObject.
    if (server) AddServerGfxObject(object);
    else AddGfxObject(object);
}
void AddGfxObjectCall() { AddObjectFromData(false); }
void AddGameObjectCall() { AddObjectFromData(true); }
void CreateGfxObjectCall() {
    // str_ax is lowercased in place, so the script's string stays lowercase after the call.
    // creategameobject (38) runs this same function.
    LowerCase(StrAx());
    SpawnGfxObjectByType(GetGfxObjectIndex(StrAx()), VectorBlock());
}
void GetGfxId() { SetResult(static_cast<float>(NextGfxId())); }
void AddDynLight() { AddDynamicLightFromData(ObjData()); }
void CreateGlassParticles() {}

// ---- sound ----------------------------------------------------------------------------------

void AudioStopCall() { ScriptAudioStop(); }
// addvoice places the voice at the origin, while addvoiceat uses the vector block.
void AddVoiceCall() { ScriptAddVoice(Vec3{0.0f, 0.0f, 0.0f}, PInt(1), PInt(2), P(3), P(4), PInt(5)); }
void AddVoiceAt() { ScriptAddVoice(VectorBlock(), PInt(1), PInt(2), P(3), P(4), PInt(5)); }
void StopVoiceCall() { ScriptStopVoice(PInt(1)); }
void AudioSetExtData() { SetScriptAudioExtData(PInt(1), P(2), P(3), P(4)); }

// ---- game events, saving and recording ----------------------------------------------------

// The event of "addevent", "addevent2" and "addrecordevent": kind int(p1), the vector block in
// words 0-2 and int(p2), int(p3), int(p4) in words 6-8, the rest 0.
GameEvent ScriptGameEvent() {
    // The kind keeps only the low 16 bits of int(p1). Words 3-5 stay zero unless AddEvent2 fills
    // them from p5 to p7.
    const Vec3 v = VectorBlock();
    GameEvent event{};
    event.kind = static_cast<uint16_t>(PInt(1));
    event.words[0] = FloatBits(v.x);
    event.words[1] = FloatBits(v.y);
    event.words[2] = FloatBits(v.z);
    event.words[6] = PInt(2);
    event.words[7] = PInt(3);
    event.words[8] = PInt(4);
    return event;
}
void AddEvent(bool withValues) {
    GameEvent event = ScriptGameEvent();
    if (withValues) {
        event.words[3] = FloatBits(P(5));
        event.words[4] = FloatBits(P(6));
        event.words[5] = FloatBits(P(7));
    }
    QueueGameEvent(event);
}
void AddEventCall() { AddEvent(false); }
void AddEvent2() { AddEvent(true); }
void AddRecordEventCall() { PushRecordChannelEvent(ScriptGameEvent()); }
void LoadGameCall() { LoadGame(StrAx(), 0); }
void SaveGameCall() { SaveGame(StrAx()); }
int32_t StreamCount() {
    const int32_t count = PInt(1);
    // A negative count becomes 0 and a count above kObjDataCount becomes 48, so -3 gives 0 and 60
    // gives 48.
    return count < 0 ? 0 : count > kObjDataCount ? kObjDataCount : count;
}
void GetStreamData() { ReadStreamData(&Var(EngineVarIndexes.objData), StreamCount()); }
void SetStreamData() { WriteStreamData(ObjData(), StreamCount()); }

// ---- models, animation and drawing --------------------------------------------------------

void SelectLod() {
    if (ResourceLookup.currentModelSet) SelectModelLod(P(1), P(2));
}
void ResetTrackFrame() {
    if (ResourceLookup.currentModel) ResetPose(false);
}
void ResetTrackFrameData() {
    if (ResourceLookup.currentModel) ResetPose(true);
}
void CreateTrackFrame() {
    if (ResourceLookup.currentModel && ResourceLookup.currentTrackData) SampleTrackIntoPose(PInt(1));
}
void CreateModelByTrackFrame() {
    if (ResourceLookup.currentModel) PoseCurrentModel();
}
void TransformModel() {
    // The rest positions are restored before each transform, so repeated calls all start from the
    // rest pose instead of piling up.
    if (!HaveModel() || !ResourceLookup.currentModel->restPositions) return;
    restoremodel(ResourceLookup.currentModel->positions, ResourceLookup.currentModel->restPositions, ResourceLookup.currentModel->vertexCount);
    transformmodel(ResourceLookup.currentModel->positions, ResourceLookup.currentModel->vertexCount);
}
void TransformModelA() {
    if (!HaveModel()) return;
    // Positions are not restored here, so each call transforms the current ones again. `in` is a
    // copy, so the output never aliases the input.
    for (uint32_t k = 0; k < ResourceLookup.currentModel->vertexCount; ++k) {
        const Vec3 in = ResourceLookup.currentModel->positions[k];
        TransformByLMatrix(ResourceLookup.currentModel->positions[k], in, P(1), P(2), P(3));
    }
}
void RestoreModel() {
    if (HaveModel() && ResourceLookup.currentModel->restPositions)
        restoremodel(ResourceLookup.currentModel->positions, ResourceLookup.currentModel->restPositions, ResourceLookup.currentModel->vertexCount);
}
void RenderModelClipCall() {
    if (ResourceLookup.currentModel)
        RenderModelClip(VectorBlock(), P(1), P(2), P(3),
                        MakeARGB(ScriptColour.red, ScriptColour.green, ScriptColour.blue, ScriptColour.alpha));
}
void MdlPreRender() {
    if (ResourceLookup.currentModel) MarkVisibleModelFaces();
}
void MdlRenderPass0() {
    if (ResourceLookup.currentModel) DrawModelPass0();
}
void MdlRenderFx(bool perVertex) {
    if (!ResourceLookup.currentModel) return;
    // P(2) fills the top byte and P(3) is repeated in the three lower bytes: P(2) = 128 and P(3) =
    // 64 give 0x80404040.
    const uint32_t colour = static_cast<uint32_t>(PInt(2)) * 0x1000000u + static_cast<uint32_t>(PInt(3)) * 0x010101u;
    DrawModelFx(PInt(1), colour, perVertex);
}
void MdlRenderFxV() { MdlRenderFx(true); }
void MdlRenderFxF() { MdlRenderFx(false); }
void MdlDuplicateMapping() {
    // -1 is passed for the plain form, while mdlduplicatemapping_layer passes int(p1).
    if (ResourceLookup.currentModel) DuplicateModelMapping(-1);
}
void MdlDuplicateMappingLayer() {
    if (ResourceLookup.currentModel) DuplicateModelMapping(PInt(1));
}
void MdlScaleMapping() {
    if (ResourceLookup.currentModel) ScaleModelMapping(P(1), P(2));
}
void MdlScrollMapping() {
    if (ResourceLookup.currentModel) ScrollModelMapping(P(1), P(2));
}
void MdlCalcEnvMapping() {
    // The env, env xz and phong built-ins select modes 0, 1 and 2 of CalcModelMapping.
    if (ResourceLookup.currentModel) CalcModelMapping(0);
}
void MdlCalcEnvMappingXz() {
    if (ResourceLookup.currentModel) CalcModelMapping(1);
}
void MdlCalcPhongMapping() {
    if (ResourceLookup.currentModel) CalcModelMapping(2);
}
void MdlAddNormals() {
    if (ResourceLookup.currentModel) PushModelAlongNormals(P(1));
}
void GetModelViewPos() {
    // The eye point starts as the vector block, ClientPlayerEyePoint may change it, and the result
    // goes back into the same three variables.
    Vec3 eye = VectorBlock();
    ClientPlayerEyePoint(eye);
    WriteVector(EngineVarIndexes.vector, eye);
}
void RenderAlphaTestValue() { d3dSetAlphaRef(PInt(1)); }
// Any nonzero argument turns depth writes on.
void RenderDepthWrite() { d3dSetZWrite(PInt(1) != 0); }

// ---- text, keys, files and procedures -----------------------------------------------------

void PrintLog() { printlog(StrAx()); }
void PrintLogE() { printloge(StrAx()); }
void AddMessage() { addmessage(StrAx(), kGreyMessageColour); }
// Sounds both the engine's error beep and a platform beep.
void MessageBeep() {
    ErrorBeep();
    platform::Beep(100, 1);
}

// Lines of the file named by str_ax into string variables from int(p1) on, each cut to 79
// characters; a line longer than a read arrives as several variables.
void LoadTextFile() {
    char name[kScriptStringSize];
    std::snprintf(name, sizeof name, "%s", StrAx());
    if (!AcceptFileName(name)) return;
    MarkDataFile(name);
    platform::TextFileReader reader;
    if (!reader.Open(name)) {
        LogThree("Can't open file: ", name);
        return;
    }
    // Storing stops at the first index that is not a string variable, or at the end of the file.
    // The result is the number of variables written; a refused or unopenable file leaves the
    // result unchanged.
    int32_t target = PInt(1);
    int32_t stored = 0;
    char piece[kTextReadChars + 1];
    while (StringVar(target) && reader.ReadLine(piece, kTextReadChars)) {
        size_t length = std::strlen(piece);
        // A trailing newline and then a carriage return are stripped, so CRLF lines arrive bare. A
        // piece cut short by the read length has no newline and keeps all its text. snprintf cuts
        // each stored value to kScriptStringSize - 1 characters.
        if (length > 0 && piece[length - 1] == '\n') piece[--length] = '\0';
        if (length > 0 && piece[length - 1] == '\r') piece[--length] = '\0';
        std::snprintf(ScriptStringVars.values[target], kScriptStringSize, "%s", piece);
        ++target;
        ++stored;
    }
    SetResult(static_cast<float>(stored));
}

void GetKeyName() {
    // The code is masked to 0-255 rather than checked, so 257 reads key 1.
    std::snprintf(StrAx(), kScriptStringSize, "%s", ScriptKeyName(PInt(1) & 255));
}
void GetKeyState() {
    const int32_t code = PInt(1);
    // Unlike get_keyname, a code outside 0-255 gives 0 instead of being masked.
    SetResult(code >= 0 && code <= 255 ? static_cast<float>(ScriptKeyState(code)) : 0.0f);
}
void GetProcedureIndex() { SetResult(static_cast<float>(FindProcedure(StrAx(), 0))); }
void IoSetFile() {
    char name[kIoFileNameLimit + 1];
    std::snprintf(name, sizeof name, "%.*s", kIoFileNameLimit, StrAx());
    SetIoFileName(name);
}
void IoDeleteFile() {
    if (AcceptFileName(StrAx())) platform::DeleteFile(StrAx());
}
void IoPrintf() {
    // Both the file name being set and the name check are tested on every call, so a refused name
    // is reported on each io_printf.
    if (IoFileName()[0] && AcceptFileName(IoFileName())) AppendIoFileLine(StrAx());
}
void StrLen() { SetResult(static_cast<float>(std::strlen(StrAx()))); }
void StrStr() {
    const int32_t haystack = PInt(1), needle = PInt(2);
    if (!StringVar(haystack) || !StringVar(needle)) return;
    const char* text = ScriptStringVars.values[haystack];
    const char* found = std::strstr(text, ScriptStringVars.values[needle]);
    // The result is the byte offset of the first match, or -1 when there is none. An empty needle
    // matches at 0. An invalid index leaves the result unchanged.
    SetResult(found ? static_cast<float>(found - text) : -1.0f);
}
void GetDate() {
    ScriptDateTime now{};
    gClock(now);
    // The order is month, day, year, each two digits, and the year keeps only its last two digits.
    std::snprintf(StrAx(), kScriptStringSize, "%02d/%02d/%02d", now.month % 100, now.day % 100, now.year % 100);
}
void GetTime() {
    ScriptDateTime now{};
    gClock(now);
    std::snprintf(StrAx(), kScriptStringSize, "%02d:%02d:%02d", now.hour % 100, now.minute % 100, now.second % 100);
}

struct BuiltinEntry {
    const char* name;
    void (*run)();
};

// By number; gaps have no name.
constexpr BuiltinEntry kBuiltins[kBuiltinCount + 1] = {
    {nullptr, nullptr},
    {"getlandh", GetLandH},                          // 1
    {"makeradialdamage", MakeRadialDamageCall},
    {"addcharacter", AddCharacter},
    {"removecharacter", RemoveCharacterCall},
    {"subvectors", SubVectors},                      // 5
    {"addvectors", AddVectors},
    {"normvector", NormVector},
    {"transformtocamera", TransformToCamera},
    {"anglediff", AngleDiff},
    {"deltafunc", DeltaFunc},                        // 10
    {"vectorlength", VectorLength},
    {"printlog", PrintLog},
    {"printloge", PrintLogE},
    {"messagebeep", MessageBeep},
    {"addmessage", AddMessage},                      // 15
    {"pack_vector", PackVector},
    {"loadtextfile", LoadTextFile},
    {"get_keyname", GetKeyName},
    {"get_keystate", GetKeyState},
    {"addgfxobject", AddGfxObjectCall},              // 20
    {"addgameobject", AddGameObjectCall},
    {"get_gfx_id", GetGfxId},
    {"creategfxobject", CreateGfxObjectCall},
    {"audiostop", AudioStopCall},
    {"addvoice", AddVoiceCall},                      // 25
    {"addvoiceat", AddVoiceAt},
    {"stopvoice", StopVoiceCall},
    {"adddynlight", AddDynLight},
    {"addevent", AddEventCall},
    {"addrecordevent", AddRecordEventCall},          // 30
    {"trace_multivectors", TraceMultiVectorsCall},
    {"trace_vector", TraceVectorCall},
    {"get_character_id", GetCharacterIdCall},
    {"getprocedureindex", GetProcedureIndex},
    {"makenoise", MakeNoiseCall},                    // 35
    {"moveobject", MoveObjectCall},
    {"calcchalivebyid", CalcAliveById},
    {"creategameobject", CreateGfxObjectCall},
    {"addevent2", AddEvent2},
    {"io_setfile", IoSetFile},                       // 40
    {"io_deletefile", IoDeleteFile},
    {"io_printf", IoPrintf},
    {nullptr, nullptr},
    {"strlen", StrLen},
    {"strstr", StrStr},                              // 45
    {"getdate", GetDate},
    {"gettime", GetTime},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"selectlod", SelectLod},                        // 50
    {"resettrackframe", ResetTrackFrame},
    {"resettrackframedata", ResetTrackFrameData},
    {"createtrackframe", CreateTrackFrame},
    {"createmodelbytrackframe", CreateModelByTrackFrame},
    {"transformmodel", TransformModel},              // 55
    {"transformmodela", TransformModelA},
    {"restoremodel", RestoreModel},
    {"calclmatrix", CalcLMatrix},
    {"calctrackmatrix", CalcTrackMatrix},
    {"rendermodelclip", RenderModelClipCall},        // 60
    {"mdlprerender", MdlPreRender},
    {"mdlrenderpass0", MdlRenderPass0},
    {"mdlrenderfxv", MdlRenderFxV},
    {"mdlrenderfx", MdlRenderFxF},
    {"mdlduplicatemapping", MdlDuplicateMapping},    // 65
    {"mdlscalemapping", MdlScaleMapping},
    {"mdlscrollmapping", MdlScrollMapping},
    {"mdlcalcenvmapping", MdlCalcEnvMapping},
    {"mdlcalcphongmapping", MdlCalcPhongMapping},
    {"mdladdnormals", MdlAddNormals},                // 70
    {"calccharacterskeleton", CalcCharacterSkeleton},
    {"calccharacterbox", CalcCharacterBox},
    {"calcpath", CalcPath},
    {nullptr, nullptr},
    {nullptr, nullptr},                              // 75
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"render_alphatestvalue", RenderAlphaTestValue}, // 80
    {"render_depthwrite", RenderDepthWrite},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"audio_setextdata", AudioSetExtData},           // 85
    {"mdlcalcenvmappingxz", MdlCalcEnvMappingXz},
    {"apply_parenttransform", ApplyParentTransform},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"getmodelviewpos", GetModelViewPos},            // 90
    {"get_objectsmap", GetObjectsMap},
    {"set_objectsmap", SetObjectsMap},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},                              // 95
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"loadgame", LoadGameCall},                      // 100
    {"savegame", SaveGameCall},
    {"getstreamdata", GetStreamData},
    {"setstreamdata", SetStreamData},
    {"select_hit_ani", SelectHitAni},
    {"setch_newdmphase", SetChNewDmPhase},           // 105
    {"setch_newphase", SetChNewPhase},
    {"setch_state", SetChState},
    {"make_bool_damage", MakeBoolDamageCall},
    {"make_bool_damage_pos", MakeBoolDamagePos},
    {"make_bool_damage_addevent", MakeBoolDamageAddEvent},  // 110
    {"make_bool_damage_pos2", MakeBoolDamagePos2},
    {"createglassparticles", CreateGlassParticles},
    {"ontime", OnTime},
    {"intime", InTime},
    {"mdlduplicatemapping_layer", MdlDuplicateMappingLayer},  // 115
    {"calcchalivebygroupid", CalcAliveByGroupId},
    {"setdamagebyid", SetDamageById},
    {"resetdamagebyid", ResetDamageById},
    {"setdamage", SetDamage},
    {"resetdamage", ResetDamage},                    // 120
    {"scalevector", ScaleVector},
    {"getcharacterbyid", GetCharacterById},
    {"dominecharacter", DoMineCharacter},
    {"dodetonatecharacter", DoDetonateCharacter},
};

// Second names of numbered built-ins: the same operation under the same number.
struct BuiltinAlias {
    const char* name;
    int32_t number;
};
// Aliases are searched only after every name in kBuiltins, and each maps to an existing number, so
// both names run the same function.
constexpr BuiltinAlias kBuiltinAliases[] = {
    {"mdlrenderfx3", 64},  // "mdlrenderfx"
};

} // namespace

// The caller's buffer is lowercased in place. Numbers start at 1 because slot 0 is empty, so 0 can
// signal failure: an unknown name beeps, is logged and returns 0.
int32_t GetBuiltinId(char* name) {
    LowerCase(name);
    for (int32_t number = 1; number <= kBuiltinCount; ++number)
        if (kBuiltins[number].name && std::strcmp(kBuiltins[number].name, name) == 0) return number;
    for (const BuiltinAlias& alias : kBuiltinAliases)
        if (std::strcmp(alias.name, name) == 0) return alias.number;
    ErrorBeep();
    printlogef("Binary procedure not found: %s\n", name);
    return 0;
}

// Gaps and numbers out of range give nullptr.
const char* BuiltinName(int32_t number) {
    return number >= 1 && number <= kBuiltinCount ? kBuiltins[number].name : nullptr;
}

void RunBuiltin(int32_t number) {
    // Number 0, numbers out of range and gaps do nothing.
    if (number >= 1 && number <= kBuiltinCount && kBuiltins[number].run) kBuiltins[number].run();
}

void CallBuiltin(ScriptInstruction& line) {
    // A cache of 0 means the name is unresolved. The name is copied because GetBuiltinId
    // lowercases its argument, which keeps the line text unchanged. An unknown name stays 0, so it
    // is looked up and logged again on every call.
    if (line.cache == 0) {
        char name[kProcedureNameSize];
        std::snprintf(name, sizeof name, "%s", LineText(line));
        line.cache = GetBuiltinId(name);
    }
    RunBuiltin(line.cache);
}

void BeginCharacterRun(uint32_t eventMask) {
    // Resetting the counter makes the k-th OnTime call of this run use bit k + 1. Seeding the mask
    // means bits already set are not reported again.
    CharacterRun.onTimeCalls = 0;
    CharacterRun.eventMask = eventMask;
    Var(EngineVarIndexes.eventMask) = static_cast<float>(eventMask);
}

// Passing nullptr restores the system clock.
void SetScriptClockSource(ScriptClockSource source) { gClock = source ? source : SystemClock; }
