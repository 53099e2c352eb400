#include "net/players.h"

Player ServerPlayers[kMaxPlayers];
Player ClientPlayers[kMaxPlayers];
int32_t LocalPlayerIndex = 0;
