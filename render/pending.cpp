// The renderer's placeholders: what a topic of the renderer not built yet owns, with the
// least behaviour its callers need today. Each group names the topic file that will define
// the same names; when that file arrives its placeholders here must go (the link fails on
// the duplicate otherwise).

#include <cstdint>

#include "core/core.h"
#include "render/model_drawing.h"
#include "render/radar.h"
#include "render/scene.h"
#include "render/scene_local.h"
#include "render/shader_commands.h"
#include "render/shader_commands_local.h"
#include "render/sky.h"
#include "render/software_models.h"
#include "render/terrain.h"


