// The AI's per-sector path-node networks and the waypoint graph that merges them.
//
// A sector file gives every AI node a position, a name, six words and a text. The networks
// read them so: word 1 the link count, word 2 the flags (bit 0 a holding node), word 3 the
// radius (the bits of a float), word 4 the id that game actions name the node by, and the
// text the linked node numbers (decimal, separated by spaces or commas). The networks and the
// graph are built from the sector records at every PreCalcSectorsAI, so node positions are
// moved into the world exactly once, whatever the sector records went through before.
#include "sim/waypoint_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "script/script.h"
#include "sim/ai_local.h"
#include "sim/characters.h"
#include "sim/path_nets.h"
#include "world/world.h"

namespace {

using namespace vec3;

// The merge works on per-sector tables of this many nodes; larger sectors are not merged.
constexpr int32_t kMergeMaxNodes = 1024;
constexpr float kMergeDistanceSquared = 256.0f;

struct OwnedNet {
    std::vector<WaypointNode> nodes;
    std::vector<WaypointLink> links;
    PathNet net{};

    void Publish() {
        net.nodes = nodes.empty() ? nullptr : nodes.data();
        net.nodeCount = int32_t(nodes.size());
        net.links = links.empty() ? nullptr : links.data();
        net.linkCount = int32_t(links.size());
    }
    void Clear() {
        nodes.clear();
        links.clear();
        Publish();
    }
};

OwnedNet SectorNets[kMaxSectors];
OwnedNet Graph;
std::vector<int32_t> GraphOwner;  // the sector that added each graph node

// Up to 16 node numbers from a node's text; the count found.
int32_t ParseLinkText(const char* text, size_t size, int32_t (&out)[kWaypointMaxLinks]) {
    char buffer[64] = {};
    std::memcpy(buffer, text, std::min(size, sizeof buffer - 1));
    int32_t count = 0;
    const char* p = buffer;
    while (*p && count < kWaypointMaxLinks) {
        while (*p == ' ' || *p == ',' || *p == '\t') ++p;
        if (!*p) break;
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p) break;
        out[count++] = v < -1000000 || v > 1000000 ? -1 : int32_t(v);
        p = end;
    }
    return count;
}

// The sector's network from its AI node records, in world coordinates. Link counts and link
// numbers are file data: counts are held to 0..16 and links to no node of the network are
// dropped, with one log line for the sector.
void BuildSectorNet(int32_t s) {
    OwnedNet& owned = SectorNets[s];
    owned.Clear();
    const Sector& sector = Sectors[s];
    if (!sector.aiNodes || sector.aiNodeCount <= 0) return;
    const int32_t count = sector.aiNodeCount;
    owned.nodes.assign(size_t(count), WaypointNode{});
    bool faulty = false;
    for (int32_t i = 0; i < count; ++i) {
        const SectorAiNode& in = sector.aiNodes[i];
        WaypointNode& n = owned.nodes[size_t(i)];
        n.position = Add(in.position, sector.origin);
        std::memcpy(n.name, in.name, sizeof n.name - 1);
        n.name[sizeof n.name - 1] = '\0';
        n.flags = in.words[1];
        float radius = 0.0f;
        std::memcpy(&radius, &in.words[2], sizeof radius);
        n.radius = std::isfinite(radius) && radius > 0.0f ? radius : 0.0f;
        n.id = int32_t(in.words[3]);
        n.graphNode = -1;
        const int32_t declared = int32_t(in.words[0]);
        if (declared < 0 || declared > kWaypointMaxLinks) faulty = true;
        int32_t listed[kWaypointMaxLinks];
        const int32_t found = ParseLinkText(in.text, sizeof in.text, listed);
        const int32_t wanted = std::min(std::clamp(declared, 0, kWaypointMaxLinks), found);
        if (wanted < std::clamp(declared, 0, kWaypointMaxLinks)) faulty = true;
        for (int32_t k = 0; k < wanted; ++k) {
            if (listed[k] < 0 || listed[k] >= count || listed[k] == i) {
                faulty = true;
                continue;
            }
            n.links[n.linkCount++] = listed[k];
        }
    }
    owned.Publish();
    if (faulty) printlogf("AI nodes of sector '%s': link counts or numbers out of range dropped\n", sector.name);
    BuildWaypointLinks(&owned.net);
}

bool Listed(const WaypointNode& n, int32_t link) {
    for (int32_t k = 0; k < std::clamp(n.linkCount, 0, kWaypointMaxLinks); ++k)
        if (n.links[k] == link) return true;
    return false;
}

void MergeSector(int32_t s) {
    OwnedNet& owned = SectorNets[s];
    const int32_t count = owned.net.nodeCount;
    if (count <= 0 || count > kMergeMaxNodes) return;
    std::vector<int32_t> map(static_cast<size_t>(count), -1), merged(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t before = Graph.net.nodeCount;
        const int32_t g = AddWaypointNode(owned.net, i);
        owned.nodes[size_t(i)].graphNode = g;
        map[size_t(i)] = g;
        if (Graph.net.nodeCount == before) {
            merged[size_t(i)] = g + 1;
            const int32_t owner = GraphOwner[size_t(g)];
            printlogf(" Linked node: '%s','%s'\n", owner >= 0 ? Sectors[owner].name : "", Sectors[s].name);
        } else {
            GraphOwner.push_back(s);
        }
    }
    // Fresh copies first: their sector link numbers become graph numbers.
    for (int32_t i = 0; i < count; ++i) {
        if (merged[size_t(i)]) continue;
        const WaypointNode& source = owned.nodes[size_t(i)];
        WaypointNode& g = Graph.nodes[size_t(map[size_t(i)])];
        g.linkCount = 0;
        for (int32_t k = 0; k < std::clamp(source.linkCount, 0, kWaypointMaxLinks); ++k) {
            const int32_t link = map[size_t(source.links[k])];
            if (link != map[size_t(i)] && !Listed(g, link)) g.links[g.linkCount++] = link;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!merged[size_t(i)]) continue;
        const WaypointNode& source = owned.nodes[size_t(i)];
        WaypointNode& g = Graph.nodes[size_t(map[size_t(i)])];
        // Merged into an existing node: it gains this node's links (never losing its own,
        // at most 16), so a shared end node joins both paths.
        for (int32_t k = 0; k < std::clamp(source.linkCount, 0, kWaypointMaxLinks); ++k) {
            const int32_t link = map[size_t(source.links[k])];
            if (link == map[size_t(i)] || Listed(g, link) || g.linkCount >= kWaypointMaxLinks) continue;
            g.links[g.linkCount++] = link;
        }
    }
}

}  // namespace

PathNet* WaypointGraph = nullptr;

PathNet* WaypointGraphRecord() { return &Graph.net; }

const PathNet* SectorPathNetByIndex(int32_t sector) {
    if (sector < 0 || sector >= kMaxSectors || SectorNets[sector].net.nodeCount == 0) return nullptr;
    return &SectorNets[sector].net;
}

const PathNet* SectorPathNet(const Sector& sector) {
    const std::ptrdiff_t index = &sector - Sectors;
    if (index < 0 || index >= kMaxSectors) return nullptr;
    return SectorPathNetByIndex(int32_t(index));
}

void CopyWaypointNode(WaypointNode& destination, const WaypointNode& source) {
    std::memcpy(&destination, &source, sizeof destination);
}

int32_t AddWaypointNode(const PathNet& net, int32_t node) {
    if (!net.nodes || node < 0 || node >= net.nodeCount) return -1;
    const Vec3& p = net.nodes[node].position;
    for (int32_t g = 0; g < Graph.net.nodeCount; ++g) {
        const Vec3 d = Sub(Graph.nodes[size_t(g)].position, p);
        if (Dot(d, d) <= kMergeDistanceSquared) return g;
    }
    Graph.nodes.emplace_back();
    CopyWaypointNode(Graph.nodes.back(), net.nodes[node]);
    Graph.Publish();
    return Graph.net.nodeCount - 1;
}

void BuildWaypointLinks(PathNet* net) {
    if (!net || !net->nodes) return;
    // The owned networks grow their link list; others keep what their array holds.
    OwnedNet* owned = nullptr;
    if (net == &Graph.net) owned = &Graph;
    for (OwnedNet& o : SectorNets)
        if (net == &o.net) owned = &o;
    std::vector<WaypointLink> links;
    for (int32_t a = 0; a < net->nodeCount; ++a) {
        WaypointNode& n = net->nodes[a];
        for (int32_t k = 0; k < std::clamp(n.linkCount, 0, kWaypointMaxLinks); ++k) {
            const int32_t b = n.links[k];
            if (b < 0 || b >= net->nodeCount) {
                n.linkLengths[k] = 0.0f;
                continue;
            }
            n.linkLengths[k] = Length(Sub(net->nodes[b].position, n.position));
        }
    }
    for (int32_t a = 0; a < net->nodeCount; ++a) {
        const WaypointNode& n = net->nodes[a];
        for (int32_t k = 0; k < std::clamp(n.linkCount, 0, kWaypointMaxLinks); ++k) {
            const int32_t b = n.links[k];
            if (b < 0 || b >= net->nodeCount) continue;
            const bool known = std::any_of(links.begin(), links.end(), [&](const WaypointLink& l) {
                return (l.a == a && l.b == b) || (l.a == b && l.b == a);
            });
            if (known) continue;
            const Vec3 d = Sub(net->nodes[b].position, n.position);
            const float length = Length(d);
            links.push_back({a, b, length, Scale(d, 1.0f / (length + 1.1920929e-7f))});
        }
    }
    if (owned) {
        owned->links = std::move(links);
        owned->Publish();
        return;
    }
    const int32_t keep = std::min(int32_t(links.size()), std::max(net->linkCount, 0));
    if (net->links) std::copy_n(links.begin(), keep, net->links);
    net->linkCount = net->links ? keep : 0;
}

void PreCalcSectorsAI() {
    FreeWaypointGraph();
    for (int32_t s = 0; s < kMaxSectors; ++s) BuildSectorNet(s);
    for (int32_t f = 0; f < SectorFiles.count && f < kMaxSectorFiles; ++f) {
        const SectorFileEntry& file = SectorFiles.files[f];
        for (int32_t s = file.firstSector; s < file.firstSector + file.sectorCount; ++s)
            if (s >= 0 && s < kMaxSectors) MergeSector(s);
    }
    Graph.Publish();
    BuildWaypointLinks(&Graph.net);
    WaypointGraph = Graph.net.nodeCount > 0 ? &Graph.net : nullptr;
}

void FreeWaypointGraph() {
    Graph.Clear();
    Graph.nodes.shrink_to_fit();
    Graph.links.shrink_to_fit();
    GraphOwner.clear();
    for (OwnedNet& o : SectorNets) o.Clear();
    WaypointGraph = nullptr;
}

bool LoadAIPaths(std::FILE* file, int32_t sector) {
    if (!file || sector < 0 || sector >= kMaxSectors) return false;
    auto u32 = [&](uint32_t& v) {
        uint8_t b[4];
        if (std::fread(b, 1, 4, file) != 4) return false;
        v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    };
    uint32_t marker = 0, count = 0;
    if (!u32(marker) || marker == 0) return false;
    printlogf("Loading AI Pathes:%d\n", int32_t(marker));
    if (!u32(count) || count > uint32_t(kMergeMaxNodes)) return false;
    printlogf("AI Path nodes:%d\n", int32_t(count));
    OwnedNet& owned = SectorNets[sector];
    owned.Clear();
    owned.nodes.assign(count, WaypointNode{});
    for (WaypointNode& n : owned.nodes) {
        uint8_t head[offsetof(WaypointNode, linkLengths)];
        if (std::fread(head, 1, sizeof head, file) != sizeof head ||
            std::fread(n.name, 1, sizeof n.name, file) != sizeof n.name) {
            owned.Clear();
            return false;
        }
        std::memcpy(&n, head, sizeof head);
        n.name[sizeof n.name - 1] = '\0';
        // Link data from a file is kept only as far as it names other nodes of this network,
        // each once.
        const int32_t listed = std::clamp(n.linkCount, 0, kWaypointMaxLinks);
        const int32_t self = int32_t(&n - owned.nodes.data());
        n.linkCount = 0;
        for (int32_t k = 0; k < listed; ++k) {
            const int32_t link = n.links[k];
            if (link >= 0 && link < int32_t(count) && link != self && !Listed(n, link)) n.links[n.linkCount++] = link;
        }
        printlogf("AI Node pos %2.2f, %2.2f, %2.2f\n", double(n.position.x), double(n.position.y),
                  double(n.position.z));
    }
    owned.Publish();
    BuildWaypointLinks(&owned.net);
    return true;
}

void FindAddCharacterHandler() {
    AddCharacterHandlerProcedure = int32_t(FindProcedureQuietly("addcharacterhandler"));
}
