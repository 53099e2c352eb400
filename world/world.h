// The world and its resources: what the other subsystems may use of it.
#pragma once

#include "world/birth_places.h"
#include "world/path_file.h"
#include "world/path_table.h"
