/*
 * Defines the drawn-piece flags; ShowSectorGroupTNL ignores its arguments.
 */
#include "render/scene_visibility.h"

uint8_t SectorDrawnFlags[255];
void ShowSectorGroupTNL(Sector&, int32_t, bool) {}
