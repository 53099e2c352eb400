#include "sim/player_controls.h"

// The player's movement code arrives with the simulation work; until then the view does not
// turn, no key is captured and the controls stay as the input step set them.
void MouseLook() {}
void CaptureKey() {}
void RunPlayerControls() {}
