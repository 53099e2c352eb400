/*
 * Answers route and node queries over PathNet networks. SearchRoute fills a predecessor array in
 * passes, breadth first, relaxing distances along the way. NextOnChain and FindRouteInNetPath then
 * walk that array back from the goal to give the first step or the whole chain. The nearest-node,
 * name, id and neighbour lookups scan nodes or links in order, and the capsule test decides
 * whether a point lies along a link. Functions without a network argument use WaypointGraph, and
 * each search keeps its state in stack arrays of kRouteMaxNodes entries.
 */
#include "sim/path_nets.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/core.h"
#include "sim/ai_queries.h"
#include "sim/characters.h"
#include "sim/waypoint_graph.h"

namespace {

// False for a null network, a null node array or a number out of range; it is checked before any
// node number read from outside is used as an index.
bool HasNode(const PathNet* net, int32_t node) {
    return net && net->nodes && node >= 0 && node < net->nodeCount;
}

// A node's link count as far as it can be trusted: 0..16.
int32_t LinkCount(const WaypointNode& n) { return std::clamp(n.linkCount, 0, kWaypointMaxLinks); }

float SquaredDistance(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The breadth-first search with distance relaxation: pred receives, for every node the
// search reached, the node it was reached from. Only a node's counter tells whether it may
// be expanded: the start node begins at 0, every other node is queued with 1, and each
// neighbour it queues adds one; so a node reached over its only link is a dead end and is
// not expanded. Entries appended during a pass belong to the next pass. False when `to`
// is never reached.
bool SearchRoute(const PathNet* net, int32_t from, int32_t to, int32_t (&pred)[kRouteMaxNodes]) {
    // A route from a node to itself is refused, so FindRouteInNet answers -1 for it.
    if (from == to || !net || !net->nodes) return false;
    if (net->nodeCount > kRouteMaxNodes) return false;
    if (!HasNode(net, from) || !HasNode(net, to)) return false;

    float distance[kRouteMaxNodes];
    int32_t counter[kRouteMaxNodes];
    int32_t queue[kRouteMaxNodes];
    const int32_t count = net->nodeCount;
    std::fill_n(distance, count, FLT_MAX);
    std::fill_n(counter, count, 0);
    std::fill_n(pred, count, -1);

    distance[from] = 0.0f;
    queue[0] = from;
    int32_t queued = 1;
    int32_t passStart = 0;
    // Each pass expands queue[passStart, passEnd); a node is queued at most once, so the queue
    // never outgrows count.
    for (;;) {
        const int32_t passEnd = queued;
        bool added = false;
        for (int32_t i = passStart; i < passEnd; ++i) {
            const int32_t n = queue[i];
            // The goal is tested when it is taken from the queue, not when it is queued, so the
            // search stops in the pass after the one that reached it.
            if (n == to) return true;
            const WaypointNode& node = net->nodes[n];
            const int32_t links = LinkCount(node);
            // When a queued node is expanded its counter is still 1, so the skip stops exactly the
            // nodes other than the start that have one link.
            if (links == 0 || counter[n] == links) continue;
            for (int32_t k = 0; k < links; ++k) {
                const int32_t m = node.links[k];
                // A link to nowhere or to the node itself leads nowhere; skipping the
                // latter also keeps the start node from being queued twice.
                if (m < 0 || m >= count || m == n) continue;
                const float sum = distance[n] + node.linkLengths[k];
                // The predecessor follows the smallest sum seen so far, not the first discovery. A
                // NaN length never passes this test and leaves the node without a predecessor.
                if (sum < distance[m]) {
                    distance[m] = sum;
                    pred[m] = n;
                }
                if (counter[m] == 0) {
                    counter[n] += 1;
                    counter[m] = 1;
                    queue[queued++] = m;
                    added = true;
                }
            }
        }
        // No pass added a node, so every reachable node has been seen without reaching `to`.
        if (!added) return false;
        passStart = passEnd;
    }
}

// The node after `from` on the chain of predecessors from `to`; -1 when the chain breaks
// (a link of unusable length left a node without predecessor) or never reaches `from`.
int32_t NextOnChain(const PathNet* net, int32_t from, int32_t to,
                    const int32_t (&pred)[kRouteMaxNodes]) {
    int32_t node = to;
    // The walk is bounded by the node count, so a cycle in pred cannot loop forever.
    for (int32_t steps = 0; steps < net->nodeCount; ++steps) {
        const int32_t before = pred[node];
        if (before < 0) return -1;
        // For example, with pred[7] = 4 and pred[4] = 2, from 2 to 7 gives 4.
        if (before == from) return node;
        node = before;
    }
    return -1;
}

// The nearest node to point: squared 3D distance with ties to the lower number, or squared
// x-z distance with ties to the higher number.
float NearestNode(const PathNet* net, const float* point, int32_t* node, bool planar) {
    int32_t best = -1;
    float bestDistance = -1.0f;
    if (point && net && net->nodes) {
        for (int32_t i = 0; i < net->nodeCount; ++i) {
            const Vec3& p = net->nodes[i].position;
            const float dx = p.x - point[0], dy = planar ? 0.0f : p.y - point[1],
                        dz = p.z - point[2];
            const float d = dx * dx + dy * dy + dz * dz;
            // Ties replace the best only in the planar case, so planar ties go to the later node
            // and 3D ties stay with the first. An empty or null network returns -1 and node -1.
            if (best < 0 || d < bestDistance || (planar && d == bestDistance)) {
                best = i;
                bestDistance = d;
            }
        }
    }
    if (node) *node = best;
    return bestDistance;
}

}  // namespace

extern "C" int32_t FindRouteInNet(const PathNet* net, int32_t from, int32_t to) {
    int32_t pred[kRouteMaxNodes];
    if (!SearchRoute(net, from, to, pred)) return -1;
    return NextOnChain(net, from, to, pred);
}

extern "C" int32_t FindRoute(int32_t from, int32_t to) {
    return FindRouteInNet(WaypointGraph, from, to);
}

bool FindRouteInNetPath(const PathNet* net, int32_t from, int32_t to, int32_t* path,
                        int32_t capacity, int32_t* length) {
    if (length) *length = 0;
    int32_t pred[kRouteMaxNodes];
    // Checking the chain first guarantees that the walk below reaches `from` and ends.
    if (!path || !SearchRoute(net, from, to, pred) || NextOnChain(net, from, to, pred) < 0)
        return false;
    int32_t written = 0;
    for (int32_t node = to;; node = pred[node]) {
        // A route longer than capacity returns false with *length 0, though the entries before
        // that point are already written. The route 2, 4, 7 is written as 7, 4, 2 with length 3.
        if (written == capacity) return false;
        path[written++] = node;
        if (node == from) break;
    }
    if (length) *length = written;
    return true;
}

extern "C" float FindNearestNodeInNet(const PathNet* net, const float* point, int32_t* node) {
    // This is planar, and FindNearestNode below is 3D, so the two break ties differently.
    return NearestNode(net, point, node, true);
}

extern "C" float FindNearestNode(const float* point, int32_t* node) {
    return NearestNode(WaypointGraph, point, node, false);
}

extern "C" void FindPathNodeByName(const PathNet* net, const char* name, int32_t* node) {
    if (!net || !node) return;
    auto named = [&](int32_t i) {
        // The compare is bounded by the 32-byte field, and the strlen test rejects names of 32
        // characters or more, so a name that is exactly a truncated stored name does not match. A
        // null name never matches.
        return name && std::strncmp(net->nodes[i].name, name, sizeof net->nodes[i].name) == 0 &&
               std::strlen(name) < sizeof net->nodes[i].name;
    };
    // A cached number that still names the node is kept; otherwise *node is reset and the first
    // match from 0 wins.
    if (HasNode(net, *node) && named(*node)) return;
    *node = -1;
    if (!net->nodes) return;
    for (int32_t i = 0; i < net->nodeCount; ++i) {
        if (named(i)) {
            *node = i;
            return;
        }
    }
}

int32_t FindWaypointNode(const PathNet* net, int32_t id, int32_t& index) {
    if (HasNode(net, index) && net->nodes[index].id == id) return index;
    index = -1;
    for (int32_t i = 0; net && net->nodes && i < net->nodeCount; ++i) {
        if (net->nodes[i].id == id) return index = i;
    }
    return index;
}

bool PointInLinkCapsule(const Vec3& p, const Vec3& a, float ra, const Vec3& b, float rb) {
    Vec3 d;
    Vec3Sub(b, d, a);
    const float span = Vec3Length(d);
    const Vec3 middle{a.x + d.x * 0.5f, a.y + d.y * 0.5f, a.z + d.z * 0.5f};
    // A point farther from the midpoint than half the span plus both radii cannot be inside.
    if (std::sqrt(SquaredDistance(p, middle)) > span * 0.5f + ra + rb) return false;
    if (!(span > 0.0f)) return false;
    const Vec3 u{d.x / span, d.y / span, d.z / span};
    const float t = u.x * (p.x - a.x) + u.y * (p.y - a.y) + u.z * (p.z - a.z);
    const float beyondB = u.x * (p.x - b.x) + u.y * (p.y - b.y) + u.z * (p.z - b.z);
    // The point must project strictly between a and b.
    if (!(t > 0.0f) || !(beyondB < 0.0f)) return false;
    // The radius grows linearly: with ra 10, rb 30, span 100 and t 25 it is 15.
    const float radius = ra + (rb - ra) * t / span;
    const Vec3 onAxis{a.x + u.x * t, a.y + u.y * t, a.z + u.z * t};
    return std::sqrt(SquaredDistance(p, onAxis)) <= radius;
}

bool IsOnPathNetwork(const PathNet* net, const Vec3& p) {
    if (!net || !net->nodes) return false;
    for (int32_t i = 0; i < net->nodeCount; ++i) {
        const WaypointNode& n = net->nodes[i];
        // The test is strict, so a point on a sphere's surface is not inside it.
        if (SquaredDistance(p, n.position) < n.radius * n.radius) return true;
    }
    if (!net->links) return false;
    for (int32_t i = 0; i < net->linkCount; ++i) {
        const WaypointLink& l = net->links[i];
        if (!HasNode(net, l.a) || !HasNode(net, l.b)) continue;
        const WaypointNode& a = net->nodes[l.a];
        const WaypointNode& b = net->nodes[l.b];
        if (PointInLinkCapsule(p, a.position, a.radius, b.position, b.radius)) return true;
    }
    return false;
}

const PathNet* CharacterPathNet(const Character& c) {
    return c.sectorRecord ? SectorPathNet(*c.sectorRecord) : nullptr;
}

float FindNearestNodeInSector(const Sector* sector, const Vec3& p, int32_t* node) {
    const float point[3] = {p.x, p.y, p.z};
    return FindNearestNodeInNet(sector ? SectorPathNet(*sector) : nullptr, point, node);
}

float FindNearestNodeForCharacter(const Character& c, int32_t* node) {
    return FindNearestNodeInSector(c.sectorRecord, c.position, node);
}

bool IsOnPathNetwork(const Character& c) {
    return IsOnPathNetwork(CharacterPathNet(c), c.position);
}

int32_t RandomNeighbourNode(const PathNet* net, const Vec3& p) {
    const float point[3] = {p.x, p.y, p.z};
    int32_t nearest = -1;
    FindNearestNodeInNet(net, point, &nearest);
    // nearest is -1 for a null or empty network, so net is non-null past the first test.
    if (nearest < 0 || !net->links) return -1;
    int32_t neighbours[kMaxNeighbourNodes];
    int32_t count = 0;
    // Collection stops at 32 neighbours; a link listed twice is counted twice.
    for (int32_t i = 0; i < net->linkCount && count < kMaxNeighbourNodes; ++i) {
        const WaypointLink& l = net->links[i];
        if (l.a == nearest && HasNode(net, l.b)) neighbours[count++] = l.b;
        else if (l.b == nearest && HasNode(net, l.a)) neighbours[count++] = l.a;
    }
    if (count == 0) return -1;
    return neighbours[RandomInt(count - 1)];
}

int32_t RandomNeighbourNode(const Character& c) {
    return RandomNeighbourNode(CharacterPathNet(c), c.position);
}

bool IsNearGraphNode(const Vec3& p, int32_t node) {
    if (!HasNode(WaypointGraph, node)) return false;
    return SquaredDistance(p, WaypointGraph->nodes[node].position) < kNearGraphNodeSquared;
}

float NodeRadiusSquared(const PathNet* net, int32_t node) {
    if (!HasNode(net, node)) return kMinNodeRadiusSquared;
    const float r = net->nodes[node].radius;
    // A radius of 200 gives 40000, while a radius of 50 gives 2500, which is raised to 16384.
    return std::max(r * r, kMinNodeRadiusSquared);
}
