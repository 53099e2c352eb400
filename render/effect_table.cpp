/*
 * Keeps a fixed table of up to kMaxEffects compiled effects, found by a linear name search. A
 * second list holds the names that failed, so each is tried and reported once. LoadEffect fills
 * the next free entry through d3dLoadEffectFile. The d3d wrappers forward to the device and store
 * its result in lastResult. ReleaseEffects releases every entry, unbinds them from the shader
 * records and zeroes both lists, so names then load afresh.
 */
#include "render/effect_table_local.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "platform/platform.h"
#include "render/device_state_local.h"
#include "render/shader_commands_local.h"
#include "script/script.h"

EffectWrapper EffectTable[kMaxEffects];
char EffectNames[kMaxEffects][kEffectNameSize];
char FailedEffectNames[kMaxEffects][kEffectNameSize];
EffectsRecord Effects;

// Only the device pointer is cleared; the other fields stay as they are.
void d3dInitEffect(EffectWrapper& w) { w.device = nullptr; }
void d3dSetEffectDevice(EffectWrapper& w, gfx::Device* device) { w.device = device; }

bool d3dLoadEffectFile(EffectWrapper& w, const char* path) {
    // Cleared first so that every failure leaves the wrapper without an effect.
    w.effect = nullptr;
    w.techniqueName = nullptr;
    if (!w.device) return false;
    // Any path containing "vsh" is refused, even when it appears in a directory name.
    if (std::strstr(path, "vsh")) {
        // An entry without an effect would later be begun as one.
        w.lastResult = gfx::kErrInvalidCall;
        printlogf("effect %s: vertex-shader files are not effects", path);
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(path, bytes)) {
        w.lastResult = gfx::kErrNotFound;
        printlogf("effect %s: file not found", path);
        return false;
    }
    char log[1024] = {};
    gfx::Effect* effect = nullptr;
    w.lastResult = w.device->CreateEffect(reinterpret_cast<const char*>(bytes.data()), bytes.size(), &effect, log,
                                          sizeof log);
    if (w.lastResult != gfx::kOk || !effect) {
        printlogf("effect %s: %s", path, log);
        return false;
    }
    w.effect = effect;
    // A failed validation releases the compiled effect without a log line.
    w.techniqueName = w.device->EffectTechniqueName(effect);
    w.lastResult = w.device->ValidateEffect(effect);
    if (w.lastResult != gfx::kOk) {
        d3dReleaseEffect(w);
        return false;
    }
    return true;
}

bool d3dBeginEffect(EffectWrapper& w, uint32_t* passes) {
    // Without an effect these return false and leave lastResult unchanged.
    if (!w.effect) return false;
    w.lastResult = w.device->BeginEffect(w.effect, passes);
    return w.lastResult == gfx::kOk;
}
bool d3dBeginEffectPass(EffectWrapper& w, uint32_t pass) {
    if (!w.effect) return false;
    w.lastResult = w.device->BeginEffectPass(w.effect, pass);
    return w.lastResult == gfx::kOk;
}
bool d3dEndEffect(EffectWrapper& w) {
    if (!w.effect) return false;
    w.lastResult = w.device->EndEffect(w.effect);
    return w.lastResult == gfx::kOk;
}
bool d3dReleaseEffect(EffectWrapper& w) {
    // Always clears the wrapper and returns true, even without a device.
    if (w.effect && w.device) w.device->ReleaseEffect(w.effect);
    w.effect = nullptr;
    w.techniqueName = nullptr;
    return true;
}

namespace {

void ReportEffect(const char* name, bool ok) {
    char line[128];
    // The name is cut to 64 characters to fit the 128-byte line.
    std::snprintf(line, sizeof line, "Loading effect: %.64s /%s", name, ok ? "ok" : "failure");
    addmessage(line, 0xFFFFFFFF);
}

bool KnownFailure(const char* name) {
    for (int i = 0; i < Effects.failedEffectCount; ++i)
        if (std::strcmp(FailedEffectNames[i], name) == 0) return true;
    return false;
}

void RememberFailure(const char* name) {
    // A name the list cannot hold is not remembered, so it fails and is reported again on every
    // call.
    if (Effects.failedEffectCount == kMaxEffects || std::strlen(name) >= kEffectNameSize) return;
    std::strcpy(FailedEffectNames[Effects.failedEffectCount++], name);
}

// The released effects stay named in no shader record, so the next draw loads and binds
// them again.
void ForgetShaderEffects() {
    for (ScriptProcedure& shader : Shaders.records) {
        shader.flags &= ~kShaderDefaultEffects;
        for (void*& effect : shader.effects) effect = nullptr;
        shader.effectCount = 0;
    }
}

} // namespace

EffectWrapper* LoadEffect(const char* name) {
    if (!name) return nullptr;
    for (int i = 0; i < Effects.effectCount; ++i)
        if (std::strcmp(EffectNames[i], name) == 0) return &EffectTable[i];
    if (KnownFailure(name)) return nullptr;
    if (Effects.effectCount == kMaxEffects || std::strlen(name) >= kEffectNameSize || !DeviceState.device) {
        ReportEffect(name, false);
        RememberFailure(name);
        return nullptr;
    }
    // effectCount advances only on success; a failed load clears the name and the slot is reused.
    EffectWrapper& entry = EffectTable[Effects.effectCount];
    std::strcpy(EffectNames[Effects.effectCount], name);
    d3dSetEffectDevice(entry, DeviceState.device);
    char path[96];
    // The prefix is 23 characters, so any accepted name of up to 31 fits in 96.
    std::snprintf(path, sizeof path, "data\\scripts\\shadersfx\\%s", name);
    if (!d3dLoadEffectFile(entry, path)) {
        EffectNames[Effects.effectCount][0] = '\0';
        ReportEffect(name, false);
        RememberFailure(name);
        return nullptr;
    }
    ++Effects.effectCount;
    ReportEffect(name, true);
    return &entry;
}

void ReleaseEffects() {
    // Without a device nothing is released, but the table is still zeroed.
    if (DeviceState.device)
        for (int i = 0; i < Effects.effectCount; ++i) d3dReleaseEffect(EffectTable[i]);
    ForgetShaderEffects();
    // Zeroing drops each wrapper's device pointer too; LoadEffect sets it again per entry.
    std::memset(EffectTable, 0, sizeof EffectTable);
    std::memset(EffectNames, 0, sizeof EffectNames);
    std::memset(FailedEffectNames, 0, sizeof FailedEffectNames);
    Effects.effectCount = 0;
    Effects.failedEffectCount = 0;
}
