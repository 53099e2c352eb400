// The texture table: device textures keyed by the address of the source pixels, released
// with the device or the area (the table and the upload: render/texture_table_local.h).
#pragma once

#include <cstdint>

// Texture uploads over the run, logged at shutdown: milliseconds spent creating and
// filling device textures, and how many were made.
extern int32_t UploadTexTime;
extern int32_t UploadTexCount;

// Unbinds stages 0-3 and releases every texture (with a device); empties the table.
void ReleaseTextures();
