// Bodies against sector geometry: the push-out of a body that went into a ledge or a spike,
// crates settling on an indoor floor and riding a rising one, and the sector pass's time.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "core/core.h"
#include "sim/physics_local.h"
#include "sim/sim.h"
#include "world/world.h"
#include "box_mesh.h"
#include "world/loaded_sectors.h"

namespace {

using phys::Add;
using phys::Cross;
using phys::Scale;
using phys::Sub;

constexpr float kDt = 0.02f;
constexpr Vec3 kOrigin{100000.0f + 256.0f, 2000.0f, 100000.0f + 256.0f};

// Sector 0, placed at kOrigin: polygons given by their corners relative to the origin, each
// facing the side from which its corners run clockwise. Faces may belong to sector group 1
// (global group 7).
struct PolySector {
    std::vector<Vec3> positions;
    std::vector<SectorFace> faces;
    std::vector<uint16_t> subsectorFaces;

    void Add(std::initializer_list<Vec3> corners, bool grouped = false) {
        SectorFace f{};
        const uint16_t first = static_cast<uint16_t>(positions.size());
        uint16_t k = 0;
        for (const Vec3& c : corners) {
            positions.push_back(c);
            f.corners[k] = static_cast<uint16_t>(first + k);
            ++k;
        }
        if (k == 3) f.corners[3] = f.corners[2];
        const Vec3 a = positions[f.corners[0]], b = positions[f.corners[1]], c = positions[f.corners[2]];
        f.normal = Cross(Sub(c, a), Sub(b, a));
        f.normal = Scale(f.normal, 1.0f / phys::Length(f.normal));
        f.flags = grouped ? (1u << 24) : 0u;
        subsectorFaces.push_back(static_cast<uint16_t>(faces.size()));
        faces.push_back(f);
    }
    void Place() {
        Sector& s = Sectors[0];
        s = Sector{};
        s.vertexCount = static_cast<int32_t>(positions.size());
        s.faceCount = static_cast<int32_t>(faces.size());
        s.positions = positions.data();
        s.faces = faces.data();
        SectorBox box{1e9f, -1e9f, 1e9f, -1e9f, 1e9f, -1e9f};
        for (const Vec3& p : positions) {
            box.minX = std::min(box.minX, p.x - 64.0f), box.maxX = std::max(box.maxX, p.x + 64.0f);
            box.minY = std::min(box.minY, p.y - 64.0f), box.maxY = std::max(box.maxY, p.y + 512.0f);
            box.minZ = std::min(box.minZ, p.z - 64.0f), box.maxZ = std::max(box.maxZ, p.z + 64.0f);
        }
        s.box = box;
        s.subsectorCount = 1;
        s.subsectors[0].box = box;
        s.subsectors[0].faces = subsectorFaces.data();
        s.subsectors[0].faceCount = static_cast<int32_t>(subsectorFaces.size());
        s.groupCount = 2;
        s.groups[1].globalNumber = 7;
        SectorCount = 1;
        SectorFiles.count = 1;
        SectorFiles.files[0].firstSector = 0;
        SectorFiles.files[0].sectorCount = 1;
        AddMapSectorObject(1, 0, kOrigin.x, kOrigin.y, kOrigin.z, 0, 0.0f, 0, 0);
    }
    // As the sector build lists them: the faces of group 1 in the group's own list (with its
    // box), the rest in the subsector's.
    std::vector<uint16_t> groupFaces, groupVertices;
    void PlaceGroupApart() {
        Place();
        Sector& s = Sectors[0];
        subsectorFaces.clear();
        groupFaces.clear();
        groupVertices.clear();
        for (size_t f = 0; f < faces.size(); ++f) {
            if (faces[f].flags >> 24) {
                groupFaces.push_back(static_cast<uint16_t>(f));
                for (uint16_t c : faces[f].corners)
                    if (std::find(groupVertices.begin(), groupVertices.end(), c) == groupVertices.end())
                        groupVertices.push_back(c);
            } else {
                subsectorFaces.push_back(static_cast<uint16_t>(f));
            }
        }
        s.subsectors[0].faces = subsectorFaces.data();
        s.subsectors[0].faceCount = static_cast<int32_t>(subsectorFaces.size());
        s.groups[1].faces = groupFaces.data();
        s.groups[1].faceCount = static_cast<int32_t>(groupFaces.size());
        s.groups[1].vertices = groupVertices.data();
        s.groups[1].vertexCount = static_cast<int32_t>(groupVertices.size());
        CalcGroupBox(s, s.groups[1]);
    }
};

class PhysicsSectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsurePhysics();
        ResetPhysicsBodies();
        std::fill(std::begin(TerrainTextureIndex), std::end(TerrainTextureIndex), kNoTerrainTexture);
        std::memset(SectorMarkers, 0xFF, sizeof SectorMarkers);  // no decoration anywhere
        CharacterCount = 0;
        RequestPhysicsStep();  // no character colliders
        DebugVars.physics = 1;
    }
    void TearDown() override {
        DebugVars.physics = 0;
        SetPhysicsSleep(1);
        ResetPhysicsBodies();
        ClearPlacedContent();
        ClearSectorFiles();
        Sectors[0] = Sector{};
        SectorCount = 0;
        std::memset(SectorMarkers, 0, sizeof SectorMarkers);
    }
    static PhysicsBody& Body(int i) { return PhysicsWorldInstance.bodies[i]; }
    static BodyState& State(int i) { return Body(i).states[Body(i).currentSlot]; }
    // A body of `mesh`, a cube of half size `half`, still at `at`.
    static int32_t AddBody(const Mesh& mesh, const Vec3& at, float half = 32.0f) {
        BodyDescription d{};
        d.position = at;
        d.mass = 20.0f;
        d.elasticity = 0.0f;
        d.friction = 0.6f;
        const float arm = half / 128.0f;
        const float i = d.mass / 3.0f * 2.0f * arm * arm;
        d.inertia = Mat3{{i, 0, 0, 0, i, 0, 0, 0, i}};
        d.mesh = &mesh;
        return AddPhysicsBody(d);
    }
    // The push-out alone, for body 0 standing still where it is.
    static void PushOut() {
        PhysicsBody& body = Body(0);
        phys::StepColliderInputs.count = 0;
        GatherBodyWorldSurfaces(body, kDt);
        phys::TransformShape(body, body.currentSlot, 1 | 4 | 8);
        PushOutPenetrations(body);
    }
    PolySector sector;
};

void ExpectNear(const Vec3& a, const Vec3& b, float tolerance, int tag) {
    EXPECT_NEAR(a.x, b.x, tolerance) << tag;
    EXPECT_NEAR(a.y, b.y, tolerance) << tag;
    EXPECT_NEAR(a.z, b.z, tolerance) << tag;
}

// A ledge: a floor ending at x = 0 with a wall face going down from its edge, both 2000 long
// in z; their shared edge's normal points up and out at 45 degrees.
void BuildLedge(PolySector& s) {
    constexpr float w = 1000.0f, h = 1000.0f, l = 1000.0f;
    s.Add({{-w, 0, -l}, {0, 0, -l}, {0, 0, l}, {-w, 0, l}});
    s.Add({{0, 0, -l}, {0, -h, -l}, {0, -h, l}, {0, 0, l}});
}

// A cube of half size 32 turned so that one edge runs across the ledge edge, square to it, and
// faces it (that edge's normal is the ledge edge's, negated): the cube's nearest point to the
// ledge is the middle of that edge, 32·√2 from its centre.
struct TurnedCube {
    test::BoxMesh box{32.0f, 32.0f, 32.0f};
    TurnedCube() {
        const float c = std::sqrt(0.5f);
        for (uint32_t v = 0; v < box.mesh.vertexCount; ++v) {
            const Vec3 p = box.mesh.positions[v];
            const Vec3 q{p.x, c * (p.y - p.z), c * (p.y + p.z)};             // 45 degrees about x
            box.mesh.positions[v] = {c * (q.x + q.y), c * (q.y - q.x), q.z};  // -45 degrees about z
        }
        MeshCalcFaceNormals(box.mesh);
        MeshBuildEdges(box.mesh);
    }
};

// No corner of the cube lies inside the ledge and no segment from its centre to a corner
// crosses a ledge face; only the edge pass finds the crossing and takes the body back out by
// exactly its depth along the ledge edge's normal.
TEST_F(PhysicsSectorTest, AnEdgeCrossingALedgeEdgeIsPushedOutAlongItsNormal) {
    BuildLedge(sector);
    sector.Place();
    TurnedCube cube;
    const Vec3 n{std::sqrt(0.5f), std::sqrt(0.5f), 0.0f};
    const float reach = 32.0f * std::sqrt(2.0f);
    for (const float depth : {3.0f, 9.0f, -2.0f}) {
        ResetPhysicsBodies();
        const Vec3 at = Add(Add(kOrigin, {0.0f, 0.0f, 40.0f}), Scale(n, reach - depth));
        ASSERT_EQ(AddBody(cube.box.mesh, at), 0);
        PushOut();
        ASSERT_GT(phys::PhysicsScratchMesh.faceCount, 1u) << "the ledge was not gathered";
        ExpectNear(State(0).position, depth > 0.0f ? Add(at, Scale(n, depth)) : at, 0.01f, int(depth));
    }
}

// Two cubes of half size 32 side by side in one shape, 32 apart: vertex group 0 around
// (-48, 0, 0) and group 1 around (48, 0, 0).
struct TwoCubeMesh {
    Mesh mesh;
    TwoCubeMesh() {
        MeshInit(mesh);
        mesh.vertexCount = 16;
        mesh.faceCount = 12;
        mesh.edgeCount = 48;
        mesh.groupCount = 2;
        MeshAlloc(mesh, EngineMemory, MeshAllocBasic | MeshAllocVertexGroups | MeshAllocGroups);
        MeshClearCounts(mesh);
        mesh.groupCount = 2;
        const uint32_t quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                      {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (uint32_t g = 0; g < 2; ++g) {
            const Vec3 centre{g == 0 ? -48.0f : 48.0f, 0.0f, 0.0f};
            for (int i = 0; i < 8; ++i) {
                const uint32_t v = MeshAddVertex(mesh, Add(centre, {(i & 1) ? 32.0f : -32.0f, (i & 2) ? 32.0f : -32.0f,
                                                                    (i & 4) ? 32.0f : -32.0f}));
                mesh.vertexGroups[v] = g;
            }
            for (int k = 0; k < 3; ++k) mesh.groups[g].words[k] = std::bit_cast<uint32_t>((&centre.x)[k]);
            for (const auto& q : quads) {
                const uint32_t o = g * 8;
                const Vec3 a = mesh.positions[o + q[0]], b = mesh.positions[o + q[1]], c = mesh.positions[o + q[2]];
                const Vec3 n = Cross(Sub(c, a), Sub(b, a));
                const bool outward = phys::Dot(n, Sub(Scale(Add(a, c), 0.5f), centre)) > 0.0f;
                const uint32_t f = outward ? MeshAddFace(mesh, o + q[0], o + q[1], o + q[2], o + q[3])
                                           : MeshAddFace(mesh, o + q[3], o + q[2], o + q[1], o + q[0]);
                mesh.faceFlags[f] = MeshFaceQuad;
            }
        }
        MeshCalcFaceNormals(mesh);
        MeshBuildEdges(mesh);
    }
    ~TwoCubeMesh() { MeshFree(mesh); }
};

// A narrow spike pokes its tip 6 units up into one cube of a two-group body. Only the pass of
// world vertices against the group's own faces finds it, and it lifts the body by the tip's
// depth under either cube — group 0's leaf tests only group 0's faces, like any other leaf.
TEST_F(PhysicsSectorTest, ASpikeInEitherGroupOfATwoGroupBodyLiftsItOut) {
    TwoCubeMesh shape;
    for (const float side : {-48.0f, 48.0f}) {
        ResetPhysicsBodies();
        ClearPlacedContent();
        sector = PolySector{};
        const Vec3 b[4] = {{10, -100, -10}, {10, -100, 10}, {-10, -100, 10}, {-10, -100, -10}};
        for (int k = 0; k < 4; ++k) sector.Add({{0, 0, 0}, b[k], b[(k + 1) % 4]});
        sector.Place();
        const Vec3 at{kOrigin.x - side, kOrigin.y + 32.0f - 6.0f, kOrigin.z};
        ASSERT_EQ(AddBody(shape.mesh, at), 0);
        ASSERT_EQ(Body(0).shape->root.childCount, 2);
        PushOut();
        ASSERT_GE(phys::PhysicsScratchMesh.faceCount, 3u);  // the spike's sides that face the body
        ExpectNear(State(0).position, {at.x, at.y + 6.0f, at.z}, 0.01f, int(side));
    }
}

// A room's floor, 4000 wide, at the origin's height, in sector group 1 when `grouped`.
void BuildFloor(PolySector& s, bool grouped) {
    constexpr float h = 2000.0f;
    s.Add({{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}}, grouped);
}

// Crates dropped onto a room's floor land on it, come to rest at their half height (the
// contact tolerance allows 1.5 more), upright and where they fell, and sleep.
TEST_F(PhysicsSectorTest, ACrateDroppedOntoAnIndoorFloorRestsOnItAndSleeps) {
    BuildFloor(sector, false);
    sector.Place();
    for (const float half : {32.0f, 64.0f}) {
        ResetPhysicsBodies();
        test::BoxMesh crate{half, half, half};
        ASSERT_EQ(AddBody(crate.mesh, {kOrigin.x, kOrigin.y + half + 150.0f, kOrigin.z - 300.0f}, half), 0);
        for (int f = 0; f < 400 && !(Body(0).flags & kBodyAsleep); ++f) StepPhysicsWorld(kDt);
        EXPECT_TRUE(Body(0).flags & kBodyAsleep) << half;
        EXPECT_TRUE(Body(0).resting) << half;
        EXPECT_GE(State(0).position.y, kOrigin.y + half - 0.1f) << half;
        EXPECT_LE(State(0).position.y, kOrigin.y + half + 1.5f) << half;
        EXPECT_NEAR(State(0).position.x, kOrigin.x, 1.0f) << half;
        EXPECT_NEAR(State(0).position.z, kOrigin.z - 300.0f, 1.0f) << half;
        EXPECT_NEAR(State(0).orientation.m[4], 1.0f, 0.01f) << half;
    }
}

// A lift's floor (a sector group) rises 100 units under an awake crate, 2 units a frame: the
// crate rides up on it, never sinking into it nor thrown off it, and sleeps on it once it
// stops. Grid linking finds the group the crate stands on.
TEST_F(PhysicsSectorTest, ACrateRidesARisingGroupFloorAndSleepsWhenItStops) {
    BuildFloor(sector, true);
    sector.Place();
    test::BoxMesh crate{64.0f, 64.0f, 64.0f};
    ASSERT_EQ(AddBody(crate.mesh, {kOrigin.x, kOrigin.y + 70.0f, kOrigin.z}, 64.0f), 0);
    for (int f = 0; f < 60; ++f) StepPhysicsWorld(kDt);
    LinkBodyToGrid(0);
    EXPECT_EQ(PhysicsBodies.bodies[0].sector, 0);
    EXPECT_EQ(PhysicsBodies.bodies[0].floorGroup, 7);

    SetPhysicsSleep(0);
    float floor = 0.0f;
    for (int f = 0; f < 50; ++f) {
        floor += 2.0f;
        for (Vec3& p : sector.positions) p.y = floor;
        StepPhysicsWorld(kDt);
        const float bottom = State(0).position.y - 64.0f - kOrigin.y;
        EXPECT_GE(bottom, floor - 2.1f) << f;
        EXPECT_LE(bottom, floor + 3.5f) << f;
    }
    SetPhysicsSleep(1);
    for (int f = 0; f < 100; ++f) StepPhysicsWorld(kDt);
    EXPECT_TRUE(Body(0).flags & kBodyAsleep);
    EXPECT_GE(State(0).position.y, kOrigin.y + floor + 64.0f - 0.1f);
    EXPECT_LE(State(0).position.y, kOrigin.y + floor + 64.0f + 1.5f);
    EXPECT_NEAR(State(0).position.x, kOrigin.x, 1.0f);
    EXPECT_NEAR(State(0).position.z, kOrigin.z, 1.0f);
}

// Grid linking puts a body in the sector whose face lies below it, a pool's water face (liquid
// material) as well as a floor; beyond the room's floor it is outside every sector.
TEST_F(PhysicsSectorTest, GridLinkingFindsTheSectorBelowABodyOverItsPool) {
    BuildFloor(sector, false);
    sector.Add({{-256, 48, -256}, {256, 48, -256}, {256, 48, 256}, {-256, 48, 256}});
    sector.faces.back().flags |= 7u << 8;
    sector.Place();
    test::BoxMesh crate{32.0f, 32.0f, 32.0f};
    const struct {
        float x;
        int32_t sector;
    } cases[] = {{0.0f, 0}, {1000.0f, 0}, {2500.0f, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        ResetPhysicsBodies();
        ASSERT_EQ(AddBody(crate.mesh, Add(kOrigin, {c.x, 300.0f, 0.0f})), 0);
        StepPhysicsWorld(kDt);
        LinkBodyToGrid(0);
        EXPECT_EQ(PhysicsBodies.bodies[0].sector, c.sector);
        EXPECT_EQ(PhysicsBodies.bodies[0].floorGroup, 0);
    }
}

// The step meets a group's faces, which the sector build lists in the group alone, as the
// group stood when the step was requested: the frame's actions may move the group while the
// step runs on the worker. A floor lowered after the request holds the crate up until the next
// request; then the crate falls onto it where it now stands.
TEST_F(PhysicsSectorTest, TheStepMeetsAGroupFloorAsItStoodAtTheRequest) {
    BuildFloor(sector, true);
    sector.PlaceGroupApart();
    test::BoxMesh crate{64.0f, 64.0f, 64.0f};
    ASSERT_EQ(AddBody(crate.mesh, {kOrigin.x, kOrigin.y + 70.0f, kOrigin.z}, 64.0f), 0);
    SetPhysicsSleep(0);
    RequestPhysicsStep();
    for (int f = 0; f < 60; ++f) StepPhysicsWorld(kDt);
    EXPECT_NEAR(State(0).position.y, kOrigin.y + 64.0f, 1.5f);

    for (Vec3& p : sector.positions) p.y -= 200.0f;
    CalcGroupBox(Sectors[0], Sectors[0].groups[1]);
    for (int f = 0; f < 20; ++f) StepPhysicsWorld(kDt);
    EXPECT_NEAR(State(0).position.y, kOrigin.y + 64.0f, 1.5f);

    RequestPhysicsStep();
    for (int f = 0; f < 60; ++f) StepPhysicsWorld(kDt);
    EXPECT_NEAR(State(0).position.y, kOrigin.y - 200.0f + 64.0f, 1.5f);
}

// Every group face of an area stops a body, however many groups and faces the area has: a
// crate dropped onto a floor of the last group of 600 (twelve pieces of 50 one-tile groups),
// and onto the far corner of one group of 5,184 tiles, rests on it.
TEST_F(PhysicsSectorTest, TheStepMeetsTheFacesOfEveryGroupOfALargeArea) {
    constexpr float kX = 100000.0f, kZ = 100000.0f;
    struct Case {
        int pieces, groups, tilesAlong;  // per piece, per group (a square of tiles)
        float tile;
    };
    for (const Case c : {Case{12, 50, 1, 100.0f}, Case{1, 1, 72, 32.0f}}) {
        SCOPED_TRACE(c.pieces);
        kdata::CsfFile file;
        float lastX = 0.0f, lastZ = 0.0f;  // the middle of the last tile
        for (int p = 0; p < c.pieces; ++p) {
            kdata::CsfPiece piece;
            piece.name = "piece" + std::to_string(p);
            piece.groups.resize(static_cast<size_t>(c.groups));
            for (int g = 0; g < c.groups; ++g) {
                piece.groups[static_cast<size_t>(g)].name = "tile" + std::to_string(g);
                const float x0 = kX + static_cast<float>(g % 10) * c.tile * c.tilesAlong;
                const float z0 = kZ + static_cast<float>(p * 5 + g / 10) * c.tile * c.tilesAlong;
                for (int j = 0; j < c.tilesAlong; ++j) {
                    for (int i = 0; i < c.tilesAlong; ++i) {
                        const float x = x0 + static_cast<float>(i) * c.tile, z = z0 + static_cast<float>(j) * c.tile;
                        test::AddCsfFloor(piece, 0.0f, x, x + c.tile, z, z + c.tile, static_cast<uint32_t>(g + 1));
                        lastX = x + c.tile / 2;
                        lastZ = z + c.tile / 2;
                    }
                }
            }
            file.pieces.push_back(piece);
        }
        test::LoadSectorPieces(file, static_cast<int32_t>(kX / 16384), static_cast<int32_t>(kZ / 16384));
        ResetPhysicsBodies();
        test::BoxMesh crate{32.0f, 32.0f, 32.0f};
        ASSERT_EQ(AddBody(crate.mesh, {lastX - 16.0f, 100.0f, lastZ - 16.0f}), 0);
        RequestPhysicsStep();
        for (int f = 0; f < 150; ++f) StepPhysicsWorld(kDt);
        EXPECT_NEAR(State(0).position.y, 32.0f, 1.5f);
        ResetPhysicsBodies();
        test::ReleaseSectorPieces();
    }
}

// A mover that walks into a crate's side is set back out of it and pushes the crate away
// through its centre, waking it; a crate an effect object made is not pushed. (With friction
// a single push is spent within the step; a walking player pushes on every move.)
TEST_F(PhysicsSectorTest, AMoverWalkingIntoACratePushesItAwayUnlessAnEffectMadeIt) {
    BuildFloor(sector, false);
    sector.Place();
    test::BoxMesh crate{64.0f, 64.0f, 64.0f};
    for (const bool fromEffect : {false, true}) {
        ResetPhysicsBodies();
        ASSERT_EQ(AddBody(crate.mesh, {kOrigin.x, kOrigin.y + 64.0f, kOrigin.z}, 64.0f), 0);
        Body(0).shape->friction = 0.0f;  // one push would not outlast the floor's friction
        if (fromEffect) SetBodyFlags(0, kBodyFromEffect);
        SetBodyFlags(0, kBodyAsleep);
        StepPhysicsWorld(kDt);
        ClipContextMain.ownBody = -1;
        Vec3 mover{kOrigin.x - 64.0f - 50.0f, kOrigin.y, kOrigin.z};  // 10 units into the west side
        CollectClipSurfaces(ClipContextMain, mover.x, mover.y, mover.z, 0, 256.0f, 0x40000004u);
        MoveWithCollision(ClipContextMain, mover, 60.0f, 240.0f, 74.0f);
        EXPECT_NEAR(mover.x, kOrigin.x - 64.0f - 60.0f, 0.01f) << fromEffect;
        StepPhysicsWorld(kDt);
        if (fromEffect) {
            EXPECT_TRUE(Body(0).flags & kBodyAsleep);
            EXPECT_EQ(State(0).velocity.x, 0.0f);
        } else {
            EXPECT_FALSE(Body(0).flags & kBodyAsleep);
            EXPECT_GT(State(0).velocity.x, 0.0f);
            EXPECT_GT(State(0).position.x, kOrigin.x);
            EXPECT_NEAR(State(0).velocity.z, 0.0f, 1e-4f);
        }
    }
}

// A sector locked with "sc.lock" is out of the world for whatever moves or looks, as it is
// for the renderer: no surface is gathered from it, neither trace hits it, no spawn floor is
// found on it, a mover under its floor is not lifted onto it and a crate falls through it.
TEST_F(PhysicsSectorTest, ALockedSectorIsNeitherGatheredNorTracedNorStoodOn) {
    BuildFloor(sector, true);
    sector.Place();
    test::BoxMesh crate{32.0f, 32.0f, 32.0f};
    const Vec3 above = Add(kOrigin, {10.0f, 100.0f, 10.0f}), below = Add(kOrigin, {10.0f, -100.0f, 10.0f});
    for (const int32_t lock : {0, 1}) {
        SCOPED_TRACE(lock);
        const bool solid = lock == 0;
        Sectors[0].lockWord = lock;
        ResetPhysicsBodies();

        ClipContextMain.ownBody = -1;
        CollectClipSurfaces(ClipContextMain, above.x, above.y, above.z, 0, 256.0f, 0x40000004u);
        EXPECT_EQ(ClipContextMain.surfaceCount, solid ? 1 : 0);
        Vec3 mover = Add(kOrigin, {10.0f, -20.0f, 10.0f});
        CollectClipSurfaces(ClipContextMain, mover.x, mover.y, mover.z, 0, 256.0f, 0x40000004u);
        MoveWithCollision(ClipContextMain, mover, 32.0f, 240.0f, 74.0f);
        EXPECT_NEAR(mover.y, kOrigin.y - (solid ? 0.0f : 20.0f), 0.01f);

        SharedTrace.count = 1;
        SharedTrace.segments[0].start = above;
        SharedTrace.segments[0].end = below;
        TraceSegment(SharedTrace, kTraceSectors);
        EXPECT_EQ(SharedTrace.segments[0].hitKind, solid ? int32_t(kTraceSectors) : kTraceNothing);
        SharedTrace.count = 2;
        for (int k = 0; k < 2; ++k) {
            SharedTrace.segments[k].start = Add(above, {50.0f * float(k), 0.0f, 0.0f});
            SharedTrace.segments[k].end = Add(below, {50.0f * float(k), 0.0f, 0.0f});
        }
        TraceSegments(SharedTrace, kTraceSectors);
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(SharedTrace.segments[k].hitKind, solid ? int32_t(kTraceSectors) : kTraceNothing) << k;
        int32_t floorSector = 0, floorGroup = 0;
        EXPECT_EQ(TraceFloor(above, floorSector, floorGroup), solid);
        EXPECT_EQ(floorGroup, solid ? 7 : 0);

        ASSERT_EQ(AddBody(crate.mesh, above), 0);
        for (int f = 0; f < 30; ++f) StepPhysicsWorld(kDt);
        if (solid) {
            EXPECT_NEAR(State(0).position.y, kOrigin.y + 32.0f, 1.5f);
        } else {
            EXPECT_LT(State(0).position.y, kOrigin.y - 100.0f);
        }
    }
}

// The single trace times its sector pass for the overlay, adding up over the frame; a trace
// that leaves sectors out adds nothing.
TEST_F(PhysicsSectorTest, TheSingleTracesSectorPassAddsItsTime) {
    BuildFloor(sector, false);
    sector.Place();
    SectorTraceSeconds = 0.0f;
    SharedTrace.count = 1;
    SharedTrace.segments[0].start = Add(kOrigin, {10.0f, 300.0f, 10.0f});
    SharedTrace.segments[0].end = Add(kOrigin, {10.0f, -300.0f, 10.0f});
    TraceSegment(SharedTrace, kTraceTerrain);
    EXPECT_EQ(SectorTraceSeconds, 0.0f);
    SharedTrace.segments[0].start = Add(kOrigin, {10.0f, 300.0f, 10.0f});
    SharedTrace.segments[0].end = Add(kOrigin, {10.0f, -300.0f, 10.0f});
    TraceSegment(SharedTrace, kTraceSectors);
    EXPECT_EQ(SharedTrace.segments[0].hitKind, static_cast<int32_t>(kTraceSectors));
    const float once = SectorTraceSeconds;
    EXPECT_GT(once, 0.0f);
    TraceSegment(SharedTrace, kTraceSectors);
    EXPECT_GT(SectorTraceSeconds, once);
    SectorTraceSeconds = 0.0f;
}

}  // namespace
