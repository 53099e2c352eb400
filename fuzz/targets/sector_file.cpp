// ".csf" sector files, loaded through LoadSectorFile as the area loader's sector section
// does (both ways of building the pieces, chosen by the input's size), then released as
// an area release does. A file that loads has its AI path nodes built into the sector
// networks and the waypoint graph as the area load does, and the route search and node
// lookups the characters use run over them. The same bytes also go through the reader of
// a separate AI path block.
#include <cstdio>

#include "core/core.h"
#include "fuzz/fuzz_support.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

// The queries characters make of a network, from and to a few of its nodes.
void QueryNet(const PathNet* net) {
    if (!net) return;
    const int32_t count = net->nodeCount;
    const int32_t picks[] = {0, count / 2, count - 1, count, -1};
    for (const int32_t from : picks)
        for (const int32_t to : picks) (void)FindRouteInNet(net, from, to);
    int32_t path[64];
    int32_t length = 0;
    (void)FindRouteInNetPath(net, 0, count - 1, path, 64, &length);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    int32_t node = -1;
    (void)FindNearestNodeInNet(net, origin, &node);
    for (const int32_t n : picks) {
        const Vec3 at = n >= 0 && n < count ? net->nodes[n].position : Vec3{};
        (void)IsOnPathNetwork(net, at);
        (void)RandomNeighbourNode(net, at);
        (void)NodeRadiusSquared(net, n);
        (void)IsNearGraphNode(at, n);
        if (n >= 0 && n < count) FindPathNodeByName(net, net->nodes[n].name, &node);
    }
}

}  // namespace

FUZZ_TARGET(sector_file) {
    fuzz::ResetResources();
    fuzz::ResetArea();
    RenderVars.realshadows = size & 1;
    RenderVars.subsectors = size >> 1 & 1;
    SetRandomState(1);  // the neighbour choice draws from it: every input runs alike
    const uint32_t baseline = MemoryInUse(EngineMemory);
    fuzz::WriteScratchFile("data/areas/fuzz/sectors/fuzz.csf", data, size);
    const bool loaded = fuzz::Guarded([] { LoadSectorFile("data\\areas\\fuzz\\sectors\\fuzz.csf"); });
    if (loaded && SectorFiles.count > 0) {
        fuzz::Guarded([] {
            PreCalcSectorsAI();
            for (int32_t s = 0; s < SectorCount && s < kMaxSectors; ++s) QueryNet(SectorPathNet(Sectors[s]));
            QueryNet(WaypointGraph);
        });
    }
    FreeWaypointGraph();
    if (size > 0) {
        if (std::FILE* block = fmemopen(const_cast<uint8_t*>(data), size, "rb")) {
            if (LoadAIPaths(block, 0)) QueryNet(SectorPathNet(Sectors[0]));
            std::fclose(block);
        }
    }
    FreeWaypointGraph();
    fuzz::ResetArea();
    fuzz::ResetResources();
    fuzz::CheckMemoryBalance(baseline, "sector_file");
}
