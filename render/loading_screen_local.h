// The logos at renderer start, the screen fade and the loading screen's own state (the
// loading screen the area load drives: render/loading_screen.h). The logos present their
// own frames outside the frame loop. Main thread only.
#pragma once

#include <cstdint>

#include "render/loading_screen.h"

// 0 shows the picture, 1 is black; speed is the change per second.
struct ScreenFadeRecord {
    float fade;
    float speed;
};
extern ScreenFadeRecord ScreenFade;

constexpr int kLogoCount = 4;
extern const char* const LogoImageNames[kLogoCount];

constexpr int kLoadingImageNameSize = 128;
struct LoadingScreenRecord {
    char loadingImageName[kLoadingImageNameSize];  // was LoadingImageName: the background; empty: none
    int32_t loadingStep = 0;  // was LoadingStep: calls since the area's load began (0..9 over one load)
};
extern LoadingScreenRecord LoadingScreen;

// What the logo sequence waits and reads with; tests replace it.
struct LogoTimingHooks {
    void (*sleep)(uint32_t ms);
    double (*lap)();        // seconds since the previous call
    bool (*leftButton)();   // the left mouse button is down
};
extern LogoTimingHooks LogoTiming;

// The four logos fading in and out over 8 s (a left click ends it at the next dark moment);
// nothing when r.showlogos is 0 or a logo file is missing.
void ShowLogos();
// Advances ScreenFade by the frame's dt and draws the black veil (nothing at fade <= 0).
void DrawScreenFade();
// Frees the pixels of image `id` of ExtTextures and clears its record.
void ReleaseImage(int32_t id);
