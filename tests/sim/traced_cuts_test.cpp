// Cuts along a multi-segment trace: a placed entity riding a physics body gets a private model
// with a hole at each hit, in the body's own frame; and the character models prepared for
// cutting at their type's load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/core.h"
#include "net/net.h"
#include "render/render.h"
#include "script/script.h"
#include "sim/physics_local.h"
#include "sim/sim.h"
#include "support/engine_state.h"
#include "support/test_support.h"
#include "tools/kdata/model_writer.h"
#include "tools/kdata/track_writer.h"
#include "world/world.h"
#include "box_mesh.h"
#include "closed_model.h"

namespace {

constexpr float kX = 100000.0f, kY = 1000.0f, kZ = 100000.0f;

using test::IsClosed;
using test::Volume;

class TracedCuts : public ::testing::Test {
protected:
    void SetUp() override {
        test::ResetResourceState();
        test::EnsurePhysics();
        baseline = MemoryInUse(EngineMemory);
        dir.Write("data/models/crate.cmf", kdata::ModelFile(Box(-32, 32)));
        dir.Write("data/models/gfx/objects/knifer.cmf", kdata::ModelFile(Box(-30, 30)));
        ResetPhysicsBodies();
        ClearPlacedContent();
        savedTypeCount = EntityTypeCount;
        EntityTypeCount = 3;
        EntityTypes[1] = EntityType{};
        std::snprintf(EntityTypes[1].modelName, sizeof EntityTypes[1].modelName, "crate.cmf");
        EntityTypes[2] = EntityType{};
        PrepareDamageMeshes();  // finds the knife
        ClearTrace();
    }
    void TearDown() override {
        ReleaseEntityModels();
        ClearPlacedContent();
        ResetPhysicsBodies();
        FreeDamageMeshes();
        EntityTypes[1] = EntityTypes[2] = EntityType{};
        EntityTypeCount = savedTypeCount;
        ClearTrace();
        test::ResetResourceState();
        EXPECT_EQ(MemoryInUse(EngineMemory), baseline) << "memory left allocated";
    }
    static kdata::ModelFileDesc Box(float lo, float hi) {
        kdata::ModelFileDesc d;
        d.objects = {kdata::BoxObject({lo, lo, lo}, {hi, hi, hi})};
        return d;
    }
    static void ClearTrace() {
        SharedTrace.count = 0;
        for (TraceSegmentRecord& s : SharedTrace.segments) {
            s.hitKind = kTraceNothing;
            s.hitA = 0;
        }
    }
    static void Hit(int segment, int32_t kind, int32_t a, const Vec3& point) {
        SharedTrace.count = std::max(SharedTrace.count, segment + 1);
        SharedTrace.segments[segment].hitKind = kind;
        SharedTrace.segments[segment].hitA = a;
        SharedTrace.segments[segment].hitPoint = point;
    }
    // A placed crate (type 1) or a model-less thing (type 2), with no body of its own.
    int32_t Crate(float x, int32_t type = 1) {
        EntityPlacement placement{};
        return AddEntity(placement, type, x, kY, kZ, -1);
    }
    static Model* Own(int32_t entity) {
        EntityCutView view;
        return GetEntityCutView(entity, view) ? static_cast<Model*>(*view.ownModel) : nullptr;
    }

    test::TempFolder dir;
    uint32_t baseline = 0;
    int32_t savedTypeCount = 0;
    test::BoxMesh cube{32.0f, 32.0f, 32.0f};
};

// The knife lands at the hit in the body's frame: a body moved and turned away from the
// entity's placement still gets its hole where the segment met it.
TEST_F(TracedCuts, AHitOnABodyCutsItsEntityInTheBodysFrame) {
    ASSERT_NE(BoolKnife(), nullptr);
    const int32_t crate = Crate(kX);
    ASSERT_EQ(crate, 0);
    BodyDescription d{};
    d.position = {kX + 500.0f, kY + 40.0f, kZ - 300.0f};  // not where the entity was placed
    d.angles[0] = 0.7f;
    d.angles[1] = 0.5f;
    d.mass = 10.0f;
    d.inertia = Mat3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    d.mesh = &cube.mesh;
    ASSERT_EQ(AddPhysicsBody(d), 0);
    SetPhysicsObjectEntity(0, crate);
    ASSERT_NE(PhysicsBodies.bodies, nullptr);
    const Mat3 turn = PhysicsBodies.bodies[0].orientation;
    const Vec3 at = PhysicsBodies.bodies[0].position;
    // A point of the body's local +y side, (7, 32, 5) in its frame, in the world.
    const Vec3 up = {turn.m[3], turn.m[4], turn.m[5]};
    Vec3 hit = at;
    for (int a = 0; a < 3; ++a)
        (&hit.x)[a] += 7.0f * turn.m[a] + 32.0f * turn.m[3 + a] + 5.0f * turn.m[6 + a];
    ASSERT_GT(std::fabs(up.x) + std::fabs(up.z), 0.3f);  // really turned

    // Segment 0 met the terrain and segment 1 nothing; segment 2 the body.
    Hit(0, kTraceTerrain, 0, {kX, 0, kZ});
    Hit(2, kTraceBodyEntities, 0, hit);
    CutTracedObjects();
    Model* own = Own(crate);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->flags & kModelCutCopy, 0u);
    EXPECT_TRUE(IsClosed(*own));
    // The knife (half size 30 x 0.6) takes an 18 deep pit of 36 x 36 out of the top side.
    EXPECT_NEAR(std::fabs(Volume(*own)), 64.0 * 64.0 * 64.0 - 36.0 * 36.0 * 18.0, 20.0);
    // The pit's floor lies under the hit, 18 down: its corners 18 off the hit in x and z.
    uint32_t floorCorners = 0;
    for (uint32_t v = 0; v < own->vertexCount; ++v) {
        const Vec3& p = own->restPositions[v];
        if (std::fabs(p.y - 14.0f) < 0.05f) {
            EXPECT_NEAR(std::fabs(p.x - 7.0f), 18.0f, 0.05f);
            EXPECT_NEAR(std::fabs(p.z - 5.0f), 18.0f, 0.05f);
            ++floorCorners;
        }
    }
    EXPECT_GE(floorCorners, 4u);
    // The type's shared model stays whole; the cell pass now draws the copy.
    char name[] = "crate.cmf";
    int32_t slot = 0;
    GetModel(name, &slot);
    ASSERT_NE(ResourceLookup.currentModel, nullptr);
    EXPECT_EQ(ResourceLookup.currentModel->faceCount, 12u);
    MapEntityView view{};
    const int32_t column = static_cast<int32_t>(kX / 16384.0f), row = static_cast<int32_t>(kZ / 16384.0f);
    ASSERT_TRUE(FindMapCellEntity(column, row, 0, view));
    EXPECT_EQ(*view.model, own);

    // A second hit changes the same copy.
    const uint32_t faces = own->faceCount;
    ClearTrace();
    Vec3 side = at;  // (32, 3, -6) in the body's frame: its local +x side
    for (int a = 0; a < 3; ++a) (&side.x)[a] += 32.0f * turn.m[a] + 3.0f * turn.m[3 + a] - 6.0f * turn.m[6 + a];
    Hit(5, kTraceBodyEntities, 0, side);
    CutTracedObjects();
    EXPECT_EQ(Own(crate), own);
    EXPECT_GT(own->faceCount, faces);
    EXPECT_TRUE(IsClosed(*own));
}

// A body bound to a placed entity is traced through that entity's model (the crate, 64 wide)
// turned and moved with the body, by both traces, and hit as a body with the body's number. A
// body without an entity (as effects spawn them) is met by neither trace, whatever its own
// collision mesh: shots and sight lines pass through it.
TEST_F(TracedCuts, OnlyABodyThatCarriesAnEntityIsTracedInTheBodysPose) {
    const int32_t crate = Crate(kX);
    test::BoxMesh small{16.0f, 16.0f, 16.0f};
    BodyDescription d{};
    d.angles[0] = 0.7f;
    d.mass = 10.0f;
    d.inertia = Mat3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    d.mesh = &small.mesh;
    for (int b = 0; b < 2; ++b) {
        d.position = {kX + 500.0f, kY + 40.0f, kZ - 300.0f - 400.0f * b};
        ASSERT_EQ(AddPhysicsBody(d), b);
    }
    SetPhysicsObjectEntity(0, crate);
    // Along world x through a centre, a box of half size h ends h / max|u| away, u being world
    // x in the body's frame.
    const Mat3 turn = PhysicsBodies.bodies[0].orientation;
    const float across = 1.0f / std::max({std::fabs(turn.m[0]), std::fabs(turn.m[3]), std::fabs(turn.m[6])});
    ASSERT_GT(across, 1.05f);  // really turned
    const auto segment = [&](int k, int body) {
        const Vec3 c = PhysicsBodies.bodies[body].position;
        SharedTrace.segments[k].start = {c.x + 900.0f, c.y, c.z};
        SharedTrace.segments[k].end = {c.x - 900.0f, c.y, c.z};
    };
    const auto expectHit = [&](int k) {
        const TraceSegmentRecord& s = SharedTrace.segments[k];
        EXPECT_EQ(s.hitKind, static_cast<int32_t>(kTraceBodyEntities));
        EXPECT_EQ(s.hitA, 0);
        EXPECT_NEAR(s.hitPoint.x, PhysicsBodies.bodies[0].position.x + 32.0f * across, 0.05f);
    };
    // The single trace finds the crate's body with either entity bit, as the multi-segment
    // trace does, and the bare body with neither.
    for (const uint32_t mask : {uint32_t{kTraceBodyEntities}, uint32_t{kTraceEntities}, 0u}) {
        SCOPED_TRACE(mask);
        SharedTrace.count = 1;
        segment(0, 0);
        TraceSegment(SharedTrace, mask);
        expectHit(0);
        segment(0, 1);
        TraceSegment(SharedTrace, mask);
        EXPECT_EQ(SharedTrace.segments[0].hitKind, kTraceNothing);
    }
    SharedTrace.count = 2;
    segment(0, 0);
    segment(1, 1);
    ASSERT_TRUE(TraceSegments(SharedTrace, kTraceEntities));
    expectHit(0);
    EXPECT_EQ(SharedTrace.segments[1].hitKind, kTraceNothing);
}

// The crate the host carries: the body-bound pass of the single trace leaves it out, so a sight
// line of mask 264 passes through it; the entity pass (masks 128, 392) and the multi-segment
// trace meet it as any other.
TEST_F(TracedCuts, TheHostsCarriedBodyIsLeftOutOnlyByTheBodyBoundPass) {
    const int32_t crate = Crate(kX);
    BodyDescription d{};
    d.position = {kX + 500.0f, kY + 40.0f, kZ - 300.0f};
    d.mass = 10.0f;
    d.inertia = Mat3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    d.mesh = &cube.mesh;
    ASSERT_EQ(AddPhysicsBody(d), 0);
    SetPhysicsObjectEntity(0, crate);
    const Vec3 c = d.position;
    const auto aim = [&](int k) {
        SharedTrace.segments[k].start = {c.x + 900.0f, c.y, c.z};
        SharedTrace.segments[k].end = {c.x - 900.0f, c.y, c.z};
    };
    const int32_t savedCarried = ServerPlayers[0].carriedBody;
    for (const int32_t carried : {0, 1}) {
        ServerPlayers[0].carriedBody = carried;
        const struct {
            uint32_t mask;
            bool hit;
        } masks[] = {{kTraceBodyEntities, carried == 0},
                     {kTraceSectors | kTraceBodyEntities, carried == 0},
                     {kTraceEntities, true},
                     {kTraceSectors | kTraceEntities | kTraceBodyEntities, true}};
        for (const auto& m : masks) {
            SCOPED_TRACE(::testing::Message() << "carried " << carried << " mask " << m.mask);
            SharedTrace.count = 1;
            aim(0);
            TraceSegment(SharedTrace, m.mask);
            EXPECT_EQ(SharedTrace.segments[0].hitKind, m.hit ? static_cast<int32_t>(kTraceBodyEntities) : kTraceNothing);
        }
        SharedTrace.count = 1;
        aim(0);
        ASSERT_TRUE(TraceSegments(SharedTrace, kTraceEntities));
        EXPECT_EQ(SharedTrace.segments[0].hitKind, static_cast<int32_t>(kTraceBodyEntities)) << carried;
        EXPECT_EQ(SharedTrace.segments[0].hitA, 0);
    }
    ServerPlayers[0].carriedBody = savedCarried;
}

// Hits that name nothing are skipped; a placed entity without a body ends the pass, so the
// body hit after it is not cut.
TEST_F(TracedCuts, BadHitsAreSkippedAndAnEntityWithoutABodyEndsThePass) {
    const int32_t crate = Crate(kX);
    const int32_t loose = Crate(kX + 1000.0f);
    ASSERT_EQ(loose, 1);
    BodyDescription d{};
    d.position = {kX, kY, kZ};
    d.mass = 10.0f;
    d.inertia = Mat3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    d.mesh = &cube.mesh;
    ASSERT_EQ(AddPhysicsBody(d), 0);
    SetPhysicsObjectEntity(0, crate);
    const Vec3 top = {kX, kY + 32.0f, kZ};
    const struct {
        int32_t kind, a;
    } skipped[] = {{kTraceBodyEntities, 7}, {kTraceBodyEntities, -1}, {kTraceEntities, -3},
                   {kTraceEntities, 5000}, {kTraceCharacters, 0}, {static_cast<int32_t>(kTraceCharacterSecondModel), 0}};
    int segment = 0;
    for (const auto& s : skipped) Hit(segment++, s.kind, s.a, top);
    Hit(segment++, kTraceEntities, loose, top);       // no body: the pass ends here
    Hit(segment++, kTraceBodyEntities, 0, top);       // never reached
    CutTracedObjects();
    EXPECT_EQ(Own(crate), nullptr);
    EXPECT_EQ(Own(loose), nullptr);

    // A non-finite hit point cuts nothing; a count past the record is held to its 16 segments.
    ClearTrace();
    Hit(0, kTraceBodyEntities, 0, {kX, std::nanf(""), kZ});
    CutTracedObjects();
    EXPECT_EQ(Own(crate), nullptr);
    ClearTrace();
    Hit(0, kTraceBodyEntities, 0, top);
    SharedTrace.count = 99;
    CutTracedObjects();
    ASSERT_NE(Own(crate), nullptr);
}

// A character model of boxes in one model object: each box's vertices in vertex group `group`
// and its faces with `flags` (low half) and `high` (flag bits 16 to 31).
struct PartBox {
    float lo[3], hi[3];
    uint16_t group;
    uint32_t flags;
    uint16_t high;
};
std::vector<uint8_t> CharacterFile(std::initializer_list<PartBox> boxes, bool dropFirstFace = false) {
    kdata::ModelObjectDesc object;
    for (const PartBox& b : boxes) {
        const kdata::ModelObjectDesc box = kdata::BoxObject({b.lo[0], b.lo[1], b.lo[2]}, {b.hi[0], b.hi[1], b.hi[2]});
        const uint32_t first = static_cast<uint32_t>(object.positions.size());
        for (const auto& p : box.positions) {
            object.positions.push_back(p);
            object.vertexObjects.push_back(b.group);
        }
        for (size_t f = (dropFirstFace && first == 0) ? 1 : 0; f < box.faces.size(); ++f) {
            object.faces.push_back({box.faces[f][0] + first, box.faces[f][1] + first, box.faces[f][2] + first});
            object.faceFlags.push_back(b.flags);
            object.faceFlagsHigh.push_back(b.high);
            object.uvs1.push_back({0, 1, 1, 0, 0, 0, 1, 1});
        }
    }
    object.faceTextures.assign(object.faces.size(), 0);
    object.objectNames = {"body", "head"};
    object.objectGroups = {{0, 0, 0}, {0, 0, 0}};
    object.objectWords = {0xFFFF, 0};
    kdata::ModelFileDesc file;
    file.objects = {object};
    return kdata::ModelFile(file);
}

// A still stance: every part at rest from the first frame to the last.
std::vector<uint8_t> StandTrack() {
    kdata::TrackFileDesc track;
    track.lastFrame = 10;
    for (const char* name : {"body", "head"}) {
        kdata::TrackObjectDesc object;
        object.name = name;
        for (int frame : {0, 10}) {
            kdata::TrackKeyDesc key;
            key.frame = frame;
            key.values = {0, 0, 0, 0, 0, 0, 1, 1, 1};
            object.keys.push_back(key);
        }
        track.objects.push_back(object);
    }
    return kdata::TrackFile(track);
}

class CharacterCuts : public TracedCuts {
protected:
    void SetUp() override {
        TracedCuts::SetUp();
        dir.Write("data/tracks/characters/stand.trk", StandTrack());
        savedCharacters = CharacterCount;
        CharacterCount = 0;
    }
    void TearDown() override {
        ReleaseCharacterModels();
        CharacterTypes[kType] = CharacterType{};
        Characters[0] = Character{};
        CharacterCount = savedCharacters;
        TracedCuts::TearDown();
    }
    CharacterType& Type(const char* file) {
        CharacterType& t = CharacterTypes[kType];
        t = CharacterType{};
        std::snprintf(t.name, sizeof t.name, "cut_test");
        t.model = file;
        t.tracks[0] = "stand.trk";
        return t;
    }
    static constexpr int kType = 9;
    int32_t savedCharacters = 0;
};

// The body (group 0) can be cut; the helmet (flag 0x10) moves to the second model set; the
// badge (a variant part, flag bits 16-31) stays in the first model but is never cut.
constexpr PartBox kBody = {{-20, 0, -25}, {20, 50, 25}, 0, 0, 0};
constexpr PartBox kHelmet = {{-10, 51, -10}, {10, 76, 10}, 1, 0x10, 0};
constexpr PartBox kBadge = {{-6, 30, 25.5f}, {6, 42, 27.5f}, 0, 0, 1};

TEST_F(CharacterCuts, TheLoadSplitsOffTheNeverCutFacesAndACutKeepsThem) {
    dir.Write("data/models/characters/guard.cmf", CharacterFile({kBody, kBadge, kHelmet}));
    CharacterType& type = Type("guard.cmf");
    LoadCharacterTypeModel(type);
    ASSERT_EQ(type.faceLinkResult, 1);
    ASSERT_EQ(type.modelSet.modelCount, 1u);
    const Model& first = *type.modelSet.models[0];
    EXPECT_EQ(first.faceCount, 24u);
    EXPECT_EQ(first.vertexCount, 16u);
    EXPECT_EQ(first.markedFaceCount, 12u);
    for (uint32_t f = 0; f < first.faceCount; ++f)
        EXPECT_EQ((first.faces[f].flags & kFaceNeverCut) != 0, (first.faces[f].flags >> 16) != 0) << f;
    EXPECT_TRUE(IsClosed(first));
    ASSERT_EQ(type.secondModelSet.modelCount, 1u);
    const Model& second = *type.secondModelSet.models[0];
    EXPECT_EQ(second.faceCount, 12u);
    EXPECT_EQ(second.vertexCount, 8u);
    EXPECT_NE(second.faceUvs1, nullptr);
    EXPECT_TRUE(IsClosed(second));
    for (uint32_t v = 0; v < second.vertexCount; ++v) {
        EXPECT_EQ(second.vertexObjects[v], 1);
        EXPECT_GE(second.restPositions[v].y, 51.0f);
    }
    EXPECT_EQ(second.objectFirstVertex[1], 0u);  // the helmet's run starts the model

    // A trace hit on the body's front cuts the character's own copy; the badge stays whole.
    Character& c = Characters[0];
    c = Character{};
    c.typeRecord = &type;
    c.type = kType;
    c.aiState = 1;
    c.scale = c.spawnScale = 1.0f;
    c.position = {kX, kY, kZ};
    CharacterCount = 1;
    Model* model = type.modelSet.models[0];
    PoseCharacter(c, model);
    // A face of the body's side farthest along x, and the middle of that side (posing may
    // turn the model about its height).
    float side = 0.0f;
    for (uint32_t v = 0; v < model->vertexCount; ++v) side = std::max(side, std::fabs(model->positions[v].x));
    uint32_t front = first.faceCount;
    float sign = 1.0f;
    for (uint32_t f = 0; f < first.faceCount && front == first.faceCount; ++f) {
        const ModelFace& face = first.faces[f];
        bool onSide = !(face.flags & kFaceNeverCut);
        for (uint16_t k : face.corners) onSide = onSide && std::fabs(std::fabs(model->positions[k].x) - side) < 0.01f;
        if (onSide) {
            front = f;
            sign = model->positions[face.corners[0]].x < 0.0f ? -1.0f : 1.0f;
        }
    }
    ASSERT_LT(front, first.faceCount);
    const Vec3 centre = {sign * side, 25.0f, 0.0f};
    // The multi-segment trace of the scripts: the face it hit is in HitD (HitE stays 0 for a
    // character), and the cut maps the point through that face.
    const auto savedTrace = std::make_unique<TraceRecord>(SharedTrace);
    SharedTrace.count = 4;
    for (int k = 0; k < 4; ++k) {
        const Vec3 far = {kX + 5000.0f, kY + 5000.0f, kZ + 5000.0f + float(k)};
        SharedTrace.segments[k].start = SharedTrace.segments[k].end = far;
    }
    TraceSegmentRecord& s = SharedTrace.segments[3];
    s.start = {kX + centre.x + sign * 200.0f, kY + centre.y, kZ + centre.z};
    s.end = {kX, kY + centre.y, kZ};
    SetEngineFloat(EngineVarIndexes.curChar, -1.0f);  // no character is the tracer's own
    ASSERT_TRUE(TraceSegments(SharedTrace, kTraceCharacters));
    ASSERT_EQ(s.hitKind, static_cast<int32_t>(kTraceCharacters));
    ASSERT_EQ(s.hitA, 0);
    EXPECT_EQ(s.hitE, 0);
    ASSERT_GE(s.hitD, 0);
    ASSERT_LT(s.hitD, static_cast<int32_t>(first.faceCount));
    EXPECT_NEAR(s.hitPoint.x, kX + centre.x, 0.01f);
    for (uint16_t k : first.faces[s.hitD].corners)  // a face of that side
        EXPECT_NEAR(std::fabs(model->positions[k].x), side, 0.01f);
    // With levels of detail on, a type without a model at distance 150 (step 100: level 1)
    // is not cut; with one level, level 1 is clamped to it.
    const RenderVarsRecord savedRender = RenderVars;
    const float savedFactor = DetailDistanceFactor;
    RenderVars.mlods = 1;
    RenderVars.mdetail = 0;
    DetailDistanceFactor = 1.0f;
    type.modelSet.modelCount = 2;
    EXPECT_FALSE(MakeBoolDamage(0, 3, false));
    EXPECT_EQ(c.privateModels.models[0], nullptr);
    type.modelSet.modelCount = 1;
    // The face is HitD's: a face past the model there refuses the cut whatever HitE holds.
    const int32_t traced = s.hitD;
    s.hitD = static_cast<int32_t>(first.faceCount);
    s.hitE = traced;
    EXPECT_FALSE(MakeBoolDamage(0, 3, false));
    EXPECT_EQ(c.privateModels.models[0], nullptr);
    s.hitD = traced;
    s.hitE = 0;
    const bool cut = MakeBoolDamage(0, 3, false);
    RenderVars = savedRender;
    DetailDistanceFactor = savedFactor;
    ASSERT_TRUE(cut);
    Model* own = c.privateModels.models[0];
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, model);
    EXPECT_TRUE(IsClosed(*own));
    EXPECT_GT(own->faceCount, first.faceCount);
    // The knife (half size 30 x 0.7) takes a 21 deep pit of 42 x 42 out of the body's side;
    // the badge keeps its volume.
    EXPECT_NEAR(std::fabs(Volume(*own)), 40.0 * 50.0 * 50.0 - 21.0 * 42.0 * 42.0 + 12.0 * 12.0 * 2.0, 20.0);
    uint32_t neverCut = 0;
    for (uint32_t f = 0; f < own->faceCount; ++f) neverCut += (own->faces[f].flags & kFaceNeverCut) ? 1 : 0;
    EXPECT_EQ(neverCut, 12u);
    EXPECT_EQ(first.faceCount, 24u);  // the type's model stays whole

    // Hits the cut must refuse: the second model's kind, another character, a face past the
    // model's, a segment outside the record.
    const struct {
        int32_t kind, a, face, segment;
    } refused[] = {{static_cast<int32_t>(kTraceCharacterSecondModel), 0, 0, 3},
                   {static_cast<int32_t>(kTraceCharacters), 1, 0, 3},
                   {static_cast<int32_t>(kTraceCharacters), 0, static_cast<int32_t>(own->faceCount), 3},
                   {static_cast<int32_t>(kTraceCharacters), 0, -1, 3},
                   {static_cast<int32_t>(kTraceCharacters), 0, 0, 16},
                   {static_cast<int32_t>(kTraceCharacters), 0, 0, -1}};
    const uint32_t faces = own->faceCount;
    for (const auto& r : refused) {
        s.hitKind = r.kind;
        s.hitA = r.a;
        s.hitD = r.face;
        EXPECT_FALSE(MakeBoolDamage(0, r.segment, false)) << r.kind << " " << r.a << " " << r.face << " " << r.segment;
    }
    EXPECT_EQ(own->faceCount, faces);
    SharedTrace = *savedTrace;
}

TEST_F(CharacterCuts, ModelsWithoutNeverCutFacesAreNotCutReadyAndOpenOnesHalt) {
    dir.Write("data/models/characters/plain.cmf", CharacterFile({kBody, kBadge}));
    CharacterType& plain = Type("plain.cmf");
    LoadCharacterTypeModel(plain);
    EXPECT_EQ(plain.faceLinkResult, 0);
    EXPECT_EQ(plain.secondModelSet.modelCount, 0u);
    EXPECT_EQ(plain.modelSet.models[0]->faceCount, 24u);
    ReleaseCharacterModels();

    // The body box lacks its first triangle: its neighbour, face 0 now, has an open side.
    dir.Write("data/models/characters/open.cmf", CharacterFile({kBody, kHelmet}, true));
    CharacterType& open = Type("open.cmf");
    EXPECT_HALT(LoadCharacterTypeModel(open), "Unlinked/douplicated face found in model 'open.cmf', face = 0");
}

} // namespace
