// The local player's controls as the input step reaches them.
#pragma once

// Turns the mouse movement (the mouse device, or the cursor without it) into the local
// player's yaw and pitch; once per network tick while a world is loaded.
void MouseLook();
// While the key-capture flag is set: takes the first pressed key (codes 6..254) for a key
// binding; Escape cancels.
void CaptureKey();
// Runs the hook procedure "client_work_controls", which adds the player's controls to the
// client's player record 0.
void RunPlayerControls();
