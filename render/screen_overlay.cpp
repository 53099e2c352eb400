/*
 * Draws the 2D overlay after the scene: HUD messages, the script's control elements, the
 * statistics column, the recording status, the mouse pointer and the console background.
 * DrawOverlayBars adds the throw-charge and progress bars, then runs the post-objects procedure.
 * DrawStatistics first copies other subsystems' timings into FrameStepSeconds. It then updates the
 * running averages, optionally logs one line, and prints the column through StatLine, which scales
 * each position and letter size with the screen. ResetFrameStatistics zeroes the counters that the
 * passes add into and DrawStatistics reads.
 */
#include "render/screen_overlay_local.h"

#include <cstdarg>
#include <cstdio>

#include "core/core.h"
#include "net/net.h"
#include "platform/platform.h"
#include "render/bitmap_font_local.h"
#include "render/device_lifecycle_local.h"
#include "render/device_state_local.h"
#include "render/hud_messages_local.h"
#include "render/render_presets_local.h"
#include "render/scene_local.h"
#include "render/texture_table_local.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

// DrawStatistics copies this into the render step.
float SceneRenderSeconds = 0.0f;
float FrameStepSeconds[kFrameStepCount];
OverlayCountRecord OverlayCounts;
OverlayStatsRecord OverlayStats;

namespace {

constexpr uint32_t kStatsColour = 0xFF30FF10;
// 10 by 12 cells, unscaled; the inspector lines use this size.
constexpr int32_t kStatsSize = FontSizeWord(10, 12);

float FloatVarNamed(const char* name) {
    const int32_t index = GetVarIndex(name);
    // An index of 0 or below counts as missing and reads as 0.
    return index > 0 ? ScriptFloatVars.values[index] : 0.0f;
}

void RunNamedProcedure(const char* name) { RunProcedure(FindProcedure(name, 0)); }

// The column is laid out for a 1024 x 768 screen; on a smaller one its places and letters
// shrink with the screen, so that all of it stays on the screen.
float StatsScale() {
    // Example: 800 by 600 gives 0.781 on both axes. 1280 by 1024 gives 1.25 and 1.333, capped to
    // 1.
    const float x = float(VideoVars.sx) / 1024.0f, y = float(VideoVars.sy) / 768.0f;
    const float scale = x < y ? x : y;
    return scale < 1.0f ? scale : 1.0f;
}

// Letters drawn of a line (colour codes take none).
int32_t DrawnLength(const char* text) {
    int32_t n = 0;
    for (const char* c = text; *c; ++c) {
        if (*c == '^') {
            // A '^' skips the character after it, and a trailing '^' ends the count. Example:
            // "^2FPS" counts 3.
            if (!*++c) break;
            continue;
        }
        ++n;
    }
    return n;
}

// One line of the column at (W - offset, y), moved left where it would run past the right
// edge.
void StatLine(int32_t offset, int32_t y, const char* format, ...) __attribute__((format(printf, 3, 4)));
void StatLine(int32_t offset, int32_t y, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    const float scale = StatsScale();
    // Adding 0.5 rounds the cell size: at scale 0.781 a cell is 8 by 9.
    const int32_t cellW = int32_t(10.0f * scale + 0.5f), cellH = int32_t(12.0f * scale + 0.5f);
    const float width = float(VideoVars.sx);
    // Example: at 800 wide, offset 250 and scale 0.781 give x 604.7. A 30-letter line with cells 8
    // wide has its right limit at 800 - 2 - 240 = 558, so x becomes 558.
    float x = width - float(offset) * scale;
    const float right = width - 2.0f - float(DrawnLength(line) * cellW);
    if (x > right) x = right;
    // Lines wider than the screen start at 0. y is scaled like x.
    DrawFontText(x < 0.0f ? 0.0f : x, float(y) * scale, line, kStatsColour, FontSizeWord(cellW, cellH), 1);
}

int32_t Ms(int step) { return TruncToInt(FrameStepSeconds[step] * 1000.0f); }
float Pct(int step) { return OverlayStats.percent[step]; }

void UpdateAverages() {
    OverlayStatsRecord& s = OverlayStats;
    const float dt = FrameTime.dt;
    // Frames with zero or negative dt are left out, which keeps 1/dt finite.
    if (dt <= 0.0f) return;
    s.frames += 1;
    s.sumRate += 1.0f / dt;
    s.sumDt += dt;
    s.elapsed += dt;
    // Each window lasts just over 0.1 s, and fps is the mean of per-frame rates. Example: frames
    // of 10 ms and 30 ms give (100 + 33.3) / 2 = 66.7, not 2 / 0.04 = 50.
    if (s.elapsed > 0.1f) {
        s.fps = s.sumRate / float(s.frames);
        s.secondsPerFrame = s.sumDt / float(s.frames);
        s.frames = 0;
        s.sumRate = s.sumDt = s.elapsed = 0.0f;
    }
    // Percentages change only when tick200 is nonzero: step seconds over dt. Example: 5 ms in a 20
    // ms frame is 25%. That dt is kept for the physics line.
    if (FrameTime.tick200 != 0.0f) {
        for (int i = 0; i < kFrameStepCount; ++i) s.percent[i] = FrameStepSeconds[i] * (1.0f / dt) * 100.0f;
        s.percentDt = dt;
    }
}

// One inspector line at row `row`, its black shadow a pixel down and right.
void InspectorLine(int32_t row, const char* line) {
    // Row 0 sits at y 90, and each further row 16 below.
    DrawFontText(11.0f, float(16 * row + 91), line, 0xFF000000u, kStatsSize, 1);
    DrawFontText(10.0f, float(16 * row + 90), line, kStatsColour, kStatsSize, 1);
}

// The camera's sector, then one line for each further sector of the frame's portal walk,
// marked when it is drawn clipped to the portal it was seen through.
void DrawSectorInspector() {
    const int32_t sector = CameraLocation.sector;
    // Nothing is drawn unless d.showportalproc is on and the camera is in a sector.
    if (!DebugVars.showportalproc || sector < 0 || sector >= SectorCount) return;
    char line[128];
    std::snprintf(line, sizeof line, "SECTOR: %s", Sectors[sector].name);
    InspectorLine(0, line);
    const int32_t file = CameraLocation.sectorFile;
    if (file < 0 || file >= SectorFiles.count) return;
    const int32_t first = SectorFiles.files[file].firstSector;
    for (int32_t i = 1; i < SRL.count; ++i) {
        const int32_t listed = first + SRL.entries[i];
        if (listed < 0 || listed >= SectorCount) continue;
        std::snprintf(line, sizeof line, " PORTALS TO: %s%s", Sectors[listed].name,
                      SectorViews[listed].portalMark != 0 ? " clipped" : "");
        InspectorLine(i, line);
    }
}

// The column's times of this frame as one "render.log" line, in milliseconds, for tools that
// measure where a frame's time goes (d.logstats with d.showstats); then the count of models
// that went through the fur pass. Last, since the previous line: the main thread's time inside
// the graphics driver ("driver", which includes waiting for its rasteriser at the present),
// the frame's time outside it ("engine": our own code), the processor time of the main thread
// ("main_cpu") and of the process's other threads ("workers": the software rasteriser's
// threads, the sound mixer) and the driver's draw calls.
void LogFrameSteps() {
    const auto ms = [](int step) { return double(FrameStepSeconds[step]) * 1000.0; };
    // The statics start at the first call's readings, so the first logged line shows CPU near
    // zero.
    static double lastThreadCpu = platform::ThreadCpuSeconds(), lastProcessCpu = platform::ProcessCpuSeconds();
    const double threadCpu = platform::ThreadCpuSeconds(), processCpu = platform::ProcessCpuSeconds();
    const double mainCpu = threadCpu - lastThreadCpu;
    // The other threads' time is the process total minus the main thread. The line prints a
    // negative value as 0.
    const double workers = (processCpu - lastProcessCpu) - mainCpu;
    lastThreadCpu = threadCpu;
    lastProcessCpu = processCpu;
    const gfx::DriverTimes driver = gfx::TakeDriverTimes();
    // Engine time is dt minus driver time, printed as 0 when the driver time is larger.
    const double dt = double(FrameTime.dt) * 1000.0, driverMs = driver.seconds * 1000.0;
    printlogf("frame stats: dt %.3f processing %.3f gfx %.3f render %.3f gfx_render %.3f "
              "characters %.3f shadows %.3f fur %.3f sectors %.3f models %.3f fur_models %d "
              "engine %.3f driver %.3f main_cpu %.3f workers %.3f draws %u",
              dt, ms(kStepProcessing), ms(kStepGfx), ms(kStepRender), ms(kStepGfxRender), ms(kStepCharacterRender),
              ms(kStepShadowRender), ms(kStepFurRender), ms(kStepSectorRender), ms(kStepModelRender),
              OverlayCounts.furDrawn, dt > driverMs ? dt - driverMs : 0.0, driverMs, mainCpu * 1000.0,
              workers > 0.0 ? workers * 1000.0 : 0.0, driver.draws);
}

} // namespace

void ResetFrameStatistics() {
    for (float& s : FrameStepSeconds) s = 0.0f;
    SectorTraceSeconds = 0.0f;
    CharacterCounters = CharacterUpdateCounters{};
    SceneRenderSeconds = 0.0f;
    OverlayCounts = OverlayCountRecord{};
}

void SceneHook() {}

void DrawStatistics() {
    // Timings from world logic, AI and physics are gathered here before averaging. The AI counters
    // are in ms: 12 ms becomes 0.012 s.
    FrameStepSeconds[kStepRender] = SceneRenderSeconds;
    FrameStepSeconds[kStepProcessing] = WorldLogicTimes.total;
    FrameStepSeconds[kStepGfx] = WorldLogicTimes.gfx;
    FrameStepSeconds[kStepActions] = WorldLogicTimes.actions;
    FrameStepSeconds[kStepGameActions] = WorldLogicTimes.gameActions;
    FrameStepSeconds[kStepSectorLights] = WorldLogicTimes.lights;
    FrameStepSeconds[kStepSectorTrace] = SectorTraceSeconds;
    FrameStepSeconds[kStepAi] = float(CharacterCounters.updateMs / 1000.0);
    FrameStepSeconds[kStepAiTrace] = float(CharacterCounters.traceMs / 1000.0);
    FrameStepSeconds[kStepAiCollision] = float(CharacterCounters.gatherMs / 1000.0);
    const PhysicsStepStatistics physics = GetPhysicsStepStatistics();
    FrameStepSeconds[kStepPhysics] = physics.seconds;
    OverlayCounts.bodiesStepped = physics.bodiesStepped;
    OverlayCounts.bodies = physics.bodies;
    UpdateAverages();
    // DrawScreenOverlay calls this only with d.showstats, so logging needs both switches.
    if (DebugVars.logstats) LogFrameSteps();
    const OverlayStatsRecord& s = OverlayStats;
    const OverlayCountRecord& c = OverlayCounts;
    StatLine(120, 11, "DirectX 9.0");
    StatLine(120, 37, "FPS: %d", TruncToInt(s.fps));
    StatLine(120, 50, "msc: %1.1f", double(s.secondsPerFrame * 1000.0f));
    StatLine(140, 63, "polys: %d", int32_t(DeviceState.polyCount));
    StatLine(140, 76, "verts: %d", int32_t(DeviceState.vertCount));
    StatLine(140, 89, "flushes: %d", c.batchFlushes);
    StatLine(140, 102, "fx.switch: %d", DeviceObjects.effectSwitchCount);
    // Each optional line pushes the lines after it 13 down.
    int32_t y = 115;
    if (RenderVars.realshadows) {
        StatLine(150, 115, "vol: dp=%d,df=%d", c.volumeDp, c.volumeDf);
        y = 128;
    }
    if (CharacterCount != 0) {
        StatLine(140, y, "characters: %d", CharacterCount);
        y += 13;
    }
    // Each heading sits 13 below y, and its first item 39 below. Example: y 115 puts the heading
    // at 128 and "AI" at 154.
    StatLine(250, y + 13, "Processing Time (%1.1f %%):", double(Pct(kStepProcessing)));
    y += 39;
    StatLine(250, y, "AI:           %1.1f %%", double(Pct(kStepAi)));
    y += 13;
    StatLine(210, y, "AI_Trace:     %1.1f %%", double(Pct(kStepAiTrace)));
    y += 13;
    StatLine(210, y, "AI_Collision: %1.1f %%", double(Pct(kStepAiCollision)));
    y += 26;
    StatLine(250, y, "Sec.Trace:     %1.1f %% %d", double(Pct(kStepSectorTrace)), Ms(kStepSectorTrace));
    y += 13;
    StatLine(250, y, "Actions:     %1.1f %%", double(Pct(kStepActions)));
    y += 13;
    StatLine(250, y, "GameActions: %1.1f %%", double(Pct(kStepGameActions)));
    y += 13;
    StatLine(250, y, "Gfx:       %1.1f %% %d msc, %d", double(Pct(kStepGfx)), Ms(kStepGfx), c.gfxObjects);
    y += 13;
    StatLine(250, y, "gameobj:   %d", c.serverGfxObjects);
    y += 13;
    StatLine(250, y, "Sec.Lights: %1.1f %% %d", double(Pct(kStepSectorLights)), c.dynamicLights);
    y += 13;
    if (DebugVars.physics) {
        // Uses the dt of the last percentage update, and 0 before any.
        const float physics = s.percentDt > 0.0f ? FrameStepSeconds[kStepPhysics] / s.percentDt * 100.0f : 0.0f;
        StatLine(250, y, "Physics:   %1.1f %% o=(%d/%d)", double(physics), c.bodiesStepped, c.bodies);
        y += 13;
    }
    StatLine(250, y + 13, "Render Time (%1.1f %% %d msc):", double(Pct(kStepRender)), Ms(kStepRender));
    y += 39;
    StatLine(250, y, "Gfx:        %1.1f %% %d msc", double(Pct(kStepGfxRender)), Ms(kStepGfxRender));
    y += 13;
    StatLine(250, y, "Characters: %1.1f %% %d msc,%d", double(Pct(kStepCharacterRender)), Ms(kStepCharacterRender),
             c.charactersDrawn);
    y += 13;
    StatLine(250, y, "St.Shadows: %1.1f %% %d msc", double(Pct(kStepShadowRender)), Ms(kStepShadowRender));
    y += 13;
    StatLine(250, y, "Fur:     %1.1f %% %d msc,%d", double(Pct(kStepFurRender)), Ms(kStepFurRender), c.furDrawn);
    y += 13;
    StatLine(250, y, "Sectors: %1.1f %% %d msc,%d", double(Pct(kStepSectorRender)), Ms(kStepSectorRender),
             c.drawnSectors);
    y += 13;
    StatLine(250, y, "Models:  %1.1f %% %d msc,%d", double(Pct(kStepModelRender)), Ms(kStepModelRender),
             c.modelsDrawn);
    y += 13;
    if (c.flares != 0) {
        StatLine(130, y, "flares: %d", c.flares);
        y += 13;
    }
    StatLine(250, y + 13, "Memory:");
    y += 26;
    // Upload bytes are divided by 1024, the memory lines below by 1000.
    StatLine(250, y, "tex_upl: %d K,(%d)", TextureState.textureUploadBytes / 1024, TextureState.textureCount);
    y += 13;
    StatLine(250, y, "vert_upl: %d", c.vertexUploads);
    y += 13;
    StatLine(250, y, "index_upl: %d", c.indexUploads);
    y += 26;
    // Each counter is loaded once, so usage and both sums come from the same readings.
    const uint32_t allocated = EngineMemory.bytesAllocated.load(), released = EngineMemory.bytesFreed.load();
    StatLine(250, y, "mem_usage: %d K", int32_t((allocated - released) / 1000));
    y += 13;
    StatLine(250, y, "sum_alloc: %d K", int32_t(allocated / 1000));
    y += 13;
    StatLine(250, y, "sum_release: %d K", int32_t(released / 1000));
    y += 13;
    StatLine(250, y, "scripts,b: %d", int32_t(ScriptStringBuffer.fill));
    const int32_t sector = CameraLocation.sector;
    // Outside any sector the line reads "terrain".
    if (sector < 0 || sector >= SectorCount) StatLine(250, y + 39, "terrain");
    else StatLine(250, y + 39, "sector '%s'", Sectors[sector].name);
    DrawSectorInspector();
}

void DrawScreenOverlay() {
    if (!RendererReady || !DeviceState.device) return;
    // Overlay drawing uses the replace preset with no texture bound.
    SetRenderMode(kBlendReplace);
    d3dSetTexture(0, nullptr);
    DrawHudMessages();
    RunNamedProcedure("render_control_elements");
    if (DebugVars.showstats) DrawStatistics();
    if (RecordState.recording) {
        DrawFontText(402.0f, 22.0f, RecordStatusText, 0xFF000000u, FontSizeWord(8, 10), 1);
        // The recording status gets a black copy 2 pixels down and right as its shadow.
        DrawFontText(400.0f, 20.0f, RecordStatusText, 0xFF808080u, FontSizeWord(8, 10), 1);
    }
    if (FloatVarNamed("show_mouse") > 0.1f) DrawMousePointer();
    if (ConsoleState.height != 0) DrawConsoleBackground();
}

void DrawScreenBar(float x, float y, float width, float height, float fraction, uint32_t colour) {
    if (!RendererReady || !DeviceState.device) return;
    d3dSetTexture(0, nullptr);
    // Depth testing is off for the bars and goes back to less-or-equal (or greater-or-equal with
    // d.izorder) afterwards.
    SetZFunc(0);
    d3dBegin2D();
    d3dSetVertexMode(kBatchIndexed);
    // Arguments are in 1024 by 768 units and are scaled to the screen.
    const float sx = ScaleX1024(x), sy = ScaleY768(y), sw = ScaleX1024(width), sh = ScaleY768(height);
    AppendScreenRect(sx, sy, sw, sh, 0x5010A0A0u);
    // The filled part is width times fraction. Example: 0.25 of 160 is 40 units over the full
    // translucent background.
    AppendScreenRect(sx, sy, sw * fraction, sh, colour);
    d3dFlushBatch();
    SetZFunc(1);
    d3dEnd2D();
}

void DrawOverlayBars() {
    if (!RendererReady || !DeviceState.device) return;
    SetRenderMode(kBlendReplace);
    // Fog is turned off so it does not tint the bars.
    d3dSetFog(false);
    const float charge = ServerPlayers[0].throwCharge;
    // The throw's charge, below the middle of the screen.
    if (charge != 0.0f) DrawScreenBar(440, 500, 160, 10, charge, 0xFFFF0000u);
    const float current = FloatVarNamed("progress_curtime"), total = FloatVarNamed("progress_time");
    // Shown only while the counts differ and the total is nonzero. Example: 3 of 12 fills a
    // quarter, and a finished count hides the bar.
    if (current != total && total != 0.0f) DrawScreenBar(360, 32, 320, 10, current / total, 0xFF0000FFu);
    RunNamedProcedure("render_post_objects");
}
