/*
 * Tests the group motion code that moves and turns a sector group for an action thread. It covers
 * eased moves, rotations kept as matrices (with lmatrix left holding the last one), noreturn turns
 * folded into the thread frame, vertex rewrites from rest positions, and thread point transforms.
 * It also covers path placement, accumulated own motion and its reset, face rebuilds, path-local
 * conversion, basis construction, and binding saved variables into lines and times. The carry
 * tests move players, bodies, characters and effect objects along with one group step, on the
 * server only. Fixtures zero the records and set identity matrices; the carry fixture saves and
 * restores camera yaw and server mode.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "net/net.h"
#include "script/action_threads_local.h"
#include "script/actions_local.h"
#include "script/group_motion_local.h"
#include "sim/sim.h"

namespace {

constexpr float kPiF = 3.14159265f;
// Absolute tolerance for every float comparison in this file.
constexpr float kTol = 1e-4f;

Mat3 Identity() {
    Mat3 m;
    Mat3SetIdentity(m);
    return m;
}

void ExpectVec(const Vec3& v, float x, float y, float z, const char* what = "") {
    EXPECT_NEAR(v.x, x, kTol) << what;
    EXPECT_NEAR(v.y, y, kTol) << what;
    EXPECT_NEAR(v.z, z, kTol) << what;
}

// Compares all nine elements in row-major order: m[0..2] is row 0.
void ExpectRows(const Mat3& m, const std::vector<float>& rows) {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], rows[i], kTol) << "element " << i;
}

// One action with one thread in hand, a group at rest at the pivot (10, 0, 0).
class GroupMotionTest : public ::testing::Test {
protected:
    // The records are zeroed first, then every matrix is set to identity, so the group starts at
    // rest and no matrix is zero.
    void SetUp() override {
        std::memset(&action, 0, sizeof action);
        std::memset(&motion, 0, sizeof motion);
        std::memset(&group, 0, sizeof group);
        motion.frameRotation = Identity();
        group.basePosition = group.position = {10.0f, 0.0f, 0.0f};
        group.baseMatrix = group.matrix = group.previousMatrix = Identity();
        group.motionRotation = Identity();
        // The thread ties the action and the motion record together; every call below goes through
        // it.
        thread = {&action, 0, &motion};
    }
    Action action;
    ThreadMotion motion;
    SectorGroup group;
    MotionThread thread;
};

TEST_F(GroupMotionTest, MoveGroupMovesByTheEasedStep) {
    action.pointCount = 1;
    action.exportCount = 1;
    motion.points[0] = {1.0f, 1.0f, 1.0f};
    // The step is the eased fraction of the whole span, not an increment: 0.5 gives 25 of 100. So
    // 10 moves to 35, and point 0 and the first export's third entry move by the same 25.
    MoveGroup(thread, group, {0, 0, 0}, {100, 0, 0}, 0.5f);
    ExpectVec(group.position, 35.0f, 0.0f, 0.0f);
    ExpectVec(motion.frameTranslation, 25.0f, 0.0f, 0.0f);
    ExpectVec(motion.points[0], 26.0f, 1.0f, 1.0f);
    ExpectVec(motion.exports[0][2], 25.0f, 0.0f, 0.0f);
    ExpectVec(motion.points[1], 0.0f, 0.0f, 0.0f);  // beyond the point count
    // A second call with 1.0 adds the full 100 on top, from 35 to 135.
    MoveGroup(thread, group, {0, 0, 0}, {100, 0, 0}, 1.0f);
    ExpectVec(group.position, 135.0f, 0.0f, 0.0f);
}

TEST_F(GroupMotionTest, RotationIsRightHandedAndLeftInLmatrix) {
    action.pointCount = 1;
    motion.points[0] = {1.0f, 0.0f, 0.0f};
    group.position = {0.0f, 0.0f, 0.0f};
    // A quarter turn about z takes (1, 0, 0) to (0, 1, 0), so the turn is right-handed.
    RotateGroupZ(thread, group, {0, 0, 0}, kPiF / 2);
    ExpectVec(motion.points[0], 0.0f, 1.0f, 0.0f);
    ExpectRows(lmatrix, {0, -1, 0, 1, 0, 0, 0, 0, 1});
    ExpectRows(group.matrix, {0, 1, 0, -1, 0, 0, 0, 0, 1});  // Rᵀ: rows R·row
    ExpectVec(motion.frameTranslation, 0, 0, 0);  // without "-noreturn" the frame stays
    ExpectRows(motion.frameRotation, {1, 0, 0, 0, 1, 0, 0, 0, 1});

    // About (1, 1, 1) by 120 degrees the axes cycle x -> y -> z.
    Mat3 r;
    // The axis need not be unit length.
    BuildGroupRotation({1, 1, 1}, 2 * kPiF / 3, r);
    Vec3 out;
    ExpectVec(Mat3Transform(r, out, Vec3{1, 0, 0}), 0, 1, 0);
    ExpectVec(Mat3Transform(r, out, Vec3{0, 0, 1}), 1, 0, 0);

    BuildGroupRotation({0, 0, 0}, 1.0f, r);  // no axis: no turn, the group keeps its shape
    ExpectRows(r, {1, 0, 0, 0, 1, 0, 0, 0, 1});

    Vec3 v = {1, 0, 0};
    // The axis (0, 0, 2) is not unit length, yet the result still has length 1.
    BuildAxisRotation({0, 0, 2}, v, kPiF / 2);  // minus the angle
    ExpectVec(v, 0, -1, 0);
}

TEST_F(GroupMotionTest, NoReturnRotationFoldsIntoTheThreadFrame) {
    thread.flags = kActionNoReturn;
    // Turning about the origin instead of the pivot moves the group. frameTranslation is the
    // change of position, (0, 0, -10) - (10, 0, 0) = (-10, 0, -10), and frameRotation takes the
    // turn.
    RotateGroupY(thread, group, {0, 0, 0}, kPiF / 2);
    // (10, 0, 0) about y by 90 degrees goes to (0, 0, -10).
    ExpectVec(group.position, 0, 0, -10);
    ExpectVec(motion.frameTranslation, -10, 0, -10);
    ExpectRows(motion.frameRotation, {0, 0, -1, 0, 1, 0, 1, 0, 0});
}

TEST_F(GroupMotionTest, PoseRuleRewritesVerticesAndReturnsToRest) {
    Sector sector;
    std::memset(&sector, 0, sizeof sector);
    std::vector<Vec3> positions = {{11, 0, 0}, {10, 2, 0}, {10, 0, 3}};
    std::vector<Vec3> rest = positions;
    uint16_t indices[] = {0, 1, 2};
    sector.positions = positions.data();
    sector.restPositions = rest.data();
    sector.vertexCount = 3;
    group.vertices = indices;
    group.vertexCount = 3;

    TransformGroupVertices(sector, group);  // rest pose: every vertex stays
    for (int i = 0; i < 3; ++i) ExpectVec(positions[i], rest[i].x, rest[i].y, rest[i].z);
    // Even an unchanged pose marks both the sector and the group as moved.
    EXPECT_TRUE(sector.flags & kSectorGroupMoved);
    EXPECT_TRUE(group.flags & kGroupVerticesMoved);

    // Turned by 90 degrees about z through the pivot and moved up by 5: Mᵀ·(v − P0) + P.
    RotateGroupZ(thread, group, group.basePosition, kPiF / 2);
    MoveGroup(thread, group, {0, 0, 0}, {0, 5, 0}, 1.0f);
    // positions is reset to rest so each check sees only the latest transform.
    positions = rest;
    TransformGroupVertices(sector, group);
    ExpectVec(positions[0], 10, 6, 0, "x arm");   // R·(1,0,0) = (0,1,0)
    ExpectVec(positions[1], 8, 5, 0, "y arm");    // R·(0,2,0) = (-2,0,0)
    ExpectVec(positions[2], 10, 5, 3, "z arm");

    // Turning back by the same angle returns every vertex to rest.
    RotateGroupZ(thread, group, group.position, -kPiF / 2);
    MoveGroup(thread, group, {0, 0, 0}, {0, -5, 0}, 1.0f);
    positions = rest;
    TransformGroupVertices(sector, group);
    for (int i = 0; i < 3; ++i) ExpectVec(positions[i], rest[i].x, rest[i].y, rest[i].z);

    // A bad vertex index in the group list is skipped, not written.
    indices[2] = 7;
    TransformGroupVertices(sector, group);
}

TEST_F(GroupMotionTest, ThreadPointsFollowTheMatricesOrOnlyShift) {
    action.exportCount = 1;
    action.exports[0][0] = {11, 0, 0};
    action.exports[0][1] = {10, 1, 0};
    action.exports[0][2] = {10, 0, 1};
    const Mat3 b = {{0, 0, 1, 0, 1, 0, -1, 0, 0}};  // a quarter turn about y
    // The first export is the moved point; the other two are placed 1000 away from it along rows
    // of b.
    TransformThreadPoints(thread, {10, 0, 0}, Identity(), {100, 0, 0}, b, true);
    // p' = Bᵀ·(1, 0, 0) + T = row 0 of B + T.
    ExpectVec(motion.exports[0][0], 100, 0, 1);
    ExpectVec(motion.exports[0][1], 1100, 0, 1);   // p − 1000·row 2
    ExpectVec(motion.exports[0][2], 100, 0, 1001); // p + 1000·row 0

    // With false the matrices are ignored: (11, 0, 0) shifts by T minus the pivot, (90, 0, 0), to
    // (101, 0, 0). The other two exports sit 1000 along x and z from it.
    TransformThreadPoints(thread, {10, 0, 0}, Identity(), {100, 0, 0}, b, false);
    ExpectVec(motion.exports[0][0], 101, 0, 0);
    ExpectVec(motion.exports[0][1], 101 + 1000, 0, 0);
    ExpectVec(motion.exports[0][2], 101, 0, 1000);
}

TEST_F(GroupMotionTest, PathPlacementSetsPoseAndThreadFrame) {
    PathRecord path;
    std::memset(&path, 0, sizeof path);
    MoveGroupAlongPath(path, thread, group, 10.0f, 1.0f);  // no keys: nothing
    ExpectVec(group.position, 10, 0, 0);

    path.keyCount = 2;
    path.keyFormat = 1;
    path.keys[0].position = {0, 0, 0};
    path.keys[1].position = {100, 0, 0};
    path.keys[0].time = path.keys[1].time = 1.0f;
    path.totalTime = 1.0f;
    PathPoint expected{};
    // The expected pose at distance 0 comes from PathPointAtDistance, so the group must land
    // exactly where the path evaluator puts it.
    ASSERT_TRUE(PathPointAtDistance(0, 0, 0, path, 0.0f, expected, 1.0f));
    MoveGroupAlongPath(path, thread, group, 0.0f, 1.0f);
    ExpectVec(group.position, expected.position.x, expected.position.y, expected.position.z);
    // The frame translation is the path point minus the old pivot (10, 0, 0).
    ExpectVec(motion.frameTranslation, expected.position.x - 10, expected.position.y,
              expected.position.z);
    ExpectRows(group.previousMatrix, {1, 0, 0, 0, 1, 0, 0, 0, 1});
}

TEST_F(GroupMotionTest, OwnMotionAccumulatesAndResets) {
    motion.frameTranslation = {1, 2, 3};
    BuildGroupRotation({0, 0, 1}, kPiF / 2, motion.frameRotation);
    // Two additions double the offset to (2, 4, 6) and compose two quarter turns about z into a
    // half turn.
    AddThreadMotionToGroup(motion, group);
    AddThreadMotionToGroup(motion, group);
    ExpectVec(group.motionOffset, 2, 4, 6);
    ExpectRows(group.motionRotation, {-1, 0, 0, 0, -1, 0, 0, 0, 1});
    // Stepping applies the accumulated motion: (10, 0, 0) + (2, 4, 6) = (12, 4, 6).
    StepGroupMotion(group);
    ExpectVec(group.position, 12, 4, 6);
    ExpectRows(group.matrix, {-1, 0, 0, 0, -1, 0, 0, 0, 1});

    Sector sector;
    std::memset(&sector, 0, sizeof sector);
    int32_t state = 2, time = 500;
    ResetThreadGroup(&sector, group, 0, state, time, motion);  // not "-return": kept
    EXPECT_EQ(state, 2);
    // With kActionReturn, state and time go to 0, the offset and rotation return to rest, and the
    // frame translation is cleared.
    ResetThreadGroup(&sector, group, kActionReturn, state, time, motion);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(time, 0);
    ExpectVec(group.motionOffset, 0, 0, 0);
    ExpectRows(group.motionRotation, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    ExpectVec(motion.frameTranslation, 0, 0, 0);
}

TEST_F(GroupMotionTest, RebuildRecomputesCentresNormalsAndRawBoxByMarks) {
    Sector sector;
    std::memset(&sector, 0, sizeof sector);
    std::vector<Vec3> positions = {{0, 0, 0}, {0, 0, 3}, {3, 0, 0}, {50, 50, 50}};
    SectorFace face{};
    face.corners[0] = 0;
    face.corners[1] = 1;
    // Corners 2 and 3 repeat, so the face is a triangle.
    face.corners[2] = face.corners[3] = 2;
    float centres[1][4] = {{9, 9, 9, 7}};
    uint16_t faces[] = {0};
    sector.positions = positions.data();
    sector.vertexCount = 4;
    sector.faces = &face;
    sector.faceCount = 1;
    sector.faceCenters = centres;
    sector.rawBox = {-1, 1, -1, 1, -1, 1};
    group.faces = faces;
    group.faceCount = 1;

    // turned recomputes centres and normals only. The centre (1, 0, 1) is the mean of corners 0, 1
    // and 2, and the fourth element, the radius, is kept.
    sector.turned = 1;
    RebuildGroupVertices(&sector, group);
    EXPECT_NEAR(centres[0][0], 1.0f, kTol);
    EXPECT_NEAR(centres[0][2], 1.0f, kTol);
    EXPECT_EQ(centres[0][3], 7.0f);  // radius kept
    // Worked: (3, 0, 0) × (0, 0, 3) = (0, -9, 0), normalised to (0, -1, 0).
    ExpectVec(face.normal, 0, -1, 0);  // (c2 − c0) × (c1 − c0)
    EXPECT_EQ(sector.rawBox.maxX, 1.0f);  // not moved: raw box kept

    sector.turned = 0;
    // moved recomputes the raw box over all four vertices, giving minX 0 and maxX 50 from (50, 50,
    // 50), and leaves the zeroed normal alone.
    sector.moved = 1;
    face.normal = {0, 0, 0};
    RebuildGroupVertices(&sector, group);
    EXPECT_EQ(sector.rawBox.maxX, 50.0f);
    EXPECT_EQ(sector.rawBox.minX, 0.0f);
    ExpectVec(face.normal, 0, 0, 0);
    // A null sector must be accepted.
    RebuildGroupVertices(nullptr, group);
}

TEST(GroupMotionPaths, ToPathLocalUsesTheFirstKeyFrame) {
    // Paths is a shared global; keyCount goes back to 0 at the end so later tests find the record
    // empty.
    PathRecord& path = Paths[3].record;
    std::memset(&path, 0, sizeof path);
    path.keyCount = 2;
    path.origin = {1, 0, 0};
    path.keys[0].position = {10, 0, 0};
    path.keys[0].basis = {{0, 1, 0, -1, 0, 0, 0, 0, 1}};
    Vec3 x = {13, 2, 5};
    // (13, 2, 5) - (11, 0, 0) = (2, 2, 5). The basis rows (0, 1, 0), (-1, 0, 0) and (0, 0, 1) turn
    // it into (2, -2, 5).
    ToPathLocal(3, x);  // basis·((13, 2, 5) − (11, 0, 0))
    ExpectVec(x, 2, -2, 5);
    // Path index 0 leaves the vector unchanged.
    ToPathLocal(0, x);
    ExpectVec(x, 2, -2, 5);
    path.keyCount = 0;
}

TEST(GroupMotionMatrices, BasisFromAxisCases) {
    Mat3 m;
    // An axis along y gives the identity. Along z, the axis becomes row 1, with rows 0 and 2 at
    // (-1, 0, 0) and (0, 1, 0).
    BasisFromAxis(m, {0, 1, 0});
    ExpectRows(m, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    BasisFromAxis(m, {0, 0, 1});
    ExpectRows(m, {-1, 0, 0, 0, 0, 1, 0, 1, 0});
    BasisFromAxis(m, {0.05f, 1, 0});  // short horizontal part: the second branch
    const float n = std::sqrt(0.05f * 0.05f + 1.0f);
    EXPECT_NEAR(m.m[3], 0.05f / n, kTol);
    EXPECT_NEAR(m.m[6], 0.0f, kTol);  // row 2 = normalise((1,0,0) × a) lies in y-z
    EXPECT_NEAR(m.m[8], 1.0f, kTol);
    // Every row of the basis comes out unit length.
    for (int r = 0; r < 3; ++r) {
        const float len = std::sqrt(m.m[r * 3] * m.m[r * 3] + m.m[r * 3 + 1] * m.m[r * 3 + 1] +
                                    m.m[r * 3 + 2] * m.m[r * 3 + 2]);
        EXPECT_NEAR(len, 1.0f, kTol);
    }

    Mat3 a;
    BuildGroupRotation({0, 0, 1}, kPiF / 2, a);
    Mat3 b = a;
    // A quarter turn about z applied twice is a half turn.
    MultiplyMatrix3(b, a);
    ExpectRows(b, {-1, 0, 0, 0, -1, 0, 0, 0, 1});
    Mat3 out;
    Matrix3ProductTo(a, out, a);  // n × mᵀ of a rotation is the identity
    ExpectRows(out, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    Mat3 rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    // With sine 1 and cosine 0, each row (x, y, z) becomes (z, y, -x), so (1, 2, 3) goes to (3, 2,
    // -1).
    RotateMatrixRows(rows, 1.0f, 0.0f);
    ExpectRows(rows, {3, 2, -1, 6, 5, -4, 9, 8, -7});
}

TEST(GroupMotionBinding, SavedVariablesBindIntoLinesAndTimes) {
    static Action action;
    std::memset(&action, 0, sizeof action);
    ActionSection sections[2];
    std::memset(sections, 0, sizeof sections);
    action.sections.data = sections;
    action.sections.count = 2;
    action.savedVarCount = 2;
    // Saved variables 40 and 41 take the values 2.5 and 3.0 passed to BindThreadVars, in that
    // order.
    action.savedVars[0] = 40;
    action.savedVars[1] = 41;
    ScriptInstruction& time = sections[0].lines[0];
    time.opcode = 1200;
    time.varOperand[0] = 40;
    time.varOperand[1] = 41;
    ScriptInstruction& move = sections[0].lines[1];
    move.opcode = 7;
    move.varOperand[1] = 41;
    move.varOperand[2] = 99;  // not saved: kept
    move.operand[2] = 8.0f;
    move.cache2 = 1 << 5;     // operand 1 negated (the operand flag word)
    sections[0].lineCount = 2;
    sections[1].lines[0].opcode = 1200;
    sections[1].lines[0].operand[0] = 0.5f;
    sections[1].lineCount = 1;

    const float saved[2] = {2.5f, 3.0f};
    // Worked: the first section's time line binds 2.5, giving 2500 ms. The move's operand 1 binds
    // 3 and is negated to -3. The second section's literal 0.5 gives 500 ms. The duration is 2500
    // + 500 = 3000.
    BindThreadVars(action, saved);
    EXPECT_EQ(time.operand[0], 2.5f);
    EXPECT_EQ(time.operand[1], 0.0f);  // a "time" line binds only its first operand
    EXPECT_EQ(move.operand[1], -3.0f);
    EXPECT_EQ(move.operand[2], 8.0f);
    EXPECT_EQ(sections[0].timeMs, 2500);
    EXPECT_EQ(sections[1].timeMs, 500);
    EXPECT_EQ(action.duration, 3000);
}

// A group at the sector origin (100, 0, 0) that turned by 90 degrees about y and rose by 10.
class GroupCarryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(ServerPlayers, 0, sizeof ServerPlayers);
        // The origin (100, 0, 0), a rise of 10 and a quarter turn about y: a point one unit along
        // x from the origin ends at (100, 10, 1) in every carry test.
        step.origin = {100, 0, 0};
        step.globalGroup = 5;
        step.previousPosition = {0, 0, 0};
        step.position = {0, 10, 0};
        step.previousMatrix = Identity();
        BuildGroupRotation({0, 1, 0}, kPiF / 2, step.matrix);
        // Camera yaw and server mode are global, so they are saved here and restored in TearDown.
        // Server mode 1 is needed for anything to be carried.
        savedYaw = Camera.viewYaw;
        Camera.viewYaw = 0.0f;
        savedServerMode = NetSession.serverMode;
        NetSession.serverMode = 1;
    }
    void TearDown() override {
        NetSession.serverMode = savedServerMode;
        Camera.viewYaw = savedYaw;
        DebugVars.noclip = 0;
        PhysicsBodies.bodies = nullptr;
        PhysicsBodies.count = 0;
        std::memset(ServerPlayers, 0, sizeof ServerPlayers);
    }
    // ground names the group the player stands on, compared with the step's global group 5.
    void PlacePlayer(int i, float x, float z, int32_t ground) {
        ServerPlayers[i].used = 1;
        ServerPlayers[i].ground = ground;
        ServerPlayers[i].position[0] = x;
        ServerPlayers[i].position[2] = z;
    }
    GroupStep step;
    float savedYaw = 0.0f;
    int32_t savedServerMode = 1;
};

TEST_F(GroupCarryTest, PointAndYawFollowTheGroup) {
    Vec3 p = {101, 0, 0};
    float yaw = 0.25f;
    MovePointWithGroup(p, yaw, step);
    // l = (1, 0, 0); Mᵀ·l = row 0 of M = (0, 0, 1): the point at (100, 10, 1).
    ExpectVec(p, 100, 10, 1);
    // The yaw grows by the quarter turn the group made.
    EXPECT_NEAR(yaw, 0.25f + kPiF / 2, kTol);
}

TEST_F(GroupCarryTest, PlayersOnTheGroupAreCarriedAndOnlyTheHostTurnsTheView) {
    PlacePlayer(0, 101, 0, 5);
    PlacePlayer(1, 101, 0, 5);
    PlacePlayer(2, 101, 0, 6);  // on another group
    PlacePlayer(3, 101, 0, 5);
    DebugVars.noclip = 1;
    CarryObjectsOnGroup(step);
    const float turn = kPiF / 2;
    EXPECT_NEAR(Camera.viewYaw, turn, kTol);  // once, for record 0 only
    EXPECT_NEAR(ServerPlayers[1].yaw, turn, kTol);
    for (int i : {0, 1, 3}) {
        EXPECT_NEAR(ServerPlayers[i].position[0], 100.0f, kTol) << i;
        EXPECT_NEAR(ServerPlayers[i].position[1], 10.0f, kTol) << i;
        EXPECT_NEAR(ServerPlayers[i].position[2], 1.0f, kTol) << i;
    }
    // Player 2 stands on group 6 and is not moved.
    EXPECT_EQ(ServerPlayers[2].position[0], 101.0f);
}

TEST_F(GroupCarryTest, BodiesOnTheGroupMoveAndTurnUnlessInactive) {
    PhysicsBodyState bodies[3] = {};
    for (PhysicsBodyState& body : bodies) {
        body.position = {101, 0, 0};
        body.orientation = Identity();
        body.floorGroup = 5;
    }
    // The inactive body and the one with sector -1 are left in place.
    bodies[1].inactive = 1;
    bodies[2].sector = -1;
    PhysicsBodies.bodies = bodies;
    PhysicsBodies.count = 3;
    CarryObjectsOnGroup(step);
    ExpectVec(bodies[0].position, 100, 10, 1);
    // δ = π/2: rows turn by RotateMatrixRows(−sin δ, cos δ) = (−1, 0).
    ExpectRows(bodies[0].orientation, {0, 0, 1, 0, 1, 0, -1, 0, 0});
    ExpectVec(bodies[1].position, 101, 0, 0);
    ExpectVec(bodies[2].position, 101, 0, 0);
}

TEST_F(GroupCarryTest, NothingIsCarriedOnAClient) {
    NetSession.serverMode = 0;
    PlacePlayer(0, 101, 0, 5);
    CarryObjectsOnGroup(step);
    // With server mode 0, neither the player nor the camera moves.
    EXPECT_EQ(ServerPlayers[0].position[0], 101.0f);
    EXPECT_EQ(Camera.viewYaw, 0.0f);
}

// Characters and effect objects ride the group too, each only while it stands on this group
// (and, for an effect object, while not bound to a body). Items and entities are carried by
// the placed content's own pass (tests/world).
TEST_F(GroupCarryTest, CharactersAndEffectObjectsOnTheGroupAreCarried) {
    std::memset(static_cast<void*>(Characters), 0, sizeof Characters);
    CharacterCount = 3;
    for (int i = 0; i < 3; ++i) {
        Characters[i].aiState = 1;
        Characters[i].position = {101, 0, 0};
        Characters[i].yaw = 0.5f;
        Characters[i].floorGroup = 5;
    }
    Characters[1].floorGroup = 6;
    Characters[2].aiState = 0;  // a free record
    // GfxObjects is global, so its count is saved here and restored at the end.
    const int32_t savedObjects = GfxObjects.count;
    GfxObjects.count = 2;
    for (int k = 0; k < 2; ++k) {
        GfxObjects.objects[k] = GfxObject{};
        GfxObjects.objects[k].type = 1;
        GfxObjects.objects[k].position = {101, 0, 0};
        GfxObjects.objects[k].hitSector = 0;
        GfxObjects.objects[k].hitGroup = 5;
    }
    // The body binding leaves object 1 where it is.
    GfxObjects.objects[1].body = 1;

    CarryObjectsOnGroup(step);

    ExpectVec(Characters[0].position, 100, 10, 1, "character on the group");
    EXPECT_EQ(Characters[0].yaw, 0.5f);  // characters keep their facing
    ExpectVec(Characters[1].position, 101, 0, 0, "character on another group");
    ExpectVec(Characters[2].position, 101, 0, 0, "free character record");
    ExpectVec(GfxObjects.objects[0].position, 100, 10, 1, "effect object");
    // Unlike a character's yaw, an effect object's angle.y takes the quarter turn.
    EXPECT_NEAR(GfxObjects.objects[0].angle.y, kPiF / 2, kTol);
    ExpectVec(GfxObjects.objects[1].position, 101, 0, 0, "effect object with a body");

    GfxObjects.count = savedObjects;
    GfxObjects.objects[0] = GfxObjects.objects[1] = GfxObject{};
    std::memset(static_cast<void*>(Characters), 0, sizeof Characters);
    CharacterCount = 0;
}

} // namespace
