// The engine's effect files: plain text, one technique with one pass.
//
//   technique <name>
//   pass 0
//   state <RENDER-STATE-NAME or number> <value name or number>   (zero or more)
//   vertex_shader
//   <GLSL vertex shader, compatibility profile>
//   end
//
// Lines starting with "//" or "#" before "vertex_shader" are comments. The shader reads the
// vertex through gl_Vertex, gl_Normal, gl_Color and gl_MultiTexCoord0..3, the constant
// registers through `uniform vec4 c[256];` (the integer ones through `uniform ivec4
// ci[16];`), and must add the device's pixel-centre offset
// `uniform vec2 d3d_halfpixel;` to its output: gl_Position.xy += d3d_halfpixel *
// gl_Position.w. It writes gl_FrontColor, gl_TexCoord[0..3] and, for fog, gl_FogFragCoord
// (the view-space depth); with SPECULARENABLE on, also gl_FrontSecondaryColor, which is
// added after the stages. Texture matrices and lighting states do not apply to it. The pixel side stays the fixed-function texture stages. The pass
// states are applied by BeginEffect and restored by EndEffect.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::gfx {

constexpr int kEffectMaxStates = 32;
constexpr int kEffectNameSize = 64;

struct EffectText {
    char technique[kEffectNameSize] = {};
    int stateCount = 0;
    uint32_t states[kEffectMaxStates][2] = {};  // render state, value
    const char* shader = nullptr;  // points into the parsed text
    size_t shaderSize = 0;
};

// False with a reason in `error` (at most errorSize bytes) when the text is not an effect.
bool ParseEffectText(const char* text, size_t size, EffectText& out, char* error, size_t errorSize);

} // namespace platform::gfx
