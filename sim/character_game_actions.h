// What the game-action console commands read and change of a character. The character work
// fills these in; until then no character runs a game action.
#pragma once

#include <cstdint>

struct CharacterGameActionState {
    int32_t id;
    bool scripted;       // the ai_Scripted task bit
    int32_t gameAction;  // index into GameActionDefs
};

// The state of character `index`; false when there is no such character.
bool GetCharacterGameAction(int32_t index, CharacterGameActionState& out);
// Clears the character's ai_Scripted bit and its game action and command words.
void ClearCharacterGameAction(int32_t index);

// Runs the game action of every character that has one (world logic, once a frame). Nothing
// until characters run game actions.
void UpdateGameActions();
