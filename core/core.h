// The engine core: what the other subsystems may use of it.
#pragma once

#include "core/angles.h"
#include "core/app.h"
#include "core/chunk_file.h"
#include "core/console.h"
#include "core/halt.h"
#include "core/integer_math.h"
#include "core/log.h"
#include "core/matrix_math.h"
#include "core/memory.h"
#include "core/packing.h"
#include "core/random.h"
#include "core/vector_math.h"
