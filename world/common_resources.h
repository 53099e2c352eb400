// The resources every area shares, loaded once at start-up and kept for the run.
#pragma once

#include "world/model_file.h"
#include "world/sound_file.h"
#include "world/texture_image.h"

extern ModelSet SkySphereModels;  // "data\models\sky\ssphere.cmf"
extern ModelSet SkyPlaneModels;   // "data\models\sky\skyplane.cmf"
extern Sample UnderwaterSample;   // "data\sounds\a_underw.wav"
extern InterfaceImage ConsoleWallImage;  // 16-bit, top bit set on every non-zero texel
extern InterfaceImage FontImage;         // 16-bit, the same marking

// Loads them all; a missing or damaged file stops the program with the loader's message.
void LoadCommonResourceFiles();
