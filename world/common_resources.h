// The resources every area shares, loaded once at start-up and kept for the run.
#pragma once

#include "world/model_file.h"
#include "world/sound_file.h"
#include "world/texture_image.h"

struct CommonResourcesRecord {
    ModelSet skySphereModels;          // SkySphereModels: "data\models\sky\ssphere.cmf"
    ModelSet skyPlaneModels;           // SkyPlaneModels: "data\models\sky\skyplane.cmf"
    Sample underwaterSample;           // UnderwaterSample: "data\sounds\a_underw.wav"
    InterfaceImage consoleWallImage;   // ConsoleWallImage: 16-bit, top bit set on every non-zero texel
    InterfaceImage fontImage;          // FontImage: 16-bit, the same marking
};
extern CommonResourcesRecord CommonResources;

// Loads them all; a missing or damaged file stops the program with the loader's message.
void LoadCommonResourceFiles();
