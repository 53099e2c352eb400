// The emitters and the sector ambients of the living world as the area load links them.
// Until the emitter work fills them each does the least. Main thread, during the area load.
#pragma once

// "Precash emitters().": loads what the sector emitters name.
void PrecashEmitters();
// "Link_SectorAmbients();": the sector pieces' ambient names to ambient records.
void Link_SectorAmbients();
