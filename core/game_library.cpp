#include "core/game_library.h"

#include "world/resource_services.h"

// The library itself arrives with the game-library work: no area has one yet.
void LoadLevelDll(const char*) {}
void FreeLevelDll() {}

bool FindCharacterHandler(const char* name, uint32_t& procedure, void*& libraryHandler) {
    procedure = name ? FindProcedureQuietly(name) : 0;
    libraryHandler = nullptr;
    return procedure != 0;
}
