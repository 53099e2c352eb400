/*
 * Brings the device up and down and ends each frame. StartRenderer runs Create3DHardware, which
 * retries device creation with lower settings. It then applies SetDefaultDeviceState, sets the
 * clear values and opens the first scene through d3dBeginFrame. RendererReady is the shared gate:
 * it is set once a scene is open and cleared first thing in Shutdown3DHardware, and PresentFrame
 * does nothing while it is 0. PresentFrame calls d3dBeginFrame, which ends and presents the open
 * scene, then clears and opens the next one.
 */
#include "render/device_lifecycle_local.h"

#include "core/core.h"
#include "render/display_local.h"
#include "platform/platform.h"
#include "render/buffer_registry_local.h"
#include "render/camera_transforms_local.h"
#include "render/device_state_local.h"
#include "render/effect_table_local.h"
#include "render/loading_screen_local.h"
#include "render/model_drawing_local.h"
#include "render/texture_table_local.h"
#include "render/tnl_upload_local.h"

int RendererReady = 0;
DeviceObjectsRecord DeviceObjects;

namespace {

// Calls the device without a null check, so it must only run once Create3DHardware has set
// DeviceState.device.
void SetState(uint32_t state, uint32_t value) { DeviceState.device->SetRenderState(state, value); }

// Reads VideoVars after device creation, so a fallback to 640 x 480 in Create3DHardware is
// reflected here.
void SetMainViewport() {
    gfx::Viewport viewport;
    viewport.width = uint32_t(VideoVars.sx);
    viewport.height = uint32_t(VideoVars.sy);
    DeviceState.device->SetViewport(viewport);
}

// Sky colour, stencil 128 (the shadow passes' reference), depth at the far plane.
void SetFrameClearValues() {
    // Packs the three sky components as red, green and blue under an opaque alpha byte: (10, 20,
    // 30) gives 0xFF0A141E.
    const int32_t* sky = RenderVars.skycolor;
    d3dSetClearColor(0xFF000000u + (uint32_t(sky[0]) << 16) + (uint32_t(sky[1]) << 8) + uint32_t(sky[2]));
    d3dSetClearStencil(128);
    d3dSetClearDepth(1.0f);
}

} // namespace

void PreInitRenderer() {}

void StartRenderer() {
    if (RendererReady == 1) return;
    // Zeroes the recorded gamma and brightness that PresentFrame compares against VideoVars to
    // decide whether to call ApplyGamma again.
    GammaRamp.gamma = 0;
    GammaRamp.brightness = 0;
    RestoreDesktopGamma();
    // Create3DHardware leaves its loop only after d3dCreateDevice succeeds and otherwise calls
    // AbnormalHalt, so the device calls that follow rely on DeviceState.device being set.
    Create3DHardware();
    SetDefaultDeviceState();
    // The record was zeroed for the creation; the first frame clears as every later one
    // does, or its depth buffer would hold the near plane and hide the whole scene.
    SetFrameClearValues();
    d3dBeginFrame();
    TextureState.textureUploadBytes = 0;
    // Set only after the first scene is open, so any PresentFrame from here on has a scene to end
    // and present.
    RendererReady = 1;
    // Leaves all four texture stages unbound before the logos draw.
    for (uint32_t stage = 0; stage < 4; ++stage) d3dSetTexture(stage, nullptr);
    ShowLogos();
    // Sector upload at start happens only with the tnl setting on.
    if (RenderVars.tnl) UploadSectorsAtStart();
}

int Create3DHardware() {
    ResetWorldMatrix();
    printlog("creating 3d hardware");
    // Each pass lowers the settings. After failure 0 it drops to 16-bit colour without stencil.
    // After failure 1 it also drops to 640 x 480. Failure 2 halts. For example, 1024 x 768 with
    // 32-bit and stencil tries that, then 1024 x 768 16-bit, then 640 x 480 16-bit.
    for (int attempt = 0;; ++attempt) {
        ApplyScreenSize(VideoVars.sx, VideoVars.sy);
        // The record is zeroed on every attempt so no pointer or result from a failed try survives
        // into the next one.
        d3dClearDeviceRecord();
        RenderDevice& d = DeviceState;
        d.width = uint32_t(VideoVars.sx);
        d.height = uint32_t(VideoVars.sy);
        d.colorBits = RenderVars.bits32mode ? 32 : 16;
        // With stencil the depth buffer is 24 bits plus 8 stencil bits. Without it, 32-bit colour
        // gets 24 depth bits and 16-bit colour gets 16, which DevicePresentParameters turns into
        // D24X8 or D16.
        if (RenderVars.stencil) {
            d.depthBits = 24;
            d.stencilBits = 8;
        } else {
            d.stencilBits = 0;
            d.depthBits = RenderVars.bits32mode ? 24 : 16;
        }
        d.flags = kDeviceLockable | (RenderVars.windowed ? kDeviceWindowed : 0);
        if (d3dCreateDevice(platform::MainWindowHandle())) break;
        d3dErrorText(DeviceState.lastResult, DeviceObjects.deviceFailText);
        printlogf("FAIL: %s", DeviceObjects.deviceFailText);
        // A first attempt already at width 640 in 32-bit mode halts at once, without trying 16-bit
        // colour.
        if (VideoVars.sx == 640 && RenderVars.bits32mode == 1) AbnormalHalt("%s", DeviceObjects.deviceFailText);
        // Releases whatever the failed attempt created, including the driver object
        // d3dCreateDevice allocated, before the record is cleared on the next pass.
        Shutdown3DHardware();
        if (attempt == 0) {
            RenderVars.bits32mode = 0;
            RenderVars.stencil = 0;
        } else if (attempt == 1) {
            RenderVars.bits32mode = 0;
            RenderVars.stencil = 0;
            VideoVars.sx = 640;
            VideoVars.sy = 480;
        } else {
            AbnormalHalt("Cant set video mode");
            return 0;
        }
    }
    printlog("creating 3d hardware: ok");
    SetMainViewport();
    // A 512 x 512 render target. If the texture or its level-0 surface cannot be had, the surface
    // stays null while a created texture is kept.
    DeviceObjects.renderTargetTexture = d3dCreateTexture(512, 512, 1, gfx::kFormatA8R8G8B8, gfx::kUsageRenderTarget);
    if (DeviceObjects.renderTargetTexture &&
        DeviceState.device->GetSurfaceLevel(DeviceObjects.renderTargetTexture, 0,
                                            &DeviceObjects.renderTargetSurface) != gfx::kOk)
        DeviceObjects.renderTargetSurface = nullptr;
    DeviceObjects.meshDeclaration = d3dCreateMeshDeclaration();
    return 0;
}

// Also called between creation attempts, so every device call below is guarded by the device
// pointer.
void Shutdown3DHardware() {
    // Cleared first so PresentFrame stops touching the device while it is torn down.
    RendererReady = 0;
    printlog("Shutting down 3d hardware");
    gfx::Device* device = DeviceState.device;
    if (device) device->EndScene();
    // The surface is released before the texture it was taken from.
    if (device && DeviceObjects.renderTargetSurface) device->ReleaseSurface(DeviceObjects.renderTargetSurface);
    DeviceObjects.renderTargetSurface = nullptr;
    if (device && DeviceObjects.renderTargetTexture) device->ReleaseTexture(DeviceObjects.renderTargetTexture);
    DeviceObjects.renderTargetTexture = nullptr;
    if (device && DeviceObjects.meshDeclaration) device->ReleaseVertexDeclaration(DeviceObjects.meshDeclaration);
    DeviceObjects.meshDeclaration = nullptr;
    // Buffers, effects and textures are released while the device still exists, because
    // d3dReleaseDevice deletes it.
    ReleaseBuffers();
    ReleaseEffects();
    ReleaseTextures();
    ForgetModelRefusal();
    d3dReleaseDevice();
    RestoreDesktopGamma();
    printlog("Shutting down 3d hardware: ok");
}

void SetAlphaStates() {
    // The off branch leaves the alpha reference as it was, since the Always comparison ignores it.
    if (RenderVars.alphablend) {
        SetState(gfx::kRsAlphaTestEnable, 1);
        SetState(gfx::kRsAlphaBlendEnable, 1);
        SetState(gfx::kRsAlphaRef, 0);
        SetState(gfx::kRsAlphaFunc, gfx::kCmpGreater);
    } else {
        SetState(gfx::kRsAlphaTestEnable, 0);
        SetState(gfx::kRsAlphaBlendEnable, 0);
        SetState(gfx::kRsAlphaFunc, gfx::kCmpAlways);
    }
}

void SetDefaultDeviceState() {
    gfx::Device* device = DeviceState.device;
    // Requests an identity world matrix and applies it before any draw.
    Transforms.resetIdentityWorld = 1;
    ApplyWorldMatrix();
    SetState(gfx::kRsZEnable, 1);
    SetState(gfx::kRsZWriteEnable, 1);
    SetState(gfx::kRsZFunc, gfx::kCmpLessEqual);
    SetState(gfx::kRsClipping, 1);
    SetState(gfx::kRsCullMode, gfx::kCullNone);
    SetState(gfx::kRsLighting, 0);
    SetState(gfx::kRsShadeMode, gfx::kShadeGouraud);
    // Reference 128 equals the stencil clear value SetFrameClearValues sets.
    SetState(gfx::kRsStencilRef, 128);
    SetState(gfx::kRsStencilFunc, gfx::kCmpAlways);
    SetState(gfx::kRsStencilPass, gfx::kStencilKeep);
    // Fog is only switched on here; with distantfog off the fog state is left as the device has
    // it.
    if (RenderVars.distantfog) {
        SetState(gfx::kRsFogEnable, 1);
        SetState(gfx::kRsFogColor, 0x70708080);
        SetState(gfx::kRsFogVertexMode, gfx::kFogLinear);
    }
    SetAlphaStates();
    // Every stage gets linear magnify and minify with point mip selection. Passing true to
    // d3dSetTextureClamp selects wrap addressing on both axes.
    for (uint32_t stage = 0; stage < 4; ++stage) {
        device->SetSamplerState(stage, gfx::kSampMagFilter, gfx::kFilterLinear);
        device->SetSamplerState(stage, gfx::kSampMinFilter, gfx::kFilterLinear);
        device->SetSamplerState(stage, gfx::kSampMipFilter, gfx::kFilterPoint);
        // The LOD bias is a float sent as its bit pattern through gfx::FloatBits.
        device->SetSamplerState(stage, gfx::kSampMipMapLodBias, gfx::FloatBits(RenderVars.mipmapbias));
        d3dSetTextureClamp(stage, true);
    }
    // Anisotropy is set only on stages 0 and 1.
    if (RenderVars.anisotropic) {
        device->SetSamplerState(0, gfx::kSampMaxAnisotropy, uint32_t(RenderVars.anisotropic));
        device->SetSamplerState(1, gfx::kSampMaxAnisotropy, uint32_t(RenderVars.anisotropic));
    }
    SetState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
    SetState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
    device->SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopModulate);
    device->SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaTexture);
    device->SetTextureStageState(0, gfx::kTssAlphaArg2, gfx::kTaDiffuse);
    device->SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopModulate2x);
    device->SetTextureStageState(0, gfx::kTssColorArg1, gfx::kTaTexture);
    device->SetTextureStageState(0, gfx::kTssColorArg2, gfx::kTaDiffuse);
    SetState(gfx::kRsDiffuseMaterialSource, gfx::kMcsColor2);
    SetState(gfx::kRsSpecularMaterialSource, gfx::kMcsColor2);
    ApplyGamma();
    // The device caps fill the RenderVars stage count and shader versions that other code reads
    // after startup.
    const gfx::Caps& caps = device->GetCaps();
    RenderVars.maxfxstages = int32_t(caps.maxSimultaneousTextures);
    RenderVars.vsversion = int32_t(caps.vertexShaderMajor);
    RenderVars.psversion = int32_t(caps.pixelShaderMajor);
    printlog("DirectX Information:");
    printlogf("D3D: MaxVertexBlendMatrixIndex: %d", int(caps.maxVertexBlendMatrixIndex));
    printlogf("D3D: MaxVertexBlendMatrices:    %d", int(caps.maxVertexBlendMatrices));
    printlogf("D3D: MaxVertexShaderConst:      %d", int(caps.maxVertexShaderConst));
    printlogf("D3D: VertexShaderVersion:       %u.%u", caps.vertexShaderMajor, caps.vertexShaderMinor);
    printlogf("D3D: PixelShaderVesion:         %u.%u", caps.pixelShaderMajor, caps.pixelShaderMinor);
    printlogf("D3D: MaxStreams:                %d", int(caps.maxStreams));
    printlogf("D3D: MaxTextureAspectRatio:     %d", int(caps.maxTextureAspectRatio));
    printlogf("D3D: MaxTextureHeight:          %d", int(caps.maxTextureHeight));
    printlogf("D3D: MaxTextureWidth:           %d", int(caps.maxTextureWidth));
    printlogf("D3D: MaxStagesSupported:        %d", int(caps.maxSimultaneousTextures));
    printlogf("D3D: StreamOffsetSupport:       %d", caps.streamOffset ? 1 : 0);
}

void PresentFrame() {
    if (RendererReady == 0) return;
    // Starts the per-frame effect switch count over for the new frame.
    DeviceObjects.effectSwitchCount = 0;
    // Gamma is reapplied only when the video settings differ from the recorded ramp values.
    if (VideoVars.gamma != GammaRamp.gamma || VideoVars.brightness != GammaRamp.brightness) ApplyGamma();
    // Clear values are set again before every clear, so changes made to them during a frame do not
    // carry into the next one.
    SetFrameClearValues();
    d3dBeginFrame();
    // The LOD bias is sent again every frame for stages 0 and 1, so a changed mipmapbias takes
    // effect without a device restart.
    DeviceState.device->SetSamplerState(0, gfx::kSampMipMapLodBias, gfx::FloatBits(RenderVars.mipmapbias));
    DeviceState.device->SetSamplerState(1, gfx::kSampMipMapLodBias, gfx::FloatBits(RenderVars.mipmapbias));
}
