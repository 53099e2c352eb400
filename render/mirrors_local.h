// The flare list and the mirror and reflection passes of the scene. Not built yet: the
// placeholders in render/pending.cpp do nothing. Main thread only.
#pragma once

// The water reflection texture, rendered before the main camera is set up.
void RenderReflection();
// The planar mirror of the camera's sector, after the visibility.
void RenderMirror();
// The flares of the sectors seen this frame.
void CollectFlares();
