// The blob shadows under characters and objects. Not built yet: the placeholder in
// render/pending.cpp draws nothing. Main thread only.
#pragma once

void DrawBlobShadows();
