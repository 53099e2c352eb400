// The radar a script procedure draws in a screen rectangle. Not built yet: the placeholder
// in render/pending.cpp draws nothing. Main thread only.
#pragma once

void DrawRadar(float x, float y, float width, float height);
