// The engine core: what the other subsystems may use of it.
#pragma once

#include "core/app.h"
#include "core/chunk_file.h"
#include "core/console.h"
#include "core/halt.h"
#include "core/log.h"
#include "core/memory.h"
