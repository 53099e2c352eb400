// The AI's waypoint graph and per-sector tables, built at the area load and freed at its
// release.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

struct PathNet;
struct Sector;
struct WaypointNode;
// The global network; null while there is none.
extern PathNet* WaypointGraph;
// The global network's record, at the one address the game library receives for the whole
// process (it holds no nodes while there is no graph).
PathNet* WaypointGraphRecord();

// The path-node network of a sector; null when it has none.
const PathNet* SectorPathNet(const Sector& sector);

// "PreCalcSectorsAI();": the AI's per-sector tables.
void PreCalcSectorsAI();
// Frees the waypoint graph's node and link blocks.
void FreeWaypointGraph();

// The link lengths and the undirected link list of a network (a pair listed both ways is
// one link); nothing for null.
void BuildWaypointLinks(PathNet* net);
void CopyWaypointNode(WaypointNode& destination, const WaypointNode& source);
// The graph node within 16 units of node `node` of `net`, or a copy of it appended to the
// graph; -1 for a node not in the network.
int32_t AddWaypointNode(const PathNet& net, int32_t node);
// Reads the AI path nodes of sector `sector` from an open file: a marker word (0 ends), the
// node count (at most 1024), then per node the first 148 bytes of a node and a 32-byte name,
// little-endian. False when nothing was read. Nothing calls it.
bool LoadAIPaths(std::FILE* file, int32_t sector);
// Looks up the script procedure "addcharacterhandler" for the character update.
void FindAddCharacterHandler();
