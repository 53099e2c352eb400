#include "world/sector_locator.h"

CameraLocationRecord CameraLocation;
