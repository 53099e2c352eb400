// The debug views the scene draws. Not built yet: the placeholders in render/pending.cpp
// draw nothing. Main thread only.
#pragma once

void ClearDebugTriangles();
// The current sector's debug view, after its faces.
void DrawSectorDebug();
void DrawWaypointDebug();
// With d.showclips.
void DrawClipDebug();
