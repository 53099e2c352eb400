// The player walking through small hand-built sector pieces: walls, stairs, a floor plate of
// a group and a lift.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "net/net.h"
#include "sim/sim.h"
#include "world/terrain_fixture.h"

namespace {

constexpr float kX = 100000.0f;
constexpr float kZ = 100000.0f;
constexpr float kGround = 1000.0f;
constexpr float kDt = 1.0f / 64.0f;
constexpr int32_t kPlateGroup = 1, kLiftGroup = 2;
constexpr int32_t kPlateGlobal = 3, kLiftGlobal = 4;
constexpr int32_t kLadderGroup = 5, kLadderGlobal = 6;

// One sector piece at the world origin made of quads; every face lies in its one subsector.
struct Piece {
    std::vector<Vec3> positions;
    std::vector<SectorFace> faces;
    std::vector<uint16_t> faceList;

    void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 normal, int32_t group = 0) {
        const uint16_t first = static_cast<uint16_t>(positions.size());
        positions.insert(positions.end(), {a, b, c, d});
        SectorFace f{};
        for (uint16_t k = 0; k < 4; ++k) f.corners[k] = first + k;
        f.flags = static_cast<uint32_t>(group) << 24;
        f.normal = normal;
        faces.push_back(f);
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
    void Install(Sector& s) {
        faceList.clear();
        for (size_t k = 0; k < faces.size(); ++k) faceList.push_back(static_cast<uint16_t>(k));
        std::memset(static_cast<void*>(&s), 0, sizeof(Sector));
        s.vertexCount = static_cast<int32_t>(positions.size());
        s.faceCount = static_cast<int32_t>(faces.size());
        s.positions = positions.data();
        s.faces = faces.data();
        s.box = {kX - 4000, kX + 4000, kGround - 2000, kGround + 2000, kZ - 4000, kZ + 4000};
        s.rawBox = s.box;
        s.subsectorCount = 1;
        s.subsectors[0].faceCount = s.faceCount;
        s.subsectors[0].faces = faceList.data();
        s.subsectors[0].box = s.box;
        s.groups[kPlateGroup].globalNumber = kPlateGlobal;
        s.groups[kLiftGroup].globalNumber = kLiftGlobal;
        s.groups[kLadderGroup].globalNumber = kLadderGlobal;
    }
};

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
        GGroups.groups[kLadderGlobal] = GGroup{};
        World::Clear();
    }
    void Build() {
        piece.Install(Sectors[0]);
        World::PlacePieces(1, static_cast<int32_t>(kX / 16384), static_cast<int32_t>(kZ / 16384));
    }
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
    EXPECT_EQ(p.ground, kPlateGlobal);
    EXPECT_NEAR(p.position[1], kGround + 4, 0.5f);
}

TEST_F(PlayerScenario, RidesALiftUpAndStaysOnItsFloor) {
    piece.Floor(kGround + 1, kX - 150, kX + 150, kZ - 150, kZ + 150, kLiftGroup);
    Build();
    Vec3* lift = &piece.positions[piece.positions.size() - 4];
    Steps(2, 0);
    EXPECT_EQ(p.ground, kLiftGlobal);
    for (int frame = 0; frame < 100; ++frame) {
        for (int k = 0; k < 4; ++k) lift[k].y += 4.0f;
        Steps(1, 0);
        EXPECT_EQ(p.ground, kLiftGlobal) << frame;
        EXPECT_GT(p.position[1], lift[0].y - 81.0f) << frame;  // a step's lag at most
    }
    Steps(64, 0);
    EXPECT_NEAR(p.position[1], lift[0].y, 0.5f);
    EXPECT_TRUE(p.stateFlags & kStateOnGround);
}

TEST_F(PlayerScenario, ClimbsAStairGroupItFacesByLookingUp) {
    piece.WallFacingPlusZ(kZ - 100, kGround - 10, kGround + 2000, kX - 500, kX + 500, kLadderGroup);
    Build();
    std::strcpy(GGroups.groups[kLadderGlobal].name, "hall_stairs");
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
