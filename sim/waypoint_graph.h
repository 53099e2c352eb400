// The AI's waypoint graph and per-sector tables, built at the area load and freed at its
// release.
//
// Arrives with the AI work; until then there is no graph. Main thread only.
#pragma once

struct WaypointGraphRecord;
// The graph as the game library receives it; null while there is none.
extern WaypointGraphRecord* WaypointGraph;

// "PreCalcSectorsAI();": the AI's per-sector tables.
void PreCalcSectorsAI();
// Frees the waypoint graph's node and link blocks.
void FreeWaypointGraph();
