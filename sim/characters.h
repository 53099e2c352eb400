// Characters as the frame and start-up reach them.
#pragma once

#include <cstdint>

// Updates every character; once per frame with a world loaded.
void UpdateCharacters();
// Binds the shared and sight trace records of the physics and AI code to their pose records.
void BindTraceRecords();
// The aim point along the view and the nearest character in the aim cone; once per frame.
void FindAimTarget();

struct Character;
struct CharacterType;
struct WaypointGraphRecord;

// The character table and its count, the character types and the AI waypoint graph. The
// character types are the "res.setupcharacter" records (script/setup_types.h), whose count
// is CharacterTypeCount. The character work gives the other records their fields and
// storage; until then there are no characters and those tables are null.
extern int32_t CharacterCount;
extern Character* Characters;
extern CharacterType* CharacterTypes;
extern WaypointGraphRecord* WaypointGraph;
