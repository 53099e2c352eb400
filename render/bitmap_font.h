// The flat primitives everything on the screen is drawn with: the bitmap font with "^"
// colour codes, large digits, screen rectangles and image quads, and the 1024 x 768
// virtual screen that scripts and HUD layouts use.
//
// All draw through the immediate batch in indexed mode (four vertices and the indices
// 0 1 2 0 2 3 per quad), in screen pixels, and do nothing while the renderer is not ready.
// Main thread only.
#pragma once

#include <cstdint>

// "interface\newfont.tga": a 256 x 256 image of 16 x 16 cells of 16 pixels; byte c uses
// column c % 16 and row c / 16.
constexpr const char* kFontTextureName = "interface\\newfont.tga";

// Size word: cell width in pixels in the low byte, cell height in the byte above it.
constexpr int32_t FontSizeWord(int32_t width, int32_t height) { return height << 8 | width; }

// The colour a "^" code selects, keeping the alpha of `colour`; `colour` itself for a
// character outside the table, or when `colour` has no red, green or blue (a black
// shadow stays black).
uint32_t FontCodeColour(uint32_t colour, char code);

// Text in the bitmap font, top-left at (x, y), monospaced at the cell size. With colour
// codes allowed, "^" and the character after it choose the colour and are not drawn.
// Always leaves 2D mode off.
void DrawFontText(float x, float y, const char* text, uint32_t colour, int32_t size, int colourCodes);
// Digits from the texture the caller bound (a 4 x 4 grid of 64-pixel cells): stops at the
// first character below '0', skips characters above '9' without advancing; at most 128.
void DrawBigDigits(float x, float y, const char* text, uint32_t colour, int32_t size);
// Length without the "^" codes (2 characters less for every '^').
int32_t TextPrintedLength(const char* text);

// From the virtual 1024 x 768 screen to pixels of the v.sx x v.sy screen (unchanged while
// no screen size is set).
float ScaleX1024(float x);
float ScaleY768(float y);

// One rectangle into the open indexed batch, texture coordinates 0..1; neither flushes nor
// changes any state.
void AppendScreenRect(float x, float y, float width, float height, uint32_t colour);
// The texture last bound through d3dAllocTexture as one screen quad at z 1, with half a
// texel of offset.
void DrawImage(float x, float y, float width, float height, float u0, float v0, float u1, float v1,
               uint32_t colour);
// The whole screen in one colour, no texture.
void DrawFullScreenFill(uint32_t colour);
