// Segment traces against the models of the world: decorations of the marker grid (single and
// multi-segment), characters, players and placed entities (multi-segment), with what a
// multi-segment hit sets off.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "net/net.h"
#include "script/procedure_fixture.h"
#include "script/script.h"
#include "sim/sim.h"
#include "support/engine_state.h"
#include "world/world.h"
#include "box_decoration.h"

namespace {

constexpr int32_t kColumn = 400, kRow = 400;
constexpr float kCentreX = kColumn * 256.0f + 128.0f, kCentreZ = kRow * 256.0f + 128.0f;
constexpr float kBase = 300.0f;

// A closed box model of twelve triangles wound so that the traces hit it from outside; every
// face carries `tag` and `flags`.
Model* BoxModel(const Vec3& lo, const Vec3& hi, uint8_t tag, uint32_t flags) {
    static constexpr int kSides[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                         {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    Model* m = CreateScratchModel(12, 8);
    m->vertexCount = 8;
    m->objectCount = 1;
    for (int i = 0; i < 8; ++i)
        m->restPositions[i] = m->positions[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    uint32_t f = 0;
    for (const auto& s : kSides) {
        for (const auto& t : {std::array<int, 3>{s[0], s[2], s[1]}, std::array<int, 3>{s[0], s[3], s[2]}}) {
            ModelFace& face = m->faces[f++];
            face = ModelFace{};
            for (int k = 0; k < 3; ++k) face.corners[k] = uint16_t(t[k]);
            face.flags = flags;
            face.tag = tag;
        }
    }
    m->faceCount = m->activeFaceCount = 12;
    return m;
}

struct Expect {
    int32_t kind;
    float x;  // of the hit point; the segments run along x
    int32_t a, b, c;
};
constexpr Expect kMiss{kTraceNothing, 0.0f, 0, 0, 0};

void ExpectHit(const TraceSegmentRecord& s, const Expect& e) {
    ASSERT_EQ(s.hitKind, e.kind);
    if (e.kind == kTraceNothing) {
        EXPECT_EQ(s.hitDistance, kTraceNoHitDistance);
        return;
    }
    EXPECT_NEAR(s.hitPoint.x, e.x, 0.01f);
    EXPECT_NEAR(s.hitNormal.x, s.start.x > e.x ? 1.0f : -1.0f, 1e-4f);
    EXPECT_EQ(s.hitA, e.a);
    EXPECT_EQ(s.hitB, e.b);
    EXPECT_EQ(s.hitC, e.c);
}

class TraceKinds : public test::ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        test::ResetResourceState();
        ClearResourceListTables();
        std::memset(SectorMarkers, 0xFF, sizeof SectorMarkers);  // no marker anywhere
        SectorCount = 0;
        CharacterCount = 0;
        for (Player& p : ServerPlayers) p = Player{};
        SetEngineFloat(EngineVarIndexes.curChar, -1.0f);
        SetEngineFloat(EngineVarIndexes.curPlayer, -1.0f);
    }
    void TearDown() override {
        for (Model* m : models_) ReleaseScratchModel(m);
        for (Character& c : Characters) c = Character{};
        CharacterCount = 0;
        for (Player& p : ServerPlayers) p = Player{};
        ReleaseEntityModels();
        ClearPlacedContent();
        ResetSetupTypes();
        std::memset(SectorMarkers, 0, sizeof SectorMarkers);
        MarkerHeights[Cell()] = 0;
        TerrainCellFlags[Cell()] = 0;
        ReleaseRscModels();
        ClearResourceListTables();
        ProcedureTest::TearDown();
    }
    static size_t Cell() { return size_t(kRow) * kMarkerGridSide + kColumn; }
    Model* Box(const Vec3& lo, const Vec3& hi, uint8_t tag = 0, uint32_t flags = 0) {
        models_.push_back(BoxModel(lo, hi, tag, flags));
        return models_.back();
    }

    // Decoration record 0 at the fixture's cell: a box 200 wide (x), 100 high and 40 deep.
    void LoadDecoration() {
        test::LoadBoxDecoration(folder, kDecorationMeshCollision, 0, 0, 100);
        SectorMarkers[Cell()] = 0;
        MarkerHeights[Cell()] = uint16_t(kBase);
    }

    // Segments along x at height y and depth z from `fromX` to `toX`.
    static void SetSegment(int k, float fromX, float toX, float y, float z) {
        SharedTrace.segments[k].start = {fromX, y, z};
        SharedTrace.segments[k].end = {toX, y, z};
    }
    std::vector<Model*> models_;
};

struct Segment {
    float fromX, toX, y, z;
};

TEST_F(TraceKinds, DecorationsAreHitOnTheirTurnedFacesByBothTraces) {
    LoadDecoration();
    const float y = kBase + 50.0f;
    struct Case {
        int turns;
        Segment segment;
        Expect single, multi;
    };
    const Case cases[] = {
        // From the east onto the box's east side; the multi-segment form gives the face values.
        {0, {kCentreX + 600, kCentreX - 600, y, kCentreZ}, {4, kCentreX + 100, 0, 0, 0}, {4, kCentreX + 100, 0, 0, 0}},
        {0, {kCentreX - 600, kCentreX + 600, y, kCentreZ}, {4, kCentreX - 100, 0, 0, 0}, {4, kCentreX - 100, 0, 0, 0}},
        // A quarter turn of the cell swaps the width onto z.
        {1, {kCentreX + 600, kCentreX - 600, y, kCentreZ}, {4, kCentreX + 20, 0, 0, 0}, {4, kCentreX + 20, 0, 0, 0}},
        // Over the top, short of the box, and from inside outwards: nothing.
        {0, {kCentreX + 600, kCentreX - 600, kBase + 150, kCentreZ}, kMiss, kMiss},
        {0, {kCentreX + 600, kCentreX + 150, y, kCentreZ}, kMiss, kMiss},
        {0, {kCentreX, kCentreX + 600, y, kCentreZ}, kMiss, kMiss},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "turns " << c.turns << " from " << c.segment.fromX - kCentreX);
        TerrainCellFlags[Cell()] = uint16_t(c.turns << 2);
        SetSegment(0, c.segment.fromX, c.segment.toX, c.segment.y, c.segment.z);
        TraceSegment(SharedTrace, kTraceDecorations);
        ExpectHit(SharedTrace.segments[0], c.single);
        SharedTrace.count = 2;
        SetSegment(0, c.segment.fromX, c.segment.toX, c.segment.y, c.segment.z);
        SetSegment(1, kCentreX + 600, kCentreX - 600, kBase + 500, kCentreZ);  // over everything
        ASSERT_TRUE(TraceSegments(SharedTrace, kTraceDecorations));
        ExpectHit(SharedTrace.segments[0], c.multi);
        EXPECT_EQ(SharedTrace.segments[1].hitKind, kTraceNothing);
    }
}

// Markers from 256 up name sector files; a lower one without a record names nothing. Neither
// is looked up in the decoration records.
TEST_F(TraceKinds, MarkersThatNameNoDecorationRecordAreNeverTraced) {
    LoadDecoration();
    for (const uint16_t marker : {uint16_t(256), uint16_t(300), uint16_t(0xFFFE), uint16_t(1), uint16_t(255)}) {
        SCOPED_TRACE(marker);
        SectorMarkers[Cell()] = marker;
        SetSegment(0, kCentreX + 600, kCentreX - 600, kBase + 50, kCentreZ);
        TraceSegment(SharedTrace, kTraceDecorations);
        EXPECT_EQ(SharedTrace.segments[0].hitKind, kTraceNothing);
        SharedTrace.count = 1;
        SetSegment(0, kCentreX + 600, kCentreX - 600, kBase + 50, kCentreZ);
        ASSERT_TRUE(TraceSegments(SharedTrace, 0));
        EXPECT_EQ(SharedTrace.segments[0].hitKind, kTraceNothing);
    }
    SectorMarkers[Cell()] = 0;
    TraceSegment(SharedTrace, kTraceDecorations);
    EXPECT_EQ(SharedTrace.segments[0].hitKind, 4);
}

TEST_F(TraceKinds, CharactersAreHitOnTheirVisiblePosedFaces) {
    // Faces of body part 2 (2-bit field 1 holding 1): shown unless variant bit 1 hides them.
    const uint32_t part2 = 1u << 18;
    CharacterType type{};
    type.modelSet.modelCount = 1;
    type.modelSet.models[0] = Box({-30, 0, -30}, {30, 180, 30}, 5, part2);
    Model* second = Box({-60, 0, -60}, {60, 100, 60}, 6, 0);
    // The type has no tracks: the pose stays the rest pose.
    ResetPoseSamples(CurrentPose, kMaxPoseBones);
    ResetPose(CurrentPose, kMaxPoseBones);
    const float x = 200000.0f, z = 200000.0f, ground = 1000.0f;
    struct Case {
        int32_t aiState;
        uint32_t variantBits, stateBits;
        bool withSecond;
        float curChar;
        Expect hit;
    };
    const Case cases[] = {
        {1, 0, 0, false, -1, {16, x + 30, 0, 5, 2}},
        {6, 0, 0, false, -1, {16, x + 30, 0, 5, 2}},  // the dead are still shot
        {0, 0, 0, false, -1, kMiss},  // out of play
        {1, 2, 0, false, -1, kMiss},  // the part is hidden
        {1, 0, 0, false, 0, kMiss},   // the shooter itself
        {1, 0, 0x400, false, -1, kMiss},  // only the second model shows, and there is none
        {1, 0, 0x400, true, -1, {528, x + 60, 0, 6, 0}},
        {1, 0, 0, true, -1, {528, x + 60, 0, 6, 0}},  // the wider second model is nearer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.aiState << " variant " << c.variantBits << " flags "
                                        << c.stateBits << " second " << c.withSecond << " cur " << c.curChar);
        type.secondModelSet.modelCount = c.withSecond ? 1 : 0;
        type.secondModelSet.models[0] = c.withSecond ? second : nullptr;
        Character& ch = Characters[0];
        ch = Character{};
        ch.typeRecord = &type;
        ch.aiState = c.aiState;
        ch.variantBits = c.variantBits;
        ch.stateBits = c.stateBits;
        ch.scale = ch.spawnScale = 1.0f;
        ch.position = {x, ground, z};
        CharacterCount = 1;
        SetEngineFloat(EngineVarIndexes.curChar, c.curChar);
        SharedTrace.count = 2;
        SetSegment(0, x + 900, x - 900, ground + 90, z);
        SetSegment(1, x + 900, x - 900, ground + 90, z + 2000);  // beyond reach of the character
        ASSERT_TRUE(TraceSegments(SharedTrace, kTraceCharacters));
        ExpectHit(SharedTrace.segments[0], c.hit);
        if (c.hit.kind != kTraceNothing) {
            EXPECT_GE(SharedTrace.segments[0].hitD, 0);  // the face
        }
        EXPECT_EQ(SharedTrace.segments[1].hitKind, kTraceNothing);
    }
    type.modelSet = ModelSet{};
    type.secondModelSet = ModelSet{};
    Characters[0] = Character{};
}

TEST_F(TraceKinds, EntitiesAreHitAndRunTheirTypesDamageProcedure) {
    RunCfg("float hits\nfloat hitx\nfloat hitindex\nprocedure crate_damage\n{\nhits = hits + 1\n"
           "hitx = vector.x\nhitindex = index\n}\n");
    const int32_t type = AddEntityType("crate", nullptr);
    ASSERT_GT(type, 0);
    const float x = 200000.0f, z = 200000.0f, ground = 1000.0f;
    const EntityPlacement placement{};
    ASSERT_EQ(AddEntity(placement, type, x - 5000, ground, z, -1), 0);  // in the next cell, without a model
    ASSERT_EQ(AddEntity(placement, type, x, ground, z, -1), 1);
    MapEntityView view;
    const int32_t column = int32_t(x / 16384.0f), row = int32_t(z / 16384.0f);
    for (int k = 0; k < MapSectorCellEntityCount(column, row); ++k) {
        ASSERT_TRUE(FindMapCellEntity(column, row, k, view));
        *view.model = Box({-40, 0, -40}, {40, 80, 40}, 9, 0);
    }

    // The single trace: with either entity bit.
    for (const uint32_t mask : {kTraceEntities, kTraceBodyEntities}) {
        SetSegment(0, x + 900, x - 900, ground + 40, z);
        TraceSegment(SharedTrace, mask);
        ExpectHit(SharedTrace.segments[0], {128, x + 40, 1, 9, 0});
    }
    // The multi-segment trace; no damage procedure yet.
    SharedTrace.count = 2;
    SetSegment(0, x + 900, x - 900, ground + 40, z);
    SetSegment(1, x + 900, x - 900, ground + 200, z);
    ASSERT_TRUE(TraceSegments(SharedTrace, 0));
    ExpectHit(SharedTrace.segments[0], {128, x + 40, 1, 9, 0});
    EXPECT_EQ(SharedTrace.segments[1].hitKind, kTraceNothing);
    EXPECT_EQ(Var("hits"), 0.0f);

    // With one, it runs once for each segment that hit the entity, which the result keeps.
    EntityTypes[type].damageProcedure = FindProcedure("crate_damage", 0);
    SharedTrace.count = 3;
    SetSegment(2, x - 900, x + 900, ground + 40, z);
    ASSERT_TRUE(TraceSegments(SharedTrace, 128));
    EXPECT_EQ(Var("hits"), 2.0f);
    EXPECT_EQ(Var("hitx"), x - 40);
    EXPECT_EQ(Var("hitindex"), 1.0f);
    ExpectHit(SharedTrace.segments[0], {128, x + 40, 1, 9, 0});
    EXPECT_EQ(SharedTrace.count, 3);
}

// A damage procedure that traces on the shared record itself leaves the shot's result intact.
TEST_F(TraceKinds, ProceduresRunByAShotLeaveItsResult) {
    RunCfg("float hits\nprocedure crate_damage\n{\nhits = hits + 1\n_call trace_vector(8)\n}\n");
    const int32_t type = AddEntityType("crate", nullptr);
    const float x = 200000.0f, z = 200000.0f, ground = 1000.0f;
    ASSERT_EQ(AddEntity(EntityPlacement{}, type, x, ground, z, -1), 0);
    MapEntityView view;
    ASSERT_TRUE(FindMapCellEntity(int32_t(x / 16384.0f), int32_t(z / 16384.0f), 0, view));
    *view.model = Box({-40, 0, -40}, {40, 80, 40}, 9, 0);
    EntityTypes[type].damageProcedure = FindProcedure("crate_damage", 0);
    SharedTrace.count = 1;
    SetSegment(0, x + 900, x - 900, ground + 40, z);
    ASSERT_TRUE(TraceSegments(SharedTrace, 0));
    EXPECT_EQ(Var("hits"), 1.0f);
    ExpectHit(SharedTrace.segments[0], {128, x + 40, 0, 9, 0});
    EXPECT_EQ(SharedTrace.segments[0].end.x, x - 900);
}

// Without a body model a player is never hit, but a shot near the host's player plays the
// bypass sound unless it is his own.
TEST_F(TraceKinds, AShotNearTheHostPlaysTheBypassSound) {
    RunCfg("float bypassed\nprocedure player_bypasssound\n{\nbypassed = bypassed + 1\n}\n");
    HookProcedures.playerBypassSound = FindProcedure("player_bypasssound", 0);
    const float x = 200000.0f, z = 200000.0f, ground = 1000.0f;
    ServerPlayers[0].used = 1;
    ServerPlayers[0].position[0] = x;
    ServerPlayers[0].position[1] = ground;
    ServerPlayers[0].position[2] = z;
    struct Case {
        float offsetZ;  // of the shot's line from the player
        float curPlayer;
        uint32_t mask;
        int runs;
    };
    const Case cases[] = {
        {500, -1, 0, 1}, {1500, -1, 0, 0}, {500, 0, 0, 0}, {500, -1, kTraceSectors, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offsetZ << " " << c.curPlayer << " " << c.mask);
        SetVar("bypassed", 0.0f);
        SetEngineFloat(EngineVarIndexes.curPlayer, c.curPlayer);
        SharedTrace.count = 1;
        SetSegment(0, x + 3000, x - 3000, ground + 100, z + c.offsetZ);
        ASSERT_TRUE(TraceSegments(SharedTrace, c.mask));
        EXPECT_EQ(SharedTrace.segments[0].hitKind, kTraceNothing);
        EXPECT_EQ(Var("bypassed"), float(c.runs));
    }
    HookProcedures.playerBypassSound = 0;
}

} // namespace
