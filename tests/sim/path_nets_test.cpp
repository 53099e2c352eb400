#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "sim/sim.h"

namespace {

// A hand-made network: nodes at given points, each with its link list in order; the link
// lengths and the undirected link list are derived from the positions.
struct Net {
    std::vector<WaypointNode> nodes;
    std::vector<WaypointLink> links;
    PathNet net{};

    Net(std::initializer_list<Vec3> points, std::initializer_list<std::vector<int32_t>> adjacency,
        float radius = 0.0f) {
        nodes.resize(points.size());
        size_t i = 0;
        for (const Vec3& p : points) {
            nodes[i] = WaypointNode{};
            nodes[i].position = p;
            nodes[i].radius = radius;
            std::snprintf(nodes[i].name, sizeof nodes[i].name, "n%zu", i);
            ++i;
        }
        i = 0;
        for (const auto& list : adjacency) {
            WaypointNode& n = nodes[i++];
            n.linkCount = static_cast<int32_t>(list.size());
            for (size_t k = 0; k < list.size(); ++k) n.links[k] = list[k];
        }
        Rebuild();
    }
    void Rebuild() {
        links.clear();
        const auto count = static_cast<int32_t>(nodes.size());
        for (int32_t a = 0; a < count; ++a) {
            WaypointNode& n = nodes[a];
            for (int32_t k = 0; k < std::min(n.linkCount, kWaypointMaxLinks); ++k) {
                const int32_t b = n.links[k];
                if (b < 0 || b >= count) continue;
                Vec3 d;
                Vec3Sub(nodes[b].position, d, n.position);
                n.linkLengths[k] = Vec3Length(d);
                bool listed = false;
                for (const WaypointLink& l : links)
                    listed |= (l.a == a && l.b == b) || (l.a == b && l.b == a);
                if (!listed) links.push_back({a, b, n.linkLengths[k], d});
            }
        }
        net = {nodes.data(), links.data(), count, static_cast<int32_t>(links.size())};
    }
};

// 0 - 1 - 2 in a row, 3 a dead end off 1, 4 an island; 1 also lists 5, which lists only 6:
// 5 is reached over a link it does not list back, so it is not a dead end by its links, but
// with one link its counter is full once queued and it is never expanded.
Net Chain() {
    return Net({{0, 0, 0}, {100, 0, 0}, {200, 0, 0}, {100, 0, 100}, {900, 0, 900},
                {100, 0, -100}, {100, 0, -200}},
               {{1}, {0, 2, 3, 5}, {1}, {1}, {}, {6}, {5}});
}

// 0 lists 1 before 2; 3 is far over 1 and near over 2; 0-1-2-3 also form a cycle.
Net Diamond() {
    return Net({{0, 0, 0}, {0, 0, 300}, {0, 0, -100}, {0, 0, -200}},
               {{1, 2}, {0, 3}, {0, 3}, {1, 2}});
}

TEST(PathNetsTest, RouteSearchOnSmallNetworks) {
    Net chain = Chain();
    Net diamond = Diamond();
    Net selfLinked({{0, 0, 0}, {50, 0, 0}}, {{0, 1}, {0}});
    // Link numbers beyond the network and a count beyond 16 are skipped, not used.
    Net broken({{0, 0, 0}, {50, 0, 0}, {100, 0, 0}}, {{7, -3, 1}, {0, 2}, {1}});
    broken.nodes[2].linkCount = 99;
    for (int32_t k = 1; k < kWaypointMaxLinks; ++k) broken.nodes[2].links[k] = 12345 + k;
    struct Case {
        const char* what;
        const PathNet* net;
        int32_t from, to, next;
    };
    const Case cases[] = {
        {"neighbour gives the target", &chain.net, 0, 1, 1},
        {"along the chain", &chain.net, 0, 2, 1},
        {"backwards", &chain.net, 2, 0, 1},
        {"into the dead end", &chain.net, 2, 3, 1},
        {"identical ends", &chain.net, 1, 1, -1},
        {"island unreachable", &chain.net, 0, 4, -1},
        {"not past a node queued over its only link", &chain.net, 0, 6, -1},
        {"from outside", &chain.net, -1, 2, -1},
        {"to outside", &chain.net, 0, 7, -1},
        {"relaxed to the shorter side", &diamond.net, 0, 3, 2},
        {"round the cycle", &diamond.net, 1, 2, 0},
        {"start linked to itself", &selfLinked.net, 0, 1, 1},
        {"bad links skipped", &broken.net, 0, 2, 1},
        {"bad links skipped back", &broken.net, 2, 0, 1},
        {"null network", nullptr, 0, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindRouteInNet(c.net, c.from, c.to), c.next) << c.what;

    PathNet noNodes = chain.net;
    noNodes.nodes = nullptr;
    EXPECT_EQ(FindRouteInNet(&noNodes, 0, 1), -1);
}

TEST(PathNetsTest, RouteSearchRefusesNetworksOverItsCapacity) {
    std::vector<WaypointNode> nodes(kRouteMaxNodes + 1);
    for (int32_t i = 0; i < kRouteMaxNodes + 1; ++i) {
        WaypointNode& n = nodes[i];
        n.position = {static_cast<float>(i), 0, 0};
        n.linkCount = 0;
        if (i > 0) n.links[n.linkCount++] = i - 1;
        if (i < kRouteMaxNodes) n.links[n.linkCount++] = i + 1;
        for (int32_t k = 0; k < n.linkCount; ++k) n.linkLengths[k] = 1.0f;
    }
    PathNet net{nodes.data(), nullptr, kRouteMaxNodes + 1, 0};
    EXPECT_EQ(FindRouteInNet(&net, 0, 5), -1);
    net.nodeCount = kRouteMaxNodes;
    nodes[kRouteMaxNodes - 1].linkCount = 1;
    EXPECT_EQ(FindRouteInNet(&net, 0, kRouteMaxNodes - 1), 1);
    EXPECT_EQ(FindRouteInNet(&net, kRouteMaxNodes - 1, 0), kRouteMaxNodes - 2);
}

TEST(PathNetsTest, WholeRouteAndGraphRoute) {
    Net diamond = Diamond();
    int32_t path[4] = {-9, -9, -9, -9};
    int32_t length = -1;
    ASSERT_TRUE(FindRouteInNetPath(&diamond.net, 0, 3, path, 4, &length));
    ASSERT_EQ(length, 3);
    EXPECT_EQ(path[0], 3);
    EXPECT_EQ(path[1], 2);
    EXPECT_EQ(path[2], 0);
    EXPECT_FALSE(FindRouteInNetPath(&diamond.net, 0, 3, path, 2, &length));
    EXPECT_FALSE(FindRouteInNetPath(&diamond.net, 0, 0, path, 4, &length));
    EXPECT_EQ(length, 0);

    EXPECT_EQ(FindRoute(0, 3), -1);  // no graph
    WaypointGraph = &diamond.net;
    EXPECT_EQ(FindRoute(0, 3), 2);
    EXPECT_TRUE(IsNearGraphNode({0, 31, -200}, 3));
    EXPECT_FALSE(IsNearGraphNode({0, 32, -200}, 3));
    EXPECT_FALSE(IsNearGraphNode({0, 0, 0}, 4));
    WaypointGraph = nullptr;
}

TEST(PathNetsTest, NearestNodeTiesAndEmptyNetworks) {
    // 0 and 1 tie in x-z and in 3D around the origin; 2 is nearest in x-z only.
    Net net({{10, 0, 0}, {-10, 0, 0}, {0, 500, 3}}, {{}, {}, {}});
    const float origin[3] = {0, 0, 0};
    int32_t node = -5;
    EXPECT_FLOAT_EQ(FindNearestNodeInNet(&net.net, origin, &node), 9.0f);
    EXPECT_EQ(node, 2);
    net.net.nodeCount = 2;
    EXPECT_FLOAT_EQ(FindNearestNodeInNet(&net.net, origin, &node), 100.0f);
    EXPECT_EQ(node, 1);  // x-z ties go to the higher number
    WaypointGraph = &net.net;
    EXPECT_FLOAT_EQ(FindNearestNode(origin, &node), 100.0f);
    EXPECT_EQ(node, 0);  // 3D ties keep the lower number
    net.net.nodeCount = 0;
    EXPECT_FLOAT_EQ(FindNearestNode(origin, &node), -1.0f);
    EXPECT_EQ(node, -1);
    WaypointGraph = nullptr;
    node = 3;
    EXPECT_FLOAT_EQ(FindNearestNode(origin, &node), -1.0f);
    EXPECT_EQ(node, -1);
    node = 3;
    EXPECT_FLOAT_EQ(FindNearestNodeInNet(nullptr, origin, &node), -1.0f);
    EXPECT_EQ(node, -1);
}

TEST(PathNetsTest, FindsNodesByName) {
    Net net({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{}, {}, {}, {}});
    std::strcpy(net.nodes[1].name, "gate");
    std::strcpy(net.nodes[3].name, "gate");
    std::memset(net.nodes[2].name, 'x', sizeof net.nodes[2].name);  // no terminator
    const std::string longName(40, 'x');
    struct Case {
        const char* name;
        int32_t cached, expected;
    };
    const Case cases[] = {
        {"gate", 3, 3},    // a correct cached index stays
        {"gate", 0, 1},    // a stale one is corrected to the first match
        {"gate", 50, 1},   // one beyond the network too
        {"gate", -1, 1},
        {"Gate", -1, -1},  // exact case
        {"n0", 1, 0},
        {"wall", 2, -1},
        {longName.c_str(), 2, -1},
        {nullptr, 1, -1},
    };
    for (const Case& c : cases) {
        int32_t node = c.cached;
        FindPathNodeByName(&net.net, c.name, &node);
        EXPECT_EQ(node, c.expected) << (c.name ? c.name : "null") << " from " << c.cached;
    }
    int32_t node = 2;
    FindPathNodeByName(nullptr, "gate", &node);
    EXPECT_EQ(node, 2);
}

TEST(PathNetsTest, FindsWaypointNodesById) {
    Net net({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{}, {}, {}, {}});
    const int32_t ids[] = {7, 12, -3, 12};
    for (size_t i = 0; i < std::size(ids); ++i) net.nodes[i].id = ids[i];
    struct Case {
        int32_t id, cached, expected;
    };
    const Case cases[] = {
        {12, 3, 3},   // a cached index naming a matching node stays, even past the first match
        {12, 0, 1},   // a stale one becomes the first match
        {12, 4, 1},   // one beyond the list too
        {12, -1, 1},
        {-3, 2, 2},
        {7, -7, 0},
        {99, 0, -1},  // no match
        {0, 0, -1},   // an id of 0 is an id like any other
    };
    for (const Case& c : cases) {
        int32_t index = c.cached;
        EXPECT_EQ(FindWaypointNode(&net.net, c.id, index), c.expected) << c.id << " from " << c.cached;
        EXPECT_EQ(index, c.expected) << c.id << " from " << c.cached;
    }
    PathNet empty{net.nodes.data(), nullptr, 0, 0};
    const PathNet* nets[] = {nullptr, &empty};
    for (const PathNet* n : nets) {
        int32_t index = 0;
        EXPECT_EQ(FindWaypointNode(n, 7, index), -1);
        EXPECT_EQ(index, -1);
    }
}

TEST(PathNetsTest, OnTheNetworkInsideSpheresAndCapsules) {
    // Two nodes 200 apart on x, radii 20 and 40: the capsule widens from 20 to 40.
    Net net({{0, 0, 0}, {200, 0, 0}}, {{1}, {0}}, 20.0f);
    net.nodes[1].radius = 40.0f;
    struct Case {
        Vec3 p;
        bool onNet, inCapsule;
    };
    const Case cases[] = {
        {{0, 0, 19.9f}, true, false},     // inside the first sphere, before the capsule starts
        {{-20, 0, 0}, false, false},      // on the sphere: strictly inside only
        {{100, 0, 29}, true, true},       // the middle, radius 30
        {{100, 0, 31}, false, false},
        {{20, 0, 21}, true, true},        // radius 22 at t = 20
        {{180, 0, 37}, true, true},       // radius 38 at t = 180
        {{180, 0, 39}, false, false},
        {{210, 0, 0}, true, false},       // past b: only the far sphere holds it
        {{100, 29, 0}, true, true},       // any side of the axis
        {{-5, 0, 5}, true, false},        // behind a: only the sphere holds it
        {{400, 0, 0}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsOnPathNetwork(&net.net, c.p), c.onNet) << c.p.x << "," << c.p.y << "," << c.p.z;
        const Vec3& a = net.nodes[0].position;
        const Vec3& b = net.nodes[1].position;
        EXPECT_EQ(PointInLinkCapsule(c.p, a, 20.0f, b, 40.0f), c.inCapsule)
            << c.p.x << "," << c.p.y << "," << c.p.z;
    }
    EXPECT_FALSE(PointInLinkCapsule({0, 0, 0}, {5, 5, 5}, 10.0f, {5, 5, 5}, 10.0f));
    EXPECT_FALSE(IsOnPathNetwork(nullptr, {0, 0, 0}));

    Character c{};
    c.position = {100, 0, 0};
    c.sectorRecord = nullptr;
    EXPECT_FALSE(IsOnPathNetwork(c));
    EXPECT_EQ(RandomNeighbourNode(c), -1);
    int32_t node = 0;
    EXPECT_FLOAT_EQ(FindNearestNodeForCharacter(c, &node), -1.0f);
    EXPECT_EQ(node, -1);

    EXPECT_FLOAT_EQ(NodeRadiusSquared(&net.net, 1), kMinNodeRadiusSquared);
    net.nodes[1].radius = 200.0f;
    EXPECT_FLOAT_EQ(NodeRadiusSquared(&net.net, 1), 40000.0f);
    EXPECT_FLOAT_EQ(NodeRadiusSquared(&net.net, 2), kMinNodeRadiusSquared);
    EXPECT_FLOAT_EQ(NodeRadiusSquared(nullptr, 0), kMinNodeRadiusSquared);
}

TEST(PathNetsTest, RandomNeighbourComesFromTheLinkList) {
    // A hub at the origin with three neighbours; 4 is linked to 1 only.
    Net star({{0, 0, 0}, {100, 0, 0}, {0, 0, 100}, {-100, 0, 0}, {200, 0, 0}},
             {{1, 2, 3}, {0, 4}, {0}, {0}, {1}});
    const uint32_t saved = RandomState();
    SetRandomState(1);
    std::set<int32_t> seen;
    for (int i = 0; i < 60; ++i) {
        const uint32_t before = RandomState();
        seen.insert(RandomNeighbourNode(&star.net, {5, 70, 5}));
        EXPECT_NE(RandomState(), before);  // one draw a choice
    }
    EXPECT_EQ(seen, (std::set<int32_t>{1, 2, 3}));
    EXPECT_EQ(RandomNeighbourNode(&star.net, {190, 0, 0}), 1);

    Net island({{0, 0, 0}}, {{}});
    const uint32_t before = RandomState();
    EXPECT_EQ(RandomNeighbourNode(&island.net, {0, 0, 0}), -1);
    EXPECT_EQ(RandomState(), before);
    EXPECT_EQ(RandomNeighbourNode(nullptr, {0, 0, 0}), -1);
    SetRandomState(saved);
}

}  // namespace
