// Characters as the frame and start-up reach them.
#pragma once

// Updates every character; once per frame with a world loaded.
void UpdateCharacters();
// Binds the shared and sight trace records of the physics and AI code to their pose records.
void BindTraceRecords();
// The aim point along the view and the nearest character in the aim cone; once per frame.
void FindAimTarget();
