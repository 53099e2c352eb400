// The processor path's normal and mapping scratch: vertex and face normals of the mesh being
// drawn, computed texture coordinates per vertex and per face, and the operations that fill
// them for models and for a material's faces of the current sector. Nothing here allocates;
// every array holds kWorkVertexCapacity entries and the operations clamp to it.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "render/model_mappings.h"
#include "render/sky_local.h"

struct Sector;

// One normal per vertex (or per face after CalcModelFaceNormals).
extern Vec3 NormalBuffer[kWorkVertexCapacity];
// One (u, v) per vertex.
extern float MappingBuffer[kWorkVertexCapacity][2];
// Four (u, v) pairs per face, corner by corner; the fourth is unused for triangles.
extern float FaceUVBuffer[kWorkVertexCapacity][8];
// 1 for the vertices of the current material's faces (CalcGroupNormals).
extern uint8_t MaterialVertexFlags[kWorkVertexCapacity];
// The scroll of the last sky mapping (0..0x3FFFF).
extern uint32_t SkyScroll;
// The model the processor path is drawing: its camera-space vertices are in ViewVertexBuffer.
extern Model* ModelBeingDrawn;

// The vertices and faces of a model the work arrays and the model's own arrays can hold.
uint32_t WorkVertexCount(const Model& model);
uint32_t WorkFaceCount(const Model& model);

// Face normals from the given vertices (the working vertices when null), one per face into
// NormalBuffer; returns the faces done.
uint32_t CalcModelFaceNormals(const Model& model, const Vec3* vertices);
// Vertex normals summed from the faces that are not double-sided, normalised: from the
// camera-space vertices (CalcVertexNormals; CalcSmoothNormals only over faces with a bit of
// 0x60) or from the working vertices (CalcModelNormals).
void CalcVertexNormals(const Model& model);
void CalcSmoothNormals(const Model& model);
void CalcModelNormals(const Model& model);
// Vertex normals of every face of a sector from its world vertices.
void CalcMeshNormals(const Sector& sector);

// Model mappings over the camera-space vertices and the given normals, into MappingBuffer:
// highlight, environment, environment over x/z.
void CalcPhongMappingOf(const Model& model, const Vec3* normals);
void CalcEnvMapping(const Model& model, const Vec3* normals);
void CalcEnvMappingXZ(const Model& model, const Vec3* normals);
