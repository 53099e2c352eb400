#include "sim/characters.h"

#include "script/script.h"

Character Characters[kMaxCharacters];
int32_t CharacterCount = 0;
int32_t AddCharacterHandlerProcedure = 0;
CharacterType* CharacterTypes = CharacterTypeRecords;

int32_t SpawnCharacter(const CharacterSpawn& spawn) {
    if (spawn.type <= 0 || CharacterCount >= kMaxCharacters) return -1;
    Character& c = Characters[CharacterCount];
    c = Character{};
    c.spawn = spawn;
    c.health = 100.0f;
    return CharacterCount++;
}

void ClearCharacters() { CharacterCount = 0; }
void SaveCharacterExtra(int32_t) {}
void LoadCharacterExtra(int32_t) {}
