// The radar a script procedure draws in a screen rectangle: a window of the terrain overview
// image around the camera, waypoint markers by their "waypoint_state" value, dots for nearby
// characters and the view cone turned with the camera. Main thread only.
#pragma once

void DrawRadar(float x, float y, float width, float height);
