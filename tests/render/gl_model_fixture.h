// The model scene on the OpenGL device: the camera at the origin looking along -z, the
// screen cleared to black (depth too, and the stencil to 128 when the device has stencil
// bits), drawing untextured by the vertex colours. Shot() takes the next screenshot and reads
// it back.
#pragma once

#include <cstdio>
#include <string>

#include "render/camera_transforms_local.h"
#include "render/gl_fixture.h"
#include "render/model_drawing_local.h"
#include "render/scene_local.h"
#include "render/shader_commands_local.h"
#include "render/software_models_local.h"

class GlModelTest : public GlRenderTest {
protected:
    void SetUp() override {
        GlRenderTest::SetUp();
        if (!started_) return;
        RenderVars.view = 40;
        LookAlongMinusZ();
        SceneState = SceneStateRecord{};
        ShaderCommands = ShaderCommandsRecord{};
        // Hidden body parts only: a mask an earlier test left would keep faces undrawn.
        ModelFaceMask = kDefaultModelFaceMask;
        ClearScreen();
        SetupCamera();
    }
    void TearDown() override {
        ModelBeingDrawn = nullptr;
        TextureOverrideObject = -1;
        ModelFaceMask = kDefaultModelFaceMask;
        SceneState = SceneStateRecord{};
        ShaderCommands = ShaderCommandsRecord{};
        Camera = CameraRecord{};
        GlRenderTest::TearDown();
    }
    // Black, and untextured again.
    void ClearScreen() {
        d3dSetClearColor(0xFF000000u);
        uint32_t clear = gfx::kClearTarget | gfx::kClearDepth;
        if (DeviceState.stencilBits) {
            d3dSetClearStencil(128);
            clear |= gfx::kClearStencil;
        }
        d3dClear(clear);
        DeviceState.device->SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopModulate);
        d3dSetTexture(0, nullptr);
    }
    std::string Shot() {
        EXPECT_TRUE(TakeScreenshot("gl"));
        char name[32];
        std::snprintf(name, sizeof name, "gl%04d.BMP", Screenshots.screenshotCounter);
        return folder.Read(name);
    }
};
