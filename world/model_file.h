// Model files (".cmf"; ".3df" names read from the ".cmf" of the same name) and the Model
// records the renderer draws and the simulation animates, damages and turns into meshes.
//
// A file holds up to four model objects and up to eight texture names. Records and their
// arrays come from EngineMemory. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

constexpr uint32_t kMaxSetModels = 4;
constexpr uint32_t kMaxModelTextures = 8;
constexpr uint32_t kMaxModelObjects = 95;
constexpr uint32_t kMaxModelVertices = 16384;  // room of vertexObjects
constexpr uint32_t kModelObjectNameSize = 32;

struct ModelFace {
    uint16_t corners[3];  // vertex indices
    uint16_t edges[3];    // sides corner 0-1, 1-2, 2-0
    uint16_t uvIndex[3];  // into Model::uvs, one per corner
    uint32_t flags;       // low half from the file's flag words, high half from its high halves
    uint8_t tag;
    uint8_t tagHigh;      // always 0: readers take tag and this byte as one 16-bit value
};

struct ModelObject {
    char name[kModelObjectNameSize];  // NUL-terminated
    uint32_t groupWords[3];
    uint16_t objectWord;
};

struct ModelUv {
    float u, v;
};

struct Model {
    uint32_t textureCount;   // at least 1 after loading
    uint32_t vertexCount;
    uint32_t faceCount;
    uint32_t objectCount;    // at most kMaxModelObjects
    uint32_t param1;
    uint32_t uvCount;
    uint32_t activeFaceCount;
    uint32_t markedFaceCount;  // faces the damage code never cuts
    uint32_t textureSlots[kMaxModelTextures];       // texture table slots
    uint32_t textureFaceCounts[kMaxModelTextures];  // faces drawn with each texture, in order
    uint32_t procedure;      // script procedure named after the file, 0 none
    int32_t furTexture;      // texture whose name contains "fur", -1 none
    uint32_t param2, param3, param4;
    uint32_t edgeCount;
    float radius, radiusSq;  // largest distance of a vertex from the origin
    Vec3* restPositions;     // as loaded
    ModelUv* uvs;            // welded texture coordinates
    float* faceUvs1;         // eight floats a face: (u, v) of corners 0 to 3
    float* faceUvs2;
    ModelFace* faces;
    uint32_t* faceTextures;  // 0 to 7
    Vec3* vertexNormals;
    Vec3* faceNormals;
    Vec3* positions;         // current positions, overwritten by animation and transforms
    MeshEdge* edges;         // room for three a face
    uint8_t vertexObjects[kMaxModelVertices];
    int32_t renderHandle;    // the renderer's; -1 none
    void* renderBlock;       // the renderer's block from EngineMemory, freed with the model
    uint32_t useCount;       // holders; must be 0 on release
    ModelObject restObjects[kMaxModelObjects];
    ModelObject objects[kMaxModelObjects];
    uint32_t objectFirstVertex[kMaxModelObjects];
    uint32_t* vertexWordsA;
    uint32_t* vertexWordsB;
    uint32_t* vertexWordsC;
    uint32_t* vertexWordsD;
    // Capacities the arrays were allocated for; counts read later never exceed them.
    uint32_t faceCapacity, vertexCapacity;
    // How the model is drawn: 0x1000 lit per vertex by the sun and the dynamic lights, 0x2000
    // smooth normals, 0x10000 on the processor path only, and kModelPosedThisFrame. 0 after
    // loading, but for 0x20 and 0x40 when a face has that flag (highlight and environment faces).
    uint32_t flags;
    // The extra passes of the processor path: the grey of the highlight and of the
    // environment reflection (0..255), and the fur shells drawn over the object furTexture
    // names: their count per "r.fur" step (0: eight in all) and the distance between two.
    int32_t specularLevel;
    int32_t environmentLevel;
    float furShellFactor;
    float furShellLength;
};

// Set when the animation code posed the model this frame; the drawing layer re-uploads the
// model's vertices and clears the bit.
constexpr uint32_t kModelPosedThisFrame = 0x8000;
// Set at load when a face has the matching face flag.
constexpr uint32_t kModelHasSpecularFaces = 0x20, kModelHasEnvironmentFaces = 0x40;
// What a loaded model starts with for its extra passes.
constexpr int32_t kDefaultSpecularLevel = 255, kDefaultEnvironmentLevel = 128;
constexpr float kDefaultFurShellLength = 0.5f;

struct ModelSet {
    uint32_t modelCount;  // 0 to 4
    float scale;          // from the file header, 0.01 to 16 (1.0 otherwise)
    Model* models[kMaxSetModels];
};

// Reads "data\models\<name>" (or the lower-cased name when it contains "data\"), ".3df"
// read from the ".cmf" of the same name. A file that does not open stops the program with
// "Error opening file: %s"; a damaged file with "Model file damaged: %s".
void LoadModel(ModelSet& set, const char* name);
void LoadModelFile(ModelSet& set, const char* path);

void ReleaseModelSet(ModelSet& set);

// A zeroed model with arrays for `faces` faces and `vertices` vertices (at most
// kMaxModelVertices) and no content yet: its counts are 0 and its capacities say the room.
Model* CreateScratchModel(uint32_t faces, uint32_t vertices);
// Frees a model made by CreateScratchModel or a loader and clears the pointer; null is
// ignored.
void ReleaseScratchModel(Model*& model);

// The scratch model the character shadow textures merge two models into: 16384 faces and
// vertices, made by the engine's start-up and released at its end (null outside).
constexpr uint32_t kShadowModelRoom = 16384;
extern Model* ShadowModel;
// An object's pivot: its group words, which posed models hold as its position (three
// floats). Words that are not a finite position give the centre of the box around the
// object's current vertices instead, or zeros for an object without vertices or outside the
// model.
Vec3 ModelObjectPivot(const Model& model, uint32_t object);
// An object's parent: its object word as a signed number when that names another object of
// the model, else -1 (a top object).
int32_t ModelObjectParent(const Model& model, uint32_t object);
// Rebuilds the model's edges from its faces (a side shared in reverse with an earlier face
// joins that face's edge; the face normals must be set).
void BuildModelEdges(Model& model);
// Fills faceUvs1 from uvs when it is missing.
void BuildFaceUvTable(Model& model);
