// The scene render: the 3D picture of the frame from the camera, its passes in order
// (visibility, sectors, terrain, sky, water, models and characters, shadows, effect
// objects and flares). Not built yet: the placeholder in render/pending.cpp draws nothing,
// so a frame is the cleared picture plus the 2D layer. Main thread only.
#pragma once

void RenderScene();
