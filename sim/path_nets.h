// Path-node networks: the named nodes with radii and links that characters find their way
// over, the route search across them and the nearest, named and neighbouring node lookups.
//
// Every sector may carry a network; the waypoint graph merges them into one global network.
// The route search and the node lookups that the area's game library also receives are
// declared in sim/ai_queries.h. Networks handed in from outside (a library, sector data) are
// never trusted: node numbers, link numbers and link counts outside their ranges are refused
// or skipped, never used as indices. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/core.h"

struct Character;
struct Sector;

constexpr int32_t kWaypointMaxLinks = 16;
// The route search works on fixed arrays of this many nodes; larger networks are refused.
constexpr int32_t kRouteMaxNodes = 1024;
// RandomNeighbourNode chooses among at most this many neighbours.
constexpr int32_t kMaxNeighbourNodes = 32;
// NodeRadiusSquared never answers less than this (a radius of 128 units).
constexpr float kMinNodeRadiusSquared = 16384.0f;
// IsNearGraphNode: within 32 units.
constexpr float kNearGraphNodeSquared = 1024.0f;

// A node, 248 bytes: the layout in which node data is also read from files.
struct WaypointNode {
    Vec3 position;                           // world coordinates once the map has loaded
    int32_t links[kWaypointMaxLinks];        // node numbers in the same network
    int32_t linkCount;                       // 0..16
    uint32_t flags;                          // bit 0: a holding node
    uint32_t reserved1;
    float radius;
    uint32_t reserved2[2];
    int32_t graphNode;                       // the matching node of the waypoint graph
    uint32_t reserved3[11];
    float linkLengths[kWaypointMaxLinks];    // distance to each linked node
    char name[32];                           // zero-terminated
    int32_t id;                              // the number game actions name the node by
};
static_assert(sizeof(WaypointNode) == 248);
static_assert(offsetof(WaypointNode, links) == 12);
static_assert(offsetof(WaypointNode, linkCount) == 76);
static_assert(offsetof(WaypointNode, radius) == 88);
static_assert(offsetof(WaypointNode, graphNode) == 100);
static_assert(offsetof(WaypointNode, linkLengths) == 148);
static_assert(offsetof(WaypointNode, name) == 212);
static_assert(offsetof(WaypointNode, id) == 244);

// An undirected link, kept once per network.
struct WaypointLink {
    int32_t a;
    int32_t b;
    float length;
    Vec3 direction;  // unit, from a to b
};

struct PathNet {
    WaypointNode* nodes;
    WaypointLink* links;
    int32_t nodeCount;
    int32_t linkCount;
};

// The route search over `net`, writing the chain from `to` back to `from` (both included)
// into path; false when there is no route or it needs more than `capacity` entries. The
// number of entries written goes to *length.
bool FindRouteInNetPath(const PathNet* net, int32_t from, int32_t to, int32_t* path,
                        int32_t capacity, int32_t* length);

// The node of `net` whose id is `id`: a cached `index` that names such a node stays; otherwise
// it becomes the first match, or -1 when none matches, the network is empty or null. Returns
// the new index.
int32_t FindWaypointNode(const PathNet* net, int32_t id, int32_t& index);

// The network of a character's sector; null on terrain or without a network.
const PathNet* CharacterPathNet(const Character& c);

// FindNearestNodeInNet over a sector's network or a character's sector network at its
// position: the squared x-z distance, -1 and node -1 without a network or node.
float FindNearestNodeInSector(const Sector* sector, const Vec3& p, int32_t* node);
float FindNearestNodeForCharacter(const Character& c, int32_t* node);

// True when p lies strictly inside a node's sphere or within a link's capsule.
bool IsOnPathNetwork(const PathNet* net, const Vec3& p);
// The same for a character in its sector's network; false without a sector record.
bool IsOnPathNetwork(const Character& c);
// Whether p lies in the capsule from a (radius ra) to b (radius rb), the radius growing
// evenly along it; the end caps are open (p must lie between the two ends).
bool PointInLinkCapsule(const Vec3& p, const Vec3& a, float ra, const Vec3& b, float rb);

// A random neighbour, over the link list, of the node nearest to p in the x-z plane; -1 when
// there is no node or it has no link. Consumes one engine random draw when it chooses.
int32_t RandomNeighbourNode(const PathNet* net, const Vec3& p);
int32_t RandomNeighbourNode(const Character& c);

// Whether p lies within 32 units of the waypoint graph's node; false for a node not in it.
bool IsNearGraphNode(const Vec3& p, int32_t node);
// max(radius squared, 16384); 16384 without a network or for a node not in it.
float NodeRadiusSquared(const PathNet* net, int32_t node);
