// Running the sector pieces' emitters: the load-time precache of their names, group offsets
// and light faces, and the per-frame on/off cycle that runs sound procedures, adds lights
// and spawns effect objects. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

struct Sector;

// Emitter flags.
constexpr uint32_t kEmitterSound = 0x1;
constexpr uint32_t kEmitterEffects = 0x2;
constexpr uint32_t kEmitterLight = 0x4;
constexpr uint32_t kEmitterSoundLocked = 0x10;
constexpr uint32_t kEmitterEffectsLocked = 0x20;
constexpr uint32_t kEmitterLightLocked = 0x40;
constexpr uint32_t kEmitterAllLocked = 0x70;
constexpr uint32_t kEmitterPrecacheLight = 0x80;
constexpr uint32_t kEmitterSoundWhileOn = 0x100;
constexpr uint32_t kEmitterEffectsWhileOn = 0x200;
constexpr uint32_t kEmitterLightWhileOn = 0x400;
constexpr uint32_t kEmitterSoundAtSwitchOn = 0x800;
constexpr uint32_t kEmitterOneShot = 0x1000;
constexpr uint32_t kEmitterNoPath = 0x2000;
constexpr uint32_t kEmitterOff = 0x10000;

// Limits of one precached light.
constexpr int kPrecacheFaceLimit = 16000;
constexpr int kPrecacheVertexLimit = 65500;
constexpr char kPrecacheGroupName[] = "_precashed";

// True when a period of `periodMs` ends in this frame of the game clock: (G + p) / p differs
// from (G - m + p) / p. A period of 0 ms or less ends in every frame.
bool PeriodEndsThisFrame(int32_t periodMs, const FrameTimeRecord& time);
// False for 0.0, true at or below 0.001, else the period test with 1000 / f ms.
bool PeriodElapsed(float frequency, const FrameTimeRecord& time);

// Once per area load, after the terrain map: resolves the emitters' names, turns attached
// emitters' positions into their group's rest frame and precaches the faces of lights with
// flag 0x80 into a new "_precashed" group of their piece. Halts on the precache limits.
void PrecashEmitters();
// Once a frame, from the world logic: runs the emitters of the drawn pieces and of the pieces
// with emitters that run undrawn.
void RunEmitters(const FrameTimeRecord& time);

// Index of the first emitter of `sector` from `first` on named exactly `name`; -1 when none
// or for a null name.
int32_t FindEmitter(const Sector& sector, const char* name, int32_t first);
