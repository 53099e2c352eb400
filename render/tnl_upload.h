// The hardware-path geometry of the sectors, in vertex and index buffers, kept up to date
// with the groups that move (the meshes themselves: render/tnl_upload_local.h). Main thread
// only.
#pragma once

// Each frame with a world, while "r.tnl" is set and "r.lockfxupload" is clear: rewrites the
// positions of the moved groups of the sectors drawn last frame. A sector without buffers
// keeps its marks until it has them.
void UpdateMovingGroups();
