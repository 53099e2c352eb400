// Loading an area and releasing it.
#pragma once

// Releases the area's resources and its game library, restoring the start-up counts.
void ReleaseResources();

// The resources every area shares, loaded once at start-up: the sky models, the underwater
// sound, the console wall and the font.
void LoadCommonResourceFiles();
