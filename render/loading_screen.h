// The loading screen between the steps of an area load, which presents its own frames
// outside the frame loop (the logos and the screen fade: render/loading_screen_local.h).
// Main thread only.
#pragma once

// The map start: background "data\areas\<area>\preview.bmp" and the dots back to 0. An
// area name that is not a plain word of fewer than 100 characters leaves no background.
void BeginLoadingScreen(const char* area);
// The background, the tiled detail pattern and "Loading [........]" with one dot per earlier
// call; then a present. Nothing while the renderer is down or a device restore is pending.
void DrawLoadingScreen();
