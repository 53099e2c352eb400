// The player walking through small hand-built sector pieces: walls, stairs, a floor plate of
// a group and a lift.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "net/net.h"
#include "sim/sim.h"
#include "world/loaded_sectors.h"
#include "world/terrain_fixture.h"

namespace {

constexpr float kX = 100000.0f;
constexpr float kZ = 100000.0f;
constexpr float kGround = 1000.0f;
constexpr float kDt = 1.0f / 64.0f;
constexpr int32_t kPlateGroup = 1, kLiftGroup = 2, kLadderGroup = 5;

// One sector piece at the world origin made of quads, loaded as an area load does: the faces
// of groups 1 to 5 (group 5 is named as a stair) go to their groups' own lists, not to the
// subsectors.
struct Piece {
    kdata::CsfPiece csf;

    // The corners are wound so that the reader's normal is the one given.
    void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 normal, int32_t group = 0) {
        const Vec3 n = vec3::Cross(vec3::Sub(c, a), vec3::Sub(b, a));
        if (vec3::Dot(n, normal) < 0.0f) std::swap(b, d);
        test::AddCsfQuad(csf, {{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}, {d.x, d.y, d.z}},
                         static_cast<uint32_t>(group));
    }
    // A horizontal face facing up over [x0, x1] x [z0, z1].
    void Floor(float y, float x0, float x1, float z0, float z1, int32_t group = 0) {
        Quad({x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}, {0, 1, 0}, group);
    }
    // A vertical face at z = z0 over [x0, x1], facing +z.
    void WallFacingPlusZ(float z0, float y0, float y1, float x0, float x1, int32_t group = 0) {
        Quad({x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, {0, 0, 1}, group);
    }
    // A vertical face at x = x0 over [z0, z1], facing -x.
    void WallFacingMinusX(float x0, float y0, float y1, float z0, float z1) {
        Quad({x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {-1, 0, 0});
    }
    // A horizontal face facing down over [x0, x1] x [z0, z1].
    void Ceiling(float y, float x0, float x1, float z0, float z1) {
        Quad({x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}, {0, -1, 0});
    }
    void Load() {
        csf.name = "scene";
        csf.groups.assign(kLadderGroup, kdata::CsfGroup{});
        csf.groups[kPlateGroup - 1].name = "plate";
        csf.groups[kLiftGroup - 1].name = "lift";
        csf.groups[kLadderGroup - 1].name = "hall_stairs";
        kdata::CsfFile file;
        file.pieces.push_back(csf);
        test::LoadSectorPieces(file, static_cast<int32_t>(kX / 16384), static_cast<int32_t>(kZ / 16384));
    }
};

// The global number the load gave group `g` of the piece.
int32_t Global(int32_t g) { return Sectors[0].groups[g].globalNumber; }

// Moves group g's vertices up by dy and refreshes its faces' centres, its box and the
// sector's bounds, as the action run loop does for a moved group.
void RaiseGroup(int32_t g, float dy) {
    Sector& s = Sectors[0];
    SectorGroup& group = s.groups[g];
    for (int32_t k = 0; k < group.vertexCount; ++k) s.positions[group.vertices[k]].y += dy;
    for (int32_t k = 0; k < group.faceCount; ++k) s.faceCenters[group.faces[k]][1] += dy;
    CalcGroupBox(s, group);
    s.rawBox = kEmptySectorBox;
    for (int32_t v = 0; v < s.vertexCount; ++v) BoxAddPoint(s.rawBox, s.positions[v].x, s.positions[v].y, s.positions[v].z);
    CalcSectorBounds(s);
}

struct World : test::TerrainTest {
    using TerrainTest::Clear;
    using TerrainTest::PlacePieces;
    void TestBody() override {}
};

class PlayerScenario : public ::testing::Test {
protected:
    void SetUp() override {
        World::Clear();
        saved = GameVars;
        savedDebug = DebugVars;
        GameVars = GameVarsRecord{};
        GameVars.walkspeed = 4;
        GameVars.runspeed = 8;
        GameVars.gforce = 12;
        GameVars.pspeedJumpAccel = 1;
        GameVars.pspeedfactorDefault = 64;
        GameVars.pspeedfactorLoss = 32;
        GameVars.pspeedfactorAirDefault = 8;
        GameVars.pspeedfactorAirLoss = 1;
        GameVars.pspeedupAccelLimit = 0.25f;
        GameVars.pspeeddnAccelLimit = 1.5f;
        DebugVars = DebugVarsRecord{};
        SlopeState = 0.0f;
        p = Player{};
        p.used = 1;
        p.position[0] = kX;
        p.position[1] = kGround;
        p.position[2] = kZ;
        p.eyeHeight = 220.0f;
        piece.Floor(kGround, kX - 3000, kX + 3000, kZ - 3000, kZ + 3000);
    }
    void TearDown() override {
        GameVars = saved;
        DebugVars = savedDebug;
        SlopeState = 0.0f;
        test::ReleaseSectorPieces();
        World::Clear();
    }
    void Build() { piece.Load(); }
    void Steps(int count, int32_t keys) {
        for (int i = 0; i < count; ++i) {
            p.keys = keys;
            MovePlayer(p, kDt, 1);
        }
    }

    Piece piece;
    Player p;
    GameVarsRecord saved;
    DebugVarsRecord savedDebug;
};

TEST_F(PlayerScenario, SlidesAlongAWallItWalksInto) {
    piece.WallFacingMinusX(kX + 100, kGround - 10, kGround + 400, kZ - 3000, kZ + 3000);
    Build();
    p.yaw = 3.1415927f / 4;  // forward = (0.71, 0, -0.71): toward the wall and along it
    Steps(128, kKeyForward);
    EXPECT_NEAR(p.position[0], kX + 100 - 60, 0.5f);  // held off by the moving radius
    EXPECT_LT(p.position[2], kZ - 400.0f);           // but kept going along the wall
    EXPECT_NEAR(p.position[1], kGround, 0.5f);
    EXPECT_TRUE(p.stateFlags & kStateOnGround);
}

TEST_F(PlayerScenario, ClimbsAStairAndIsStoppedByAHighStep) {
    for (float rise : {40.0f, 100.0f}) {
        SCOPED_TRACE(rise);
        TearDown();  // the previous case's pieces go back before the next is built
        SetUp();
        // Three steps toward -z from kZ - 200, each 100 deep; the top tread goes on.
        for (int i = 0; i < 3; ++i) {
            const float z = kZ - 200 - 100.0f * i;
            piece.WallFacingPlusZ(z, kGround + rise * i, kGround + rise * (i + 1), kX - 500, kX + 500);
            piece.Floor(kGround + rise * (i + 1), kX - 500, kX + 500, i == 2 ? kZ - 3000 : z - 100, z);
        }
        Build();
        Steps(192, kKeyForward);
        if (rise < 74.0f) {
            EXPECT_NEAR(p.position[1], kGround + 3 * rise, 0.5f);
            EXPECT_LT(p.position[2], kZ - 600.0f);
        } else {
            EXPECT_NEAR(p.position[1], kGround, 0.5f);
            EXPECT_NEAR(p.position[2], kZ - 200 + 60, 0.5f);
        }
    }
}

TEST_F(PlayerScenario, StandingOnAGroupsFloorNamesItAsTheGround) {
    piece.Floor(kGround + 4, kX - 100, kX + 100, kZ - 1000, kZ - 500, kPlateGroup);
    Build();
    Steps(2, 0);
    EXPECT_EQ(p.ground, 0);
    Steps(96, kKeyForward);
    Steps(64, 0);
    EXPECT_LT(p.position[2], kZ - 500.0f);
    EXPECT_GT(p.position[2], kZ - 1000.0f);
    EXPECT_EQ(p.ground, Global(kPlateGroup));
    EXPECT_NEAR(p.position[1], kGround + 4, 0.5f);
}

TEST_F(PlayerScenario, RidesALiftUpAndStaysOnItsFloor) {
    piece.Floor(kGround + 1, kX - 150, kX + 150, kZ - 150, kZ + 150, kLiftGroup);
    Build();
    const int32_t lift = Sectors[0].groups[kLiftGroup].vertices[0];
    Steps(2, 0);
    EXPECT_EQ(p.ground, Global(kLiftGroup));
    for (int frame = 0; frame < 100; ++frame) {
        RaiseGroup(kLiftGroup, 4.0f);
        Steps(1, 0);
        EXPECT_EQ(p.ground, Global(kLiftGroup)) << frame;
        EXPECT_GT(p.position[1], Sectors[0].positions[lift].y - 81.0f) << frame;  // a step's lag at most
    }
    Steps(64, 0);
    EXPECT_NEAR(p.position[1], Sectors[0].positions[lift].y, 0.5f);
    EXPECT_TRUE(p.stateFlags & kStateOnGround);
}

TEST_F(PlayerScenario, ClimbsAStairGroupItFacesByLookingUp) {
    piece.WallFacingPlusZ(kZ - 100, kGround - 10, kGround + 2000, kX - 500, kX + 500, kLadderGroup);
    Build();
    Steps(64, kKeyForward);
    EXPECT_TRUE(p.stateFlags & kStateOnStairs);
    EXPECT_NEAR(p.position[2], kZ - 100 + 60, 0.5f);
    p.pitch = -1.0f;  // looking up: walking on climbs
    Steps(64, kKeyForward);
    EXPECT_GT(p.position[1], kGround + 300.0f);
    // Turned away from it, the wall is no stair.
    p.yaw = 3.1415927f / 2;
    p.pitch = 0.0f;
    Steps(1, 0);
    EXPECT_FALSE(p.stateFlags & kStateOnStairs);
}

// A jump under a ceiling lower than its top stops with the head at the ceiling and falls back
// at once; without one the same jump rises higher and stays up longer.
TEST_F(PlayerScenario, AJumpUnderALowCeilingStopsAtTheCeiling) {
    struct Result {
        float top;
        int airborne;
    };
    auto jump = [&](float ceiling) {
        piece = Piece{};
        TearDown();  // the previous case's pieces go back before the next is built
        SetUp();
        GameVars.jumpforce = 2;
        GameVars.pspeedOverJump = 4;
        piece.Ceiling(kGround + ceiling, kX - 3000, kX + 3000, kZ - 3000, kZ + 3000);
        Build();
        Steps(4, 0);
        EXPECT_TRUE(p.stateFlags & kStateOnGround);
        Result r{p.position[1], 0};
        Steps(1, kKeyJump);
        for (int frame = 0; frame < 256 && !(p.stateFlags & kStateOnGround); ++frame) {
            r.top = std::fmax(r.top, p.position[1]);
            r.airborne += 1;
            Steps(1, 0);
        }
        EXPECT_NEAR(p.position[1], kGround, 0.5f) << ceiling;
        EXPECT_TRUE(p.stateFlags & kStateOnGround) << ceiling;
        return r;
    };
    const Result open = jump(2000.0f);
    EXPECT_GT(open.top, kGround + 100.0f);
    // The head plane lies 2 units under the volume's top: the feet stop 238 under the ceiling.
    const Result low = jump(300.0f);
    EXPECT_LE(low.top, kGround + 300.0f - 238.0f + 0.5f);
    EXPECT_GT(low.top, kGround + 300.0f - 238.0f - 8.0f);
    EXPECT_LT(low.airborne, open.airborne);
}

// A passage whose ceiling is lower than the player stops it at its lintel; one as high as the
// player lets it through upright.
TEST_F(PlayerScenario, APassageLowerThanThePlayerCannotBeEntered) {
    struct Case {
        float height;
        bool enters;
    };
    const Case cases[] = {{200.0f, false}, {236.0f, false}, {260.0f, true}, {400.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        piece = Piece{};
        TearDown();  // the previous case's pieces go back before the next is built
        SetUp();
        // The passage runs toward -z from kZ - 300; above its mouth a lintel wall faces the player.
        piece.WallFacingPlusZ(kZ - 300, kGround + c.height, kGround + 2000, kX - 500, kX + 500);
        piece.Ceiling(kGround + c.height, kX - 500, kX + 500, kZ - 3000, kZ - 300);
        Build();
        Steps(192, kKeyForward);
        EXPECT_NEAR(p.position[1], kGround, 0.5f);
        if (c.enters) {
            EXPECT_LT(p.position[2], kZ - 800.0f);
        } else {
            EXPECT_NEAR(p.position[2], kZ - 300 + 60, 0.5f);
        }
    }
}

} // namespace
