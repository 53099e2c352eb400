/*
 * Captures the back buffer or its depth into a shared pixel buffer and writes it as a 24-bit BMP
 * under the next free numbered name. Shot allocates Screenshots.screenshotBuffer, runs a capture
 * into it, hands it to WriteShotFile and frees it, then restores whatever buffer an enclosing shot
 * held. SaveStereoShot renders the scene twice from shifted cameras through RenderView and merges
 * the two captures. Pending flags set from the console are served by TakePendingScreenshot and
 * TakePendingDepthShot, and each clears its flag first.
 */
#include "render/screenshots_local.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "render/display_local.h"
#include "platform/platform.h"
#include "render/device_lifecycle_local.h"
#include "render/device_state_local.h"
#include "render/scene.h"
#include "render/screen_overlay.h"
#include "sim/sim.h"

ScreenshotsRecord Screenshots;

namespace {

// Tries this many names past existing files before giving up.
constexpr int kNameAttempts = 100000;

uint32_t ShotWidth() { return DeviceState.width; }
uint32_t ShotHeight() { return DeviceState.height; }

uint32_t* AllocShotBuffer() {
    // Four bytes for each 0x00RRGGBB pixel. A zero-sized device record still gets a 4-byte block,
    // so a null result can only mean a failed allocation, and that halts.
    const size_t bytes = size_t(ShotWidth()) * ShotHeight() * 4;
    auto* buffer = static_cast<uint32_t*>(MemAlloc(EngineMemory, bytes ? bytes : 4));
    if (!buffer) AbnormalHalt("Memory allocation error");
    return buffer;
}

void FreeShotBuffer(uint32_t*& buffer) {
    MemFree(EngineMemory, buffer);
    buffer = nullptr;
}

void PutU16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Writes the picture under the next free "<prefix>NNNN.BMP"; a partial file is removed.
bool WriteShotFile(const char* prefix, const uint32_t* pixels, const uint16_t* ramp) {
    const std::vector<uint8_t> bytes = EncodeBmp24(pixels, ShotWidth(), ShotHeight(), ramp);
    char name[40];  // a 15-character prefix with a counter of any length
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        // The counter moves before each name is formed: counter 7 with prefix "shot" first tries
        // shot0008.BMP, and a failed try still uses up its number.
        ++Screenshots.screenshotCounter;
        std::snprintf(name, sizeof name, "%s%04d.BMP", prefix, Screenshots.screenshotCounter);
        // Mode "wbx" creates the file exclusively and fails if it exists. An existing name moves
        // on to the next number, and any other failure gives up.
        std::FILE* file = platform::OpenFile(name, "wbx");
        if (!file) {
            if (platform::FileExists(name)) continue;
            return false;
        }
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // The close is checked as well as the write, and if either fails the partial file is
        // deleted.
        const bool closed = std::fclose(file) == 0;
        if (written && closed) {
            ConsolePrintf("Wrote %s", name);
            return true;
        }
        platform::DeleteFile(name);
        return false;
    }
    return false;
}

bool Shot(const char* prefix, bool (*capture)(), bool gamma) {
    bool ok = IsPlainWord(prefix, kShotPrefixMax);
    if (ok) {
        // A shot taken inside another's capture (a pending depth shot served by the scene a
        // stereo shot renders) leaves the outer shot's buffer as it found it.
        uint32_t* const outer = Screenshots.screenshotBuffer;
        Screenshots.screenshotBuffer = AllocShotBuffer();
        // The depth shot passes no ramp, so its values are written as captured. The ramp's first
        // channel is used for all three colours.
        ok = capture() && WriteShotFile(prefix, Screenshots.screenshotBuffer, gamma ? GammaRamp.channels[0] : nullptr);
        FreeShotBuffer(Screenshots.screenshotBuffer);
        Screenshots.screenshotBuffer = outer;
    }
    if (!ok) ConsolePrint("Screenshot failed");
    ErrorBeep();
    return ok;
}

// Draws one full frame (the scene, then the 2D overlay) from the given camera and captures the
// back buffer before presenting it. `captured` only goes from true to false, so one failed view
// fails the pair.
void RenderView(float x, float z, float yaw, uint32_t* into, bool& captured) {
    Camera.position.x = x;
    Camera.position.z = z;
    Camera.yaw = yaw;
    RenderScene();
    d3dBegin2D();
    DrawScreenOverlay();
    d3dEnd2D();
    captured = CaptureBackBuffer() && captured;
    std::memcpy(into, Screenshots.screenshotBuffer, size_t(ShotWidth()) * ShotHeight() * 4);
    PresentFrame();
}

void CmdShot(const char*, const char*) { Screenshots.pendingScreenshot = 1; }

} // namespace

std::vector<uint8_t> EncodeBmp24(const uint32_t* pixels, uint32_t width, uint32_t height, const uint16_t* ramp) {
    // BMP rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, rounded up to 16.
    const size_t rowSize = (size_t(width) * 3 + 3) & ~size_t(3);
    const size_t imageSize = rowSize * height;
    // The 54 header bytes are the 14-byte file header followed by the 40-byte info header. They
    // are zero-filled, so compression and the fields not set read 0.
    std::vector<uint8_t> out(54 + imageSize, 0);
    out[0] = 'B';
    out[1] = 'M';
    PutU32(out, 2, uint32_t(54 + imageSize));
    PutU32(out, 10, 54);
    PutU32(out, 14, 40);
    PutU32(out, 18, width);
    // A positive height marks the bitmap as bottom-up, which matches the buffer's row 0 at the
    // bottom of the screen.
    PutU32(out, 22, height);
    PutU16(out, 26, 1);
    PutU16(out, 28, 24);
    PutU32(out, 34, uint32_t(imageSize));
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = out.data() + 54 + rowSize * y;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * width + x];
            // Bytes go out blue, green, red, as 24-bit BMP pixels are stored. With a ramp each
            // byte becomes its entry's high byte, so an entry of 0x8040 gives 0x80.
            uint8_t bgr[3] = {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)};
            for (uint8_t& b : bgr)
                if (ramp) b = uint8_t(ramp[b] >> 8);
            std::memcpy(row + size_t(x) * 3, bgr, 3);
        }
    }
    return out;
}

bool CaptureBackBuffer() {
    platform::Beep(100, 1);
    gfx::Device* device = DeviceState.device;
    if (!device || !Screenshots.screenshotBuffer) return false;
    gfx::Surface* surface = nullptr;
    if (device->GetBackBuffer(&surface) != gfx::kOk || !surface) return false;
    gfx::LockedRect rect{};
    if (device->LockSurface(surface, rect) != gfx::kOk || !rect.bits) {
        device->ReleaseSurface(surface);
        return false;
    }
    const uint32_t w = ShotWidth(), h = ShotHeight();
    // Any colour depth other than 32 is read as 16-bit 5-6-5 pixels.
    const bool wide = DeviceState.colorBits == 32;
    for (uint32_t y = 0; y < h; ++y) {
        // Rows are read bottom up through the surface pitch, so target row 0 is the screen's last
        // line.
        const auto* source = static_cast<const uint8_t*>(rect.bits) + size_t(h - 1 - y) * size_t(rect.pitch);
        uint32_t* target = Screenshots.screenshotBuffer + size_t(y) * w;
        for (uint32_t x = 0; x < w; ++x) {
            if (wide) {
                uint32_t p;
                std::memcpy(&p, source + size_t(x) * 4, 4);
                target[x] = p & 0x00FFFFFFu;
            } else {
                uint16_t p;
                std::memcpy(&p, source + size_t(x) * 2, 2);
                // Each 5-6-5 field is shifted up to 8 bits, so 0xFFFF becomes 0x00F8FCF8.
                target[x] = (uint32_t(p >> 11) << 3) << 16 | (uint32_t((p >> 5) & 63) << 2) << 8 | uint32_t(p & 31) << 3;
            }
        }
    }
    device->UnlockSurface(surface);
    device->ReleaseSurface(surface);
    return true;
}

bool CaptureDepthBuffer() {
    gfx::Device* device = DeviceState.device;
    if (!device || !Screenshots.screenshotBuffer) return false;
    d3dUnlockDepthBuffer(0);  // an older copy held for the flares would block the read
    gfx::LockedRect rect{};
    if (device->LockDepthBuffer(rect) != gfx::kOk || !rect.bits) return false;
    // The copy has the back buffer's size; the shot has the record's.
    const uint32_t w = std::min(ShotWidth(), device->Parameters().backBufferWidth);
    const uint32_t h = std::min(ShotHeight(), device->Parameters().backBufferHeight);
    for (uint32_t y = 0; y < h; ++y) {
        const auto* source = static_cast<const uint8_t*>(rect.bits) + size_t(h - 1 - y) * size_t(rect.pitch);
        uint32_t* target = Screenshots.screenshotBuffer + size_t(y) * ShotWidth();
        for (uint32_t x = 0; x < w; ++x) {
            float depth;
            std::memcpy(&depth, source + size_t(x) * 4, 4);
            const uint32_t grey = DepthGrey(depth);
            target[x] = grey << 16 | grey << 8 | grey;
        }
    }
    device->UnlockDepthBuffer();
    return true;
}

uint32_t DepthGrey(float depth) {
    // Written as !(depth > 0) so that NaN, zero and negatives give 0. For example, 0.5 gives 0.5 x
    // 255 + 0.5 = 128 after truncation.
    if (!(depth > 0.0f)) return 0;
    if (depth >= 1.0f) return 255;
    return uint32_t(depth * 255.0f + 0.5f);
}

bool TakeScreenshot(const char* prefix) { return Shot(prefix, CaptureBackBuffer, true); }
bool TakeDepthShot(const char* prefix) { return Shot(prefix, CaptureDepthBuffer, false); }

bool SaveStereoShot(const char* argument) {
    // Both views are drawn with the device; without one there is nothing to take.
    if (!RendererReady || !DeviceState.device) return false;
    // A non-numeric argument makes atof return 0, so the two views coincide. Infinities and NaN
    // also become 0, and a negative separation swaps the sides.
    float separation = 2.0f;
    if (argument) separation = float(std::atof(argument));
    if (!std::isfinite(separation)) separation = 0.0f;
    uint32_t* first = AllocShotBuffer();
    uint32_t* second = AllocShotBuffer();
    Screenshots.screenshotBuffer = AllocShotBuffer();
    const float x0 = Camera.position.x, z0 = Camera.position.z, yaw0 = Camera.yaw;
    bool captured = true;
    // The views turn 0.001 each way from the player's yaw and move along (cos yaw, sin yaw) in
    // x/z: the first back by the separation, the second forward.
    float yaw = yaw0 + 0.001f;
    RenderView(x0 - separation * std::cos(yaw), z0 - separation * std::sin(yaw), yaw, first, captured);
    yaw = yaw0 - 0.001f;
    RenderView(x0 + separation * std::cos(yaw), z0 + separation * std::sin(yaw), yaw, second, captured);
    // The next frame sees the camera where the player left it, whatever the separation.
    Camera.position.x = x0;
    Camera.position.z = z0;
    Camera.yaw = yaw0;
    const size_t count = size_t(ShotWidth()) * ShotHeight();
    for (size_t i = 0; i < count; ++i)
        Screenshots.screenshotBuffer[i] = (first[i] & 0x00FF0000u) + (second[i] & 0x0000FFFFu);
    const bool ok = captured && WriteShotFile("stereo", Screenshots.screenshotBuffer, nullptr);
    FreeShotBuffer(first);
    FreeShotBuffer(second);
    FreeShotBuffer(Screenshots.screenshotBuffer);
    if (!ok) ConsolePrint("Screenshot failed");
    ErrorBeep();
    return ok;
}

void TakePendingScreenshot() {
    if (!Screenshots.pendingScreenshot) return;
    // The flag is cleared before the shot, so a failed shot is not retried on later frames.
    Screenshots.pendingScreenshot = 0;
    TakeScreenshot("shot");
}

void TakePendingDepthShot() {
    if (!Screenshots.pendingDepthShot) return;
    Screenshots.pendingDepthShot = 0;
    TakeDepthShot("depth");
}

// "screenshot", "depthshot" and "savestereo" are the console's commands (with their series).
void RegisterScreenshotCommands() { RegisterConsoleCommand("shot", CmdShot); }
