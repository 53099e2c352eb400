/*
 * Keeps the current screen size in one global that ApplyScreenSize overwrites.
 */
#include "core/screen_size.h"

ScreenSizeRecord ScreenSize;

void ApplyScreenSize(int32_t width, int32_t height) {
    ScreenSize.width = width;
    ScreenSize.height = height;
}
