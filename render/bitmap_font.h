// The bitmap font with "^" colour codes, large digits and image quads, placed in screen
// pixels or through the 1024 x 768 virtual screen that scripts and HUD layouts use.
//
// All draw through the immediate batch in indexed mode, in screen pixels, and do nothing
// while the renderer is not ready. Main thread only.
#pragma once

#include <cstdint>

// Text in the bitmap font, top-left at (x, y), monospaced at the cell size. With colour
// codes allowed, "^" and the character after it choose the colour and are not drawn.
// Always leaves 2D mode off.
void DrawFontText(float x, float y, const char* text, uint32_t colour, int32_t size, int colourCodes);
// Digits from the texture the caller bound (a 4 x 4 grid of 64-pixel cells): stops at the
// first character below '0', skips characters above '9' without advancing; at most 128.
void DrawBigDigits(float x, float y, const char* text, uint32_t colour, int32_t size);

// From the virtual 1024 x 768 screen to pixels of the v.sx x v.sy screen (unchanged while
// no screen size is set).
float ScaleX1024(float x);
float ScaleY768(float y);

// The texture last bound through d3dAllocTexture as one screen quad at z 1, with half a
// texel of offset.
void DrawImage(float x, float y, float width, float height, float u0, float v0, float u1, float v1,
               uint32_t colour);
