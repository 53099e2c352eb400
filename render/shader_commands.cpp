/*
 * Interprets a material's compiled command list line by line, in one of three modes held in
 * ShaderRunMode. In immediate mode mapping and colour lines change the material's faces and the
 * run colour. In upload mode textures are loaded and effects collected. In draw mode cached
 * textures are bound and stage kinds are set. RunShaderCommands resets the per-run fields of
 * ShaderCommands, then hands each line to RunLine. RunLine tries the state, mapping, dup_mapping
 * and drawing lines in that order, then the script lines. A line whose text begins with
 * backslashes takes its values from the wave lines after it, which the run then skips. Separately,
 * the vertex-shader functions append rows of four floats to VsConstants through the
 * vertexConstantCount cursor, and ClassifySectorFaces marks the current sector's faces of one
 * material as visible.
 */
#include "render/shader_commands_local.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/camera_transforms_local.h"
#include "render/device_state_local.h"
#include "render/effect_table_local.h"
#include "render/model_drawing.h"
#include "render/model_mappings.h"
#include "render/render_presets_local.h"
#include "render/script_drawing.h"
#include "render/sector_drawing.h"
#include "render/sky.h"
#include "render/software_models.h"
#include "render/stencil_shadows.h"
#include "render/tnl_drawing.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

// The object the list runs for: its position, angles, velocity, world position, sector and light
// slots, read by the model, sprite and colour_world lines.
ShaderDrawContextRecord ShaderDrawContext;
// Immediate runs mapping and colour lines on the processor; upload looks textures up by name and
// collects effects; draw binds cached textures and lets RunVertexShaderCommands append constants.
int32_t ShaderRunMode = kShaderRunImmediate;
// Millisecond clock read by texture animation, scrolling and tracks; the time_local and
// time_global lines switch it, and RunLine copies it into the wave clock before every line.
int32_t ShaderTime = 0;
int32_t ShaderLocalTime = 0;
// Scaled by 2d_scale and set by the size lines, then read by render_model and the sprite lines;
// RunShaderCommands does not reset it.
Vec3 ModelScale{1.0f, 1.0f, 1.0f};
ShaderCommandsRecord ShaderCommands;
// A call line whose lookup failed caches minus this serial, so the lookup is tried again only once
// the serial has changed.
int32_t ShaderLookupSerial = 1;
// Rows are filled in order by AppendConstant, and ShaderCommands.vertexConstantCount is the next
// free row.
float VsConstants[kVsConstantCapacity][4];
VegetationSwayRecord VegetationSway;

namespace {

// Flags of a command-list record beside the compiler's.
constexpr uint32_t kShaderRestart = 0x8000;         // "s.reset": copy mapping set 0 back first

constexpr int32_t kValueVar = 1;  // the script variable "value", where waves leave results

// The opcodes this interpreter runs that the compiler's enum does not name.
enum : uint32_t {
    kCmdFog = 12,
    kCmdMaxZ = 16,
    kCmd2dScale = 27,
    kCmdColorWorld = 29,
    kCmdTimeLocal = 30,
    kCmdTimeGlobal = 31,
    kCmdDepthTest = 32,
    kCmdCalcNormals = 40,
    kCmdEnvMapX = 41,
    kCmdEnvMapZ = 42,
    kCmdEnvMapY = 43,
    kCmdPhong = 44,
    kCmdDupMapping = 45,
    kCmdTcScroll = 46,
    kCmdTcScrollAdd = 47,
    kCmdTcScale = 48,
    kCmdTcRotate = 49,
    kCmdReflection = 50,
    kCmdReflection45 = 51,
    kCmdReflection2 = 52,
    kCmdRenderModel = 63,
    kCmdRenderSprite = 65,
    kCmdRender2dObject = 66,
    kCmdSkyMapping = 70,
    kCmdSkyMappingGrad = 71,
    kCmdSkyPlane = 72,
    kCmdSkySphere = 73,
    kCmdSkyBox = 74,
    kCmdSun = 75,
    kCmdTrackPhase = 76,
    kCmdTrackTime = 77,
    kCmdGroundColor = 78,
    kCmdModelDamage = 79,
    kCmdEffect = 82,
    kCmdVsWorldViewProj = 91,
    kCmdVsCamera = 92,
    kCmdVsWorldViewTi = 95,
    kCmdVsEnumLights = 97,
    kCmdVsWorldView = 98,
    kCmdVsScroll = 99,
    kCmdXSize = 202,
    kCmdYSize = 203,
    kCmdZSize = 204,
    kCmdPhysicApply = 311,
    // The blend opcodes are passed as they stand, as the render mode in immediate mode or as the
    // stage kind otherwise.
    kCmdBlendNone = 1152,
    kCmdBlendAdd1 = 1153,
    kCmdBlendWithFactor = 1158,
    kCmdBlendSetFactor = 1159,
};

// One run of a list: the record, the line index, the run colour (0..255 scale), the track
// phase and whether the material's normals are computed.
struct ShaderRun {
    // The list being run; `line` is its cursor, which wave reads, false if lines and tanimation
    // move forward beyond the loop's own step.
    ScriptProcedure& record;
    int32_t material;
    int32_t line = 0;
    // The run starts mid-grey and opaque; colour lines overwrite these values, and later lines
    // read them as they were left.
    float r = 128.0f, g = 128.0f, b = 128.0f, a = 255.0f;
    int32_t trackPhase = 0;
    bool normalsReady = false;
};

// Wave lines leave their result in this variable, and NextWave reads it back from here.
float& ValueVar() { return ScriptFloatVars.values[kValueVar]; }

// The script variable `index` as a table index (truncated toward zero).
int32_t IndexVar() { return TruncToInt(EngineFloat(EngineVarIndexes.index)); }

Model* CurrentModel() { return ResourceLookup.currentModel; }

// Leading backslashes of a line's text (at most three): each announces a wave line.
int32_t WaveLineCount(const ScriptInstruction& line) {
    // Counts at most three backslashes, so a text starting with four backslashes still gives 3.
    const char* text = LineText(line);
    int32_t n = 0;
    while (n < 3 && text[n] == '\\') ++n;
    return n;
}

// Consumes the wave line after the current one and gives its value; past the end of the
// list there is none and the value is 0.
float NextWave(ShaderRun& run) {
    // Guards the read past the last line, which would otherwise index beyond `lines`.
    if (run.line + 1 >= run.record.lineCount) return 0.0f;
    ++run.line;
    ApplyWave(run.record.lines[run.line]);
    return ValueVar();
}

// The expression of the line (possibly a wave taken from the next line).
float Evaluate(ShaderRun& run, ScriptInstruction& line) {
    float value = 0.0f;
    // The expression can consume a following wave line, so the cursor is passed by address.
    EvalExpression(line, &run.line, &value);
    return value;
}

void TextureAddressing(bool wrap) {
    if (DeviceState.device) d3dSetTextureClamp(0, wrap);
}

// "texture", "detailtexture", "simpletexture".
void RunTexture(ScriptInstruction& line) {
    // When textures are kept, texture lines leave both the binding and the textureBound flag as
    // they are.
    if (RenderPresets.keepTextures) return;
    const char* name = LineText(line);
    // An empty name unbinds the texture; outside immediate mode the stage gets -1.
    if (!name[0]) {
        ShaderCommands.textureBound = 0;
        if (ShaderRunMode != kShaderRunImmediate) SetStageTexture(-1);
        return;
    }
    // Draw mode, and upload for simpletexture, use the index cached by an earlier GetTexture
    // without any name lookup.
    if (ShaderRunMode == kShaderRunDraw || (ShaderRunMode == kShaderRunUpload && line.opcode == kOpSimpleTexture)) {
        SetStageTexture(line.cache);
        return;
    }
    GetTexture(name, &line.cache);
    ShaderCommands.textureBound = 1;
    if (ShaderRunMode == kShaderRunUpload) SetStageTexture(line.cache);
}

// "tanimation" n, fps over the n frame lines that follow, which are never run as commands.
// A count below 1 has no frame: nothing is bound and no line is skipped; a count beyond
// the lines left is cut to them.
void RunTextureAnimation(ShaderRun& run, const ScriptInstruction& line) {
    int32_t count = TruncToInt(line.operand[0]);
    // Counts the lines after this one. With 10 lines and the cursor at 7 it is 2, so "tanimation
    // 5" keeps only 2 frames.
    const int32_t remaining = run.record.lineCount - 1 - run.line;
    if (count > remaining) count = remaining;
    if (count < 1) {
        if (!RenderPresets.keepTextures) ShaderCommands.textureBound = 0;
        return;
    }
    // The frame index is time times frames per second, then modulo the frame count. Example:
    // ShaderTime 2350 at 10 fps gives 23.5, truncated to 23, and 23 % 4 frames is 3, the fourth
    // frame line.
    int32_t frame = TruncToInt(float(ShaderTime) * line.operand[1] * 0.001f) % count;
    // A negative ShaderTime gives a negative remainder, which is moved back into 0..count-1.
    if (frame < 0) frame += count;
    ScriptInstruction& frameLine = run.record.lines[run.line + 1 + frame];
    // Moves the cursor onto the last frame line; the loop's increment then steps past all of them.
    run.line += count;
    if (RenderPresets.keepTextures) return;
    const char* name = LineText(frameLine);
    if (ShaderRunMode == kShaderRunDraw) {
        // Draw mode finds the frame by name through the frame line's own cache, because frames are
        // not loaded one by one like texture lines.
        SetStageTexture(name[0] ? FindTextureByName(name, &frameLine.cache) : -1);
        return;
    }
    if (!name[0]) {
        ShaderCommands.textureBound = 0;
        return;
    }
    GetTexture(name, &frameLine.cache);
    ShaderCommands.textureBound = 1;
    if (ShaderRunMode == kShaderRunUpload) SetStageTexture(frameLine.cache);
}

// "color_world": the object's light, sampled on first use and again while it moves.
void RunColourWorld(ShaderRun& run) {
    ShaderDrawContextRecord& object = ShaderDrawContext;
    // Without a counter or colour slot the run colour is left as it is.
    if (!object.lightRefresh || !object.lightColour) return;
    int32_t& counter = *object.lightRefresh;
    // A zero counter means never sampled. It becomes 3 and then 4, which forces a sample; after
    // that the counter only grows, so only movement samples again.
    if (counter == 0) counter = 3;
    ++counter;
    const Vec3& v = object.velocity;
    const float dt = FrameTime.dt;
    // Squared distance moved this frame; the 0.00001 threshold is a movement of about 0.0032
    // units.
    const float moved = (v.x * dt) * (v.x * dt) + (v.y * dt) * (v.y * dt) + (v.z * dt) * (v.z * dt);
    if (counter == 4 || moved >= 0.00001f) {
        const Vec3& p = object.worldPosition;
        *object.lightColour = LightAtObject(p.x, p.y, p.z, object.sector);
    }
    const uint32_t colour = *object.lightColour;
    // The light colour is packed 0xRRGGBB, and its bytes become the run colour.
    run.r = float((colour >> 16) & 0xFF);
    run.g = float((colour >> 8) & 0xFF);
    run.b = float(colour & 0xFF);
}

// "track": samples the track at the run's phase into the shared pose and poses the model.
void RunTrack(const ShaderRun& run, ScriptInstruction& line) {
    GetTrack(LineText(line), &line.cache);
    // The track that GetTrack looked up is read back through ResourceLookup; a missing track or
    // one without length leaves the pose alone.
    const AnimTrack* track = ResourceLookup.currentTrackData;
    if (!track || track->lengthMs <= 0) return;
    // Example: phase 500, ShaderTime 2300 and a 1000 ms track give 2800 % 1000, which is 800 ms.
    int32_t ms = (run.trackPhase + ShaderTime) % track->lengthMs;
    if (ms < 0) ms += track->lengthMs;
    SampleTrackIntoPose(ms);
    PoseCurrentModel();
}

void RestoreModel(Model& model) {
    restoremodel(model.positions, model.restPositions, model.vertexCount);
}

// "render_model": the current model at the object's place, turned by the view rotation
// (on the processor unless the hardware path draws it).
void RunRenderModel(const ShaderRun& run) {
    Model* model = CurrentModel();
    if (!model) return;
    const Vec3& angles = ShaderDrawContext.angles;
    // On the hardware path only the flag asks the drawer to use the view rotation; the vertices
    // are not touched.
    if (RenderVars.tnlmodels && ModelAllowsTNL(model)) {
        ShaderCommands.useViewRotation = 1;
        if (!ShaderCommands.viewRotationSet) SetViewRotation(angles.x, angles.y, angles.z);
    } else {
        // The processor path scales and rotates the positions in place. RestoreModel after the
        // draw copies the rest positions back, so the changes last for this one draw.
        ScaleModelVertices(model->positions, model->vertexCount, ModelScale.x, ModelScale.y, ModelScale.z);
        if (!ShaderCommands.viewRotationSet) SetViewRotation(angles.x, angles.y, angles.z);
        // Clearing this means a rotation set by physic_apply serves only one render_model; later
        // draws fall back to the object's angles.
        ShaderCommands.viewRotationSet = 0;
        if (model->positions)
            for (uint32_t i = 0; i < model->vertexCount; ++i) {
                // The vertex is copied first because the transform writes into the same element it
                // reads.
                const Vec3 v = model->positions[i];
                Mat3Transform(ViewRotation, model->positions[i], v);
            }
    }
    // The model colour carries the alpha that the last alpha line put in
    // ShaderCommands.modelAlpha.
    DrawModel(model, ShaderDrawContext.position, ShaderModelColour(run.r, run.g, run.b), 0, Camera.yaw, Camera.pitch,
              Camera.roll, 1.0f);
    RestoreModel(*model);
    ShaderCommands.useViewRotation = 0;
    // The skinning state a pose left is spent with the draw.
    CurrentPose.matricesValid = false;
    // Clears the no-TnL flag after the draw.
    SetNoTnlFlag(0);
}

// "physic_apply": the server object's body places and turns the current model.
void RunPhysicApply() {
    Model* model = CurrentModel();
    if (!model) return;
    Mat3 rotation;
    // The script variable "index" chooses the object; without a pose the model and the rotation
    // stay as they are.
    if (!TakeServerGfxObjectBodyPose(IndexVar(), rotation)) return;
    // The rest positions are restored first, so the new rotation does not apply on top of an
    // earlier one.
    RestoreModel(*model);
    ViewRotation = rotation;
    Mat3Transpose(ViewRotation);
    // Marks the rotation as set, so the next render_model keeps it instead of building one from
    // the object's angles.
    ShaderCommands.viewRotationSet = 1;
}

// The "effect" line of an upload: one more effect for the material.
void RunEffect(ScriptProcedure& record, const ScriptInstruction& line) {
    // A full table halts with a message, and the effect is not loaded.
    if (record.effectCount >= kShaderEffectSlots) {
        AbnormalHalt("Too much effects in shader: %s", record.name);
        return;
    }
    EffectWrapper* effect = LoadEffect(LineText(line));
    if (!effect) {
        AbnormalHalt("Effect '%s' cannot be created", LineText(line));
        return;
    }
    record.effects[record.effectCount++] = effect;
}

// Turns time into a repeating offset in [0, 1). Example: ShaderTime 5000 at rate 0.5 gives 2500,
// and 2500 & 4095 = 2500, so 2500/4096 is about 0.61.
float ScrollOffset(float rate) { return float(TruncToInt(float(ShaderTime) * rate) & 4095) / 4096.0f; }

// Unless the normals of the material's faces are computed in this run, computes them.
void NormalsFirst(ShaderRun& run) {
    // Normals are computed at most once per run, however many lines need them.
    if (run.normalsReady) return;
    CalcGroupNormals(run.material);
    run.normalsReady = true;
}

// The texture-coordinate and vertex-colour lines; immediate mode only.
void RunMapping(ShaderRun& run, const ScriptInstruction& line) {
    const int32_t material = run.material;
    const float* o = line.operand;
    switch (line.opcode) {
    case kCmdCalcNormals: NormalsFirst(run); break;
    case kCmdEnvMapX:
    case kCmdEnvMapY:
    case kCmdEnvMapZ:
        NormalsFirst(run);
        ShaderCommands.uvModified = 1;
        // Environment mappings read the normals, so NormalsFirst runs before any of them.
        if (line.opcode == kCmdEnvMapX) CalcEnvMappingX(material);
        if (line.opcode == kCmdEnvMapY) CalcEnvMappingY(material);
        if (line.opcode == kCmdEnvMapZ) CalcEnvMappingZ(material);
        break;
    case kCmdPhong:
        ShaderCommands.uvModified = 1;
        CalcPhongMapping();
        break;
    case kCmdTcScroll: ScrollMapping(material, ScrollOffset(o[0]), ScrollOffset(o[1])); break;
    case kCmdTcScrollAdd:
        // One wave line scrolls u and v by the same value; two wave lines give each axis its own.
        if (const int32_t waves = WaveLineCount(line); waves > 0) {
            const float u = NextWave(run);
            const float v = waves >= 2 ? NextWave(run) : u;
            ScrollMapping(material, u, v);
        } else {
            ScrollMapping(material, o[0], o[1]);
        }
        break;
    case kCmdTcScale: ScaleMapping(material, o[0], o[1]); break;
    case kCmdTcRotate: RotateMapping(material, o[0], o[1], o[2]); break;
    case kCmdReflection:
    case kCmdReflection2:
        NormalsFirst(run);
        ShaderCommands.colourSource = kColourSourceReflection;
        // reflection uses strength 250 and reflection2 uses 200; both set the vertex colours from
        // reflection.
        CalcReflection(material, line.opcode == kCmdReflection ? 250.0f : 200.0f);
        break;
    case kCmdReflection45:
        NormalsFirst(run);
        ShaderCommands.colourSource = kColourSourceReflection45;
        CalcReflection45(material);
        break;
    case kCmd2dScale:
        if (const int32_t waves = WaveLineCount(line); waves > 0) {
            float* scales[3] = {&ModelScale.x, &ModelScale.y, &ModelScale.z};
            // Wave lines scale x, y, z in that order, so a single wave scales x only.
            for (int32_t k = 0; k < waves; ++k) *scales[k] *= NextWave(run);
        } else {
            // The run alpha stays as it is: a scale is no alpha.
            ModelScale.x *= o[0];
            ModelScale.y *= o[1];
            // Without waves z follows x, keeping x and z at the same scale.
            ModelScale.z = ModelScale.x;
        }
        break;
    default: break;
    }
}

bool IsMappingLine(uint32_t opcode) {
    // Opcodes 40 to 52 except dup_mapping, plus 2d_scale; outside immediate mode RunLine accepts
    // them and skips them.
    return (opcode >= kCmdCalcNormals && opcode <= kCmdReflection2 && opcode != kCmdDupMapping) ||
           opcode == kCmd2dScale;
}

// "dup_mapping" n.
void RunDupMapping(const ShaderRun& run, const ScriptInstruction& line) {
    const int32_t set = TruncToInt(line.operand[0]);
    // Immediate mode copies texture coordinate set `set` on the material's faces.
    if (ShaderRunMode == kShaderRunImmediate) {
        DuplicateMapping(run.material, set);
        return;
    }
    const int32_t stage = TnlStages.currentStage;
    if (stage < 0 || stage >= kTnlStageSlots) return;
    const Sector* sector = SectorDrawState.currentSector;
    // Other modes store the set for the current TnL stage, plus one when the current sector has
    // lightmap coordinates. Example: set 0 becomes 1 in such a sector.
    TnlStages.texCoordSets[stage] = sector && sector->lightMapUvs ? set + 1 : set;
}

// The sky and sun models, drawn in the colour of the sky lines.
void DrawSkyModel(const ShaderRun& run, const Vec3& position, float a, float b, float c) {
    DrawModel(CurrentModel(), position, ShaderSkyColour(run.r, run.g, run.b), 0, a, b, c, 1.0f);
}

// The drawing lines; false when the line is none of them.
bool RunDrawing(ShaderRun& run, const ScriptInstruction& line) {
    Model* model = CurrentModel();
    const float* o = line.operand;
    switch (line.opcode) {
    case kCmdRenderModel: RunRenderModel(run); break;
    case kOpRenderEffects:
        // Immediate mode draws the current sector's faces of this material using the run colour;
        // other modes move to the next stage.
        if (ShaderRunMode == kShaderRunImmediate)
            DrawSectorSoftwareLit(run.r, run.g, run.b, run.material);
        else
            NextStage();
        break;
    case kCmdRenderSprite:
    case kCmdRender2dObject:
        DrawScreenSprite(ShaderDrawContext.position, ModelScale.x, ModelScale.y, run.r, run.g, run.b, run.a,
                         line.opcode == kCmdRender2dObject ? 1 : 0);
        break;
    case kCmdSkyMapping:
        if (model) CalcSkyMapping(model, TruncToInt(o[0]), run.a);
        break;
    case kCmdSkyMappingGrad:
        if (model) CalcSkyMappingGrad(model, TruncToInt(o[0]), run.a);
        break;
    case kCmdSkyPlane:
        if (RenderVars.skyplane && model) DrawSkyPlane(model, o[0], run.r, run.g, run.b);
        break;
    case kCmdSkySphere:
        if (RenderVars.skysphere) DrawSkySphere(TruncToInt(run.a));
        break;
    case kCmdSkyBox:
        // Texture addressing is switched off for the sky box draw and switched back on after it,
        // even when the box is not drawn.
        TextureAddressing(false);
        // The box is drawn at the origin with the camera's angles.
        if (RenderVars.skybox && model) DrawSkyModel(run, Vec3{0.0f, 0.0f, 0.0f}, Camera.yaw, Camera.pitch, Camera.roll);
        TextureAddressing(true);
        break;
    case kCmdSun:
        // The sun is drawn only while its view-space z is below -1000.
        if (RenderVars.skysun && model && SunViewPosition.z < -1000.0f) DrawSkyModel(run, SunViewPosition, 0.0f, 0.0f, 0.0f);
        break;
    default: return false;
    }
    return true;
}

void SetColourChannel(ShaderRun& run, uint32_t opcode, float value) {
    float* channels[3] = {&run.r, &run.g, &run.b};
    *channels[opcode - kOpColorR] = ClampToByte(value);
    ShaderCommands.colourSource = kColourSourceRun;
}

// Textures, states, colours, time and models; false when the line is none of them.
bool RunStateLine(ShaderRun& run, ScriptInstruction& line) {
    const float* o = line.operand;
    // Colour operands are multiplied by this scale into the run's 0..255 range.
    const float scale = ShaderCommands.colourScale;
    const bool immediate = ShaderRunMode == kShaderRunImmediate;
    switch (line.opcode) {
    case kOpTexture:
    case kOpSimpleTexture: RunTexture(line); break;
    case kOpTAnimation: RunTextureAnimation(run, line); break;
    case kOpDepthWrite:
        // While textures are kept, depth writes are left as they are too.
        if (!RenderPresets.keepTextures) d3dSetZWrite(o[0] > 0.5f);
        break;
    case kCmdDepthTest: d3dSetZTest(o[0] > 0.5f); break;
    case kCmdFog: d3dSetFog(o[0] >= 0.5f && RenderVars.distantfog != 0); break;
    // The evaluated value is scaled and truncated to give the alpha reference.
    case kOpAlphaTestValue: d3dSetAlphaRef(uint32_t(TruncToInt(Evaluate(run, line) * scale))); break;
    case kOpBlendReplace:
    case kOpBlendAdd:
    case kOpBlendLightmap:
    case kOpBlendDetail:
    case kCmdBlendNone:
    case kCmdBlendAdd1:
    case kCmdBlendWithFactor:
        if (immediate)
            SetRenderMode(int(line.opcode));
        else
            SetStageKind(int32_t(line.opcode));
        break;
    case kCmdBlendSetFactor:
        if (ShaderRunMode == kShaderRunDraw) {
            auto byte = [](float c) { return uint32_t(TruncToInt(c)) & 0xFFu; };
            // Packs the run colour as 0xAARRGGBB, taking each channel's low byte.
            d3dSetTextureFactor(byte(run.a) << 24 | byte(run.r) << 16 | byte(run.g) << 8 | byte(run.b));
        }
        break;
    case kOpColorLightmap:
        if (immediate) ShaderCommands.colourSource = kColourSourceLightmap;
        break;
    case kOpColorRgba:
        if (immediate) {
            run.r = o[0] * scale;
            run.g = o[1] * scale;
            run.b = o[2] * scale;
            run.a = o[3] * scale;
            ShaderCommands.colourSource = kColourSourceRun;
        }
        break;
    case kOpColor:
        if (WaveLineCount(line) > 0) {
            // A wave gives one grey for all three channels; it is clamped but not multiplied by
            // colourScale.
            run.r = run.g = run.b = ClampToByte(NextWave(run));
        } else {
            run.r = o[0] * scale;
            run.g = o[1] * scale;
            run.b = o[2] * scale;
        }
        ShaderCommands.colourSource = kColourSourceRun;
        break;
    case kOpColorR:
    case kOpColorG:
    case kOpColorB: SetColourChannel(run, line.opcode, Evaluate(run, line) * scale); break;
    case kOpAlpha:
        run.a = ClampToByte(Evaluate(run, line) * scale);
        // Only the top byte of modelAlpha is set. Example: alpha 128 gives 0x80000000, which
        // ShaderModelColour and ShaderSkyColour add.
        ShaderCommands.modelAlpha = uint32_t(TruncToInt(run.a)) << 24;
        break;
    case kCmdColorWorld: RunColourWorld(run); break;
    case kCmdGroundColor: {
        uint32_t colour = 0;
        // Without a colour for the entity, the run colour is kept.
        if (GetEntityColour(IndexVar(), colour)) {
            run.r = float((colour >> 16) & 0xFF);
            run.g = float((colour >> 8) & 0xFF);
            run.b = float(colour & 0xFF);
        }
        break;
    }
    case kCmdTimeLocal: ShaderTime = ShaderLocalTime; break;
    case kCmdTimeGlobal: ShaderTime = FrameTime.gameMs; break;
    // Seconds to milliseconds: 0.25 gives a 250 ms phase for later track lines.
    case kCmdTrackPhase: run.trackPhase = TruncToInt(o[0] * 1000.0f); break;
    case kCmdTrackTime:
        // Both bounds are checked because the object count may exceed the table.
        if (const int32_t index = IndexVar(); index >= 0 && index < GfxObjects.count && index < kMaxGfxObjects)
            GfxObjects.objects[index].age = TruncToInt(o[0] * 1000.0f);
        break;
    case kOpModel: {
        char name[kResourceNameSize];
        // The name is copied into a buffer of resource size, so a longer name is cut short.
        std::snprintf(name, sizeof name, "%s", LineText(line));
        GetModel(name, &line.cache);
        break;
    }
    case kOpTrack: RunTrack(run, line); break;
    case kCmdModelDamage:
        // Sets the face mask from the part mask of operand 0, plus one, with bit 2 always set.
        if (CurrentModel()) ModelFaceMask = (MeshPartMask(uint32_t(TruncToInt(o[0]))) + 1) | 2;
        break;
    case kCmdPhysicApply: RunPhysicApply(); break;
    // Stores the distance negated as the depth cut-off; RunLine also ends the run for objects
    // beyond it.
    case kCmdMaxZ: ShaderCommands.depthCutoff = -o[0]; break;
    case kOpDebug: ShaderCommands.depthCutoff = 0.0f; break;
    default: return false;
    }
    return true;
}

// Runs one line; false when the run ends.
bool RunLine(ShaderRun& run, ScriptInstruction& line) {
    WaveTime.clock = ShaderTime;
    if (RunStateLine(run, line)) {
        // After a maxz line the run stops when the object's mdlDist exceeds the limit, so the
        // lines that follow are not run.
        if (line.opcode == kCmdMaxZ && EngineFloat(EngineVarIndexes.mdlDist) > line.operand[0]) return false;
        return true;
    }
    if (IsMappingLine(line.opcode)) {
        if (ShaderRunMode == kShaderRunImmediate) RunMapping(run, line);
        return true;
    }
    if (line.opcode == kCmdDupMapping) {
        RunDupMapping(run, line);
        return true;
    }
    if (RunDrawing(run, line)) return true;
    switch (line.opcode) {
    case kOpSin:
    case kOpTriangle:
    case kOpSawtooth:
    case kOpSRand:
    case kOpRand:
    case kOpMinMax: ApplyWave(line); break;
    case kOpAssignVar:
    case kOpAssignVarIndirect: {
        float discarded = 0.0f;
        EvalExpression(line, &run.line, AssignmentTarget(run.record, line, discarded));
        break;
    }
    case kOpIf:
        // A false condition skips exactly one line, the next one.
        if (!EvalCondition(line)) ++run.line;
        break;
    case kOpExit: return false;
    case kOpCall:
        // A cache of 0 has never been looked up. A negative cache is a failure recorded under a
        // serial, looked up again only when the serial differs.
        if (line.cache == 0 || (line.cache < 0 && line.cache != -ShaderLookupSerial)) {
            line.cache = FindProcedure(LineText(line), 1);
            if (line.cache <= 0) line.cache = -ShaderLookupSerial;
        }
        RunProcedure(line.cache);
        break;
    case kOpCallBuiltin: CallBuiltin(line); break;
    case kCmdXSize: ModelScale.x = Evaluate(run, line); break;
    case kCmdYSize: ModelScale.y = Evaluate(run, line); break;
    case kCmdZSize: ModelScale.z = Evaluate(run, line); break;
    case kCmdEffect:
        if (ShaderRunMode == kShaderRunUpload) RunEffect(run.record, line);
        break;
    default: break;
    }
    return true;
}

void AppendConstant(float x, float y, float z, float w) {
    // Rows past the capacity, or a negative cursor, are dropped without any error.
    int& count = ShaderCommands.vertexConstantCount;
    if (count < 0 || count >= kVsConstantCapacity) return;
    VsConstants[count][0] = x;
    VsConstants[count][1] = y;
    VsConstants[count][2] = z;
    VsConstants[count][3] = w;
    ++count;
}

void AppendMatrix(const Mat4& m) {
    // Appends the matrix in stored order, one row of four floats per constant.
    for (int row = 0; row < 4; ++row) AppendConstant(m.m[row * 4], m.m[row * 4 + 1], m.m[row * 4 + 2], m.m[row * 4 + 3]);
}

Mat4 Transposed(const Mat4& m) {
    Mat4 t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) t.m[i * 4 + j] = m.m[j * 4 + i];
    return t;
}

// The inverse of a 4 x 4 matrix by cofactors; the identity for a singular one.
Mat4 Inverse(const Mat4& src) {
    const float* m = src.m;
    Mat4 out;
    float* inv = out.m;
    // Cofactors of the adjugate; the determinant is then taken along the first row from these
    // cofactors.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // A singular or non-finite matrix gives the identity rather than dividing by zero.
    if (det == 0.0f || !std::isfinite(det)) {
        MatrixIdentity(out);
        return out;
    }
    for (float& v : out.m) v /= det;
    return out;
}

// Rows of the inverse transpose of the world-view matrix as the shaders read it (transposed
// once more: the inverse itself).
void AppendWorldViewInverseTranspose() { AppendMatrix(Inverse(Transforms.worldViewMatrix)); }

} // namespace

uint32_t ShaderModelColour(float r, float g, float b) {
    // The colour is built with zero alpha, and the alpha byte left by the last alpha line is added
    // to it.
    return MakeARGB(r, g, b, 0.0f) + ShaderCommands.modelAlpha;
}

uint32_t ShaderSkyColour(float r, float g, float b) {
    // The bytes are reversed, with red low and blue at bits 16. Example: r 255, g 128, b 0 give
    // 0x80FF, plus 0xFF000000 for opaque.
    const uint32_t bgr = uint32_t(TruncToInt(b)) << 16 | uint32_t(TruncToInt(g)) << 8 | uint32_t(TruncToInt(r));
    return ShaderCommands.modelAlpha + bgr;
}

void RunShaderCommands(int32_t material, ScriptProcedure* record) {
    // An empty, missing or locked list runs nothing and leaves ShaderCommands unchanged.
    if (!record || record->lineCount <= 0 || !record->lines || (record->flags & kProcedureLocked)) return;
    ShaderRun run{*record, material};
    // These per-run fields start from defaults: lightmap colour, opaque alpha, no cut-off and no
    // texture.
    ShaderCommands.uvModified = 0;
    ShaderCommands.textureBound = 0;
    ShaderCommands.colourSource = kColourSourceLightmap;
    ShaderCommands.modelAlpha = 0xFF000000u;
    ShaderCommands.depthCutoff = 0.0f;
    if (ShaderRunMode == kShaderRunImmediate && (record->flags & kShaderRestart)) {
        // The restart flag is cleared first, so mapping set 0 is copied back only once.
        record->flags &= ~kShaderRestart;
        DuplicateMapping(material, 0);
    }
    // The current procedure is saved and restored around the run, so calls made from the list run
    // their own lines inside it.
    ScriptProcedure* const saved = CurrentProcedure;
    CurrentProcedure = record;
    // The cursor is checked at both ends because lines may move it.
    for (run.line = 0; run.line >= 0 && run.line < record->lineCount; ++run.line)
        if (!RunLine(run, record->lines[run.line])) break;
    CurrentProcedure = saved;
    // Blend states go back to the defaults after every run unless keepStates asks to keep them.
    if (!ShaderCommands.keepStates) SetDefaultBlendStates();
}

void RunVertexShaderCommands(int32_t, ScriptProcedure* record) {
    // Only draw mode appends constants; lists given the default effects get them from
    // SetDefaultEffectConstants instead.
    if (ShaderRunMode != kShaderRunDraw || !record || !record->lines || (record->flags & kShaderDefaultEffects))
        return;
    for (int32_t i = 0; i < record->lineCount; ++i) {
        const ScriptInstruction& line = record->lines[i];
        switch (line.opcode) {
        case kCmdVsWorldViewProj: AppendMatrix(Transforms.worldViewProjectionTransposed); break;
        case kCmdVsCamera: AppendMatrix(Transposed(Transforms.cameraViewMatrix)); break;
        case kCmdVsWorldViewTi: AppendWorldViewInverseTranspose(); break;
        case kCmdVsEnumLights: SetLightShaderConstants(); break;
        case kCmdVsWorldView: AppendMatrix(Transforms.worldViewTransposed); break;
        case kCmdVsScroll: AppendConstant(ScrollOffset(line.operand[0]), ScrollOffset(line.operand[1]), 0.0f, 0.0f); break;
        default: break;
        }
    }
}

void SetTransformShaderConstants(uint32_t colour) {
    // Resets the cursor and lays out the rows: 0-3 world-view-projection, 4-7 model-world, 8
    // colour, 9 sun direction, 10 zero, 11 sway. Lists append their own rows after these.
    ShaderCommands.vertexConstantCount = 0;
    AppendMatrix(Transforms.worldViewProjectionTransposed);
    AppendMatrix(Transforms.modelWorldMatrixTransposed);
    // ARGB bytes become 0..1 values as (r, g, b, a). Example: 0x80FF4000 gives (1, 0.25, 0, about
    // 0.502).
    AppendConstant(float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                   float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f);
    AppendConstant(Sun.sunDirection[0], Sun.sunDirection[1], Sun.sunDirection[2], 0.0f);
    AppendConstant(0.0f, 0.0f, 0.0f, 0.0f);
    const float sway = 2.0f * VegetationSway.amount;
    // Sway is twice the amount, and the signs choose its direction on x and z.
    AppendConstant(sway * VegetationSway.xSign, 0.0f, sway * VegetationSway.zSign, 0.0f);
}

void SetDefaultEffectConstants() {
    AppendMatrix(Transforms.worldViewProjectionTransposed);
    AppendWorldViewInverseTranspose();
    SetLightShaderConstants();
}

void SetLightShaderConstants() {
    const int32_t variant = TnlStages.lightVariant;
    // Slot count by variant: 1 gives 1, 2 gives 2, 3 gives 4, 4 gives 8, and 5 or more gives 16; 0
    // or less gives none.
    const int32_t slots = variant <= 0 ? 0 : variant > 5 ? 16 : 1 << (variant - 1);
    int32_t lights = TnlStages.lightCount < slots ? TnlStages.lightCount : slots;
    if (lights < 0) lights = 0;
    for (int32_t k = 0; k < lights; ++k) {
        const int32_t index = TnlStages.lights[k];
        // An out-of-range light index takes up its two rows as an empty light, keeping later
        // lights in their places.
        if (index < 0 || index >= kMaxDynamicLights) {
            AppendConstant(0.0f, 0.0f, 0.0f, 0.0f);
            AppendConstant(0.0f, 0.0f, 0.0f, 1.0f);
            continue;
        }
        const DynamicLight& light = DynamicLights.lights[index];
        AppendConstant(light.position.x, light.position.y, light.position.z, 1.0f);
        AppendConstant(light.colour[0] / 255.0f, light.colour[1] / 255.0f, light.colour[2] / 255.0f, light.radius);
    }
    // Unused slots are filled with empty lights, so the number of rows always matches the variant.
    for (int32_t k = lights; k < slots; ++k) {
        AppendConstant(0.0f, 0.0f, 0.0f, 0.0f);
        AppendConstant(0.0f, 0.0f, 0.0f, 1.0f);
    }
}

void LoadDefaultEffects(ScriptProcedure* record) {
    if (!record) return;
    // One effect per light variant, in the order of SetLightShaderConstants' slot counts 0, 1, 2,
    // 4, 8, 16.
    static constexpr const char* kDefaultEffects[] = {"default.fx",   "default_1.fx", "default_2.fx",
                                                      "default_4.fx", "default_8.fx", "default_16.fx"};
    // Only effects that loaded are stored: a failed one would be begun later as the group's
    // effect. The drawer takes the last entry when the table is shorter than the variant.
    record->effectCount = 0;
    for (const char* name : kDefaultEffects)
        if (EffectWrapper* effect = LoadEffect(name)) record->effects[record->effectCount++] = effect;
    // The flag makes RunVertexShaderCommands skip this list.
    record->flags |= kShaderDefaultEffects;
}

void ClassifySectorFaces(float x, float y, float z, int32_t material) {
    Sector* sector = SectorDrawState.currentSector;
    // Needs a current sector with faces and a material below the slot count.
    if (!sector || !sector->faces || material < 0 || material >= kSectorShaderSlots) return;
    // Layer 0 to 3 picks the byte of the shader word; higher layers wrap because of the mask.
    const int32_t shift = 8 * (SectorDrawState.layer & 3);
    const int32_t first = MaterialRunFirstFace(*sector, material, SectorDrawState.layer);
    if (first < 0) return;
    const uint32_t* outcodes = SectorDrawState.vertexOutcodes;
    // The scan runs from the first face of the run to the sector's end, keeping only faces whose
    // byte matches the material.
    for (int32_t f = first; f < sector->faceCount; ++f) {
        SectorFace& face = sector->faces[f];
        // Faces flagged 0x2 and portal faces are skipped, so they keep their old visibility bit.
        if (face.flags & (0x2u | kFacePortal)) continue;
        if (int32_t((face.shaderWord >> shift) & 0xFF) != material) continue;
        // The visibility bit is cleared first, so a face that fails any later test stays hidden
        // this frame.
        face.flags &= ~0x8000u;
        const uint16_t* corner = face.corners;
        if (!(face.flags & kFaceFlag01)) {
            if (corner[0] >= sector->vertexCount) continue;
            const Vec3& v = sector->positions[corner[0]];
            const Vec3& n = face.normal;
            // Unless kFaceFlag01 is set, a positive plane distance from the first corner hides the
            // face as back-facing.
            const float d = (x + v.x) * n.x + (y + v.y) * n.y + (z + v.z) * n.z;
            if (d > 0.0f) continue;
        }
        // ANDs the corners' outcodes: a bit left set means every corner is outside that side.
        // Example: 0x1, 0x3, 0x1 and 0x5 leave 0x1, so the face stays hidden.
        uint32_t common = 0x1F;
        if (outcodes) {
            for (int c = 0; c < 4; ++c) {
                if (corner[c] >= sector->vertexCount) {
                    // A corner index beyond the vertices hides the face.
                    common = 0x1F;
                    break;
                }
                common &= outcodes[corner[c]];
            }
        } else {
            // Without outcodes, every face that passed the earlier tests counts as visible.
            common = 0;
        }
        if ((common & 0x1F) == 0) face.flags |= 0x8000u;
    }
}
