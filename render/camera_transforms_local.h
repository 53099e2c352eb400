// The projection and view of each rendered view, the world uploads of sectors and models
// (with the transposed copies the vertex-shader constants read) and the 512 x 512 target.
//
// Matrices are row-major and transform row vectors, as the device takes them. Drawing
// uses WORLD for the camera rotation and VIEW at identity, keeping coordinates small.
#pragma once

#include "core/core.h"

extern Mat4 ProjectionMatrix;
extern Mat4 CameraViewMatrix;  // rows (R0, 0), (R1, 0), (-R2, 0), (0, 0, 0, 1)
extern Mat4 IdentityMatrix;
extern Mat4 WorldViewMatrix, WorldViewProjection, ModelMatrix, ModelWorldMatrix;
extern Mat4 WorldViewTransposed, WorldViewProjectionTransposed, ModelMatrixTransposed,
    ModelWorldMatrixTransposed;
extern int ResetIdentityWorld;  // ApplyWorldMatrix acts only while raised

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
// Renders into RenderTargetTexture; false (nothing changed) without one.
bool SetRenderTarget512();
void RestoreRenderTarget();
