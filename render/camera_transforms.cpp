/*
 * Builds each view's projection and camera rotation and uploads the world matrices of sectors,
 * models and positions, keeping transposed copies in Transforms. SetupCamera sets fog, clipping
 * and fill state and then calls SetProjectionMatrix and BuildViewMatrix. The world setters
 * multiply by cameraViewMatrix and projectionMatrix, so they must run after SetupCamera. Each
 * world upload leaves VIEW at identity and raises resetIdentityWorld, and ApplyWorldMatrix later
 * puts identity WORLD and a z-flipping VIEW back. SetRenderTarget512 keeps the back buffer in
 * SavedBackBuffer until RestoreRenderTarget sets it again.
 */
#include "render/camera_transforms_local.h"

#include "core/core.h"
#include "render/display_local.h"
#include "render/device_lifecycle_local.h"
#include "render/device_state_local.h"
#include "render/render_settings.h"
#include "render/scene.h"
#include "render/shader_commands_local.h"
#include "render/stencil_shadows_local.h"
#include "sim/sim.h"

TransformsRecord Transforms;

namespace {

// The back buffer held between SetRenderTarget512 and RestoreRenderTarget; null while no switch is
// outstanding.
gfx::Surface* SavedBackBuffer = nullptr;

void SetState(uint32_t state, uint32_t value) { DeviceState.device->SetRenderState(state, value); }

Mat4 Transposed(const Mat4& m) {
    Mat4 t = m;
    Mat4Transpose(t);
    return t;
}

void Mat4FromRotation(Mat4& out, const Mat3& r) {
    MatrixIdentity(out);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) out.m[row * 4 + col] = r.m[row * 3 + col];
}

// Half of a screen side: a 1280 width gives 640. A side of zero or less falls back to the device's
// stored half, and to 1 when that is also zero, so the projection never divides by zero.
float HalfScreen(int32_t size, uint32_t fallback) {
    const float half = float(size) / 2.0f;
    return half > 0.0f ? half : float(fallback ? fallback : 1);
}

// WORLD = world, VIEW = identity; the device ends up at identity again at the next
// ApplyWorldMatrix.
void UploadWorld(const Mat4& world) {
    // With VIEW at identity, world times projection (row vectors) is the whole transform the
    // shader constants need.
    Mat4Multiply(world, Transforms.projectionMatrix, Transforms.worldViewProjection);
    Transforms.worldViewProjectionTransposed = Transposed(Transforms.worldViewProjection);
    d3dSetWorld(world);
    d3dSetView(Transforms.identityMatrix);
    Transforms.resetIdentityWorld = 1;
}

} // namespace

void MatrixIdentity(Mat4& out) { Mat4SetIdentity(out); }

void MatrixTranslation(Mat4& out, float x, float y, float z) {
    Mat4SetIdentity(out);
    out.m[12] = x;
    out.m[13] = y;
    out.m[14] = z;
}

void ResetWorldMatrix() { MatrixIdentity(Transforms.identityMatrix); }

// It acts only after a world upload; otherwise the device matrices are left untouched. flip has -1
// in m[10], so VIEW negates z.
void ApplyWorldMatrix() {
    if (!Transforms.resetIdentityWorld) return;
    Mat4 identity, flip;
    MatrixIdentity(identity);
    MatrixIdentity(flip);
    flip.m[10] = -1.0f;
    d3dSetWorld(identity);
    d3dSetView(flip);
    Transforms.resetIdentityWorld = 0;
    // Poses after a world upload may take the hardware path again.
    SetNoTnlFlag(0);
    ShaderCommands.vertexConstantCount = 0;
}

namespace {

constexpr float kNearPlane = 8.0f;

// The depth scale of the projection: far / (far - near), the far plane at max(r.view, 96) x 512.
float DepthScale() {
    // With r.view below 96 the far plane still uses 96: far = 49152 and the scale is 49152 /
    // 49144, about 1.00016.
    const float view = float(RenderVars.view > 96 ? RenderVars.view : 96);
    const float far = view * 512.0f;
    return far / (far - kNearPlane);
}

} // namespace

float SceneDepthAt(float distance) {
    // The test also catches NaN. Otherwise the result is q(d - 8) / d: a distance of 8 gives 0,
    // and the far plane gives 1.
    if (!(distance > 0.0f)) return 0.0f;
    return DepthScale() * (distance - kNearPlane) / distance;
}

void SetProjectionMatrix() {
    Mat4 p{};
    const float q = DepthScale();
    // The camera scale factors are divided by half the screen size: projScaleX 640 on a 1280-wide
    // screen gives 1.
    p.m[0] = Camera.projScaleX / HalfScreen(ScreenSize.width, DeviceState.halfWidth);
    p.m[5] = Camera.projScaleY / HalfScreen(ScreenSize.height, DeviceState.halfHeight);
    p.m[10] = q;
    p.m[11] = 1.0f;
    p.m[14] = -8.0f * q;
    p.m[15] = 1.0f;
    Transforms.projectionMatrix = p;
    d3dSetProjection(p);
}

void BuildViewMatrix() {
    Mat3 r;
    // The rotation goes into the upper 3 x 3 with roll negated. The loop below then negates the
    // third row (m[8]..m[10]), the row that input z multiplies.
    Mat3FromEulerYXZ(r, Camera.pitch, Camera.yaw, -Camera.roll);
    Mat4FromRotation(Transforms.cameraViewMatrix, r);
    for (int col = 0; col < 3; ++col) Transforms.cameraViewMatrix.m[8 + col] = -Transforms.cameraViewMatrix.m[8 + col];
}

void SetupCamera() {
    // Geometry detail is set only in the first two frames (counter 0 and 1).
    if (FrameTime.frameCounter < 2) SetGeometryDetail();
    if (RenderVars.distantfog) {
        SetState(gfx::kRsFogEnable, 1);
        SetState(gfx::kRsFogVertexMode, gfx::kFogLinear);
        // Fog distance is r.view x 512, so r.view 20 gives 10240. Under water the fog runs from 0
        // to 6144. Otherwise start and end are fractions of that distance, and the colour is
        // forced to full alpha.
        const float distance = float(RenderVars.view) * 512.0f;
        if (Camera.underWater) {
            d3dSetFogColor(Camera.underWaterFogColor);
            d3dSetFogRange(0.0f, 0.6f * distance);
        } else {
            d3dSetFogColor(0xFF000000u | uint32_t(RenderVars.distantfogcolor));
            d3dSetFogRange(RenderVars.distantfogstart * distance, RenderVars.distantfogend * distance);
        }
    } else {
        SetState(gfx::kRsFogVertexMode, gfx::kFogNone);
        SetState(gfx::kRsFogEnable, 0);
    }
    SetState(gfx::kRsClipping, 1);
    SetState(gfx::kRsFillMode, RenderVars.wireframe == 1 ? gfx::kFillWireframe : gfx::kFillSolid);
    SetAlphaStates();
    SetProjectionMatrix();
    BuildViewMatrix();
}

void SetSectorWorldMatrix() {
    Mat4 translation;
    // Sector geometry is moved by minus the camera position and then rotated by the camera view.
    // modelWorldMatrix is reset to identity for it.
    MatrixTranslation(translation, -Camera.position.x, -Camera.position.y, -Camera.position.z);
    Mat4Multiply(translation, Transforms.cameraViewMatrix, Transforms.worldViewMatrix);
    Transforms.worldViewTransposed = Transposed(Transforms.worldViewMatrix);
    MatrixIdentity(Transforms.modelWorldMatrix);
    UploadWorld(Transforms.worldViewMatrix);
}

void SetModelWorldMatrix(float x, float y, float z, float yaw) {
    Mat3 rotation;
    // When useViewRotation is set, ViewRotation replaces the yaw turn. Otherwise only the yaw
    // relative to the camera's is used. The order is rotation, then the model position, then the
    // camera translation, then the camera view. modelMatrix and modelWorldMatrix keep the first
    // two steps for their transposed copies.
    if (ShaderCommands.useViewRotation)
        rotation = ViewRotation;
    else
        Mat3FromEulerYXZ(rotation, 0.0f, yaw - Camera.yaw, 0.0f);
    Mat4FromRotation(Transforms.modelMatrix, rotation);
    Mat4 translation, cameraTranslation, world;
    MatrixTranslation(translation, x, y, z);
    Mat4Multiply(Transforms.modelMatrix, translation, Transforms.modelWorldMatrix);
    MatrixTranslation(cameraTranslation, -Camera.position.x, -Camera.position.y, -Camera.position.z);
    Mat4Multiply(Transforms.modelWorldMatrix, cameraTranslation, world);
    Mat4Multiply(world, Transforms.cameraViewMatrix, world);
    Transforms.modelMatrixTransposed = Transposed(Transforms.modelMatrix);
    Transforms.modelWorldMatrixTransposed = Transposed(Transforms.modelWorldMatrix);
    UploadWorld(world);
}

void SetPositionWorldMatrix(float x, float y, float z) {
    // The same chain as SetModelWorldMatrix without a rotation; modelMatrix stays identity.
    MatrixIdentity(Transforms.modelMatrix);
    Mat4 cameraTranslation, world;
    MatrixTranslation(Transforms.modelWorldMatrix, x, y, z);
    MatrixTranslation(cameraTranslation, -Camera.position.x, -Camera.position.y, -Camera.position.z);
    Mat4Multiply(Transforms.modelWorldMatrix, cameraTranslation, world);
    Mat4Multiply(world, Transforms.cameraViewMatrix, world);
    Transforms.modelMatrixTransposed = Transposed(Transforms.modelMatrix);
    Transforms.modelWorldMatrixTransposed = Transposed(Transforms.modelWorldMatrix);
    UploadWorld(world);
}

bool SetRenderTarget512() {
    if (!DeviceObjects.renderTargetTexture || !DeviceObjects.renderTargetSurface) return false;
    gfx::Device* device = DeviceState.device;
    // A surface saved by an earlier call without a restore is released first. If the switch fails,
    // the newly saved surface is released and the back buffer stays the target.
    if (SavedBackBuffer) device->ReleaseSurface(SavedBackBuffer);
    SavedBackBuffer = nullptr;
    device->GetRenderTarget(&SavedBackBuffer);
    if (device->SetRenderTarget(DeviceObjects.renderTargetSurface) != gfx::kOk) {
        device->ReleaseSurface(SavedBackBuffer);
        SavedBackBuffer = nullptr;
        return false;
    }
    // Screen size becomes 512 x 512, and stage 0 is unbound so the target texture is not also
    // bound for sampling while it is drawn into.
    d3dSetScreenSize(512, 512);
    d3dSetTexture(0, nullptr);
    return true;
}

void RestoreRenderTarget() {
    gfx::Device* device = DeviceState.device;
    // Screen size, viewport and clear are reset to the VideoVars size even when no surface was
    // saved.
    if (SavedBackBuffer) {
        device->SetRenderTarget(SavedBackBuffer);
        device->ReleaseSurface(SavedBackBuffer);
        SavedBackBuffer = nullptr;
    }
    d3dSetScreenSize(uint32_t(VideoVars.sx), uint32_t(VideoVars.sy));
    gfx::Viewport viewport;
    viewport.width = uint32_t(VideoVars.sx);
    viewport.height = uint32_t(VideoVars.sy);
    device->SetViewport(viewport);
    d3dClear(7);
}
