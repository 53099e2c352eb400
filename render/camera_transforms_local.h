// The projection and view of each rendered view, the world uploads of sectors and models
// (with the transposed copies the vertex-shader constants read) and the 512 x 512 target.
//
// Matrices are row-major and transform row vectors, as the device takes them. Drawing
// uses WORLD for the camera rotation and VIEW at identity, keeping coordinates small.
#pragma once

#include "core/core.h"

struct TransformsRecord {
    Mat4 projectionMatrix;               // was ProjectionMatrix
    Mat4 cameraViewMatrix;               // was CameraViewMatrix: rows (R0, 0), (R1, 0), (-R2, 0), (0, 0, 0, 1)
    Mat4 identityMatrix;                 // was IdentityMatrix
    Mat4 worldViewMatrix;                // was WorldViewMatrix
    Mat4 worldViewProjection;            // was WorldViewProjection
    Mat4 modelMatrix;                    // was ModelMatrix
    Mat4 modelWorldMatrix;               // was ModelWorldMatrix
    Mat4 worldViewTransposed;            // was WorldViewTransposed
    Mat4 worldViewProjectionTransposed;  // was WorldViewProjectionTransposed
    Mat4 modelMatrixTransposed;          // was ModelMatrixTransposed
    Mat4 modelWorldMatrixTransposed;     // was ModelWorldMatrixTransposed
    int resetIdentityWorld = 0;          // was ResetIdentityWorld: ApplyWorldMatrix acts only while raised
};
extern TransformsRecord Transforms;

void SetupCamera();
// Near plane 8 units, far plane max(r.view, 96) x 512, w = z + 1.
void SetProjectionMatrix();
void BuildViewMatrix();
void ResetWorldMatrix();
void ApplyWorldMatrix();
void SetSectorWorldMatrix();
void SetModelWorldMatrix(float x, float y, float z, float yaw);
void SetPositionWorldMatrix(float x, float y, float z);
void MatrixIdentity(Mat4& out);
void MatrixTranslation(Mat4& out, float x, float y, float z);
// Renders into DeviceObjects.renderTargetTexture; false (nothing changed) without one.
bool SetRenderTarget512();
void RestoreRenderTarget();
