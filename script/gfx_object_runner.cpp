/*
 * Runs an effect object's procedure line by line, with the object as the target that property
 * lines read and write. RunGfxObjectProcedure checks the procedure, raises the shared call depth,
 * installs the procedure as current and loops over its lines. Each line goes first to RunCommonOp,
 * which runs the shared opcodes and hands the rest to RunGfxLine. Per-run state such as the spawn
 * period, the jitter box and the model-import settings lives in a GfxRunFrame on the stack, so a
 * nested "call" starts from defaults and leaves the caller's frame untouched. The frame's result,
 * 1 unless a line clears it, tells the caller whether the object lives on.
 */
#include "script/engine_vars_local.h"
#include "script/gfx_object_runner.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "core/core.h"
#include "script/builtins.h"
#include "script/engine_vars.h"
#include "script/expression_eval.h"
#include "script/procedure_runner.h"
#include "script/procedure_runner_local.h"
#include "script/runner_common.h"
#include "script/runner_services.h"
#include "script/script_vars.h"
#include "render/render.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

// Property-line opcodes of the compiler's keyword table.
enum GfxOpcode : uint32_t {
    kGfxOpGetId = 28,
    kGfxOpMergable = 61,
    kGfxOpSortDepend = 80,
    kGfxOpAlwaysRender = 81,
    kGfxOpLifetime = 200,
    kGfxOp2dSize = 201,
    kGfxOpXSize = 202,
    kGfxOpYSize = 203,
    kGfxOpZSize = 204,
    kGfxOpAngleAlpha = 205,
    kGfxOpAngleBeta = 206,
    kGfxOpAngleGamma = 207,
    kGfxOpAddBaseSpeed = 209,
    kGfxOpSpeed = 210,
    kGfxOpSpeedX = 211,
    kGfxOpSpeedY = 212,
    kGfxOpSpeedZ = 213,
    kGfxOpPos = 215,
    kGfxOpPosX = 216,
    kGfxOpPosY = 217,
    kGfxOpPosZ = 218,
    kGfxOpBox = 219,
    kGfxOpDirection = 220,
    kGfxOpASpeedAlpha = 221,
    kGfxOpASpeedBeta = 222,
    kGfxOpASpeedGamma = 223,
    kGfxOpPhysicCreate = 310,
    kGfxOpPhysicThrow = 312,
    kGfxOpFrequency = 1001,
    kGfxOpCreateLight = 1002,
    kGfxOpCreateGfx = 1003,
    kGfxOpCreateGame = 1004,
    kGfxOpCreateVoice = 1005,
    kGfxOpStopVoice = 1007,
    kGfxOpAttachDamageModel = 1008,
    kGfxOpAttachBodyPart = 1009,
    kGfxOpRadialDamage = 1021,
    kGfxOpGravitation = 1022,
    kGfxOpCheckCollision = 1023,
    kGfxOpCheckCollisionM = 1024,
    kGfxOpCheckWaterHit = 1025,
    kGfxOpReflect = 1030,
    kGfxOpWindX = 1140,
    kGfxOpWindZ = 1141,
    kGfxOpModelObj = 1143,
    kGfxOpImportObjPos = 1144,
    kGfxOpUsePreRotate = 1145,
    kGfxOpUsePreScale = 1146,
    kGfxOpAttachDamageModel0 = 3000,
};

// Size of the model-object name buffer; longer names are cut to 63 characters plus the terminator
// when "modelobj" copies them.
constexpr int kModelObjectNameLimit = 64;
constexpr float kPi = 3.14159265f;
constexpr float kDegreesToRadians = kPi / 180.0f;

// State of one run; nested runs ("call") have their own.
struct GfxRunFrame {
    // 1 keeps the object alive; "exit" and a failed attach set it to 0.
    int32_t result = 1;
    int32_t line = 0;
    // Milliseconds between spawns, set by "frequency"; 0 or less makes every spawning line fire on
    // every run.
    int32_t spawnPeriodMs = 0;
    // Half-extents of the random jitter that SpawnPoint adds to spawn positions.
    Vec3 box = {0.0f, 0.0f, 0.0f};
    float importScale = 1.0f;
    // Set by "use_pre_rotate"; only then do ImportObjectPositions apply the view rotation and
    // importScale.
    bool rotate = false;
    char modelObject[kModelObjectNameLimit] = {};
};

// Nesting depth shared by every run, nested ones included, checked against
// kProcedureCallDepthLimit before a run starts.
int32_t gDepth = 0;

float& FloatVar(int32_t index) { return ScriptFloatVars.values[index]; }
Vec3 Operands(const ScriptInstruction& line) { return {line.operand[0], line.operand[1], line.operand[2]}; }

// Evaluates the line's expression into the `ax` script variable and returns that value. The line
// counter is passed by address, so the evaluator works with the frame's position.
float ExpressionValue(ScriptInstruction& line, GfxRunFrame& frame) {
    EvalExpression(line, &frame.line, &FloatVar(kVarAx));
    return FloatVar(kVarAx);
}

// "set_value" passes `ax` as an integer; "case" takes its range as written.
constexpr CommonOpRules kGfxRules = {.setValueAsInteger = true, .caseRaisesUpperBound = false};

// True when a spawning line runs in this frame: always without a period, otherwise when the
// object's age crossed a multiple of the period in this frame.
bool SpawnDue(const GfxRunFrame& frame, const GfxObject& self) {
    if (frame.spawnPeriodMs <= 0) return true;
    // Integer division counts the periods elapsed by the current age and by the age one frame
    // earlier. For example, period 100 ms, age 250 and frame time 60 ms give 2 against 1, so the
    // line fires. Age 230 gives 2 against 1 as well, while age 180 gives 1 against 1 and does not
    // fire.
    return self.age / frame.spawnPeriodMs != (self.age - FrameTime.ms) / frame.spawnPeriodMs;
}

Vec3 SpawnPoint(const GfxRunFrame& frame, const GfxObject& self) {
    Vec3 p = self.position;
    AddRandomJitter(p, frame.box.x, frame.box.y, frame.box.z);
    return p;
}

// Operands of magnitude 0.1 or less count as unset and give `fallback`: the game's gravity for
// "gravitation" and no wind for the wind lines.
float WindOrGravity(float operand, float fallback) { return std::fabs(operand) > 0.1f ? operand : fallback; }

// Object id 0 uses voice key 0. Any other id is offset by 200, so "create_voice" and "stop_voice"
// on the same object use the same key.
int32_t VoiceKey(const GfxObject& self) { return self.id == 0 ? 0 : self.id + 200; }

const Sample* CurrentSample() {
    // Null when no wave is selected, the slot is out of range or the slot holds no sample data.
    return ResourceLookup.currentWav >= 0 && ResourceLookup.currentWav < kResourceSlots && Wavs[ResourceLookup.currentWav].sample.data ? &Wavs[ResourceLookup.currentWav].sample
                                                                                          : nullptr;
}

// "importobjpos": for each object of the current model named as the frame's model object that
// has a parent, its pivot P and the unit vector from its parent's pivot Q toward it go into
// the variable the line names and the five after it (turned by the view rotation and scaled
// when the frame says so).
void ImportObjectPositions(const GfxRunFrame& frame, const ScriptInstruction& line) {
    const Model* model = ResourceLookup.currentModel;
    const int32_t v = GetVarIndex(LineText(line));
    // A variable index of 0 means nothing to write to. Six consecutive variables, v through v + 5,
    // must exist.
    if (!model || v == 0 || v + 5 >= ScriptFloatVars.count) return;
    const uint32_t objects = model->objectCount < kMaxModelObjects ? model->objectCount : kMaxModelObjects;
    for (uint32_t o = 0; o < objects; ++o) {
        if (std::strcmp(model->objects[o].name, frame.modelObject) != 0) continue;
        const int32_t parent = ModelObjectParent(*model, o);
        if (parent < 0) continue;
        Vec3 p = ModelObjectPivot(*model, o), q = ModelObjectPivot(*model, uint32_t(parent));
        if (frame.rotate) {
            p = vec3::Mul(ViewRotation, p);
            q = vec3::Mul(ViewRotation, q);
            if (frame.importScale != 1.0f) {
                p = {p.x * frame.importScale, p.y * frame.importScale, p.z * frame.importScale};
                q = {q.x * frame.importScale, q.y * frame.importScale, q.z * frame.importScale};
            }
        }
        const Vec3 d = {p.x - q.x, p.y - q.y, p.z - q.z};
        // The small epsilon keeps the division finite when an object's pivot coincides with its
        // parent's. The direction then comes out as zero.
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) + 1.1920929e-7f;
        const float out[6] = {p.x, p.y, p.z, d.x / length, d.y / length, d.z / length};
        // When several objects match, each writes the same six variables, so the last match wins.
        for (int k = 0; k < 6; ++k) FloatVar(v + k) = out[k];
    }
}

// Runs one of this interpreter's own lines; RunCommonOp runs the shared ones. Returns false
// when the run ends.
bool RunGfxLine(GfxRunFrame& frame, ScriptInstruction& line, GfxObject& self) {
    switch (line.opcode) {
    case kOpExit:
        frame.result = 0;
        return false;
    // A nested run gets its own frame. Its result is ignored, so a child's "exit" does not end
    // this run.
    case kOpCall: RunGfxObjectProcedure(CalledProcedure(line), &self); break;
    case kOpCallBuiltin: {
        // cache2: 0 not looked up, -1 no procedure of that name (the built-in runs), else the
        // procedure.
        if (line.cache2 == 0) {
            const int32_t found = FindProcedure(LineText(line), 0);
            line.cache2 = found != 0 ? found : -1;
        }
        // A cached value of -1 falls through to the built-in. Only a found procedure index, which
        // is positive, is run as a procedure.
        if (line.cache2 > 0) RunProcedure(line.cache2);
        else CallBuiltin(line);
        break;
    }
    // Both age and lifetime are set to -1, which marks the object as finished.
    case kOpDone: self.age = self.lifetime = -1; break;
    // The value is given in seconds and stored in milliseconds. For example, 2.5 becomes 2500.
    case kGfxOpLifetime: self.lifetime = TruncToInt(ExpressionValue(line, frame) * 1000.0f); break;
    case kGfxOp2dSize: {
        const float v = ExpressionValue(line, frame);
        self.size = {v, v, v};
        break;
    }
    case kGfxOpXSize: self.size.x = ExpressionValue(line, frame); break;
    case kGfxOpYSize: self.size.y = ExpressionValue(line, frame); break;
    case kGfxOpZSize: self.size.z = ExpressionValue(line, frame); break;
    case kGfxOpAngleAlpha: EvalExpression(line, &frame.line, &self.angle.x); break;
    case kGfxOpAngleBeta: EvalExpression(line, &frame.line, &self.angle.y); break;
    case kGfxOpAngleGamma: EvalExpression(line, &frame.line, &self.angle.z); break;
    case kGfxOpASpeedAlpha: EvalExpression(line, &frame.line, &self.angularSpeed.x); break;
    case kGfxOpASpeedBeta: EvalExpression(line, &frame.line, &self.angularSpeed.y); break;
    case kGfxOpASpeedGamma: EvalExpression(line, &frame.line, &self.angularSpeed.z); break;
    // "speed" replaces all three components with the literal operands. "pos", below, adds its
    // operands to the position instead.
    case kGfxOpSpeed: self.speed = Operands(line); break;
    case kGfxOpSpeedX: EvalExpression(line, &frame.line, &self.speed.x); break;
    case kGfxOpSpeedY: EvalExpression(line, &frame.line, &self.speed.y); break;
    case kGfxOpSpeedZ: EvalExpression(line, &frame.line, &self.speed.z); break;
    case kGfxOpAddBaseSpeed:
        self.speed = {self.speed.x + GfxScriptState.spawnVelocity.x, self.speed.y + GfxScriptState.spawnVelocity.y,
                      self.speed.z + GfxScriptState.spawnVelocity.z};
        break;
    case kGfxOpPos:
        self.position = {self.position.x + line.operand[0], self.position.y + line.operand[1],
                         self.position.z + line.operand[2]};
        break;
    case kGfxOpPosX: self.position.x += ExpressionValue(line, frame); break;
    case kGfxOpPosY: self.position.y += ExpressionValue(line, frame); break;
    case kGfxOpPosZ: self.position.z += ExpressionValue(line, frame); break;
    case kGfxOpGravitation:
        // Units per second scaled by the frame's dt and a factor of 128, so the pull stays the
        // same at any frame rate. A downward pull lowers speed.y.
        self.speed.y -= WindOrGravity(line.operand[0], GameVars.gforce) * FrameTime.dt * 128.0f;
        break;
    case kGfxOpWindX: self.speed.x -= WindOrGravity(line.operand[0], 0.0f) * FrameTime.dt * 128.0f; break;
    case kGfxOpWindZ: self.speed.z -= WindOrGravity(line.operand[0], 0.0f) * FrameTime.dt * 128.0f; break;
    case kGfxOpGetId: self.id = static_cast<uint16_t>(NextGfxId()); break;
    case kGfxOpMergable: self.flags |= kGfxMergable; break;
    case kGfxOpSortDepend: self.flags |= kGfxSortDepend; break;
    case kGfxOpAlwaysRender: self.flags |= kGfxAlwaysRender; break;
    case kOpShaderSectionMark: self.flags |= kGfxPostRender; break;
    case kGfxOpPhysicCreate: {
        self.body = 0;
        const int32_t body = SpawnPhysicsItem(LineText(line), self.position);
        // The body slot is stored plus one, so 0 means no body even though slot 0 is valid.
        // "physic_throw" subtracts the one again.
        if (body >= 0) self.body = body + 1;
        break;
    }
    case kGfxOpPhysicThrow:
        if (self.body > 0) {
            const Vec3 d = HostPlayerDirection();
            ThrowPhysicsBody(self.body - 1, {d.x * 25.0f, d.y * 25.0f, d.z * 25.0f}, 0.01f);
        }
        break;
    case kGfxOpAttachDamageModel:
    case kGfxOpAttachDamageModel0: {
        const bool plain = line.opcode == kGfxOpAttachDamageModel0;
        // The "0" variant always uses angle pi and operand 0. The other draws a random angle from
        // 0 to 360 degrees and converts it to radians.
        const float angle = plain ? kPi : RandomFloat(360.0f) * kDegreesToRadians;
        AttachDecalModel(self.model, self.position, {self.size.x, self.size.x, self.size.x},
                         plain ? 0.0f : line.operand[0], angle);
        // Without a model after the attach, the object has nothing to show, so the run ends and
        // the object goes.
        if (!self.model) {
            frame.result = 0;
            return false;
        }
        break;
    }
    case kGfxOpAttachBodyPart: {
        Vec3 offset;
        // The body-part selectors come from the engine's param1 variable and the one after it. The
        // returned offset then moves the object.
        if (!AttachBodyPartModel(self.model, TruncToInt(FloatVar(EngineVarIndexes.param1)),
                                 TruncToInt(FloatVar(EngineVarIndexes.param1 + 1)), offset)) {
            frame.result = 0;
            return false;
        }
        self.position = {self.position.x + offset.x, self.position.y + offset.y, self.position.z + offset.z};
        break;
    }
    case kGfxOpRadialDamage:
        MakeRadialDamage(self.position, line.operand[0], line.operand[1], TruncToInt(line.operand[2]), 1);
        break;
    case kGfxOpCheckCollision:
    case kGfxOpCheckCollisionM:
    case kGfxOpCheckWaterHit: GfxScriptState.collisionMode = line.opcode; break;
    case kGfxOpReflect: GfxScriptState.reflection = Operands(line); break;
    case kGfxOpDirection: GfxScriptState.direction = Operands(line); break;
    case kGfxOpBox: frame.box = Operands(line); break;
    case kGfxOpFrequency:
        // Converts spawns per second into a period. For example, 4 gives 250 ms. Rates of 0.001 or
        // less give 0, so spawns fire on every run.
        frame.spawnPeriodMs = line.operand[0] > 0.001f ? TruncToInt(1000.0f / line.operand[0]) : 0;
        break;
    case kGfxOpCreateLight:
        if (SpawnDue(frame, self)) AddProcedureLight(LineText(line), SpawnPoint(frame, self), 0);
        break;
    case kGfxOpCreateGfx:
        if (SpawnDue(frame, self)) {
            // A cache of 0 means the type name has not been looked up yet. The index is resolved
            // once per line and kept.
            if (line.cache == 0) line.cache = GetGfxObjectIndex(LineText(line));
            const int32_t t = SpawnGfxObjectByType(line.cache, SpawnPoint(frame, self));
            if (t >= 0) {
                GfxObject& child = GfxObjects.objects[t];
                // The child inherits the parent's hit sector, group and path, so it rides the same
                // moving group as its parent.
                child.hitSector = self.hitSector;
                child.hitGroup = self.hitGroup;
                child.path = self.path;
            }
        }
        break;
    case kGfxOpCreateGame:
        if (SpawnDue(frame, self)) {
            if (line.cache == 0) line.cache = GetGfxObjectIndex(LineText(line));
            SpawnGameObjectFrom(self, line.cache, SpawnPoint(frame, self));
        }
        break;
    case kGfxOpCreateVoice:
        if (SpawnDue(frame, self)) {
            int32_t volume = TruncToInt(line.operand[0] * 255.0f);
            // The operand is a 0–1 fraction. For example, 0.5 gives 127. Both 0 and values above
            // 255 become full volume 255.
            if (volume == 0 || volume > 255) volume = 255;
            // Only text naming a .wav file selects a new resource. Otherwise the wave selected
            // earlier is the one played.
            if (std::strstr(LineText(line), ".wav")) SelectScriptResource(kOpWav, LineText(line), &line.cache);
            const Vec3 p = SpawnPoint(frame, self);
            if (const Sample* sample = CurrentSample())
                PlayVoice3D(sample, p.x, p.y, p.z, volume, VoiceKey(self), line.operand[2], line.operand[1], 0, 0);
        }
        break;
    case kGfxOpStopVoice:
        if (const Sample* sample = CurrentSample()) AudioStopVoice(sample, VoiceKey(self));
        break;
    case kGfxOpModelObj:
        std::snprintf(frame.modelObject, sizeof frame.modelObject, "%s", ResolveStringOperand(line));
        break;
    case kGfxOpUsePreRotate: {
        const int32_t v = GetVarIndex(LineText(line));
        // Three consecutive variables give the rotation angles. Index 0 or too few variables leave
        // rotation off.
        if (v != 0 && v + 2 < ScriptFloatVars.count) {
            SetViewRotation(FloatVar(v), FloatVar(v + 1), FloatVar(v + 2));
            frame.rotate = true;
        }
        break;
    }
    case kGfxOpUsePreScale: frame.importScale = line.operand[0]; break;
    case kGfxOpImportObjPos: ImportObjectPositions(frame, line); break;
    default: break;
    }
    return true;
}

} // namespace

int32_t RunGfxObjectProcedure(int32_t index, GfxObject* self) {
    // Rejects a null object, index 0 and indexes outside both the table's count and its capacity.
    if (!self || index <= 0 || index >= Procedures.count || index >= kProcedureCapacity) return 0;
    ScriptProcedure& procedure = Procedures.records[index];
    if (procedure.lineCount <= 0 || !procedure.lines || (procedure.flags & kProcedureLocked)) return 0;
    if (gDepth >= kProcedureCallDepthLimit) {
        printlogef("Script call depth exceeded: %s", procedure.name);
        return 0;
    }
    ++gDepth;
    // The current procedure is restored after the run, so a nested call hands it back to its
    // caller.
    ScriptProcedure* saved = CurrentProcedure;
    CurrentProcedure = &procedure;
    GfxRunFrame frame;
    // Lines handled by RunCommonOp may move frame.line. The bounds test ends the run when a jump
    // leaves the procedure, and the lines pointer is rechecked on each pass.
    for (frame.line = 0; frame.line >= 0 && frame.line < procedure.lineCount && procedure.lines; ++frame.line) {
        ScriptInstruction& line = procedure.lines[frame.line];
        if (!RunCommonOp<kGfxRules>(procedure, frame.line, line, [&] { return RunGfxLine(frame, line, *self); }))
            break;
    }
    CurrentProcedure = saved;
    --gDepth;
    return frame.result;
}
