// Network play and persistence: what the other subsystems may use of it.
#pragma once

#include "net/file_transfer.h"
#include "net/game_events.h"
#include "net/network.h"
#include "net/network_transport.h"
#include "net/players.h"
#include "net/recording.h"
#include "net/saved_games.h"
#include "net/udp_transport.h"
