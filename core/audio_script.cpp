/*
 * Script audio calls accept their arguments and do nothing, so no sound plays.
 */
#include "core/audio_script.h"

void ScriptAudioStop() {}
void ScriptAddVoice(const Vec3&, int32_t, int32_t, float, float, int32_t) {}
void ScriptStopVoice(int32_t) {}
