/*
 * Shows the startup logos and the per-step loading screen by drawing and presenting frames outside
 * the normal frame loop, plus the full-screen black fade that the logos use. BeginLoadingScreen
 * sets the background name and resets the dot count in LoadingScreen, and each DrawLoadingScreen
 * call draws one frame from that state and adds a dot. ShowLogos steers ScreenFade and calls
 * DrawScreenFade on every pass of its own loop. It waits and reads time and the mouse only through
 * LogoTiming. ReleaseImage clears ExtTextures slots, and ShowLogos uses it to free the logo images
 * it loaded.
 */
#include "render/loading_screen_local.h"

#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "platform/platform.h"
#include "render/bitmap_font_local.h"
#include "render/device_lifecycle_local.h"
#include "render/device_state_local.h"
#include "render/render_presets_local.h"
#include "render/script_drawing.h"
#include "render/texture_table_local.h"
#include "world/world.h"

// Starts at fade 0, so DrawScreenFade draws nothing until something gives it a positive fade or
// speed.
ScreenFadeRecord ScreenFade = {0.0f, 0.0f};
const char* const LogoImageNames[kLogoCount] = {"gfx\\logo1.bmp", "gfx\\logo2.bmp", "gfx\\logo3.bmp",
                                                "gfx\\logo4.bmp"};
LoadingScreenRecord LoadingScreen;

namespace {

Stopwatch LogoWatch;
// Seconds between consecutive calls on the one shared stopwatch, so the first call after a long
// pause returns that whole pause.
double RealLap() { return double(StopwatchLap(LogoWatch)); }
bool RealLeftButton() { return platform::LeftMouseButtonDown(); }

// Texture id of the plain white image, kept across calls and handed to GetTexture by address for
// the fade veil.
int32_t WhiteImage = 0;

float ScreenW() { return float(VideoVars.sx); }
float ScreenH() { return float(VideoVars.sy); }

} // namespace

// The real sleep, stopwatch and mouse; the logo loop reaches them only through this record, so
// tests can swap them.
LogoTimingHooks LogoTiming = {platform::SleepMs, RealLap, RealLeftButton};

void BeginLoadingScreen(const char* area) {
    LoadingScreen.loadingStep = 0;
    LoadingScreen.loadingImageName[0] = '\0';
    // The 99-character limit keeps the formatted path inside the 128-byte name. A rejected name
    // leaves it empty, and DrawLoadingScreen then skips the background, the dots and the step
    // count, and only presents.
    if (IsPlainWord(area, 99))
        std::snprintf(LoadingScreen.loadingImageName, sizeof LoadingScreen.loadingImageName,
                      "data\\areas\\%s\\preview.bmp", area);
}

void DrawLoadingScreen() {
    // Returns before the present as well, so no frame at all goes out while the device is missing
    // or waiting to be restored.
    if (!RendererReady || !DeviceState.device || RunFlags.needRVM) return;
    if (LoadingScreen.loadingImageName[0]) {
        int32_t background = 0;
        GetTexture(LoadingScreen.loadingImageName, &background);
        DrawImage(0, 0, ScreenW(), ScreenH(), 0.01f, 0.01f, 0.99f, 0.99f, 0xFF808080u);
        int32_t detail = 0;
        GetTexture("detail2\\preview.bmp", &detail);
        SetRenderMode(kBlendDetail);
        // The detail pattern repeats 5.12 times across and 3.84 times down. On a 640 x 480 screen
        // each repeat spans 125 pixels.
        DrawImage(0, 0, ScreenW(), ScreenH(), 0.0f, 0.0f, 5.12f, 3.84f, 0xFF808080u);
        SetRenderMode(kBlendReplace);
        char text[] = "Loading [        ]";
        // Index 9 is the first blank after '['. At step 3 the text reads "Loading [...     ]", and
        // from step 8 onward all eight blanks are dots.
        for (int32_t i = 0; i < LoadingScreen.loadingStep && i < 8; ++i) text[9 + i] = '.';
        // Black copy two pixels right and down, then the grey text over it, which gives the drop
        // shadow.
        DrawFontText(62.0f, ScreenH() - 58.0f, text, 0xFF000000u, FontSizeWord(16, 16), 1);
        DrawFontText(60.0f, ScreenH() - 60.0f, text, 0xFF505050u, FontSizeWord(16, 16), 1);
        // Counted after drawing, so the first frame after BeginLoadingScreen shows no dots.
        ++LoadingScreen.loadingStep;
    }
    PresentFrame();
}

void DrawScreenFade() {
    ScreenFadeRecord& f = ScreenFade;
    f.fade += f.speed * FrameTime.dt;
    if (f.fade > 1.0f) f.fade = 1.0f;
    else if (f.fade <= 0.0f) return;
    const float a = f.fade < 0.0f ? 0.0f : (f.fade > 1.0f ? 1.0f : f.fade);
    GetTexture("gfx\\white.bmp", &WhiteImage);
    // Only the alpha byte is set, with the colour bytes at zero. For example, fade 0.5 gives 127
    // and the colour 0x7F000000.
    DrawImage(0, 0, ScreenW(), ScreenH(), 0.01f, 0.01f, 0.99f, 0.99f, uint32_t(a * 255.0f) << 24);
}

void ShowLogos() {
    if (!RenderVars.showlogos || !RendererReady || !DeviceState.device) return;
    char path[160];
    for (const char* name : LogoImageNames) {
        std::snprintf(path, sizeof path, "data\\textures\\%s", name);
        // A single missing logo file cancels the whole sequence before anything is loaded or
        // drawn.
        if (!platform::FileExists(path)) return;
    }
    GetTexture("gfx\\white.bmp", &WhiteImage);
    int32_t logos[kLogoCount] = {};
    for (int k = 0; k < kLogoCount; ++k) {
        GetTexture(LogoImageNames[k], &logos[k]);
        if (logos[k] <= 0) return;
    }
    d3dSetFog(false);
    d3dClear(gfx::kClearTarget | gfx::kClearDepth | gfx::kClearStencil);
    SetRenderMode(kBlendReplace);

    FrameTime.dt = 0.0f;
    double elapsed = 0.0;
    // Starts almost fully black and fading out at one unit per second, so the first logo appears
    // over the first second.
    ScreenFade = {0.999f, -1.0f};
    int k = 0;
    bool skip = false;
    // The sleep happens before the stopwatch lap below, so this 2-second wait is not counted in
    // the first frame's dt.
    LogoTiming.sleep(2000);
    DrawScreenFade();
    d3dBeginFrame();
    LogoTiming.lap();
    // Each logo takes one second to appear and one second to darken again, so four logos fill the
    // 8 seconds.
    while (elapsed < 8.0) {
        if (ScreenFade.fade >= 1.0f) {
            // A click only ends the sequence at a fully black moment, never in the middle of a
            // visible logo.
            if (skip) break;
            ScreenFade.speed = -1.0f;
            ScreenFade.fade = 1.0f;
            // Each full-black moment moves to the next logo, and the fade turns around to reveal
            // it.
            ++k;
        } else if (ScreenFade.fade <= 0.0f) {
            ScreenFade.fade = 0.0f;
            ScreenFade.speed = 1.0f;
        }
        // Keeps k a valid index when the timing allows one more dark moment than there are logos.
        if (k > kLogoCount - 1) k = kLogoCount - 1;
        if (LogoTiming.leftButton()) skip = true;
        GetTexture(LogoImageNames[k], &logos[k]);
        DrawImage(0, 0, ScreenW(), ScreenH(), 0.01f, 0.01f, 0.99f, 0.99f, 0xFFFFFFFFu);
        DrawScreenFade();
        d3dBeginFrame();
        FrameTime.dt = float(LogoTiming.lap());
        elapsed += double(FrameTime.dt);
    }
    d3dBeginFrame();
    d3dSetFog(RenderVars.distantfog != 0);
    // Logos are freed in reverse order of loading, and the device's textures are released
    // afterward.
    for (int i = kLogoCount - 1; i >= 0; --i) ReleaseImage(logos[i]);
    ReleaseTextures();
}

void ReleaseImage(int32_t id) {
    // Id 0 and negatives mean no image, and ids past the table are ignored. An empty slot is also
    // left alone.
    if (id <= 0 || id >= kResourceSlots) return;
    ExtTextureSlot& slot = ExtTextures[id];
    if (!slot.image.pixels) return;
    ForgetTexturePixels(slot.image.pixels);
    ReleaseTextureImage(slot.image);
    slot = ExtTextureSlot{};
}
