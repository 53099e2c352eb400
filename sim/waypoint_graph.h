// The AI's waypoint graph and per-sector tables, built at the area load and freed at its
// release.
//
// Arrives with the AI work; until then there is no graph. Main thread only.
#pragma once

struct PathNet;
struct Sector;
// The global network, as the game library also receives it; null while there is none.
extern PathNet* WaypointGraph;

// The path-node network of a sector; null when it has none.
const PathNet* SectorPathNet(const Sector& sector);

// "PreCalcSectorsAI();": the AI's per-sector tables.
void PreCalcSectorsAI();
// Frees the waypoint graph's node and link blocks.
void FreeWaypointGraph();
