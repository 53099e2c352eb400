// The game-action executor: game actions that characters run, as the world logic, the
// console's game-action commands and the action threads reach them.
//
// Main thread only.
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
// Runs the game action of every character that has one (world logic, once a frame).
void UpdateGameActions();
// A game action taken over by a character's AI ("g.start"). Nothing when the character
// already runs it scripted, or is dead (AI state 6 or health exactly 0). Otherwise the action
// gains 0x80 when the character's AI state was 0, the character gains the scripted and
// task-done bits and gets AI state 8 and command 0, the action gains 0x40 (its first run) and
// the game-action executor runs once.
void LaunchCharacterGameAction(int32_t gameAction, int32_t character);

struct Character;
// A scripted character's task check after its move, and its path following while a path
// move runs.
void CheckCharacterTask(Character& c);
void FollowCharacterPath(Character& c);

struct ScriptInstruction;
// Sets up sections of game action `gameAction` on character `character` while its task is
// done: each section's lines become the task, and a task complete at once lets the next
// section follow in the same call. After the last task the action ends, or a looped one
// starts again from its first section (at most once a call).
void RunGameActions(int32_t gameAction, int32_t character);
// Whether the character's task is complete (per frame, or right after its set-up with
// `immediate`); sets ai_TaskDone when it is.
bool CheckTaskDone(Character& c, bool immediate);
// An "ani" line's track into scratch entry k (0..15): a slot number of the character's type
// with that slot's speed, or a track of "data\tracks\characters\" by name with the speed of
// the type's slot that plays the same file (0 when none does).
void LoadGameActionAnimation(ScriptInstruction& line, Character& c, int32_t k);
// A random point within 3072 units of the camera above the ground or water: x, y, z into
// the first three floats of `record`.
void PlaceRandomAroundCamera(float* record, bool high);
