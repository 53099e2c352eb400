#include "sim/camera.h"

Vec3 CameraPosition = {0.0f, 0.0f, 0.0f};
Vec3 PlayerViewOrigin = {87296.0f, 0.0f, 87296.0f};
