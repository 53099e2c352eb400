#include "script/runner_services.h"

void SelectScriptResource(uint32_t, const char*, int32_t*) {}
void PlayCurrentSoundAtCamera(int32_t) {}
void SetScriptAudioExtData(int32_t, float, float, float) {}
