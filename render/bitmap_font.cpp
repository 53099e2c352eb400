/*
 * Draws 2D text, big digits, images and flat fills by appending textured quads to the device's
 * immediate vertex batch in indexed mode and flushing it. Each public draw first checks that the
 * renderer is ready. It then enters 2D mode and calls SetZFunc(0) while appending, and afterwards
 * flushes, calls SetZFunc(1) and leaves 2D mode. Text fetches the font texture with mipmapping set
 * to 0 for that lookup and takes each glyph's 16-pixel cell from its byte. It can change colour
 * mid-string with "^" codes from a fixed table. ScaleX1024 and ScaleY768 map the 1024 x 768
 * virtual screen onto screen pixels.
 */
#include "render/bitmap_font_local.h"

#include "core/core.h"
#include "render/device_lifecycle_local.h"
#include "render/device_state_local.h"
#include "render/render_presets_local.h"
#include "render/script_drawing.h"
#include "render/texture_table_local.h"

namespace {

// One "^" colour code: the character after "^" and the RGB it selects; the alpha comes from the
// caller's colour.
struct FontCode {
    char code;
    uint32_t rgb;
};
constexpr FontCode kFontCodes[] = {
    {'1', 0x101080}, {'2', 0x008000}, {'3', 0x008080}, {'4', 0x800000}, {'5', 0x800080},
    {'6', 0x808000}, {'7', 0x808080}, {'a', 0x050540}, {'b', 0x004000}, {'c', 0x004040},
    {'d', 0x400000}, {'e', 0x400080}, {'f', 0x484800}, {'g', 0x404040},
};

// Slot that GetTexture fills for the font texture; it persists between calls.
int32_t FontCacheSlot = 0;

// Every draw here returns early unless the renderer is ready and a device exists.
bool CanDraw() { return RendererReady && DeviceState.device; }

void SetFillMode(uint32_t mode) { DeviceState.device->SetRenderState(gfx::kRsFillMode, mode); }

// One quad at the batch's write pointer; the batch is in indexed mode.
void AppendQuad(float x, float y, float w, float h, float z, uint32_t colour, float u0, float v0, float u1,
                float v1) {
    VertexBatch& b = DeviceState.batch;
    BatchVertex* v = b.writeVertex;
    v[0] = {x, y, z, colour, 0, u0, v0};
    v[1] = {x + w, y, z, colour, 0, u1, v0};
    v[2] = {x + w, y + h, z, colour, 0, u1, v1};
    v[3] = {x, y + h, z, colour, 0, u0, v1};
    // Indices count from the batch's vertex count before this quad, so the third quad of a batch
    // starts at index 8.
    const uint16_t first = static_cast<uint16_t>(b.vertexCount);
    uint16_t* i = b.indices + b.indexCount;
    i[0] = first;
    i[1] = uint16_t(first + 1);
    i[2] = uint16_t(first + 2);
    i[3] = first;
    i[4] = uint16_t(first + 2);
    i[5] = uint16_t(first + 3);
    b.writeVertex += 4;
    b.vertexCount += 4;
    b.indexCount += 6;
    // Called after every quad, so the batch is checked before the next quad is written into it.
    d3dFlushIfFull();
}

} // namespace

// A colour with zero RGB comes back unchanged. For example, 0x80FFFFFF with code '2' gives
// 0x80008000, while an unknown code keeps the colour.
uint32_t FontCodeColour(uint32_t colour, char code) {
    if ((colour & 0x00FFFFFFu) == 0) return colour;
    for (const FontCode& c : kFontCodes)
        if (c.code == code) return (colour & 0xFF000000u) | c.rgb;
    return colour;
}

// The text state is recorded in ScriptRenderState even when nothing can be drawn, and textDraws
// counts every call.
void DrawFontText(float x, float y, const char* text, uint32_t colour, int32_t size, int colourCodes) {
    ScriptRenderState.textX = x;
    ScriptRenderState.textY = y;
    ScriptRenderState.textColour = colour;
    ScriptRenderState.textSize = size;
    ++ScriptRenderState.textDraws;
    if (!text || !CanDraw()) return;

    d3dBegin2D();
    const int32_t mipmapping = RenderVars.mipmapping;
    // Mipmapping is 0 only around the texture lookup; the caller's setting is restored right after
    // it.
    RenderVars.mipmapping = 0;
    GetTexture(kFontTextureName, &FontCacheSlot);
    RenderVars.mipmapping = mipmapping;
    SetZFunc(0);
    // In wireframe mode 1 the text is filled solid, and wireframe is set again at the end.
    if (RenderVars.wireframe == 1) SetFillMode(gfx::kFillSolid);
    d3dSetVertexMode(kBatchIndexed);

    // The cell size comes from the size word; 0x0C08 gives cells 8 wide and 12 high.
    const float w = float(size & 0xFF), h = float((size >> 8) & 0xFF);
    for (const char* p = text; *p; ++p) {
        // A "^" as the last character stops drawing. Otherwise the code character is consumed here
        // and the loop's ++p steps past it.
        if (colourCodes && *p == '^') {
            if (!p[1]) break;
            colour = FontCodeColour(colour, p[1]);
            ++p;
            continue;
        }
        const uint32_t c = static_cast<unsigned char>(*p);
        // Byte 65 ('A') maps to column 1, row 4, so texels 16..32 across and 64..80 down. Both
        // edges of the cell are shifted by half a texel.
        const float u = float(16 * (c % 16)), v = float(16 * (c / 16));
        AppendQuad(x, y, w, h, 0.0f, colour, (u + 0.5f) / 256.0f, (v + 0.5f) / 256.0f, (u + 16.5f) / 256.0f,
                   (v + 16.5f) / 256.0f);
        x += w;
    }
    d3dFlushBatch();
    SetZFunc(1);
    if (RenderVars.wireframe == 1) SetFillMode(gfx::kFillWireframe);
    d3dEnd2D();
}

void DrawBigDigits(float x, float y, const char* text, uint32_t colour, int32_t size) {
    if (!text || !CanDraw()) return;
    SetZFunc(0);
    d3dBegin2D();
    d3dSetVertexMode(kBatchIndexed);
    // Unlike text, the height takes every bit above the low byte.
    const float w = float(size & 0xFF), h = float(size >> 8);
    for (int i = 0; i < 128 && text[i]; ++i) {
        const char c = text[i];
        if (c < '0') break;
        if (c > '9') continue;
        const int d = c - '0';
        // Digit 6 is at column 2, row 1: texels 128..192 across and 64..128 down on a 256-pixel
        // texture.
        const float u = float(64 * (d % 4)), v = float(64 * (d / 4));
        AppendQuad(x, y, w, h, 0.0f, colour, (u + 0.5f) / 256.0f, (v + 0.5f) / 256.0f, (u + 64.5f) / 256.0f,
                   (v + 64.5f) / 256.0f);
        x += w;
    }
    d3dFlushBatch();
    d3dEnd2D();
    SetZFunc(1);
}

int32_t TextPrintedLength(const char* text) {
    int32_t length = 0;
    // Each '^' subtracts one instead of adding one, so with its code character a code nets two
    // less: "^2Hi" gives 2. Null text gives 0.
    for (const char* p = text; p && *p; ++p) length += *p == '^' ? -1 : 1;
    return length;
}

// At a width of 1920, virtual 512 becomes 960; a width of 0 or less passes x through.
float ScaleX1024(float x) { return VideoVars.sx > 0 ? float(VideoVars.sx) * x * (1.0f / 1024.0f) : x; }
// 0.0013020834 is 1/768, so at a height of 1080 virtual 384 becomes 540.
float ScaleY768(float y) { return VideoVars.sy > 0 ? float(VideoVars.sy) * y * 0.0013020834f : y; }

void AppendScreenRect(float x, float y, float width, float height, uint32_t colour) {
    AppendQuad(x, y, width, height, 0.0f, colour, 0.0f, 0.0f, 1.0f, 1.0f);
}

void DrawImage(float x, float y, float width, float height, float u0, float v0, float u1, float v1,
               uint32_t colour) {
    if (!CanDraw()) return;
    SetZFunc(0);
    d3dBegin2D();
    d3dSetVertexMode(kBatchIndexed);
    // Half a texel of the last bound texture; 256 wide gives 0.5 / 256, and an unknown size gives
    // 0.
    const float du = TextureState.lastTextureWidth ? 0.5f / float(TextureState.lastTextureWidth) : 0.0f;
    const float dv = TextureState.lastTextureHeight ? 0.5f / float(TextureState.lastTextureHeight) : 0.0f;
    AppendQuad(x, y, width, height, 1.0f, colour, u0 + du, v0 + dv, u1 + du, v1 + dv);
    d3dFlushBatch();
    d3dEnd2D();
    SetZFunc(1);
}

void DrawFullScreenFill(uint32_t colour) {
    if (!CanDraw()) return;
    d3dBegin2D();
    d3dSetVertexMode(kBatchIndexed);
    // Stage 0 gets no texture before the quad is appended, so the fill takes its colour from the
    // vertices.
    d3dSetTexture(0, nullptr);
    SetZFunc(0);
    AppendQuad(0.0f, 0.0f, float(VideoVars.sx), float(VideoVars.sy), 0.0f, colour, 0.0f, 0.0f, 1.0f, 1.0f);
    d3dFlushBatch();
    d3dEnd2D();
    SetZFunc(1);
}
