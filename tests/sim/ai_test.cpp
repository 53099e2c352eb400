#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/core.h"
#include "net/net.h"
#include "render/render.h"
#include "script/script.h"
#include "sim/ai_local.h"
#include "sim/character_fixture.h"
#include "sim/physics_local.h"
#include "sim/sim.h"
#include "support/engine_state.h"
#include "support/test_support.h"
#include "tools/kdata/track_writer.h"
#include "world/world.h"
#include "body_entity.h"
#include "box_mesh.h"

namespace {

constexpr float kGround = 1000.0f;
constexpr float kX = 100000.0f;
constexpr float kZ = 100000.0f;

// Flat terrain, the host player at a given point and characters of one type with tracks on
// the slots the behaviours choose.
class AiTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsurePhysics();
        test::ResetConsoleState();
        test::ResetScriptState();
        test::ResetViewState();
        ResetPhysicsBodies();
        std::fill(std::begin(TerrainHeights), std::end(TerrainHeights), static_cast<uint16_t>(kGround));
        std::fill(std::begin(TerrainTextureIndex), std::end(TerrainTextureIndex), static_cast<uint16_t>(0));
        std::fill(std::begin(WaterIndex), std::end(WaterIndex), kNoWaterBody);
        std::memset(TerrainTypes, 0, sizeof TerrainTypes);
        std::memset(TerrainCellFlags, 0, sizeof TerrainCellFlags);
        for (uint16_t& m : SectorMarkers) m = kMarkerEmpty;
        SectorCount = 0;
        savedRender_ = RenderVars;
        savedDebug_ = DebugVars;
        savedTime_ = FrameTime;
        RenderVars.view = 10;  // 5120 units a view range
        Camera.position = {kX, kGround, kZ};
        FrameTime.ms = 20;
        FrameTime.dt = 0.02f;
        FrameTime.frameCounter = 0;
        std::memset(static_cast<void*>(&ServerPlayers[0]), 0, sizeof ServerPlayers[0]);
        ServerPlayers[0].health = 100;
        ServerPlayers[0].eyeHeight = 200.0f;
        PlacePlayer({kX, kGround, kZ});
        std::memset(static_cast<void*>(&type_), 0, sizeof type_);
        type_.health = 100.0f;
        type_.sense = 1.0f;
        type_.turnSpeed = 2.0f;
        type_.attackRange = 200.0f;
        type_.minDistance = 50.0f;
        type_.fireDistance = 4000.0f;
        type_.minFireDistance = 300.0f;
        type_.fireRate = 100.0f;
        for (int slot = 0; slot < 64; ++slot) type_.animTracks[slot].lengthMs = 1000;
        CharacterCount = 0;
        SetRandomState(1);
    }
    void TearDown() override {
        for (Sector& s : Sectors) {
            s.aiNodes = nullptr;
            s.aiNodeCount = 0;
        }
        SectorFiles.count = 0;
        FreeWaypointGraph();
        ResetPhysicsBodies();
        RenderVars = savedRender_;
        DebugVars = savedDebug_;
        FrameTime = savedTime_;
        test::ClearCharacters();
        std::fill(std::begin(TerrainTextureIndex), std::end(TerrainTextureIndex), kNoTerrainTexture);
        std::fill(std::begin(TerrainHeights), std::end(TerrainHeights), static_cast<uint16_t>(0));
    }

    static void PlacePlayer(const Vec3& p) {
        ServerPlayers[0].position[0] = p.x;
        ServerPlayers[0].position[1] = p.y;
        ServerPlayers[0].position[2] = p.z;
        AiTargetPoint = {p.x, p.y + ServerPlayers[0].eyeHeight * 0.5f, p.z};
    }

    // A character at p facing along -z (yaw 0) unless told otherwise.
    Character& Add(const Vec3& p, int32_t state = kAiWalk, float yaw = 0.0f) {
        Character& c = test::AddCharacter(type_, CharacterCount + 1, 100.0f, state, p);
        c.yaw = c.heading = yaw;
        c.facing = {-std::sin(yaw), 0.0f, -std::cos(yaw)};
        c.targetNode = c.pathNode = -1;
        return c;
    }

    CharacterType type_;
    RenderVarsRecord savedRender_;
    DebugVarsRecord savedDebug_;
    FrameTimeRecord savedTime_;
};

// ---- senses --------------------------------------------------------------------------------

TEST_F(AiTest, SightNeedsTheConeTheRangeAndAClearLine) {
    // The player 2000 units ahead (-z) of a character facing it: d = 0.39 view ranges.
    Character& c = Add({kX, kGround, kZ + 2000.0f});
    EXPECT_EQ(CanSeePlayer(&c), 1);
    EXPECT_EQ(HasLineToPlayer(&c), 1);

    // Facing away, the reach is 0.0025 x (sense + 0.01) view ranges.
    c.yaw = kPi;
    c.facing = {0.0f, 0.0f, 1.0f};
    EXPECT_EQ(CanSeePlayer(&c), 0);
    c.position = {kX, kGround, kZ + 10.0f};  // 0.002 view ranges
    EXPECT_EQ(CanSeePlayer(&c), 1);

    // Beyond 1.5 view ranges nothing is seen, whatever the sense.
    type_.sense = 100.0f;
    c.yaw = 0.0f;
    c.facing = {0.0f, 0.0f, -1.0f};
    c.position = {kX, kGround, kZ + 7700.0f};
    EXPECT_EQ(CanSeePlayer(&c), 0);
    c.position = {kX, kGround, kZ + 7600.0f};
    EXPECT_EQ(CanSeePlayer(&c), 1);

    // A task character, the debug switch and a dead player see nothing.
    c.taskFlags = kTaskScripted;
    EXPECT_EQ(CanSeePlayer(&c), 0);
    c.taskFlags = 0;
    DebugVars.dontDetectPlayer = 1;
    EXPECT_EQ(CanSeePlayer(&c), 0);
    DebugVars.dontDetectPlayer = 0;
    ServerPlayers[0].health = 0;
    EXPECT_EQ(CanSeePlayer(&c), 0);
}

TEST_F(AiTest, AWallBetweenBlocksSightAndWakesNobody) {
    type_.sense = 1.0f;
    Character& c = Add({kX, kGround, kZ + 2000.0f}, kAiStand);
    test::BoxMesh wall(400.0f, 400.0f, 32.0f);
    BodyDescription d{};
    d.position = {kX, kGround + 300.0f, kZ + 1000.0f};
    d.mass = 10.0f;
    d.elasticity = 0.2f;
    d.friction = 0.5f;
    d.inertia = Mat3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    d.mesh = &wall.mesh;
    ASSERT_EQ(AddPhysicsBody(d), 0);
    test::BodyEntities entities(400.0f, 400.0f, 32.0f);  // sight meets a body through its entity
    ASSERT_GE(entities.Ride(0), 0);
    EXPECT_EQ(CanSeePlayer(&c), 0);
    EXPECT_EQ(HasLineToPlayer(&c), 0);
    FrameTime.frameCounter = 0;
    NoticePlayer();
    EXPECT_EQ(c.aiState, kAiStand);
    EXPECT_EQ(c.stateBits & kCharacterSeesPlayer, 0u);

    // Without the wall the same frame wakes it into the attack, running.
    ResetPhysicsBodies();
    NoticePlayer();
    EXPECT_EQ(c.aiState, kAiAttack);
    EXPECT_NE(c.stateBits & kCharacterSeesPlayer, 0u);
    EXPECT_EQ(c.slot, 6);
    EXPECT_FLOAT_EQ(c.lastSeenPlayer.y, AiTargetPoint.y + 50.0f);
}

TEST_F(AiTest, NoticeIsStaggeredByIndexAndState) {
    Add({kX, kGround, kZ + 2000.0f}, kAiWalk);
    Add({kX + 10.0f, kGround, kZ + 2000.0f}, kAiAttack2);
    struct Case {
        int32_t frame;
        bool walkerDue, attackerDue;
    } cases[] = {{0, true, false}, {1, false, true}, {7, false, true}, {8, true, false}, {2, false, false}};
    for (const Case& k : cases) {
        Characters[0].stateBits = Characters[1].stateBits = 0;
        Characters[0].aiState = kAiWalk;
        FrameTime.frameCounter = k.frame;
        NoticePlayer();
        EXPECT_EQ((Characters[0].stateBits & kCharacterSeesPlayer) != 0, k.walkerDue) << k.frame;
        EXPECT_EQ((Characters[1].stateBits & kCharacterSeesPlayer) != 0, k.attackerDue) << k.frame;
    }
}

TEST_F(AiTest, NoiseReachesByRangeAndStopsAtATaskCharacter) {
    // Hearing = (sense + 0.01) x loudness view ranges (5120 units); a quarter in a sector.
    type_.sense = 0.5f;
    Character& nearC = Add({kX, kGround, kZ + 2000.0f}, kAiStand);
    Character& farC = Add({kX, kGround, kZ + 3000.0f}, kAiWalk);
    MakeNoise(1.0f);  // reach 2611 units
    EXPECT_EQ(nearC.aiState, kAiAttack);
    EXPECT_EQ(nearC.heardNoise, 1);
    EXPECT_EQ(nearC.slot, 6);
    EXPECT_EQ(farC.aiState, kAiWalk);
    MakeNoise(0.005f);  // below 0.01: nothing
    MakeNoise(2.0f);
    EXPECT_EQ(farC.aiState, kAiAttack);

    // A task character in the table ends the scan: the ones after it hear nothing.
    CharacterCount = 0;
    Add({kX, kGround, kZ + 100.0f}, kAiWalk).taskFlags = kTaskScripted;
    Character& after = Add({kX, kGround, kZ + 100.0f}, kAiWalk);
    MakeNoise(1.0f);
    EXPECT_EQ(after.aiState, kAiWalk);
    EXPECT_EQ(after.heardNoise, 0);

    // The running noise at a point: distance / 8192 against the hearing.
    CharacterCount = 0;
    Character& runner = Add({kX, kGround, kZ + 4000.0f}, kAiWalk);
    MakeNoiseAt({kX, kGround, kZ}, 1.0f);  // 4000 / 8192 = 0.49 <= 0.51
    EXPECT_EQ(runner.aiState, kAiAttack);
    EXPECT_EQ(runner.heardNoise, 1);
    EXPECT_LE(std::fabs(runner.scriptedTarget.x - kX), 256.0f);
    DebugVars.dontDetectPlayer = 1;
    runner.aiState = kAiWalk;
    MakeNoiseAt({kX, kGround, kZ}, 1.0f);
    MakeNoise(1.0f);
    EXPECT_EQ(runner.aiState, kAiWalk);
}

TEST_F(AiTest, TargetsFollowTheState) {
    Character& c = Add({kX, kGround, kZ + 2000.0f}, kAiAttack2);
    const Vec3 p = AiTargetPoint;
    UpdateCharacterTargets(c);
    EXPECT_FLOAT_EQ(c.attackTarget.y, p.y + 50.0f);
    EXPECT_FLOAT_EQ(c.moveGoal.z, p.z);
    EXPECT_NEAR(c.targetDistance, std::sqrt(2000.0f * 2000.0f + 150.0f * 150.0f), 0.5f);
    // The run back mirrors the target through the position; side steps go 128 across.
    c.slot = kSlotRunBack;
    UpdateCharacterTargets(c);
    EXPECT_FLOAT_EQ(c.moveGoal.z, 2.0f * c.position.z - c.attackTarget.z);
    c.slot = 54;
    UpdateCharacterTargets(c);
    EXPECT_NEAR(std::fabs(c.moveGoal.x - c.position.x), 128.0f, 0.01f);
    // Without another character to attack ATTACK4 falls back to ATTACK2.
    c.slot = kSlotWalk;
    c.aiState = kAiAttack4;
    UpdateCharacterTargets(c);
    EXPECT_EQ(c.aiState, kAiAttack2);
    // BAFFLE becomes BAFFLE2; a walker near its goal picks a new one at least 1024 / 3 away.
    c.aiState = kAiBaffle;
    UpdateCharacterTargets(c);
    EXPECT_EQ(c.aiState, kAiBaffle2);
    c.aiState = kAiWalk;
    c.moveGoal = c.position;
    UpdateCharacterTargets(c);
    EXPECT_GE(std::fabs(c.moveGoal.x - c.position.x) + std::fabs(c.moveGoal.z - c.position.z), 1024.0f / 3.0f);
    EXPECT_FLOAT_EQ(c.moveGoal.y, kGround);
}

// ---- nodes of a sector and the waypoint graph ----------------------------------------------

struct SectorNodes {
    std::vector<SectorAiNode> nodes;
    void Add(const Vec3& p, const char* name, const char* links, int32_t linkCount, uint32_t id,
             float radius = 0.0f) {
        SectorAiNode n{};
        n.position = p;
        std::snprintf(n.name, sizeof n.name, "%s", name);
        std::snprintf(n.text, sizeof n.text, "%s", links);
        n.words[0] = uint32_t(linkCount);
        std::memcpy(&n.words[2], &radius, sizeof radius);
        n.words[3] = id;
        nodes.push_back(n);
    }
};

void UseSector(int32_t s, const char* name, const Vec3& origin, SectorNodes& n) {
    std::snprintf(Sectors[s].name, sizeof Sectors[s].name, "%s", name);
    Sectors[s].origin = origin;
    Sectors[s].aiNodes = n.nodes.data();
    Sectors[s].aiNodeCount = int32_t(n.nodes.size());
}

TEST_F(AiTest, GraphMergesSharedEndNodesAcrossSectors) {
    // Sector a: 0 - 1 - 2 along x; sector b (origin 1000 further): its node 0 lies 10 units
    // from a's node 2 and leads on to its node 1. Links listed both ways count once.
    SectorNodes a, b;
    a.Add({0, 0, 0}, "a0", "1", 1, 10);
    a.Add({500, 0, 0}, "a1", "0 2", 2, 11);
    a.Add({990, 0, 0}, "a2", "1", 1, 12);
    b.Add({0, 0, 0}, "b0", "1", 1, 20);
    b.Add({600, 0, 0}, "b1", "0, 7, 1", 3, 21);  // 7: no such node; itself: dropped
    UseSector(0, "sa", {kX, kGround, kZ}, a);
    UseSector(1, "sb", {kX + 1000.0f, kGround, kZ}, b);
    SectorFiles.count = 1;
    SectorFiles.files[0].firstSector = 0;
    SectorFiles.files[0].sectorCount = 2;
    PreCalcSectorsAI();

    ASSERT_NE(WaypointGraph, nullptr);
    EXPECT_EQ(WaypointGraph->nodeCount, 4);
    EXPECT_EQ(WaypointGraph->linkCount, 3);
    const PathNet* netB = SectorPathNet(Sectors[1]);
    ASSERT_NE(netB, nullptr);
    EXPECT_FLOAT_EQ(netB->nodes[0].position.x, kX + 1000.0f);  // world coordinates, once
    EXPECT_EQ(netB->nodes[1].linkCount, 1);
    EXPECT_EQ(netB->nodes[0].graphNode, 2);  // merged into a's end node
    EXPECT_EQ(netB->nodes[1].graphNode, 3);
    // The shared node passes routes through: from a0 over a1 and a2 to b1.
    EXPECT_EQ(FindRoute(0, 3), 1);
    EXPECT_EQ(FindRoute(1, 3), 2);
    EXPECT_EQ(FindRoute(2, 3), 3);
    // Built again, nothing is offset twice.
    PreCalcSectorsAI();
    EXPECT_FLOAT_EQ(SectorPathNet(Sectors[1])->nodes[0].position.x, kX + 1000.0f);
    FreeWaypointGraph();
    EXPECT_EQ(WaypointGraph, nullptr);
    EXPECT_EQ(SectorPathNet(Sectors[0]), nullptr);
}

// The game library receives the graph when the area's library loads, before the graph is
// built: what it holds is the graph's record, which shows the graph once it is built and an
// empty graph once it is freed.
TEST_F(AiTest, TheGameLibrarySeesTheGraphBuiltAfterItLoaded) {
    DllModule module{};
    FillEngineInterface(module);
    const auto* graph = static_cast<const PathNet*>(module.engine.waypointGraph);
    ASSERT_NE(graph, nullptr);
    SectorNodes a;
    a.Add({0, 0, 0}, "a0", "1", 1, 10);
    a.Add({500, 0, 0}, "a1", "0", 1, 11);
    UseSector(0, "sa", {kX, kGround, kZ}, a);
    SectorFiles.count = 1;
    SectorFiles.files[0].firstSector = 0;
    SectorFiles.files[0].sectorCount = 1;
    PreCalcSectorsAI();
    EXPECT_EQ(graph, WaypointGraph);
    ASSERT_EQ(graph->nodeCount, 2);
    EXPECT_EQ(graph->linkCount, 1);
    EXPECT_FLOAT_EQ(graph->nodes[1].position.x, kX + 500.0f);
    FreeWaypointGraph();
    EXPECT_EQ(graph->nodeCount, 0);
    EXPECT_EQ(graph->linkCount, 0);
}

TEST_F(AiTest, PathNodesFromAFileKeepOnlyLinksToTheirOwnNodes) {
    auto u32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int b = 0; b < 4; ++b) out.push_back(uint8_t(v >> (8 * b)));
    };
    auto node = [&](std::vector<uint8_t>& out, const WaypointNode& n) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&n);
        out.insert(out.end(), bytes, bytes + 148);
        out.insert(out.end(), bytes + 212, bytes + 244);
    };
    WaypointNode a{}, b{};
    a.position = {1.0f, 2.0f, 3.0f};
    a.linkCount = 40;  // more than a node holds
    a.links[0] = 1;
    a.links[1] = 9;  // no such node
    b.position = {101.0f, 2.0f, 3.0f};
    b.linkCount = 1;
    b.links[0] = 0;
    std::snprintf(b.name, sizeof b.name, "b");
    std::vector<uint8_t> bytes;
    u32(bytes, 1);
    u32(bytes, 2);
    node(bytes, a);
    node(bytes, b);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    ASSERT_TRUE(LoadAIPaths(file, 3));
    const PathNet* net = SectorPathNetByIndex(3);
    ASSERT_NE(net, nullptr);
    ASSERT_EQ(net->nodeCount, 2);
    EXPECT_EQ(net->nodes[0].linkCount, 1);
    EXPECT_EQ(net->nodes[0].links[0], 1);
    EXPECT_STREQ(net->nodes[1].name, "b");
    EXPECT_EQ(net->linkCount, 1);  // listed both ways, one link
    EXPECT_FLOAT_EQ(net->links[0].length, 100.0f);
    // A file cut short, a zero marker or a huge count reads nothing.
    for (const std::vector<uint8_t>& broken :
         {std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100), std::vector<uint8_t>(8, 0),
          std::vector<uint8_t>{1, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f}}) {
        std::FILE* cut = std::tmpfile();
        std::fwrite(broken.data(), 1, broken.size(), cut);
        std::rewind(cut);
        EXPECT_FALSE(LoadAIPaths(cut, 4));
        EXPECT_EQ(SectorPathNetByIndex(4), nullptr);
        std::fclose(cut);
    }
    std::fclose(file);
}

TEST_F(AiTest, VisibleNodeIsTheFirstInRangeNotTheNearest) {
    SectorNodes n;
    n.Add({0, 0, -600}, "far", "", 0, 1);    // beyond 512 units
    n.Add({0, 0, -400}, "first", "", 0, 2);  // in range
    n.Add({0, 0, -10}, "near", "", 0, 3);    // nearer, but later
    UseSector(0, "s", {kX, kGround, kZ + 2000.0f}, n);
    PreCalcSectorsAI();
    Character& c = Add({kX, kGround, kZ + 2000.0f});
    c.sector = 0;
    c.sectorRecord = &Sectors[0];
    int32_t node = 99;
    float point[3] = {kX, kGround, kZ};
    FindNearestVisibleNode(&c, &node, point);
    EXPECT_EQ(node, 1);
    FindNodeInSightOfPlayer(&c, &node);
    EXPECT_EQ(node, 1);
    c.sectorRecord = nullptr;
    FindNearestVisibleNode(&c, &node, point);
    EXPECT_EQ(node, -1);
}

// ---- decisions and behaviours --------------------------------------------------------------

TEST_F(AiTest, FireChanceAndAnimationVariants) {
    Character& c = Add({kX, kGround, kZ + 2000.0f}, kAiAttack);
    struct Case {
        float rate, d;
        int32_t fires;  // out of 100 draws
    } cases[] = {{100.0f, 51200.0f, 0}, {100.0f, 0.0f, 100}, {50.0f, 0.0f, 50}};
    for (const Case& k : cases) {
        type_.fireRate = k.rate;
        c.targetDistance = k.d;
        int32_t fires = 0;
        for (int i = 0; i < 3000; ++i) fires += FireChance(c) ? 1 : 0;
        EXPECT_NEAR(fires / 30.0, k.fires, 3.0) << k.rate << " " << k.d;
    }
    c.variantBits = 0b0101;
    EXPECT_EQ(PickAnimationVariant(&c, 30), 33);
    type_.animTracks[33].lengthMs = 0;
    EXPECT_EQ(PickAnimationVariant(&c, 30), 30);
    EXPECT_EQ(PickAnimationVariant(&c, 62), 62);  // 65 lies past the last slot
    c.variantBits = 0;
    EXPECT_EQ(PickAnimationVariant(&c, 30), 30);
}

TEST_F(AiTest, RetreatWithoutHealingEndsAfterAFiniteTime) {
    type_.fury = 0.5f;
    type_.healRate = 0.0f;
    Character& c = Add({kX, kGround, kZ + 2000.0f}, kAiAttack);
    c.health = 10.0f;
    c.targetDistance = 1000.0f;
    SelectBehaviour(c);
    EXPECT_EQ(c.aiState, kAiRetreat);
    EXPECT_TRUE(std::isfinite(c.stateTimer));
    EXPECT_LE(c.stateTimer, 30.0f);
    type_.healRate = 10.0f;
    c.aiState = kAiAttack;
    SelectBehaviour(c);
    EXPECT_NEAR(c.stateTimer, (50.0f - 10.0f) / 10.0f * 60.0f + 0.5f - 0.02f, 1e-3f);
    int frames = 0;
    while (c.aiState == kAiRetreat && frames < 100000) {
        c.targetDistance = 0.0f;
        SelectBehaviour(c);
        ++frames;
    }
    EXPECT_EQ(c.aiState, kAiAttack);
}

TEST_F(AiTest, BehaviourFamiliesByTypeIndex) {
    struct Case {
        uint32_t type;
        int32_t state;
        bool ended, sees;
        float d;
        int32_t wantSlot, wantState;
    } cases[] = {
        {23, kAiWalk, true, false, 1000.0f, kSlotSleep, kAiWalk},       // back to sleep on end
        {23, kAiWalk, false, false, 1000.0f, kSlotWalk, kAiWalk},
        {1, kAiWalk, true, false, 1000.0f, kSlotWalk, kAiWalk},         // last row: walk
        {1, kAiRetreat, true, false, 1000.0f, 11, kAiRetreat},          // last row: run
        {8, kAiAttack, true, false, 1000.0f, 11, kAiAttack},
        {8, kAiAttack, false, false, 1000.0f, kSlotWalk, kAiAttack},
        {10, kAiAttack, true, false, 1000.0f, kSlotWalk, kAiAttack3},   // lost sight: node search
        {10, kAiAttack, true, true, 1000.0f, 11, kAiAttack},
        {10, kAiAttack2, true, true, 5000.0f, 11, kAiAttack2},          // beyond fire distance
        {10, kAiAttack2, true, false, 1000.0f, kSlotWalk, kAiAttack3},
        {2, kAiAttack, true, false, 20.0f, 11, kAiBaffle},              // too close: baffled
    };
    for (const Case& k : cases) {
        CharacterCount = 0;
        type_.fireRate = 0.0f;
        Character& c = Add({kX, kGround, kZ + 2000.0f}, k.state);
        c.type = k.type;
        c.animationEnded = k.ended ? 1 : 0;
        c.stateBits = k.sees ? kCharacterSeesPlayer : 0;
        c.targetDistance = k.d;
        c.stateTimer = 5.0f;
        c.attackTarget = {kX + 5000.0f, kGround, kZ};  // off the yaw: never in melee range
        SelectBehaviour(c);
        EXPECT_EQ(c.slot, k.wantSlot) << "type " << k.type << " state " << k.state;
        EXPECT_EQ(c.aiState, k.wantState) << "type " << k.type << " state " << k.state;
    }
    // With the host player dead an ended animation returns the character to STAND.
    CharacterCount = 0;
    Character& c = Add({kX, kGround, kZ + 2000.0f}, kAiAttack2);
    ServerPlayers[0].health = 0;
    c.animationEnded = 1;
    SelectBehaviour(c);
    EXPECT_EQ(c.aiState, kAiStand);
}

int32_t BlockedExcept(Character&, float heading) {
    // Everything is blocked except headings near 1.0 rad, which are blocked once.
    return std::fabs(heading - 1.0f) < 0.3f ? 1 : 5;
}
int32_t AlwaysBlocked(Character&, float) { return 3; }

TEST_F(AiTest, SteeringTakesTheLeastBlockedHeadingAndEvadesAfterTwoSeconds) {
    type_.slotSpeeds[6] = 5.0f;
    Character& c = Add({kX, kGround, kZ + 2000.0f}, kAiAttack);
    c.heading = 0.0f;
    SteerAroundObstaclesWith(c, BlockedExcept);
    // Tries +pi/12, -pi/12, +2pi/12, ... with a penalty of (k - 1) / 2: k = 3 (0.785) scores
    // 1 + 1, k = 4 (1.047) the same and keeps the earlier try.
    EXPECT_NEAR(c.heading, 3.0f * kPi / 12.0f, 1e-5f);
    EXPECT_EQ(c.obstructionMs, 20);

    c.heading = 0.0f;
    c.obstructionMs = 1990;
    SteerAroundObstaclesWith(c, AlwaysBlocked);
    EXPECT_EQ(c.obstructionMs, 0);
    EXPECT_GE(c.wanderMs, 2000);
    EXPECT_NEAR(c.heading, kPi / 12.0f, 1e-5f);  // ties keep the first try
    // A slot-6 speed of 0 turns steering off.
    type_.slotSpeeds[6] = 0.0f;
    c.heading = 0.5f;
    SteerAroundObstaclesWith(c, AlwaysBlocked);
    EXPECT_FLOAT_EQ(c.heading, 0.5f);
}

TEST_F(AiTest, PointsBlockedByMapEdgeAndSteepTerrain) {
    Character& c = Add({kX, kGround, kZ});
    EXPECT_FALSE(IsPointBlocked(c, {kX, kGround, kZ}));
    EXPECT_TRUE(IsPointBlocked(c, {100.0f, kGround, kZ}));           // cell 0
    EXPECT_TRUE(IsPointBlocked(c, {kX, kGround + 400.0f, kZ}));       // far above the ground
    // A marker of a sector file (256 and above) never reads as a decoration.
    const int32_t cell = int32_t(kZ / 256.0f) * kMarkerGridSide + int32_t(kX / 256.0f);
    SectorMarkers[cell] = 300;
    EXPECT_FALSE(IsPointBlocked(c, {kX, kGround, kZ}));
    SectorMarkers[cell] = kMarkerEmpty;
}

// Water is a flag of the 512-unit terrain cell under the point: over water the ground's height
// does not block, so a point far above the ground there is free. A flag at the number of the
// point's 256-unit cell belongs to another terrain cell and does not count.
TEST_F(AiTest, PointsOverWaterAreReadFromTheirOwnTerrainCell) {
    Character& c = Add({kX, kGround, kZ});
    struct Case {
        float x, z;
        bool flagOnWaterCell;
        bool blocked;
    } cases[] = {
        {100000.0f, 100000.0f, true, false},
        {100000.0f, 100000.0f, false, true},
        {140000.0f, 140000.0f, true, false},
        {200000.0f, 140000.0f, true, false},
        {140000.0f, 140000.0f, false, true},
    };
    for (const Case& k : cases) {
        std::memset(TerrainCellFlags, 0, sizeof TerrainCellFlags);
        const size_t water = size_t(k.z / 512.0f) * 1024 + size_t(k.x / 512.0f);
        const size_t fine = size_t(k.z / 256.0f) * 1024 + size_t(k.x / 256.0f);
        TerrainCellFlags[k.flagOnWaterCell ? water : fine] |= 0x80;
        EXPECT_EQ(IsPointBlocked(c, {k.x, kGround + 500.0f, k.z}), k.blocked) << k.x << " " << k.z;
    }
    std::memset(TerrainCellFlags, 0, sizeof TerrainCellFlags);
}

TEST_F(AiTest, HeadingPointsAlongTheGoalAndDodgesTheAim) {
    Character& c = Add({kX, kGround, kZ + 2000.0f}, kAiWalk);
    c.goalVector = {0.0f, 0.0f, -100.0f};
    HeadForGoal(c);
    EXPECT_NEAR(c.heading, 0.0f, 1e-5f);
    c.goalVector = {-100.0f, 0.0f, 0.0f};
    HeadForGoal(c);
    EXPECT_NEAR(c.heading, kPi / 2.0f, 1e-5f);  // facing (-sin, -cos) = (-1, 0)
    // The player looks straight at an attacking character: its heading weaves.
    type_.waveRun = 1.0f;
    c.aiState = kAiAttack;
    c.goalVector = {0.0f, 0.0f, -100.0f};
    c.targetDistance = 2000.0f;
    ServerPlayers[0].viewDirection[2] = 1.0f;
    HeadForGoal(c);
    EXPECT_NEAR(std::fabs(c.heading), 0.3f, 1e-5f);
}

// ---- game actions --------------------------------------------------------------------------

class GameActionTest : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        FrameTime.frameCounter = 10;
    }
    void TearDown() override {
        for (int32_t i = 0; i < GameActionDefs.count; ++i) {
            GameActionDefs.records[i].sections = {};
            GameActionDefs.records[i].sectionCount = 0;
        }
        GameActionDefs.count = 0;
        AiTest::TearDown();
    }
    // A game action of hand-built sections of (opcode, three numbers, text) lines.
    struct Line {
        uint32_t opcode;
        float a, b, c;
        const char* text;
    };
    int32_t Define(std::vector<std::vector<Line>> sections, uint32_t flags) {
        sections_.resize(sections.size());
        for (size_t s = 0; s < sections.size(); ++s) {
            std::memset(static_cast<void*>(&sections_[s]), 0, sizeof sections_[s]);
            sections_[s].lineCount = int32_t(sections[s].size());
            for (size_t i = 0; i < sections[s].size(); ++i) {
                ScriptInstruction& l = sections_[s].lines[i];
                l.opcode = sections[s][i].opcode;
                l.operand[0] = sections[s][i].a;
                l.operand[1] = sections[s][i].b;
                l.operand[2] = sections[s][i].c;
                l.text = sections[s][i].text;
                l.cache = l.cache2 = -1;
            }
        }
        GameActionDef& d = GameActionDefs.records[0];
        std::snprintf(d.name, sizeof d.name, "walk");
        d.flags = flags | 0x40;  // launched: the first run
        d.sectionCount = int32_t(sections.size());
        d.sections = {sections_.data(), int32_t(sections_.size()), int32_t(sections_.size())};
        GameActionDefs.count = 1;
        return 0;
    }
    std::vector<ActionSection> sections_;
};

TEST_F(GameActionTest, SectionsCompleteInOrderAndTheActionEndsAfterTheLastTask) {
    type_.slotSpeeds[kSlotWalk] = 5.0f;
    Character& c = Add({kX, kGround, kZ});
    // Section 0: move to a point 30 units away (done at once, reach 64); section 1: a point
    // 1000 units away; section 2: a time task.
    Define({{{2008, 30.0f + kX, kGround, kZ, "30"}, {1900, 1.0f, 0, 0, "1"}},
            {{2008, kX + 1000.0f, kGround, kZ, "1000"}},
            {{1200, 0.5f, 0, 0, "0.5"}}},
           0);
    LaunchCharacterGameAction(0, 0);
    EXPECT_NE(c.taskFlags & kTaskScripted, 0u);
    EXPECT_NE(c.taskFlags & kTaskMoveSet, 0u);
    EXPECT_FLOAT_EQ(c.scriptedTarget.x, kX + 1000.0f);  // section 0 completed in the same call
    EXPECT_EQ(c.gameActionNext, 2);
    EXPECT_EQ(c.aiState, kAiAttack2);

    // Not there yet: the per-frame check keeps the task; arrival within 48 completes it.
    EXPECT_FALSE(CheckTaskDone(c, false));
    c.position.x = kX + 960.0f;
    EXPECT_TRUE(CheckTaskDone(c, false));
    UpdateGameActions();
    EXPECT_NE(c.taskFlags & kTaskTimer, 0u);
    EXPECT_EQ(c.gameActionNext, 3);
    // The time task runs out; after it the action ends.
    c.taskTime = -0.01f;
    EXPECT_TRUE(CheckTaskDone(c, false));
    UpdateGameActions();
    EXPECT_EQ(c.taskFlags & kTaskScripted, 0u);
}

TEST_F(GameActionTest, ALoopedActionWhoseSectionsAllCompleteAtOnceReturns) {
    Character& c = Add({kX, kGround, kZ});
    c.userTrackSpeeds[0] = 5.0f;  // a moving task animation
    Define({{{2008, kX, kGround, kZ, "0"}}, {{2008, kX + 10.0f, kGround, kZ, "0"}}}, 0x20);
    LaunchCharacterGameAction(0, 0);  // must return
    EXPECT_NE(c.taskFlags & kTaskScripted, 0u);
    for (int i = 0; i < 3; ++i) UpdateGameActions();
    EXPECT_NE(c.taskFlags & kTaskScripted, 0u);
    EXPECT_LE(c.gameActionNext, 2);
}

TEST_F(GameActionTest, WaitingTasksEndByTheirOwnConditions) {
    Character& c = Add({kX, kGround, kZ});
    struct Case {
        uint32_t flags;
        float taskTime, variable;
        int32_t loopCount;
        bool immediate, done;
    } cases[] = {
        {kTaskTimer, 0.5f, 0, 0, false, false},
        {kTaskTimer, -0.1f, 0, 0, false, true},
        {kTaskTimer, 0.5f, 0, 0, true, false},
        {kTaskWaitVariable, 0, 1.0f, 0, false, false},
        {kTaskWaitVariable, 0, 0.0f, 0, false, true},
        {kTaskWaitVariable, 0, 2.0f, 0, true, false},
        {kTaskAniLoopSet, 0, 0, 0, false, false},
        {kTaskAniLoopSet, 0, 0, -1, false, true},
        {kTaskAniLoopSet, 0, 0, 2, true, false},
        {0, 0, 0, 0, true, true},  // a section of console lines only
    };
    const int32_t variable = EngineVarIndexes.param1;
    for (const Case& k : cases) {
        c.taskFlags = kTaskScripted | k.flags;
        c.taskTime = k.taskTime;
        c.taskLoopCount = k.loopCount;
        c.taskLoop = variable;
        SetEngineFloat(variable, k.variable);
        EXPECT_EQ(CheckTaskDone(c, k.immediate), k.done) << std::hex << k.flags << " " << k.immediate;
        EXPECT_EQ((c.taskFlags & kTaskDone) != 0, k.done);
    }
    // "on_hit" waits: a health drop runs its console line once per drop and never ends it.
    c.taskFlags = kTaskScripted | kTaskWaitsForHealthDrop;
    c.onHitLine = "param1 7";
    c.onHitHealth = 100.0f;
    c.health = 100.0f;
    SetEngineFloat(variable, 0.0f);
    EXPECT_FALSE(CheckTaskDone(c, false));
    c.health = 80.0f;
    EXPECT_FALSE(CheckTaskDone(c, false));
    EXPECT_FLOAT_EQ(c.onHitHealth, 80.0f);
    EXPECT_FLOAT_EQ(EngineFloat(variable), 7.0f);
}

// "ani" naming a track file moves the character as the type's slot that plays the same file
// does: a move task with the walk's track walks on once the character faces its goal; a file
// that no slot plays runs in place, so the move is a turn that ends there.
TEST_F(GameActionTest, ANamedTaskTrackMovesAtTheSpeedOfTheSlotThatPlaysTheSameFile) {
    test::TempFolder folder;
    Model* model = CreateScratchModel(0, 1);
    model->objectCount = 1;
    std::snprintf(model->objects[0].name, sizeof model->objects[0].name, "hip");
    type_.modelSet.models[0] = model;
    type_.modelSet.modelCount = 1;
    kdata::TrackFileDesc track;
    track.objects = {{"hip", {kdata::TrackKeyDesc{}}, {}}};
    for (const char* file : {"walk.trk", "wave.trk"})
        folder.Write(std::string("data/tracks/characters/demo/") + file, kdata::TrackFile(track));
    type_.slotSpeeds[kSlotWalk] = 192.0f;
    std::snprintf(type_.animTracks[kSlotWalk].name, kTrackNameSize, "data\\tracks\\characters\\demo\\walk.trk");
    struct Case {
        const char* file;
        float speed;
        bool doneFacingTheGoal;
    } cases[] = {{"demo\\Walk.trk", 192.0f, false}, {"demo\\wave.trk", 0.0f, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        test::ClearCharacters();
        Define({{{1900, 0, 0, 0, k.file}, {2008, kX + 1000.0f, kGround, kZ, "x"}}}, 0);
        Character& c = Add({kX, kGround, kZ});
        LaunchCharacterGameAction(0, 0);
        ASSERT_NE(c.taskFlags & kTaskScripted, 0u) << "a turn still to make keeps the task";
        EXPECT_GT(c.userTracks[0].lengthMs, 0);  // the file's track
        EXPECT_FLOAT_EQ(c.userTrackSpeeds[0], k.speed);
        EXPECT_FLOAT_EQ(type_.slotSpeeds[kSlotUser], k.speed);
        c.yaw = c.heading;
        EXPECT_EQ(CheckTaskDone(c, false), k.doneFacingTheGoal);
    }
    test::ClearCharacters();
    ReleaseTracks();
    type_.modelSet = {};
    ReleaseScratchModel(model);
}

// "on_hit" watches the task it belongs to: a hit runs its line and nothing else is checked in
// that frame; otherwise the task ends by its own condition, and alone it does not hold a
// section open.
TEST_F(GameActionTest, OnHitRunsItsLineOnAHitAndLeavesTheTaskItsOwnEnd) {
    Character& c = Add({kX, kGround, kZ});
    const int32_t variable = EngineVarIndexes.param1;
    struct Case {
        uint32_t flags;
        float taskTime, health;
        bool immediate, done, lineRan;
    } cases[] = {
        {0, 0.0f, 100.0f, true, true, false},             // alone: the section completes at once
        {kTaskTimer, 0.5f, 100.0f, true, false, false},   // with a time task: open while it runs
        {kTaskTimer, -0.1f, 100.0f, false, true, false},  // and done when it runs out
        {kTaskTimer, -0.1f, 80.0f, false, false, true},   // but not in the frame of a hit
        {0, 0.0f, 80.0f, false, false, true},
    };
    for (const Case& k : cases) {
        c.taskFlags = kTaskScripted | kTaskWaitsForHealthDrop | k.flags;
        c.taskTime = k.taskTime;
        c.onHitLine = "param1 7";
        c.onHitHealth = 100.0f;
        c.health = k.health;
        SetEngineFloat(variable, 0.0f);
        EXPECT_EQ(CheckTaskDone(c, k.immediate), k.done) << std::hex << k.flags << " " << k.health;
        EXPECT_EQ(EngineFloat(variable) == 7.0f, k.lineRan);
        EXPECT_FLOAT_EQ(c.onHitHealth, k.health);
    }
}

TEST_F(GameActionTest, UnknownTargetsAreReportedAndLeaveTheLineWithoutEffect) {
    Character& c = Add({kX, kGround, kZ});
    Add({kX + 500.0f, kGround, kZ}).groupId = 7;
    Characters[1].health = 0.0f;  // nobody alive in group 7
    Define({{{2013, 7.0f, 0, 0, "7"}, {1902, 1.0f, 0, 0, "1"}, {2007, 0, 0, 0, "5"}, {2006, 42.0f, 0, 0, "42"}}},
           0);
    HudMessages.count = 0;
    LaunchCharacterGameAction(0, 0);
    EXPECT_EQ(c.attackGroupId, -1);
    EXPECT_EQ(c.taskFlags & kTaskMoveSet, 0u);
    std::vector<std::string> lines;
    for (int i = 0; i < HudMessages.count && i < kHudMessageSlots; ++i)
        lines.emplace_back(HudMessages.messages[i].text);
    auto has = [&](const char* text) {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("GA error for ID:1: Incorrect character group ID in command: attack_group 7"));
    EXPECT_TRUE(has("GA error for ID:1: Character stands on terrain, point out sector for move_node 5"));
    EXPECT_TRUE(has("GA error for ID:1: Incorrect character ID in command: move_character 42"));
}

}  // namespace
