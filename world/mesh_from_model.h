// Meshes built from loaded models, for the mesh operations of the core (cuts, shadows,
// collision). Main thread only.
#pragma once

#include "core/core.h"

struct Model;

// The mesh becomes the model's geometry: basic arrays released and reallocated from stats
// for the model's counts (no edgeFlags), current positions and face normals copied, every
// model face a triangle (c0, c1, c2, c2), model edges copied whole.
void MeshFromModel(Mesh& mesh, MemoryStats& stats, const Model& model);
// MeshFree, MeshFromModel, then groupCount = the model's object count, groups and
// vertexGroups allocated and filled from the model's objects and per-vertex object index.
void MeshFromModelWithGroups(Mesh& mesh, MemoryStats& stats, const Model& model);
