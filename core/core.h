// The engine core: what the other subsystems may use of it.
#pragma once

#include "core/app.h"
#include "core/console.h"
#include "core/halt.h"
#include "core/log.h"
#include "core/console_command.h"
#include "core/console_screen.h"
#include "core/console_setters.h"
#include "core/console_vars.h"
#include "core/frame_time.h"
#include "core/screen_size.h"
