// Renderer routines that follow rendering settings when they are set or shown.
#pragma once

// Applies "r.anisotropic" to texture stages 0 and 1 of the device (no device yet: nothing).
void SetAnisotropy();
// Recomputes the geometry detail from "r.gdetail": "r.viewbmp" 22/16/12 for levels 0/1/2
// (other levels leave it), "r.mdetail" 1 for level 2 else 0, and DetailDistanceFactor.
void SetGeometryDetail();

// Scales the distances at which model and region detail steps down.
extern float DetailDistanceFactor;
