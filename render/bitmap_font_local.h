// The renderer's own flat primitives beside the font (render/bitmap_font.h): the font
// texture and its colour codes, screen rectangles and the full-screen fill.
//
// Quads use four vertices and the indices 0 1 2 0 2 3 of the immediate batch in indexed
// mode. Main thread only.
#pragma once

#include <cstdint>

#include "render/bitmap_font.h"

// "interface\newfont.tga": a 256 x 256 image of 16 x 16 cells of 16 pixels; byte c uses
// column c % 16 and row c / 16.
constexpr const char* kFontTextureName = "interface\\newfont.tga";

// Size word: cell width in pixels in the low byte, cell height in the byte above it.
constexpr int32_t FontSizeWord(int32_t width, int32_t height) { return height << 8 | width; }

// The colour a "^" code selects, keeping the alpha of `colour`; `colour` itself for a
// character outside the table, or when `colour` has no red, green or blue (a black
// shadow stays black).
uint32_t FontCodeColour(uint32_t colour, char code);

// Length without the "^" codes (2 characters less for every '^').
int32_t TextPrintedLength(const char* text);

// One rectangle into the open indexed batch, texture coordinates 0..1; neither flushes nor
// changes any state.
void AppendScreenRect(float x, float y, float width, float height, uint32_t colour);
// The whole screen in one colour, no texture.
void DrawFullScreenFill(uint32_t colour);
