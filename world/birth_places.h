// Where players enter the area.
#pragma once

// The place where a player enters: writes the position and the yaw of the next birth place.
// Birth places arrive with the placed content of an area; without any, nothing is written.
void ChooseBirthPlace(float position[3], float& yaw);
