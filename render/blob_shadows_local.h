// Cheap ground shadows laid as decals: a soft blob from "gfx\shadow.tga" under the local
// player and, with "r.shadows" 1, under each drawn character; with "r.shadows" 2 a silhouette
// rendered on the processor into a 64 x 64 image per character and laid the same way. One
// shared decal model is rebuilt for every shadow. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

struct Model;

constexpr int32_t kShadowImageSide = 64;
constexpr int32_t kMaxShadowTextures = 127;
constexpr uint32_t kShadowImageFormat = 26;  // A4R4G4B4
constexpr float kShadowTextureRange = 12800.0f;
constexpr float kShadowTextureFade = 5120.0f;

struct ShadowTextureEntry {
    uint16_t image[kShadowImageSide * kShadowImageSide];  // 0xFFFF under the silhouette
    int32_t slot;      // the texture table slot kept for the image
    float size;        // decal half-extent
    Vec3 centre;       // world point under the silhouette
    int32_t strength;  // 0..128, the decal's alpha
};
extern ShadowTextureEntry ShadowTextures[kMaxShadowTextures];
extern int32_t ShadowTextureCount;  // images made this frame
extern Model* BlobShadowModel;
extern int32_t ShadowSpans[kShadowImageSide][2];  // left, right per row

// The local player's blob (every frame, whatever "r.shadows" says).
void DrawBlobShadows();
// Character i's blob, when "r.shadows" is 1 and it was drawn this frame.
void DrawCharacterBlobShadow(int32_t character);
// What the character drawer asks for after drawing character i with `drawn` at `distance`:
// its blob ("r.shadows" 1) or its silhouette image below 2500 units ("r.shadows" 2).
void DrawCharacterShadow(int32_t character, Model* drawn, float distance);
// Builds and draws one blob decal at (x + 16 scale, y, z + 16 scale).
void DrawBlobShadow(float x, float y, float z, float sx, float sz, float sy, float angle, float scale);
// The alpha of a blob whose highest decal vertex lies `top` above its centre: 135 for the
// ground 60 or less below, 0 for 128 or more.
int32_t BlobShadowAlpha(float top);
void CreateBlobShadowModel();
// Renders the silhouette of model A (merged with model B when both are given) into the next
// image and uploads it; nothing once 127 images exist this frame.
void MakeShadowTexture(float x, float y, float z, float distance, Model* a, Model* b, int32_t strength);
// Lays image i on the ground below its centre; faded from 5120 units, none beyond 12800.
void DrawShadowTexture(int32_t image);
// The alpha image i is drawn with at `distance` units.
int32_t ShadowTextureAlpha(int32_t strength, int32_t distance);
// Appends the source's vertices and faces to the destination; false (nothing appended) when
// the pair does not fit the destination's room.
bool MergeShadowMeshes(Model& destination, const Model& source);
// The oblique projection of the working vertices along (0.75, -1, 0.75): its centre and
// half-extent, and each vertex's texel. False (no texels) for a model without vertices or
// whose vertices all project to one point.
bool CalcShadowProjectionBounds(const Model& model, float& cu, float& cv, float& half);
// Fills the front-facing faces of the last projected model into image `image`.
void RasterizeShadowModel(const Model& model, uint16_t* image);
void StepShadowEdge(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
