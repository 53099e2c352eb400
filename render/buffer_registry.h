// Vertex and index buffers of the hardware path, kept in registries so that a release
// reaches every one of them (the buffers themselves: render/buffer_registry_local.h).
#pragma once

// Releases every registered buffer (with a device) and empties both registries; also
// forgets Effects.floraEffect and Effects.overrideEffect.
void ReleaseBuffers();
