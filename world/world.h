// The world and its resources: what the other subsystems may use of this folder.
#pragma once

#include "world/anim_track.h"
#include "world/birth_places.h"
#include "world/model_file.h"
#include "world/path_file.h"
#include "world/path_table.h"
#include "world/map_load.h"
#include "world/resource_services.h"
#include "world/resource_tables.h"
#include "world/sound_file.h"
#include "world/texture_image.h"
#include "world/common_resources.h"
#include "world/script_calls.h"
