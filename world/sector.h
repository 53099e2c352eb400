// Sector pieces: the indoor geometry of an area, read from ".csf" sector files, built into
// faces, edges, groups and subsectors, and kept in the fixed table `Sectors` for the life of
// the area. A piece's index in `Sectors` is how every other part names it.
//
// Positions inside a piece are relative to its origin. Records hold counted heap arrays
// (EngineMemory) that FreeSector gives back. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "world/emitter.h"
#include "world/texture_image.h"

constexpr int kMaxSectors = 255;
constexpr int kMaxSectorFiles = 255;
constexpr int kSectorGroupSlots = 64;     // group 0 is the piece's static part
constexpr int kMaxSubsectors = 128;
constexpr int kSectorTextureSlots = 256;  // texture names a file may hold
constexpr int kSectorShaderSlots = 256;
constexpr int kSectorNameSize = 64;
constexpr int kSectorAmbientNameSize = 128;
constexpr int kSectorFileNameSize = 16;   // 15 characters and the terminator

// Face flags.
constexpr uint32_t kFaceFlag01 = 0x01;           // cleared on portals
constexpr uint32_t kFacePortal = 0x20;
constexpr int kFaceShaderShift = 16;             // 8 bits: shader index or portal link
constexpr uint32_t kPortalNoLink = 255;

inline uint32_t FaceShaderBits(uint32_t flags) { return (flags >> kFaceShaderShift) & 0xFF; }

// Group flag: the group motion moved the group's vertices.
constexpr uint32_t kGroupVerticesMoved = 0x1000;

// A six-float box: min x, max x, min y, max y, min z, max z.
struct SectorBox {
    float minX, maxX, minY, maxY, minZ, maxZ;
};
// Minima 1024000, maxima -1024000: the first point added makes it a point.
constexpr SectorBox kEmptySectorBox = {1024000.0f, -1024000.0f, 1024000.0f,
                                       -1024000.0f, 1024000.0f, -1024000.0f};

struct SectorFace {
    uint16_t corners[4];    // vertex indices; a triangle repeats its third corner
    uint32_t sideEdges[4];  // edge indices of sides 0-1, 1-2, 2-3 (2-0), 3-0; a triangle repeats its third
    uint32_t flags;
    uint32_t shaderWord;    // low byte: the shader index after the build
    Vec3 normal;
};

// Sorted by (a << 16) | b. The normal is the normalised sum of the normals of its faces.
struct SectorEdge {
    Vec3 normal;
    uint32_t a;
    uint32_t b;
    int32_t face1;
    int32_t face2;  // -1 for an edge with one face
};
static_assert(sizeof(SectorEdge) == 28);

// Light fields 1 to 7 of the file; their meaning is the renderer's. Field 1 is the position
// relative to the piece.
struct SectorLight {
    Vec3 field1;
    uint32_t field2;
    uint32_t field3;
    Vec3 field4;
    uint16_t field5;
    uint8_t field6;
    uint8_t field7;
};
static_assert(sizeof(SectorLight) == 36);

struct SectorGroup {
    char name[kSectorNameSize];  // lower case after the build
    uint32_t flags;
    uint32_t word;
    int32_t vertexCount;
    uint16_t* vertices;       // increasing vertex indices (counted heap block)
    int32_t trigger;          // trigger attached by the area link, 0 none
    int32_t globalNumber;     // number in GGroups, 0 none
    uint16_t* faces;          // increasing face indices (counted heap block)
    int32_t faceCount;
    Vec3 basePosition;        // the pivot from the file
    Vec3 position;
    Vec3 previousPosition;
    Mat3 baseMatrix;          // from the file, row-major
    Mat3 matrix;
    Mat3 previousMatrix;
    Vec3 motionOffset;
    Mat3 motionRotation;
    Vec3 localCenter;
    Vec3 center;
    float extent;
    uint32_t words[3];        // group words 1 to 3 of the file
    uint8_t reserved[20];
    // The box around the group's vertices as they stand now, in the piece's coordinates
    // (CalcGroupBox); what collision gathering and traces test before the group's faces.
    SectorBox box;
};

// The placed objects of a piece, turned into items, entities and characters by the
// placement code.
struct SectorObject {
    char typeName[32];
    uint32_t word1;
    Vec3 position;       // relative to the piece
    Mat3 matrix;         // identity when the file's matrix is not a rotation
    uint32_t flags;
    int32_t yaw;         // whole degrees
    int32_t param1;      // a character's AI state; an item's first parameter
    int32_t param2;      // the id of a character or entity; an item's second parameter
    uint32_t groupId;
    int32_t gameMode;    // 0: every mode
    uint32_t skillMask;  // 0: every skill
    float angle2;        // degrees
    float angle3;
    uint32_t variantBits;
    int32_t animationSlot;
    int32_t value;
    uint32_t unused1;
    char text[32];       // handler name, or "$" and a script variable name
    char itemName[32];
    uint32_t unused2[2];
};
static_assert(sizeof(SectorObject) == 208);

struct Subsector {
    int32_t faceCount;
    int32_t vertexCount;
    Vec3 center;
    SectorBox box;
    uint16_t* faces;     // counted heap blocks
    uint16_t* vertices;
};

// AI path nodes of the waypoint graph: what the file gives, room for the graph's own state.
struct SectorAiNode {
    Vec3 position;
    char name[64];
    uint32_t words[6];  // node words 1 to 6 of the file
    char text[32];
    uint32_t word7;
    uint8_t graphState[112];
};
static_assert(sizeof(SectorAiNode) == 248);
struct SectorAiLink {
    uint32_t words[12];
};
static_assert(sizeof(SectorAiLink) == 48);

struct Sector {
    char name[kSectorNameSize];  // lower case after the build
    int32_t vertexCount;
    int32_t faceCount;
    int32_t lightCount;
    int32_t edgeCount;
    int32_t groupCount;
    int32_t objectCount;
    int32_t unusedCount;
    int32_t emitterCount;
    uint32_t flags;
    int32_t waterScale;
    uint32_t properties[6];  // the rest of the property block
    SectorBox rawBox;        // non-portal face corners
    SectorBox box;           // raw box widened by 256
    SectorBox lightBox;      // box widened by a further 1512
    SectorBox initialBox;    // the box after the build; placement moves the others
    Vec3 center;
    Vec3 origin;             // where the piece stands in the world
    Vec3 secondOrigin;
    float radius;            // half the box's diagonal
    uint32_t fallback;       // the file's flag 0x1000000, taken before the build

    // Arrays (AllocSectorArrays), one element per vertex, face, light, object or emitter.
    uint32_t* vertexColors;
    Vec3* positions;
    Vec3* secondPositions;
    SectorFace* faces;
    uint32_t* faceWords;
    SectorEdge* edges;         // room for 4 a face
    int32_t* textureNumbers;
    int32_t* lightMapNumbers;  // after the read: a record of SectorLightMaps, or 0
    uint32_t (*savedColors)[4];
    float (*uvs)[8];           // u of the four corners, then v
    float (*lightMapUvs)[8];
    float (*thirdUvs)[8];
    SectorLight* lights;
    float (*faceCenters)[4];   // centre and radius
    SectorObject* objects;
    Emitter* emitters;
    uint32_t (*cornerColors)[4];

    uint16_t textureSlots[kSectorTextureSlots];       // EXT texture slot per texture name
    uint16_t firstFaceByShader[kSectorShaderSlots];  // kNoShaderFace for none
    SectorGroup groups[kSectorGroupSlots];
    int32_t subsectorCount;
    Subsector subsectors[kMaxSubsectors];

    SectorAiNode* aiNodes;
    SectorAiLink* aiLinks;
    int32_t aiNodeCount;
    int32_t aiWord;

    char ambientName[kSectorAmbientNameSize];
    int32_t ambientIndex;
    uint32_t soundEnvironment;

    uint8_t usesMirrorShader;     // some face uses a shader with flag 4
    uint8_t usesMirrorSkyShader;  // some face uses a shader with flag 8
    uint8_t moved;                // motion marks of the group motion
    uint8_t turned;
    int32_t firstMirrorShader;

    Vec3 cellSize;  // subsector grid
    Vec3 cellCount;

    // Owned by other parts; the build leaves them zero, FreeSector gives the blocks back.
    int32_t lockWord;         // "sc.lock"
    uint32_t lastDrawnMs;     // frame-start ms of the last frame that drew the piece
    Vec3* restPositions;      // the group motion's rest copy (counted)
    void* renderBlocks[2];    // the renderer's per-sector blocks (counted)
};

extern Sector Sectors[kMaxSectors];
extern int32_t SectorCount;

struct SectorFileEntry {
    char name[kSectorFileNameSize];  // without folder and extension
    int32_t firstSector;
    int32_t sectorCount;
    Vec3 origin;
    uint32_t lastDrawnMs;  // written by the renderer
};
struct SectorFileTable {
    int32_t count;
    SectorFileEntry files[kMaxSectorFiles];
};
extern SectorFileTable SectorFiles;

// Light-map record 0: 16 x 16 texels, format 21, every texel 0xFF808080. Replaces a
// previous block; a refused allocation halts with "Memory allocation error".
void CreateDefaultSectorLightMap();
void ReleaseDefaultSectorLightMap();
// The image of light-map record `record` (0 the default, 1.. the area's), or null outside the
// table or while the record holds no pixels.
// The sectors' light maps, by the record numbers the faces keep.
constexpr int kSectorLightMapSlots = 256; // record 0 is the engine's default light map
struct SectorLightMapTable {
    TextureImage maps[kSectorLightMapSlots];
    int32_t next;
};
extern SectorLightMapTable SectorLightMaps;
TextureImage* SectorLightMapImage(int32_t record);
// Frees the pixels of records 1 to 255 and restarts the counter at 1.
void ReleaseSectorLightMaps();
// Empties SectorFiles (the game reset before a load).
void ClearSectorFiles();
// The area release: for every record clears its AI node count and the word behind it and
// frees its arrays.
void ReleaseAllSectors();
// The sector tables as a fresh program has them: every piece released and zeroed, no sector
// files, the area's light maps released, group numbers from 1 again.
void ResetSectorTables();

// Widens a six-float box to hold the point.
void BoxAddPoint(SectorBox& box, float x, float y, float z);
