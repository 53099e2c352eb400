// The renderer: what the other subsystems may use of it.
#pragma once

#include "render/hud_messages.h"
#include "render/render_settings.h"
#include "render/script_drawing.h"
#include "render/frame_services.h"
#include "render/area_render.h"
