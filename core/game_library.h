// The area's game library, loaded per area and handed the engine interface.
#pragma once

// Frees a game library that is still loaded; also the exit handler's work.
void FreeLevelDll();
