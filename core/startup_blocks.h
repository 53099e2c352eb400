// The blocks and tables made once at start-up that live for the whole run, and the counts
// saved after the start-up scripts. Made by the program's start-up; read everywhere.
#pragma once

#include <cstdint>

#include "core/memory.h"

// A start position given on the command line ("x=", "y="), used by the birth-place choice.
struct StartPlaceRecord {
    int32_t flag = 0;
    float x = 131072.0f;
    float y = 0.0f;
    float z = 131072.0f;
};
extern StartPlaceRecord ExternalStartPlace;

// Start-up blocks and tables that live for the whole run.
constexpr int kTerrainColorBufferSize = 1 << 20;
constexpr int kRandomTableSize = 1024;
constexpr int kWaveTableSize = 1024;
constexpr int kLightColorBufferSize = 2048;
extern uint8_t* TerrainColorBuffer;
extern Mesh GlassMesh;  // the glass particles: 4096 faces, 16384 vertices
extern int32_t RandomTable[kRandomTableSize];   // 0..1024
extern float WaveSinTable[kWaveTableSize];      // sin(k * 2 pi / 512): two full turns
extern float WaveCosTable[kWaveTableSize];
extern uint32_t LightColorBuffer[kLightColorBufferSize];

// Where bounding boxes start accumulating: each minimum 1024000, each maximum -1024000.
struct BoxRecord {
    float x1, x2, y1, y2, z1, z2;
};
constexpr BoxRecord kInvertedStartBox = {1024000.0f, -1024000.0f, 1024000.0f,
                                         -1024000.0f, 1024000.0f, -1024000.0f};

// The counts saved after the start-up scripts, which releasing an area restores.
struct StartupCountsRecord {
    uint32_t stringBufferFill;
    int32_t floatVars;
    int32_t stringVars;
    int32_t commandNames;
    int32_t procedures;  // the next free procedure number
    int32_t shaders;
    int32_t entityTypes;
};
extern StartupCountsRecord StartupCounts;
