// The gathering as the physics step uses it, inside the simulation.
#pragma once

#include <cstdint>

#include "sim/clip_surfaces.h"

// The same gathering as CollectClipSurfaces less the terrain cells, decoration columns and
// decoration triangles that lie wholly farther than `reach` from (centreX, centreZ) on the
// ground plane, for a caller that keeps nothing beyond that reach anyway (the physics step).
// The surfaces kept come in the same order; a non-finite reach leaves nothing out.
void CollectClipSurfacesWithin(ClipContext& context, float x, float y, float z, uint32_t kindMask,
                               float radius, uint32_t faceFlags, float centreX, float centreZ,
                               float reach);

// The physics step's gathering reads the sector groups' faces and the sectors' bounds and
// locks from a copy taken here (main thread, while no step runs): the frame's actions rewrite
// them while the step may run on the worker. The copy holds every group face of the area; its
// room, counted in EngineMemory, grows as the area needs.
void SnapshotGroupFaces();
// Forgets the copy and gives its room back (the area's release).
void ClearGroupFaceSnapshot();
