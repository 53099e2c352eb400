// Saved games: the running area's changeable state written to a file and read back
// ("savegame", "loadgame").
//
// Arrives with the persistence work; until then loads and saves do nothing.
#pragma once

void LoadSavedGame(const char* name);
void SaveGame(const char* name);
