/*
 * Draws the 2D text layers: the timed HUD messages, the console and the mouse pointer glyph. The
 * console part is its translucent background, its input line and its history. Expired messages are
 * removed from the list as it is drawn. DrawConsoleBackground writes one quad into the shared
 * batch and flushes it. It then hands its alpha to DrawConsole, so the text fades with the
 * background. Text is drawn twice: a dark shadow offset by a pixel, then the text on top.
 */
#include "render/hud_messages_local.h"

#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "render/bitmap_font_local.h"
#include "render/device_lifecycle_local.h"
#include "render/device_state_local.h"
#include "render/render_presets_local.h"
#include "render/texture_table_local.h"
#include "script/script.h"
#include "world/world.h"

namespace {

// Texture slot for the console wall image, kept between frames.
int32_t ConsoleWallSlot = 0;

int32_t ConsoleFontSize() { return FontSizeWord(VideoVars.fontsizex, VideoVars.fontsizey); }

float FloatVarNamed(const char* name) {
    const int32_t index = GetVarIndex(name);
    // A missing variable (index 0 or below) reads as 0.
    return index > 0 ? ScriptFloatVars.values[index] : 0.0f;
}

} // namespace

void DrawHudMessages() {
    HudMessageList& list = HudMessages;
    const int32_t now = FrameTime.gameMs;
    int32_t row = 0;
    while (row < list.count) {
        HudMessage& m = list.messages[row];
        // A clock that restarted below the time the message was added ends it too.
        if (m.expiry < now || m.expiry - now > kHudMessageMs) {
            // Later messages shift down one place and row stays, so the moved message is checked
            // next.
            std::memmove(&m, &m + 1, sizeof(HudMessage) * size_t(list.count - row - 1));
            --list.count;
            continue;
        }
        // Rows are 16 pixels apart: row 2 draws at y 36.
        const float y = float(16 * row + 4);
        DrawFontText(9.0f, y, m.text, 0xFF000000u, ConsoleFontSize(), 1);
        DrawFontText(8.0f, y, m.text, m.colour, ConsoleFontSize(), 1);
        ++row;
    }
}

void DrawConsoleBackground() {
    const int32_t h = ConsoleState.height;
    if (h <= 0 || !RendererReady || !DeviceState.device) return;
    d3dSetVertexMode(kBatchIndexed);
    SetZFunc(0);
    d3dBegin2D();
    const InterfaceImage& wall = CommonResources.consoleWallImage;
    if (wall.pixels)
        d3dAllocTexture(wall.pixels, &ConsoleWallSlot, uint32_t(wall.width), uint32_t(wall.height), 1, 2, 0);
    // A non-positive full height falls back to the current height, giving the full console alpha.
    const int32_t full = ConsoleState.fullHeight > 0 ? ConsoleState.fullHeight : h;
    // E.g. h 150, full 300 and consolealpha 200 give alpha 100, colour 0x64808080.
    const int32_t alpha = h * RenderVars.consolealpha / full;
    const uint32_t colour = uint32_t(alpha) * 0x1000000u + 0x808080u;

    VertexBatch& b = DeviceState.batch;
    const float w = float(VideoVars.sx), fh = float(h);
    // Rows stay fixed to the console's bottom edge while it slides.
    const float corners[4][2] = {{0, 0}, {w, 0}, {w, fh}, {0, fh}};
    const uint16_t first = uint16_t(b.vertexCount);
    for (int i = 0; i < 4; ++i)
        b.writeVertex[i] = {corners[i][0], corners[i][1], 0.0f, colour, 0, corners[i][0] / 256.0f,
                            (corners[i][1] - fh) / 256.0f};
    const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) b.indices[b.indexCount + i] = uint16_t(first + order[i]);
    b.writeVertex += 4;
    b.vertexCount += 4;
    b.indexCount += 6;
    d3dFlushBatch();
    SetZFunc(1);
    d3dEnd2D();
    // The text base carries the same alpha with zero colour bits; DrawConsole adds its greys to
    // it.
    DrawConsole(uint32_t(alpha) * 0x1000000u);
}

void DrawConsole(uint32_t base) {
    const int32_t h = ConsoleState.height;
    const int32_t fy = VideoVars.fontsizey;
    const int32_t size = ConsoleFontSize();
    char line[kConsoleLineSize + 2];
    const ConsoleStateRecord& s = ConsoleState;
    // The suggestion shows only for an index from 1 to count - 1.
    if (s.suggestion > 0 && s.suggestion < ConsoleCommandNames.count) {
        std::snprintf(line, sizeof line, ">%s", ConsoleCommandNames.names[s.suggestion]);
        DrawFontText(4.0f, float(h - 3 - fy), line, base + 0x383838u, size, 1);
    }
    // The cursor shows for gameMs % 800 from 401 to 799, the second half of each 800 ms.
    const bool cursor = FrameTime.gameMs % 800 > 400;
    std::snprintf(line, sizeof line, ">%s%s", ConsoleInputLine, cursor ? "_" : "");
    DrawFontText(5.0f, float(h - 3 - fy + 1), line, base, size, 0);
    DrawFontText(4.0f, float(h - 3 - fy), line, base + 0x606060u, size, 0);
    // A fully transparent console keeps its shadows transparent too, instead of wrapping
    // round to opaque black.
    const uint32_t shadow = (base >> 24) ? base - 0x1000000u : base;
    for (int i = 0; i < 63 && i < kConsoleLineCount; ++i) {
        const int32_t y = h - (fy + 4) * (i + 2) - 6;
        if (y < 0) break;
        DrawFontText(9.0f, float(y + 1), ConsoleLines[i], shadow, size, 1);
        DrawFontText(8.0f, float(y), ConsoleLines[i], base + 0x505050u, size, 1);
    }
}

void DrawMousePointer() {
    // The mouse variables are in a 1024 x 768 space scaled to the screen: 512 on a 1600-wide
    // screen gives x 800.
    const int32_t x = TruncToInt(FloatVarNamed("mouse_pos_x") * float(VideoVars.sx) / 1024.0f);
    const int32_t y = TruncToInt(FloatVarNamed("mouse_pos_y") * float(VideoVars.sy) / 768.0f);
    if (x == kIntIndefinite || y == kIntIndefinite) return;
    // The glyph cell scales with screen width: 20 at 1024, 29 at 1600.
    const int32_t cell = 16 * VideoVars.sx / 1024 + 4;
    const char text[2] = {char(18), 0};
    DrawFontText(float(x + 2), float(y + 1), text, 0xB0000000u, FontSizeWord(cell, cell), 1);
    DrawFontText(float(x), float(y), text, 0xFF808080u, FontSizeWord(cell, cell), 1);
}
