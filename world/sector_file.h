// The ".csf" sector file: a chunk file holding sector pieces and the names of the textures
// they use. LoadSectorFile reads the pieces into consecutive records of `Sectors`, registers
// the file in SectorFiles, builds the pieces and resolves their textures.
//
// A damaged file halts with "Incorrect sector file: <path> (<what>)"; nothing is ever written
// outside a table or array. Main thread only, during the area load.
#pragma once

#include <cstdint>

#include "world/sector.h"

// Top-level chunks.
constexpr uint32_t kCsfPiece = 1;         // sub-chunks up to the end mark; size not used
constexpr uint32_t kCsfTextureCount = 2;  // u32 N
constexpr uint32_t kCsfTextureNames = 3;  // N x 64 bytes

// Sub-chunks of a piece.
enum CsfSubChunk : uint32_t {
    // Section headers: their size is not used, the next header follows directly.
    kCsfSectionHeader = 0x1002,
    kCsfSectionLights = 0x1040,
    kCsfSectionObjects = 0x1300,
    kCsfSectionEmitters = 0x1400,
    kCsfSectionGeometry = 0x2000,
    kCsfSectionFaces = 0x2100,
    // One field each, at most the field's width.
    kCsfName = 0x1003,
    kCsfAmbientName = 0x1004,
    kCsfProperties = 0x1005,
    kCsfSoundEnvironment = 0x1006,
    kCsfLightCount = 0x1008,
    kCsfObjectCount = 0x1009,
    kCsfGroupCount = 0x100a,
    kCsfEmitterCount = 0x100b,
    kCsfFaceCount = 0x2011,
    kCsfVertexCount = 0x2012,
    kCsfCorners = 0x2013,  // allocates the arrays, then faces x 4 u32 vertex indices
    // Vertex and face arrays.
    kCsfPositions = 0x2023,
    kCsfFaceFlags = 0x2017,
    kCsfShaderWords = 0x201a,
    kCsfFaceWords = 0x2018,
    kCsfCornerColors = 0x201b,
    kCsfTextureNumbers = 0x201c,
    kCsfLightMapNumbers = 0x201d,
    kCsfUvs = 0x2020,
    kCsfLightMapUvs = 0x2021,
    kCsfThirdUvs = 0x2022,
    // Lights.
    kCsfLightField1 = 0x1041,
    kCsfLightField2 = 0x1043,
    kCsfLightField3 = 0x1044,
    kCsfLightField4 = 0x1046,
    kCsfLightField5 = 0x1047,
    kCsfLightField6 = 0x1048,
    kCsfLightField7 = 0x1049,
    // Groups, from group 1.
    kCsfGroupName = 0x1060,
    kCsfGroupFlags = 0x1061,
    kCsfGroupPivot = 0x1062,
    kCsfGroupMatrix = 0x1063,
    kCsfGroupWord1 = 0x1070,
    kCsfGroupWord2 = 0x1071,
    kCsfGroupWord3 = 0x1072,
    // Placed objects.
    kCsfObjectType = 0x1301,
    kCsfObjectWord1 = 0x1304,
    kCsfObjectPosition = 0x1302,
    kCsfObjectMatrix = 0x1303,
    kCsfObjectFlags = 0x1305,
    kCsfObjectYaw = 0x1306,
    kCsfObjectParam1 = 0x1309,
    kCsfObjectParam2 = 0x130a,
    kCsfObjectGroupId = 0x1312,
    kCsfObjectGameMode = 0x130b,
    kCsfObjectSkillMask = 0x130c,
    kCsfObjectAngle2 = 0x1307,
    kCsfObjectAngle3 = 0x1308,
    kCsfObjectVariant = 0x130d,
    kCsfObjectAnimSlot = 0x130e,
    kCsfObjectValue = 0x130f,
    kCsfObjectText = 0x1310,
    kCsfObjectItem = 0x1311,
    // Emitters.
    kCsfEmitterRotation = 0x1406,
    kCsfEmitterPosition = 0x1405,
    kCsfEmitterFlags = 0x1407,
    kCsfEmitterName = 0x1401,
    kCsfEmitterText1 = 0x140d,
    kCsfEmitterText2 = 0x140e,
    kCsfEmitterText3 = 0x1415,
    kCsfEmitterText4 = 0x1416,
    kCsfEmitterText5 = 0x1417,
    kCsfEmitterText6 = 0x1418,
    kCsfEmitterText7 = 0x1419,
    kCsfEmitterText8 = 0x1402,
    kCsfEmitterWord1 = 0x140f,
    kCsfEmitterWord2 = 0x1403,
    kCsfEmitterWord3 = 0x1404,
    kCsfEmitterWord4 = 0x1412,
    kCsfEmitterWord5 = 0x1413,
    kCsfEmitterWord6 = 0x1410,
    kCsfEmitterWord7 = 0x1411,
    kCsfEmitterWord8 = 0x140a,
    kCsfEmitterWord9 = 0x140b,
    kCsfEmitterWord10 = 0x1409,
    kCsfEmitterWord11 = 0x140c,
    kCsfEmitterBox = 0x1408,
    kCsfEmitterLightValues = 0x1414,
    // AI path nodes.
    kCsfAiUnused = 0x1500,
    kCsfAiNodeCount = 0x1501,
    kCsfAiPositions = 0x1502,  // allocates the node and link arrays
    kCsfAiNames = 0x1509,
    kCsfAiWord1 = 0x1504,
    kCsfAiWord2 = 0x1505,
    kCsfAiWord3 = 0x1508,
    kCsfAiWord4 = 0x1506,
    kCsfAiWord5 = 0x1507,
    kCsfAiWord6 = 0x1503,
    kCsfAiText = 0x150a,
    kCsfAiWord7 = 0x150b,
    // Light map of the piece.
    kCsfLightMapUnused = 0x1601,
    kCsfLightMap = 0x1602,  // its children follow; the first other id ends it
    kCsfLightMapWidth = 0x1603,
    kCsfLightMapHeight = 0x1604,
    kCsfLightMapTexels = 0x1605,  // width x height x 4 bytes, A8R8G8B8; after the size
    kCsfPieceEnd = 0x3000,
};

// Reads the file, registers it in SectorFiles and builds its pieces. A missing file or one
// that does not start with "UBFC" is skipped without a message.
void LoadSectorFile(const char* path);

// Frees every array of the record, the lists of its subsectors and groups and its AI
// arrays, and clears the pointers. Counts stay.
void FreeSector(Sector& sector);
