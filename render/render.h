// The renderer: what the other subsystems may use of it.
#pragma once

#include "render/hud_messages.h"
#include "render/render_settings.h"
