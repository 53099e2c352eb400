// The ".map" file of an area: a header with the light colours and the nine terrain layers,
// each stored raw or as a PackBits stream. Main thread, during the area load.
#pragma once

#include <cstddef>
#include <cstdint>

struct ByteSource;

// The version word's top byte; the lower 24 bits are not examined.
constexpr uint32_t kAreaFileVersion = 4;
// Stored layers above this size (the largest raw layer) are refused.
constexpr uint32_t kMaxStoredLayerSize = 16u << 20;

// Reads the header and the nine layers into the terrain tables, computes MapLightColor and
// fills TerrainColorMap with grey. Fatal: "Error opening map file." when the file does not
// open, "Incorrect file version.", "Error reading map file." for a short file or a stored
// layer above 16 MB.
void ReadMapFile(const char* path);

// One layer: its stored size, then the raw grid (when the size is cells x unit) or a PackBits
// stream. False when the file is short or the size is refused.
bool ReadPackedLayer(ByteSource& file, void* destination, uint32_t cells, uint32_t unit);

// Expands a PackBits stream over units of `unit` bytes (2 or 4; anything else works on
// bytes) into at most `cells` units. Stops at the end of the source, also inside a run that
// claims more than is left, and when the destination is full. Returns 1.
int UnpackLayer(const uint8_t* source, size_t sourceSize, uint32_t unit, void* destination,
                uint32_t cells);

// Per channel (cA / 2) x factor / 255, then plus cB / 2, kept within 0..255; grey is the
// mean of the three.
void ComputeMapLightColor(uint32_t colorA, uint32_t colorB, int32_t factor);
