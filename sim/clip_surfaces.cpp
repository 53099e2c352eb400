#include "sim/clip_surfaces.h"

ClipContext ClipContextMain;
ClipContext ClipContextPhysics;
