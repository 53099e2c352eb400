// Network play and persistence: what the other subsystems may use of it.
#pragma once

#include "net/players.h"
#include "net/recording.h"
#include "net/network.h"
#include "net/script_calls.h"
#include "net/game_events.h"
