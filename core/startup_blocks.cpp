/*
 * Defines the start-up blocks, tables and saved counts the header declares; TerrainColorBuffer
 * starts null.
 */
#include "core/startup_blocks.h"

StartPlaceRecord ExternalStartPlace;
uint8_t* TerrainColorBuffer = nullptr;
Mesh GlassMesh;
int32_t RandomTable[kRandomTableSize];
float WaveSinTable[kWaveTableSize];
float WaveCosTable[kWaveTableSize];
uint32_t LightColorBuffer[kLightColorBufferSize];
StartupCountsRecord StartupCounts;
