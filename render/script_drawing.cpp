#include "render/script_drawing.h"

#include <cstdio>

#include "core/window.h"

int32_t SimpleTextureMode = 0;
ScriptRenderStateRecord ScriptRenderState;

void GetTexture(const char* name, int32_t*) {
    if (name && name[0]) std::snprintf(ScriptRenderState.texture, sizeof ScriptRenderState.texture, "%s", name);
}

void ScriptSetRenderMode(int32_t preset) {
    ScriptRenderState.renderMode = preset;
    SetRenderMode(preset);
}

void ScriptSetZWrite(bool on) {
    ScriptRenderState.depthWrite = on;
    d3dSetZWrite(on);
}

void ScriptSetAlphaRef(int32_t value) {
    ScriptRenderState.alphaRef = value;
    d3dSetAlphaRef(static_cast<uint32_t>(value));
}

void DrawFontText(float x, float y, const char*, uint32_t colour, int32_t size, int) {
    ScriptRenderState.textX = x;
    ScriptRenderState.textY = y;
    ScriptRenderState.textColour = colour;
    ScriptRenderState.textSize = size;
    ++ScriptRenderState.textDraws;
}
void DrawBigDigits(float, float, const char*, uint32_t, int32_t) {}
void DrawImage(float, float, float, float, float, float, float, float, uint32_t) {}
void DrawRadar(float, float, float, float) {}

float ScaleX1024(float x) { return ScreenSize.width > 0 ? x * static_cast<float>(ScreenSize.width) / 1024.0f : x; }
float ScaleY768(float y) { return ScreenSize.height > 0 ? y * static_cast<float>(ScreenSize.height) / 768.0f : y; }
