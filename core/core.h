// The engine core: the foundation every other subsystem stands on. Records, logs, memory,
// maths and meshes, the console language and its setters, the HUD message queue and the
// fatal path. The core includes no other engine folder: what it needs from the layers above
// it reaches through hooks they register (ConsoleHooks, SetHaltHooks).
#pragma once

#include "core/angles.h"
#include "core/chunk_file.h"
#include "core/console.h"
#include "core/console_command.h"
#include "core/console_screen.h"
#include "core/console_setters.h"
#include "core/console_vars.h"
#include "core/frame_time.h"
#include "core/geometry.h"
#include "core/halt.h"
#include "core/hud_messages.h"
#include "core/integer_math.h"
#include "core/keys.h"
#include "core/log.h"
#include "core/matrix_math.h"
#include "core/memory.h"
#include "core/mesh_boolean.h"
#include "core/mesh_ops.h"
#include "core/packing.h"
#include "core/random.h"
#include "core/spline.h"
#include "core/startup_blocks.h"
#include "core/text.h"
#include "core/vec3_values.h"
#include "core/vector_math.h"
