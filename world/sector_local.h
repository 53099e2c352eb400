// What only the world folder itself uses of the sector pieces: the file's and the build's flag
// bits, the area's light-map records and the build's helpers.
#pragma once

#include "world/sector.h"
#include "world/texture_image.h"

constexpr int kMaxSectorGroups = 63;      // groups 1..63 come from the file
constexpr int32_t kMaxSectorElements = 40960;  // vertices or faces a piece
constexpr uint16_t kNoShaderFace = 65535;

// Sector flags.
constexpr uint32_t kSectorNoSubsectorSplit = 0x20;
constexpr uint32_t kSectorHasPortals = 0x100;
constexpr uint32_t kSectorHasWater = 0x200;
constexpr uint32_t kSectorMerged = 0x10000;         // placement keeps the second origin
constexpr uint32_t kSectorLightMapFallback = 0x1000000;  // file: light-map fallback; build: kind-10 group
constexpr uint32_t kSectorUndrawnEmitters = 0x2000000;

// Face flags.
constexpr uint32_t kFaceInvertedBits = 0x1E;     // 0x02..0x10 are stored inverted in the file
constexpr uint32_t kFaceLockedGroup = 0x40000000;
constexpr int kFaceKindShift = 8;                // 6 bits: 7 water, 10 marks its group
constexpr int kFaceGroupShift = 24;              // 6 bits: group number
constexpr uint32_t kFaceKindWater = 7;
constexpr uint32_t kFaceKindGroupMark = 10;

inline uint32_t FaceKind(uint32_t flags) { return (flags >> kFaceKindShift) & 0x3F; }
inline uint32_t FaceGroup(uint32_t flags) { return (flags >> kFaceGroupShift) & 0x3F; }

// Per-face word: the face is the light-map reference of a fallback piece.
constexpr uint32_t kFaceLightMapReference = 0x8000;

// Group flags.
constexpr uint32_t kGroupStair = 0x1;
constexpr uint32_t kGroupManaged = 0x8;
constexpr uint32_t kGroupLocked = 0x20;
constexpr uint32_t kGroupFirstFaceMarked = 0x8000;

// Placed-object flags.
constexpr uint32_t kObjectFullHealth = 0x0800;
constexpr uint32_t kObjectSpawnFlag = 0x1000;

// Record 0 is the default light map made at engine start; the area's light maps follow from
// record 1. `next` is the next free record.

// True when the determinant lies strictly between 0.9 and 1.1.
bool IsRotationMatrix(const Mat3& m);
