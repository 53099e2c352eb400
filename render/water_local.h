// The water pass of the scene. Not built yet: the placeholder in render/pending.cpp draws
// nothing. Main thread only.
#pragma once

void DrawWater();
