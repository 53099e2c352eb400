#include "net/players.h"

Player ServerPlayers[kMaxPlayers];
Player ClientPlayers[kMaxPlayers];
