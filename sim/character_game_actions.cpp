#include "sim/character_game_actions.h"

bool GetCharacterGameAction(int32_t, CharacterGameActionState&) { return false; }

void ClearCharacterGameAction(int32_t) {}

void UpdateGameActions() {}
