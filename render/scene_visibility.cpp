#include "render/scene_visibility.h"

uint8_t SectorDrawnFlags[255];
uint32_t ViewMask = 0;
void ShowSectorGroupTNL(Sector&, int32_t, bool) {}
