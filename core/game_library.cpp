#include "core/game_library.h"

void FreeLevelDll() {}
