// Effect objects ("gfx objects"): their types by name and spawning them.
//
// The effect-object system is not built yet: the type table holds only the names given to
// AddGfxObjectType, and CreateGfxObject does nothing.
#pragma once

#include <cstdint>

#include "core/vector_math.h"

constexpr int kMaxGfxObjectTypes = 511;
constexpr int kGfxObjectTypeNameSize = 64;

// Types are numbered from 1; the count is the next free number (1 when empty).
int32_t GfxObjectTypeCount();
// The lower-case name of type `type` (1..count - 1), null outside.
const char* GfxObjectTypeName(int32_t type);
// Appends a type by name (cut to 63 characters); its number, or 0 when the table is full.
int32_t AddGfxObjectType(const char* name);
// Empties the type table (tests, program start).
void ClearGfxObjectTypes();
// Spawns an object of `type` at `position`; type 0 does nothing.
void CreateGfxObject(int32_t type, const Vec3& position);

// The live effect objects of the main list: their count and the type of object i; none exist
// until the effect-object system arrives.
int32_t LiveGfxObjectCount();
int32_t LiveGfxObjectType(int32_t index);

// The per-frame updates of the effect objects (world logic): the server's and the client's
// lists, then the main list. Nothing until the effect-object system exists.
void UpdateServerGfxObjects();
void UpdateClientGfxObjects();
void UpdateGfxObjects();
