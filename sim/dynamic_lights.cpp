/*
 * Keeps the table of dynamic lights, fills new light records by running a light procedure's lines
 * one by one, and fades and removes the lights each frame. AddProcedureLight finds "<name>.init",
 * EvalLightProcedure runs its lines into the shared LightBeingBuilt record, and AddDynamicLight
 * appends a copy of it. AddDynamicLightFromData builds the same kind of record from a nine-float
 * block. AgeDynamicLights advances each light's age and scales its colour from baseColour. It
 * removes an expired light by moving the last light into its slot, so indices shift and a hint
 * passed to FindDynamicLight can go stale.
 */
#include "sim/dynamic_lights.h"

#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "net/net.h"
#include "render/render.h"
#include "script/script.h"

DynamicLightTable DynamicLights;
// Scratch record that AddProcedureLight and AddDynamicLightFromData overwrite on every call.
DynamicLight LightBeingBuilt;

namespace {

// The light lines of the procedure compiler's keyword table.
enum LightOpcode : uint32_t {
    kLightOpColour = 22,
    // The three channel opcodes must stay consecutive, because RunLightLine subtracts
    // kLightOpColourR to get the channel.
    kLightOpColourR = 23,
    kLightOpColourG = 24,
    kLightOpColourB = 25,
    kLightOpRadius = 301,
    kLightOpInTime = 302,
    kLightOpOutTime = 303,
    kLightOpDirectionX = 306,
    kLightOpDirectionY = 307,
    kLightOpDirectionZ = 308,
};

// Passes the loop index by pointer so the expression evaluator can move it. The result stays 0 if
// the evaluator writes nothing.
float Evaluate(ScriptInstruction& line, int32_t& lineIndex) {
    float value = 0.0f;
    EvalExpression(line, &lineIndex, &value);
    return value;
}

// Applies one procedure line to the light. Colour lines set both colour and baseColour, so a light
// starts at full strength until AgeDynamicLights scales it.
void RunLightLine(ScriptProcedure& procedure, int32_t& i, ScriptInstruction& line, DynamicLight& light) {
    switch (line.opcode) {
    case kLightOpColour:
        // "color" takes its three channels from the line's constant operands, not from evaluated
        // expressions.
        for (int c = 0; c < 3; ++c) light.baseColour[c] = light.colour[c] = line.operand[c];
        break;
    case kLightOpColourR:
    case kLightOpColourG:
    case kLightOpColourB: {
        // The channel is the offset from the red opcode: green gives 1 and blue gives 2.
        const int c = static_cast<int>(line.opcode - kLightOpColourR);
        light.baseColour[c] = light.colour[c] = Evaluate(line, i);
        break;
    }
    case kLightOpRadius: light.radius = Evaluate(line, i); break;
    // The script gives times in seconds and they are stored in ms, so 0.5 becomes 500.
    case kLightOpInTime: light.inTime = Evaluate(line, i) * 1000.0f; break;
    case kLightOpOutTime: light.outTime = Evaluate(line, i) * 1000.0f; break;
    case kLightOpDirectionX: light.direction.x = Evaluate(line, i); break;
    case kLightOpDirectionY: light.direction.y = Evaluate(line, i); break;
    case kLightOpDirectionZ: light.direction.z = Evaluate(line, i); break;
    case kOpSin:
    case kOpTriangle:
    case kOpSawtooth:
    case kOpSRand:
    case kOpRand:
    case kOpMinMax: ApplyWave(line); break;
    case kOpAssignVar:
    case kOpAssignVarIndirect:
    case kOpAssignLocal:
    case kOpAssignLocalIndirect: {
        float discarded = 0.0f;
        // The assigned value goes where AssignmentTarget points; `discarded` is only handed to it
        // and is never read here.
        EvalExpression(line, &i, AssignmentTarget(procedure, line, discarded));
        break;
    }
    default: break;
    }
}

} // namespace

// Resets the light (sector -1) before any check, so an out-of-range procedure or one without lines
// leaves a cleared record.
void EvalLightProcedure(int32_t procedure, DynamicLight& light) {
    light = DynamicLight{};
    light.sector = -1;
    if (procedure <= 0 || procedure >= Procedures.count || procedure >= kProcedureCapacity) return;
    ScriptProcedure& p = Procedures.records[procedure];
    if (p.lineCount <= 0 || !p.lines) return;
    // Expressions and waves evaluated below see the current time in ShaderTime.
    ShaderTime = static_cast<int32_t>(TimeNow());
    // CurrentProcedure is saved and restored, so a caller in the middle of another procedure keeps
    // its own.
    ScriptProcedure* saved = CurrentProcedure;
    CurrentProcedure = &p;
    // The i >= 0 guard matters because evaluation can move i.
    for (int32_t i = 0; i >= 0 && i < p.lineCount && p.lines; ++i) RunLightLine(p, i, p.lines[i], light);
    CurrentProcedure = saved;
}

// Returns the index before the increment, so the first light added to an empty table gets 0.
int32_t AddDynamicLight(const DynamicLight& light) {
    if (!RenderVars.dynlights || DebugVars.theMatrixHasYou || DynamicLights.count >= kMaxDynamicLights) return -1;
    DynamicLights.lights[DynamicLights.count] = light;
    return DynamicLights.count++;
}

int32_t AddProcedureLight(const char* name, const Vec3& position, int32_t key) {
    char procedureName[96];
    // A null name gives just ".init"; snprintf truncates longer names to fit 95 characters.
    std::snprintf(procedureName, sizeof procedureName, "%s.init", name ? name : "");
    const int32_t procedure = FindProcedure(procedureName, 1);
    if (procedure == 0) {
        char text[160];
        std::snprintf(text, sizeof text, "Procedure '%s' not found.", procedureName);
        addmessage(text, kGreyMessageColour);
        return -1;
    }
    // Position, key and procedure are set after evaluation, so the procedure cannot override them.
    EvalLightProcedure(procedure, LightBeingBuilt);
    LightBeingBuilt.position = position;
    LightBeingBuilt.key = key;
    LightBeingBuilt.procedure = procedure;
    // Can still return -1 after a successful evaluation, when the table is full or lights are off.
    return AddDynamicLight(LightBeingBuilt);
}

// The hint is tried first and the scan comes second, so with duplicate keys the hint wins. For
// example, key 7 at both 1 and 3 with hint 3 gives 3.
int32_t FindDynamicLight(int32_t hint, int32_t key) {
    if (hint >= 0 && hint < DynamicLights.count && DynamicLights.lights[hint].key == key) return hint;
    for (int32_t k = 0; k < DynamicLights.count; ++k)
        if (DynamicLights.lights[k].key == key) return k;
    return -1;
}

void AgeDynamicLights() {
    for (int32_t i = 0; i < DynamicLights.count;) {
        DynamicLight& l = DynamicLights.lights[i];
        // A negative in-time holds the light for one frame: the in-time is set to 0 and age and
        // colour are left unchanged.
        if (l.inTime < 0.0f) {
            l.inTime = 0.0f;
            ++i;
            continue;
        }
        float factor;
        // A light whose in plus out time is under 1 ms shows at full colour with age 1. On the
        // next frame its age exceeds the total, so it is removed.
        if (l.age == 0.0f && l.inTime + l.outTime < 1.0f) {
            factor = 1.0f;
            l.age = 1.0f;
        } else {
            l.age += static_cast<float>(FrameTime.ms);
            if (l.inTime + l.outTime < l.age) {
                // Swap-remove without advancing i, so the light moved into slot i is aged this
                // same frame.
                DynamicLights.lights[i] = DynamicLights.lights[DynamicLights.count - 1];
                --DynamicLights.count;
                continue;
            }
            // Example: inTime 200, outTime 400. At age 50 the factor is 0.25; at age 400 it is 1 -
            // 200/400 = 0.5.
            if (l.age < l.inTime) factor = l.age / l.inTime;
            else if (l.outTime <= 0.0f) factor = 1.0f;  // no fade-out: full until removed
            else factor = 1.0f - (l.age - l.inTime) / l.outTime;
        }
        for (int c = 0; c < 3; ++c) l.colour[c] = factor * l.baseColour[c];
        ++i;
    }
}

void ClearDynamicLights() { std::memset(&DynamicLights, 0, sizeof DynamicLights); }

// `data` must hold nine floats: position, radius, three colour channels, in-time and out-time. The
// key stays 0 from the reset.
void AddDynamicLightFromData(const float* data) {
    DynamicLight& l = LightBeingBuilt;
    l = DynamicLight{};
    l.sector = -1;
    l.position = {data[0], data[1], data[2]};
    l.radius = data[3];
    for (int c = 0; c < 3; ++c) l.baseColour[c] = l.colour[c] = data[4 + c];
    l.inTime = data[7];
    l.outTime = data[8];
    AddDynamicLight(l);
}

void DynamicLightAmounts(const DynamicLight& light, float amounts[3]) {
    // Returns the faded current colour, not baseColour.
    for (int c = 0; c < 3; ++c) amounts[c] = light.colour[c];
}
