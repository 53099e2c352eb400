/*
 * Tests the debug primitives (lines, axes, flat boxes, polygon fans, mesh faces and outlines, the
 * debug triangle buffer and the physics view) on the recording device. The fixture puts the camera
 * at kCamera with no rotation, so every expected camera-space vertex is simply the world point
 * minus (1000, 50, -300). Primitives that stay in the open batch are read back from
 * DeviceState.batch, and those that flush are read from the draws captured by gfx::Recording().
 * Each test sets the vertex mode it needs first, because the primitives append to whatever batch
 * is open.
 */
#include <cstring>
#include <vector>

#include "render/debug_drawing_local.h"
#include "render_fixture.h"
#include "sim/box_mesh.h"
#include "sim/sim.h"

namespace {

// The debug primitives on the recording device, the camera at (1000, 50, -300) looking along
// its axes, so that camera space is the world moved by the camera.
class DebugDrawingTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        Start();
        // The camera is saved before it is moved so TearDown can put back whatever RenderTest set
        // up.
        savedCamera_ = Camera;
        Camera.position = kCamera;
        // Zero angles leave the view matrix a pure translation, which is what makes the expected
        // coordinates plain differences.
        CalcCameraMatrix(0.0f, 0.0f, 0.0f);
    }
    void TearDown() override {
        Camera = savedCamera_;
        // The polygon test changes the draw colour, so it is reset to opaque white for the
        // following tests.
        RenderPresets.drawColor = 0xFFFFFFFFu;
        RenderTest::TearDown();
    }
    // Reads the batch that is still pending on the device, before any flush.
    static std::vector<BatchVertex> Vertices() {
        const VertexBatch& b = DeviceState.batch;
        return std::vector<BatchVertex>(b.vertices, b.vertices + b.vertexCount);
    }
    static std::vector<uint16_t> Indices() {
        const VertexBatch& b = DeviceState.batch;
        return std::vector<uint16_t>(b.indices, b.indices + b.indexCount);
    }
    // A snapshot keeps its vertices as raw bytes, so the first vertexCount entries are copied back
    // out as BatchVertex.
    static std::vector<BatchVertex> DrawnVertices(const gfx::DrawSnapshot& draw) {
        std::vector<BatchVertex> v(draw.vertexCount);
        std::memcpy(v.data(), draw.vertices.data(), v.size() * sizeof(BatchVertex));
        return v;
    }
    static constexpr Vec3 kCamera = {1000.0f, 50.0f, -300.0f};
    CameraRecord savedCamera_;
};

// Debug vertices carry no texture, so both coordinates must be zero as well as the position and
// colour matching.
void ExpectVertex(const BatchVertex& v, float x, float y, float z, uint32_t colour, const char* what) {
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.z, z) << what;
    EXPECT_EQ(v.diffuse, colour) << what;
    EXPECT_EQ(v.u, 0.0f) << what;
    EXPECT_EQ(v.v, 0.0f) << what;
}

TEST_F(DebugDrawingTest, AxesFadeFromTheirColourToWhiteAndLinesFollowOn) {
    d3dSetVertexMode(kBatchIndexedLines);
    // Both end points are given in world space: (1010, 60, -290) minus the camera gives (10, 10,
    // 10), and the second end is the camera itself.
    DrawLine3D({1010, 60, -290}, {1000, 50, -300}, 0xFF123456u, 0xFF654321u);
    const Mat3 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    // The axes start at the camera, so each one runs from the origin to 128 along its own axis.
    DrawAxes(kCamera.x, kCamera.y, kCamera.z, identity);
    const std::vector<BatchVertex> v = Vertices();
    ASSERT_EQ(v.size(), 8u);
    ExpectVertex(v[0], 10, 10, 10, 0xFF123456u, "line from");
    ExpectVertex(v[1], 0, 0, 0, 0xFF654321u, "line to");
    ExpectVertex(v[2], 0, 0, 0, kDebugRed, "x origin");
    ExpectVertex(v[3], 128, 0, 0, kDebugWhite, "x tip");
    ExpectVertex(v[4], 0, 0, 0, kDebugGreen, "y origin");
    ExpectVertex(v[5], 0, 128, 0, kDebugWhite, "y tip");
    ExpectVertex(v[6], 0, 0, 0, kDebugBlue, "z origin");
    ExpectVertex(v[7], 0, 0, 128, kDebugWhite, "z tip");
    // The axes go into the same indexed-line batch right after the line, so the indices continue
    // from 2 without a flush.
    EXPECT_EQ(Indices(), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(DeviceState.mode, uint32_t(kBatchIndexedLines));  // left open
}

TEST_F(DebugDrawingTest, AFlatBoxDrawsBothRingsTogetherAndZeroLengthVerticals) {
    d3dSetVertexMode(kBatchIndexedLines);
    // The bounds are read as min x, max x, min y, max y, min z, max z. With y 5..5 the box is
    // flat, and the +1 camera offset shifts x to -9..21.
    const float bounds[6] = {-10, 20, 5, 5, -30, 40};
    DrawBox(kCamera.x + 1, kCamera.y, kCamera.z, bounds);
    const std::vector<BatchVertex> v = Vertices();
    // Each of the four corners emits six vertices: its upper edge, its lower edge and its
    // vertical.
    ASSERT_EQ(v.size(), 24u);
    // Corners in order: (min x, min z), (max x, min z), (max x, max z), (min x, max z).
    const float xs[4] = {-9, 21, 21, -9}, zs[4] = {-30, -30, 40, 40};
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        // With min y equal to max y, the upper ring, lower ring and verticals all lie at y 5, and
        // each vertical has zero length.
        const BatchVertex* line = &v[size_t(i) * 6];
        ExpectVertex(line[0], xs[i], 5, zs[i], kDebugWhite, "upper from");
        ExpectVertex(line[1], xs[j], 5, zs[j], kDebugWhite, "upper to");
        ExpectVertex(line[2], xs[i], 5, zs[i], kDebugWhite, "lower from");
        ExpectVertex(line[3], xs[j], 5, zs[j], kDebugWhite, "lower to");
        ExpectVertex(line[4], xs[i], 5, zs[i], kDebugWhite, "vertical bottom");
        ExpectVertex(line[5], xs[i], 5, zs[i], kDebugWhite, "vertical top");
    }
}

TEST_F(DebugDrawingTest, PolygonCornersTakeTheRampThroughTheDrawColour) {
    d3dSetVertexMode(kBatchIndexed);
    const Vec3 quad[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Three separate fans of 3, 4 and 4 corners give 3 + 4 + 4 = 11 vertices, each fan indexed
    // from its own first vertex.
    DrawPolygonFan(quad, 3);
    DrawPolygonFan(quad, 4);
    RenderPresets.drawColor = 0x01000000u;
    DrawPolygonFan(quad, 4);
    const std::vector<BatchVertex> v = Vertices();
    ASSERT_EQ(v.size(), 11u);
    // Under the default white draw colour the corners take a ramp that rises by 0x60 per corner,
    // while the non-white colour set above is copied to every corner unchanged.
    const uint32_t ramp[4] = {0xFFFF0000u, 0xFFFF0060u, 0xFFFF00C0u, 0xFFFF0120u};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[size_t(3 + i)].diffuse, ramp[i]) << i;
        EXPECT_EQ(v[size_t(7 + i)].diffuse, 0x01000000u) << i;
        EXPECT_EQ(v[size_t(3 + i)].x, quad[i].x) << i;  // as given, not moved by the camera
    }
    // The triangle is indexed 0,1,2, and each quad is split into the fans (first, second, third)
    // and (first, third, fourth).
    EXPECT_EQ(Indices(), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 3, 5, 6, 7, 8, 9, 7, 9, 10}));
}

// One quad and one triangle (its third corner repeated), drawn as faces and as outlines.
TEST_F(DebugDrawingTest, MeshFacesAndOutlinesAreFlushedAsOneDrawEach) {
    Vec3 positions[5] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {5, 20, 0}};
    // The second face repeats corner 4, so it counts as a triangle. The faces then give 2 + 1 = 3
    // triangles over 7 vertices, with the last one at corner 4 (x 5).
    MeshFace faces[2] = {{{0, 1, 2, 3}}, {{3, 2, 4, 4}}};
    uint32_t flags[2] = {1, 0};
    Mesh mesh{};
    mesh.faceCount = 2;
    mesh.vertexCount = 5;
    mesh.faces = faces;
    mesh.positions = positions;
    mesh.faceFlags = flags;

    DrawMeshFaces(mesh);
    auto draws = gfx::Recording().Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->type, gfx::kPrimTriangleList);
    EXPECT_EQ(draws[0]->vertexCount, 7u);
    EXPECT_EQ(draws[0]->primitives, 3u);
    EXPECT_EQ(DrawnVertices(*draws[0])[6].x, 5.0f);

    gfx::Recording().calls.clear();
    // Outlines close each face on its first corner, so the quad gives 4 segments and the triangle
    // 3, and an edge shared by both faces is drawn twice.
    DrawConvexShape(mesh);
    draws = gfx::Recording().Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->type, gfx::kPrimLineList);
    EXPECT_EQ(draws[0]->vertexCount, 14u);  // 4 + 3 segments, shared edges twice
    EXPECT_EQ(draws[0]->primitives, 7u);
    const std::vector<BatchVertex> v = DrawnVertices(*draws[0]);
    for (const BatchVertex& vertex : v) EXPECT_EQ(vertex.diffuse, kDebugRed);
    ExpectVertex(v[6], 0, 10, 0, kDebugRed, "last quad edge from corner 3");
    ExpectVertex(v[7], 0, 0, 0, kDebugRed, "back to corner 0");
    ExpectVertex(v[13], 0, 10, 0, kDebugRed, "triangle closes on its first corner");
}

TEST_F(DebugDrawingTest, TheTriangleBufferFillsAndRefuses) {
    ClearDebugTriangles();
    // Each triangle stores six end points (a-b, b-c, c-a), so 32000 triangles fill the end-point
    // array exactly and the next one is refused.
    for (int i = 0; i < 32000; ++i) ASSERT_TRUE(AddDebugTriangle({float(i), 0, 0}, {0, 1, 0}, {0, 0, 1})) << i;
    EXPECT_EQ(DebugTriangleBuffer.endCount, kDebugEndPoints);
    EXPECT_FALSE(AddDebugTriangle({1, 1, 1}, {2, 2, 2}, {3, 3, 3}));
    EXPECT_EQ(DebugTriangleBuffer.triangleCount, 32000);
    EXPECT_EQ(DebugTriangleBuffer.ends[6 * 31999].x, 31999.0f);
    EXPECT_EQ(DebugTriangleBuffer.ends[6 * 31999 + 5].x, 31999.0f);  // c-a closes on a
    // A marker lands in the slot of the current triangle count and counts nothing.
    EXPECT_TRUE(AddDebugPoint({7, 8, 9}, 42));
    EXPECT_EQ(DebugTriangleBuffer.markers[32000].y, 8.0f);
    EXPECT_EQ(DebugTriangleBuffer.markerValues[32000], 42u);
    EXPECT_EQ(DebugTriangleBuffer.triangleCount, 32000);
    // Forcing the count to the limit makes the marker slot out of range, so the point is refused.
    DebugTriangleBuffer.triangleCount = kMaxDebugTriangles;
    EXPECT_FALSE(AddDebugPoint({0, 0, 0}, 1));
    ClearDebugTriangles();
    // Clearing empties the end points, which lets triangles be added again.
    EXPECT_EQ(DebugTriangleBuffer.endCount, 0);
    EXPECT_TRUE(AddDebugTriangle({0, 0, 0}, {0, 1, 0}, {0, 0, 1}));
}

} // namespace

// The physics view: nothing without "d.showclips"; with it, every awake active body's edges
// (one line each and one normal tick each, green); a sleeping body is left out. The overlay's
// step figures follow the same steps.
TEST_F(DebugDrawingTest, ThePhysicsViewShowsAwakeBodiesAndTheOverlayCountsThem) {
    test::EnsurePhysics();
    ResetPhysicsBodies();
    // Both debug switches are saved so the test can restore them at the end.
    const uint8_t savedPhysics = DebugVars.physics, savedClips = DebugVars.showclips;
    DebugVars.physics = 1;
    DebugVars.showclips = 0;
    test::BoxMesh cube{32.0f, 32.0f, 32.0f};
    BodyDescription d{};
    d.position = {1000.0f, 20000.0f, -300.0f};  // far above anything it could touch
    d.mass = 10.0f;
    d.inertia = Mat3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    d.mesh = &cube.mesh;
    ASSERT_EQ(AddPhysicsBody(d), 0);
    // With d.showclips off, a step followed by a draw must leave the emptied batch empty.
    StepPhysicsWorld(0.02f);
    DeviceState.batch.vertexCount = DeviceState.batch.indexCount = 0;
    DrawPhysicsDebug();
    EXPECT_EQ(DeviceState.batch.vertexCount, 0);

    DebugVars.showclips = 1;
    StepPhysicsWorld(0.02f);
    const PhysicsStepStatistics stats = GetPhysicsStepStatistics();
    EXPECT_EQ(stats.bodies, 1);
    EXPECT_EQ(stats.bodiesStepped, 1);
    gfx::Recording().calls.clear();
    DrawPhysicsDebug();
    auto draws = gfx::Recording().Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->type, gfx::kPrimLineList);
    // Every edge of the cube contributes two line segments, its edge and its normal tick, which is
    // four vertices per edge.
    EXPECT_EQ(draws[0]->vertexCount, cube.mesh.edgeCount * 4);
    std::vector<BatchVertex> v(draws[0]->vertexCount);
    std::memcpy(v.data(), draws[0]->vertices.data(), v.size() * sizeof(BatchVertex));
    for (const BatchVertex& vertex : v) EXPECT_EQ(vertex.diffuse, kDebugGreen);

    // A sleeping body is not stepped, and the view then draws nothing at all.
    SetBodyFlags(0, kBodyAsleep);
    StepPhysicsWorld(0.02f);
    EXPECT_EQ(GetPhysicsStepStatistics().bodiesStepped, 0);
    gfx::Recording().calls.clear();
    DrawPhysicsDebug();
    EXPECT_TRUE(gfx::Recording().Draws().empty());

    DebugVars.physics = savedPhysics;
    DebugVars.showclips = savedClips;
    ResetPhysicsBodies();
}
