// A renderer on the recording device: console variables at their start values with a
// 64 x 48 screen, an empty "render.log" in a temporary folder, and everything released
// afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/core.h"
#include "platform/gfx/recording_device.h"
#include "render/bitmap_font_local.h"
#include "render/buffer_registry_local.h"
#include "render/camera_transforms_local.h"
#include "render/device_lifecycle_local.h"
#include "render/device_state_local.h"
#include "render/display_local.h"
#include "render/effect_table_local.h"
#include "render/hud_messages_local.h"
#include "render/loading_screen_local.h"
#include "render/render.h"
#include "render/render_presets_local.h"
#include "render/screen_overlay_local.h"
#include "render/screenshots_local.h"
#include "render/texture_table_local.h"
#include "support/engine_state.h"
#include "support/test_support.h"

namespace test {

// The draws the recording device has seen since its calls were last cleared.
inline std::vector<std::shared_ptr<gfx::DrawSnapshot>> RecordedDraws() {
    std::vector<std::shared_ptr<gfx::DrawSnapshot>> out;
    for (const gfx::RecordedCall& c : gfx::Recording().calls)
        if (c.draw) out.push_back(c.draw);
    return out;
}
// A recorded draw's vertices as the batch layout `V` (BatchVertex, BatchVertex2, ...).
template <class V>
std::vector<V> DrawVertices(const gfx::DrawSnapshot& d) {
    std::vector<V> v(d.vertices.size() / sizeof(V));
    if (!v.empty()) std::memcpy(v.data(), d.vertices.data(), v.size() * sizeof(V));
    return v;
}

// The recording driver, console variables at their start values, no view of an earlier frame,
// a 64 x 48 screen and an empty "render.log"; the device record is constructed, the renderer
// not yet started.
// Returns the driver factory it replaced.
inline gfx::DriverFactory UseRecordingRenderer(const TempFolder& folder) {
    gfx::DriverFactory previous = gfx::SetDriverFactory(gfx::CreateRecordingDriver);
    gfx::ResetRecording();
    ResetConsoleVars();
    ResetViewState();
    VideoVars.sx = 64;
    VideoVars.sy = 48;
    folder.Write("render.log", "");
    d3dConstructDevice();
    return previous;
}
// Shuts the renderer down, forgets the view of the last frame and gives the previous driver
// factory back; the recording is kept for the caller to check.
inline void StopRecordingRenderer(gfx::DriverFactory previous) {
    Shutdown3DHardware();
    SceneOpen = false;
    ResetConsoleVars();
    ResetViewState();
    gfx::SetDriverFactory(previous);
}

// The 28-byte batch vertices of a recorded user-pointer draw.
inline std::vector<BatchVertex> BatchVertices(const gfx::DrawSnapshot& d) { return DrawVertices<BatchVertex>(d); }

} // namespace test

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = test::UseRecordingRenderer(folder_); }
    void TearDown() override {
        test::StopRecordingRenderer(previous_);
        EXPECT_EQ(gfx::Recording().liveTextures, 0);
        EXPECT_EQ(gfx::Recording().liveBuffers, 0);
        EXPECT_EQ(gfx::Recording().liveEffects, 0);
        EXPECT_EQ(gfx::Recording().liveDevices, 0);
        gfx::ResetRecording();
    }
    // A started renderer with the recorded calls so far dropped.
    void Start() {
        StartRenderer();
        gfx::Recording().calls.clear();
    }
    std::string Log() const { return folder_.Read("render.log"); }

    test::TempFolder folder_;
    gfx::DriverFactory previous_ = nullptr;
};
