// The hardware-path meshes: sector and model geometry welded into unique vertices, kept in
// device vertex and index buffers and split into material groups (the per-frame update:
// render/tnl_upload.h). Main thread only.
#pragma once

#include <cstdint>

#include "render/device_state_local.h"
#include "render/tnl_upload.h"
#include "world/world.h"

// One run of consecutive triangles drawn with one texture-stage set-up.
struct MaterialGroup {
    uint16_t textures[8];      // image id of each stage (ids from 1024 are light maps)
    uint16_t kinds[8];         // stage kind of each stage
    uint16_t texCoordSets[8];  // texture-coordinate set named by each stage
    int32_t triangleCount;
    int32_t firstIndex;        // of the group's first index in the index buffer
    uint16_t stageCount;
    uint16_t material;         // shader index (0 for models)
    int32_t lowestVertex;      // smallest and largest vertex index the group uses
    int32_t highestVertex;
};

constexpr int kMaxMaterialGroups = 319;
constexpr uint32_t kTnlUnloadable = 4;  // the mesh made no vertices; never tried again
constexpr int32_t kMaxSectorTnlVertices = 639994;
constexpr int32_t kMaxModelTnlVertices = 65000;
constexpr int32_t kSectorIndexHalt = 319994;
constexpr int32_t kModelIndexHalt = 319992;
constexpr int32_t kIndex16Limit = 65001;  // from this many indices the buffer is 32-bit

// A mesh's buffers and groups. Streams of a sector: position, normal, colour and four
// texture-coordinate layers; of a model the layers 2 and 3 stay absent.
struct TnlMesh {
    uint32_t flags;
    MeshStreamSet streams;
    int32_t vertexCount;
    int32_t indexCount;
    uint16_t* vertexOrigins;  // per mesh vertex the source vertex (EngineMemory), or null
    int32_t* triangleFaces;   // sectors: per triangle of the index buffer its face (EngineMemory), or null
    int32_t groupCount;
    int32_t firstPassGroupCount;
    MaterialGroup groups[kMaxMaterialGroups];
    // Sectors: the first mesh vertex and the vertex count of each sector group.
    int32_t groupFirst[kSectorGroupSlots];
    int32_t groupVertexCount[kSectorGroupSlots];
};

// One mesh per sector record, by its index in Sectors.
extern TnlMesh TnlSectorMeshes[kMaxSectors];

// The mesh of a sector record, or null for a record outside the table.
TnlMesh* SectorTnlMesh(const Sector& sector);
// True while the mesh holds its buffers.
inline bool TnlMeshUploaded(const TnlMesh& mesh) { return mesh.streams.positions.buffer != nullptr; }

// Builds the sector's buffers and material groups; false (nothing built) without a device
// or when the sector has no drawable face, which marks it unloadable.
bool UploadSectorTNL(Sector& sector);
// Orders the sector's mesh vertices by group and records each group's range.
void ResortSectorVertices(Sector& sector, int32_t vertexCount, int32_t indexCount);
// Rewrites the positions of one group's mesh vertices; false when the sector has no buffers
// or the lock fails (the move then waits for the next upload).
bool UpdateMovingGroupsTNL(Sector& sector, int32_t group);
// At renderer start while "r.tnl": uploads every loaded sector ("res: Uploading sector %s
// ok/failure").
void UploadSectorsAtStart();
// The device's buffers were released: every mesh forgets them and its vertex origin table,
// and is uploaded again when next drawn.
void ForgetTnlMeshes();
// A shared stream set of 16384 vertices and 49152 indices, made once.
bool CreateSharedStreams();

// The meshes of the models drawn on the hardware path; a model names its slot by its
// renderHandle, and the slot names its model back (with the arrays and counts it was built
// from). When every slot is taken the one used longest ago is given to the next model.
constexpr int32_t kMaxTnlModels = 256;
struct TnlModelSlot {
    const Model* owner;  // null: free
    const void* faces;
    const void* positions;
    uint32_t faceCount;
    uint32_t vertexCount;
    uint32_t lastUse;
    TnlMesh mesh;
};
extern TnlModelSlot TnlModelMeshes[kMaxTnlModels];
// The model's slot, or null while it has none.
TnlModelSlot* ModelTnlSlot(const Model& model);
// Builds the model's buffers and groups; false (nothing to draw) without a device, when every
// slot is taken or when the model has no face to draw, which marks it unloadable.
bool UploadModelTNL(Model& model);
// Rewrites the position and normal streams from the model's working vertices and normals;
// false while the model has no buffers or a lock fails.
bool UpdateAnimatedModelTNL(Model& model);
void ForgetTnlModelMeshes();
