// Picked-up items that come back after their respawn time (world logic, once a frame).
#pragma once

// Nothing until the simulation's items exist.
void UpdateItemRespawns();
