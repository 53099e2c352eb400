/*
 * Builds the engine's effect texts as strings and writes them to a folder. Each technique joins
 * the shared shader head, a matrix transform, a colour step and a closing tail. The shader code
 * reads its inputs only from the constant array c, so the slot numbers in each text are its only
 * link to the constants set for it.
 */
#include "tools/kdata/effect_writer.h"

#include "tools/kdata/byte_writer.h"

namespace kdata {

namespace {

// The vertex through the transposed matrix rows in c[first..first + 3], as the device's
// row-vector matrices reach a shader.
std::string Transform(const char* out, const char* in, int first) {
    // c holds "c[first" without its closing bracket, which the first dot adds; for first 0 the
    // line is gl_Position = vec4(dot(v, c[0]), dot(v, c[1]), dot(v, c[2]), dot(v, c[3])).
    const std::string c = "c[" + std::to_string(first);
    return std::string("    ") + out + " = vec4(dot(" + in + ", " + c + "]), dot(" + in + ", c[" +
           std::to_string(first + 1) + "]), dot(" + in + ", c[" + std::to_string(first + 2) + "]), dot(" + in +
           ", c[" + std::to_string(first + 3) + "]));\n";
}

// The head leaves main open with v taken from gl_Vertex, so a caller appends its statements and
// then a tail that closes main and writes "end".
const char kShaderHead[] =
    "vertex_shader\n"
    "#version 120\n"
    "uniform vec4 c[256];\n"
    "uniform vec2 d3d_halfpixel;\n"
    "void main() {\n"
    "    vec4 v = gl_Vertex;\n";

// Passes four texture coordinate sets through, takes the fog depth from clip w, and shifts clip xy
// by d3d_halfpixel scaled by w.
const char kShaderTail[] =
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "    gl_TexCoord[1] = gl_MultiTexCoord1;\n"
    "    gl_TexCoord[2] = gl_MultiTexCoord2;\n"
    "    gl_TexCoord[3] = gl_MultiTexCoord3;\n"
    "    gl_FogFragCoord = gl_Position.w;\n"
    "    gl_Position.xy += d3d_halfpixel * gl_Position.w;\n"
    "}\n"
    "end\n";

} // namespace

std::string DefaultEffectText(int lightSlots) {
    // The technique name carries the slot count: 4 gives "technique default_4".
    std::string text = "technique default_" + std::to_string(lightSlots) + "\npass 0\n";
    text += kShaderHead;
    text += Transform("gl_Position", "v", 0);
    text += "    vec3 light = vec3(0.0);\n";
    // With 0 slots no loop is emitted and the colour is the vertex colour alone. Light k reads c[8
    // + 2k] and c[9 + 2k]: for k 1 that is c[10] position and c[11] colour with its radius in w.
    // Fade falls linearly to 0 at the radius, which is taken as at least 1.
    if (lightSlots > 0) {
        text += "    for (int k = 0; k < " + std::to_string(lightSlots) + "; ++k) {\n"
                "        vec4 place = c[8 + 2 * k];\n"
                "        vec4 colour = c[9 + 2 * k];\n"
                "        float fade = 1.0 - distance(v.xyz, place.xyz) / max(colour.w, 1.0);\n"
                // The mesh normals point to the back of a face (the faces' winding): a vertex on
                // the side of a face away from the light (the far side of a wall) gets none of
                // it, as on the processor path. A mesh without normals lights by distance.
                "        if (dot(gl_Normal, v.xyz - place.xyz) < 0.0) fade = 0.0;\n"
                "        light += colour.rgb * clamp(fade, 0.0, 1.0);\n"
                "    }\n";
    }
    // Light adds to the vertex colour and each channel saturates at 1; alpha passes through.
    text += "    gl_FrontColor = vec4(min(gl_Color.rgb + light, vec3(1.0)), gl_Color.a);\n";
    text += kShaderTail;
    return text;
}

std::string FloraEffectText() {
    std::string text = "technique flora\npass 0\n";
    text += kShaderHead;
    // Only vertices above y 0 bend, before the transform: at height 50 bend is 0.5, so x and z
    // move by half of c[11].x and c[11].z.
    text += "    float bend = max(v.y, 0.0) * 0.01;\n"
            "    v.x += c[11].x * bend;\n"
            "    v.z += c[11].z * bend;\n";
    text += Transform("gl_Position", "v", 0);
    text += "    gl_FrontColor = c[8] * gl_Color;\n";
    text += kShaderTail;
    return text;
}

std::string ScrollEffectText() {
    std::string text = "technique scroll\npass 0\n";
    text += kShaderHead;
    text += Transform("gl_Position", "v", 0);
    // Writes its own tail in place of kShaderTail so stage 1 coordinates take the c[4].xy offset;
    // the other lines repeat the shared tail.
    text += "    gl_FrontColor = gl_Color;\n"
            "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
            "    gl_TexCoord[1] = gl_MultiTexCoord1 + vec4(c[4].xy, 0.0, 0.0);\n"
            "    gl_TexCoord[2] = gl_MultiTexCoord2;\n"
            "    gl_TexCoord[3] = gl_MultiTexCoord3;\n"
            "    gl_FogFragCoord = gl_Position.w;\n"
            "    gl_Position.xy += d3d_halfpixel * gl_Position.w;\n"
            "}\n"
            "end\n";
    return text;
}

bool WriteEngineEffects(const std::string& folder) {
    // Slot 0 becomes "default.fx", the others "default_N.fx", such as "default_8.fx"; the first
    // failed write returns false and leaves the files already written in place.
    for (int slots : {0, 1, 2, 4, 8, 16}) {
        const std::string name = slots == 0 ? "default.fx" : "default_" + std::to_string(slots) + ".fx";
        if (!WriteTextFile(folder + "/" + name, DefaultEffectText(slots))) return false;
    }
    // The && stops early: "scroll.fx" is not written when "flora.fx" fails.
    return WriteTextFile(folder + "/flora.fx", FloraEffectText()) &&
           WriteTextFile(folder + "/scroll.fx", ScrollEffectText());
}

} // namespace kdata
