// The platform layer: the one surface through which the engine reaches the system.
#pragma once

#include "platform/files.h"
#include "platform/system.h"
#include "platform/keymap.h"
#include "platform/sockets.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound3d.h"
#include "platform/window.h"
