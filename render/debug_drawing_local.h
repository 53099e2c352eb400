// The renderer's immediate debug primitives and the debug views the scene draws: sector
// boxes and axes, clip surfaces ("d.showclips") and the per-waypoint hook. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "render/debug_drawing.h"

// Two camera-space points written as a line with their colours (texture coordinates 0), into
// the open line batch; flushed when full.
void DrawLineSegment(const Vec3 points[2], uint32_t c0, uint32_t c1);
// A triangle (3) or quad (4) of the positions as given, into the open polygon batch (mode 4);
// corner i is coloured (red | 96 i) & the draw colour.
void DrawPolygonFan(const Vec3* points, int32_t count);
// Every face of the mesh as polygons, untextured; opens and flushes the batch.
void DrawMeshFaces(const Mesh& mesh);
// Every face outline of the mesh in red, untextured; opens and flushes the batch.
void DrawConvexShape(const Mesh& mesh);
// A screen rectangle in the colour, without depth test.
void Draw2DQuad(float x0, float y0, float x1, float y1, uint32_t colour);

// With d.showclips: the sector's box, its groups' axes and its path nodes.
void DrawSectorDebug(int32_t sector);
// With d.showclips: the red outlines of the clip surfaces around the last used server
// player's position (gathered again when `gather` is not 0).
void DrawClipDebug(uint8_t gather);
