// The hardware-path geometry of the sectors, in vertex and index buffers, kept up to date
// with the groups that move. Not built yet: the placeholders in render/pending.cpp do
// nothing. Main thread only.
#pragma once

// Each frame with a world: re-uploads the moved groups of the sectors drawn last frame.
void UpdateMovingGroups();
