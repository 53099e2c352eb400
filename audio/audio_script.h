// The audio calls of the script built-ins, beside the audio front end.
//
// They reach the driver through the front end; without a driver they do nothing. Main
// thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

// Stops every voice and the music.
void ScriptAudioStop();
// Plays the current sound (the one "wav" chose); a position within 1 of the origin plays it
// without position.
void ScriptAddVoice(const Vec3& position, int32_t volume, int32_t key, float minDistance, float maxDistance,
                    int32_t trace);
// Stops the current sound's voice with this key.
void ScriptStopVoice(int32_t key);
