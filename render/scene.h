// The scene render: the 3D picture of the frame from the camera, its passes in a fixed
// order (reflection, visibility, mirror, sky, terrain, the sectors seen through portals and
// their contents, shadows, flares, water, the deferred sector effects, the weapon). Main
// thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

// Draws the frame's 3D world; nothing while the renderer is not ready.
void RenderScene();
// The depth buffer's value (0 at the near plane, 1 at the far one, outside that range beyond
// them) of a point `distance` units ahead of the camera, under the scene's projection.
float SceneDepthAt(float distance);
// Forgets the previous area's visibility state (lists, marks, the once-per-area list
// overflow report); the area load calls it with the game reset.
void ResetSceneState();

// The nearest open portal the last visibility walk met into a piece of another sound
// environment: the listener mixes the reverb toward it. Sector -1: none.
struct SceneOpeningRecord {
    int32_t sector = -1;
    float squaredDistance = -1.0f;  // from the camera to the portal's centre
    Vec3 centre{};
};
SceneOpeningRecord SceneOpening();
