// The renderer: what the other subsystems may use of it.
//
// Device life cycle: StartRenderer, Shutdown3DHardware, PresentFrame, RendererReady
// (render/device_lifecycle.h); 2D mode around the overlay: d3dBegin2D, d3dEnd2D
// (render/device_state.h); device tables emptied by the map release and the restart
// commands: ReleaseTextures, ForgetTexturePixels (render/texture_table.h), ReleaseBuffers
// (render/buffer_registry.h), LoadEffect, FloraEffect (render/effect_table.h).
#pragma once

#include "render/buffer_registry.h"
#include "render/camera_transforms.h"
#include "render/device_lifecycle.h"
#include "render/device_state.h"
#include "render/effect_table.h"
#include "render/hud_messages.h"
#include "render/render_presets.h"
#include "render/render_settings.h"
#include "render/script_drawing.h"
#include "render/frame_services.h"
#include "render/area_render.h"
#include "render/texture_table.h"
#include "render/script_model_calls.h"
#include "render/bitmap_font.h"
#include "render/screen_overlay.h"
#include "render/loading_screen.h"
#include "render/screenshots.h"
#include "render/scene_visibility.h"
#include "render/dynamic_lights.h"
