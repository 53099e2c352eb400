// The flare list, the planar mirror pass and the water reflection pass on the recording
// device: what they add, which views they draw and that they leave the camera as found.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "render/render_fixture.h"
#include "render/scene_local.h"
#include "render/sector_drawing.h"
#include "render/sector_fixture.h"
#include "render/water_fixture.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

using test::AddQuad;
using test::PieceStore;

void LookAlongMinusZFrom(const Vec3& at, float scale) {
    Camera = CameraRecord{};
    Camera.position = at;
    Camera.projScaleX = Camera.projScaleY = scale;
    CalcCameraMatrix(0.0f, 0.0f, 0.0f);
    CalcInvCameraMatrix();
}

TEST(FlareList, ALightSeenAgainIsRefreshedAndTheListHoldsSixtyTwo) {
    ClearFlares();
    FrameTime = FrameTimeRecord{};
    FrameTime.frameStartMs = 100;
    AddFlare(1, 2, 3, 7, 4.0f, 10.0f, 200, 100, 50);
    FrameTime.frameStartMs = 250;
    AddFlare(9, 9, 9, 7, 8.0f, 20.0f, 0, 0, 0);
    ASSERT_EQ(Flares.count, 1);
    const Flare& f = Flares.flares[0];
    EXPECT_EQ(f.lastSeen, 250);
    EXPECT_FLOAT_EQ(f.position.x, 1.0f);  // the first sighting's values stay
    EXPECT_FLOAT_EQ(f.size, 1.0f);
    EXPECT_FLOAT_EQ(f.intensity, 80.0f);
    EXPECT_EQ(f.visible, 0);
    EXPECT_FLOAT_EQ(f.brightness, 0.0f);
    EXPECT_FLOAT_EQ(f.r, 200.0f);
    for (int32_t key = 100; key < 100 + kMaxFlares; ++key) AddFlare(0, 0, 0, key, 1, 1, 1, 1, 1);
    EXPECT_EQ(Flares.count, kMaxFlares);
    EXPECT_EQ(Flares.flares[kMaxFlares - 1].key, 100 + kMaxFlares - 2);  // the 63rd light is ignored
    ClearFlares();
    EXPECT_EQ(Flares.count, 0);
    FrameTime = FrameTimeRecord{};
}

class CollectFlaresTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ClearSectorRecords();
        ClearFlares();
        AddQuad(store_, {{{-100, -100, -900}, {-100, 100, -900}, {100, 100, -900}, {100, -100, -900}}}, {0, 0, 1}, 0);
        test::FillPiece(0, store_, {-1000, 1000, -1000, 1000, -1000, 1000}, 0x102);
        test::OneFileWithCameraInPieceZero(1);
        Sectors[0].origin = {10, 0, 0};
        SRL.count = 1;
        SRL.entries[0] = 0;
        LookAlongMinusZFrom({0, 0, 0}, 1.0f);
    }
    void TearDown() override {
        test::ClearSectorRecords();
        ClearFlares();
        Camera = CameraRecord{};
    }
    void Light(Vec3 at, uint8_t size) {
        SectorLight l{};
        l.field1 = at;
        l.field4 = {200, 100, 50};
        l.field6 = size;
        l.field7 = 10;
        lights_.push_back(l);
        Sectors[0].lights = lights_.data();
        Sectors[0].lightCount = int32_t(lights_.size());
    }
    PieceStore store_;
    std::vector<SectorLight> lights_;
};

TEST_F(CollectFlaresTest, OnlyFlareLightsInTheConeAndThePortalAreTaken) {
    lights_.reserve(8);
    Light({0, 0, -600}, 4);     // taken
    Light({0, 0, -600}, 0);     // no flare
    Light({0, 0, 600}, 4);      // behind the camera
    Light({2000, 0, -600}, 4);  // 2000 x 0.8 beyond 512 + 600
    Light({600, 0, -600}, 4);   // 480 within 1112: taken
    CollectFlares();
    ASSERT_EQ(Flares.count, 2);
    EXPECT_EQ(Flares.flares[0].key, 0);
    EXPECT_EQ(Flares.flares[1].key, 4);
    EXPECT_FLOAT_EQ(Flares.flares[0].position.x, 10.0f);  // placed with the piece
    EXPECT_FLOAT_EQ(Flares.flares[0].size, 1.0f);
    EXPECT_FLOAT_EQ(Flares.flares[0].intensity, 80.0f);
    EXPECT_FLOAT_EQ(Flares.flares[0].g, 100.0f);

    // Seen through a portal whose planes leave the lights outside: none.
    ClearFlares();
    SectorViews[0].portalMark = 1;
    for (Vec3& plane : SectorViews[0].portalPlanes) plane = {0, 0, 1};
    CollectFlares();
    EXPECT_EQ(Flares.count, 0);
    for (Vec3& plane : SectorViews[0].portalPlanes) plane = {0, 0, -1};
    CollectFlares();
    EXPECT_EQ(Flares.count, 2);
}

// A room with a mirror face (material 1, a shader with the mirror flag), a quad behind the
// camera and one in front of it, on the recording device.
class MirrorPassTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        test::ClearSectorRecords();
        Start();
        VideoVars.sx = 64;
        VideoVars.sy = 48;
        RenderVars.showsectors = 1;
        RenderVars.view = 36;
        Shaders.count = 2;
    }
    void TearDown() override {
        test::ClearSectorRecords();
        Shaders.count = 0;
        MirrorState = MirrorStateRecord{};
        Camera = CameraRecord{};
        RenderTest::TearDown();
    }
    // The mirror face first, with `normal`, through `point`.
    void Room(const std::array<Vec3, 4>& mirror, Vec3 normal) {
        AddQuad(store_, mirror, normal, 0);
        store_.faces[0].shaderWord = 1;
        AddQuad(store_, {{{-500, -500, 400}, {500, -500, 400}, {500, 500, 400}, {-500, 500, 400}}}, {0, 0, -1}, 0);
        AddQuad(store_, {{{-200, -250, -700}, {-200, 250, -700}, {200, 250, -700}, {200, -250, -700}}}, {0, 0, 1}, 0);
        test::FillPiece(0, store_, {-1000, 1000, -1000, 1000, -1000, 1000}, 0x102);
        Sectors[0].usesMirrorShader = 1;
        Sectors[0].firstMirrorShader = 1;
        Sectors[0].firstFaceByShader[1] = 0;
        test::OneFileWithCameraInPieceZero(1);
    }
    PieceStore store_;
};

TEST_F(MirrorPassTest, WallAndFloorMirrorsFlipTheirAxisAndRestoreTheCamera) {
    struct Case {
        const char* name;
        std::array<Vec3, 4> face;
        Vec3 normal;
        bool flipsX;
    } cases[] = {
        {"wall", {{{-900, -900, -400}, {-900, 900, -400}, {900, 900, -400}, {900, -900, -400}}}, {0, 0, 1}, true},
        {"floor", {{{-900, -300, -900}, {-900, -300, 900}, {900, -300, 900}, {900, -300, -900}}}, {0, 1, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ClearSectorRecords();
        store_ = PieceStore{};
        Room(c.face, c.normal);
        LookAlongMinusZFrom({0, 0, 0}, -32.0f);  // negative before: positive after
        Camera.yaw = 0.3f;
        Camera.pitch = 0.3f;  // looking a little down
        Camera.roll = 0.1f;
        const CameraRecord before = Camera;
        gfx::Recording().calls.clear();
        RenderMirror();
        EXPECT_EQ(SceneState.inMirrorPass, 1);
        EXPECT_EQ(MirrorState.mirrorActive, 0);
        EXPECT_EQ(Camera.position.x, before.position.x);
        EXPECT_EQ(Camera.position.y, before.position.y);
        EXPECT_EQ(Camera.position.z, before.position.z);
        EXPECT_EQ(Camera.yaw, before.yaw);
        EXPECT_EQ(Camera.pitch, before.pitch);
        EXPECT_EQ(Camera.roll, before.roll);
        EXPECT_EQ(Camera.projScaleX, 32.0f);
        EXPECT_EQ(Camera.projScaleY, 32.0f);
        // The mirrored view drew what lies in front of the mirror with a projection that flips
        // one axis: the screen's x for a wall, its y for a floor.
        const auto draws = test::RecordedDraws();
        ASSERT_FALSE(draws.empty());
        const gfx::Matrix& p = draws.front()->state.projection;
        if (c.flipsX) {
            EXPECT_GT(p.m[0], 0.0f);  // -32 negated
            EXPECT_LT(p.m[5], 0.0f);
        } else {
            EXPECT_LT(p.m[0], 0.0f);
            EXPECT_GT(p.m[5], 0.0f);  // -32 negated
        }
        // It ends by clearing the depth alone, so that the main view draws over it.
        const auto clears = gfx::Recording().Named("Clear");
        ASSERT_FALSE(clears.empty());
        EXPECT_EQ(clears.back()->args[0] & 7u, uint32_t(gfx::kClearDepth));
        SceneState.inMirrorPass = 0;
    }
}

TEST_F(MirrorPassTest, NoMirroredViewUnlessTheCameraIsInFront) {
    Room({{{-900, -900, -400}, {-900, 900, -400}, {900, 900, -400}, {900, -900, -400}}}, {0, 0, 1});
    for (float z : {-400.0f, -600.0f}) {  // on the plane, behind it
        LookAlongMinusZFrom({0, 0, z}, 32.0f);
        gfx::Recording().calls.clear();
        RenderMirror();
        EXPECT_EQ(SceneState.inMirrorPass, 0) << z;
        EXPECT_EQ(gfx::Recording().Count("Clear"), 0u) << z;
        EXPECT_TRUE(test::RecordedDraws().empty()) << z;
    }
    // Without the camera-sector flag, or without a mirror in the sector: nothing either.
    LookAlongMinusZFrom({0, 0, 0}, 32.0f);
    CameraLocation.inPortalSector = 0;
    RenderMirror();
    EXPECT_EQ(SceneState.inMirrorPass, 0);
    CameraLocation.inPortalSector = 1;
    Sectors[0].usesMirrorShader = 0;
    RenderMirror();
    EXPECT_EQ(SceneState.inMirrorPass, 0);
}

// Outside its mirrored view a mirror face is drawn as the plain face it is (no reflection was
// rendered for it, and the hole would show the cleared screen); in the view that follows its
// reflection, its surface is laid over the reflection.
TEST_F(MirrorPassTest, AMirrorWithoutItsReflectionIsDrawnAsAPlainFace) {
    Room({{{-900, -900, -400}, {-900, 900, -400}, {900, 900, -400}, {900, -900, -400}}}, {0, 0, 1});
    LookAlongMinusZFrom({0, 0, 0}, 32.0f);
    auto drawnVertices = [](int32_t mirror) {
        gfx::Recording().calls.clear();
        std::memset(SectorDrawnFlags, 0, sizeof SectorDrawnFlags);
        DrawSector(0, 0.0f, 0.0f, 0.0f, mirror);
        uint32_t n = 0;
        for (const auto& d : test::RecordedDraws()) n += d->vertexCount;
        return n;
    };
    EXPECT_EQ(drawnVertices(0), 8u);  // the mirror and the wall beyond it
    EXPECT_EQ(drawnVertices(1), 8u);  // the wall, and the mirror's surface laid over its reflection
}

// The mirrored view also draws the rooms the camera's room opens onto through an open portal,
// so that a doorway seen in the mirror shows the room behind it; a closed portal shows none.
TEST_F(MirrorPassTest, TheMirroredViewDrawsTheRoomBehindAnOpenPortal) {
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        test::ClearSectorRecords();
        store_ = PieceStore{};
        PieceStore behind;
        // Piece 0: a portal to piece 1 behind the camera, then the mirror ahead of it.
        AddQuad(store_, {{{-200, -200, 300}, {-200, 200, 300}, {200, 200, 300}, {200, -200, 300}}}, {0, 0, -1},
                kFacePortal | (1u << kFaceShaderShift) | (closed ? kFaceClosedPortal : 0u));
        AddQuad(store_, {{{-900, -900, -400}, {-900, 900, -400}, {900, 900, -400}, {900, -900, -400}}}, {0, 0, 1}, 0);
        store_.faces[1].shaderWord = 1;
        test::FillPiece(0, store_, {-1000, 1000, -1000, 1000, -1000, 300}, 0x102);
        Sectors[0].usesMirrorShader = 1;
        Sectors[0].firstMirrorShader = 1;
        Sectors[0].firstFaceByShader[1] = 1;
        // Piece 1: the room beyond the portal, its far wall facing the mirror.
        AddQuad(behind, {{{-500, -500, 800}, {500, -500, 800}, {500, 500, 800}, {-500, 500, 800}}}, {0, 0, -1}, 0);
        test::FillPiece(1, behind, {-1000, 1000, -1000, 1000, 300, 1000}, 0x102);
        test::OneFileWithCameraInPieceZero(2);
        LookAlongMinusZFrom({0, 0, 0}, 32.0f);
        RenderMirror();
        EXPECT_EQ(SceneState.inMirrorPass, 1);
        EXPECT_EQ(SectorDrawnFlags[1] != 0, !closed);
        SceneState.inMirrorPass = 0;
    }
}

// Water body 0 at level 100 was drawn with the reflection texture in the previous frame.
class ReflectionPassTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        test::ClearSectorRecords();
        test::ClearWaterGrids();
        Start();
        RenderVars.view = 36;
        test::AddWaterBody(100, 0.0f);
        WaterDraw.nearestBody = 0;
        RenderVars.waterenvreflection = 1;
        LookAlongMinusZFrom({0, 300, 0}, 32.0f);
        Camera.pitch = 0.25f;
        Camera.roll = -0.5f;
        gfx::Recording().calls.clear();
    }
    void TearDown() override {
        test::ClearSectorRecords();
        test::ClearWaterGrids();
        WaterDraw = WaterDrawRecord{};
        MirrorState = MirrorStateRecord{};
        Camera = CameraRecord{};
        RenderTest::TearDown();
    }
    std::vector<const void*> TargetsSet() const {
        std::vector<const void*> out;
        for (const gfx::RecordedCall* c : gfx::Recording().Named("SetRenderTarget")) out.push_back(c->object);
        return out;
    }
};

TEST_F(ReflectionPassTest, RendersIntoTheTargetAndRestoresTheBackBufferAndCamera) {
    const CameraRecord before = Camera;
    RenderReflection();
    const auto targets = TargetsSet();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0], DeviceObjects.renderTargetSurface);
    EXPECT_NE(targets[1], DeviceObjects.renderTargetSurface);
    // Cleared (colour and depth) between the two, and the water tile drawn over the sky.
    size_t setAt = 0, clearAt = 0, restoreAt = 0, n = 0, lastDraw = 0;
    int sets = 0;
    for (const gfx::RecordedCall& c : gfx::Recording().calls) {
        ++n;
        if (c.name == "SetRenderTarget") (sets++ == 0 ? setAt : restoreAt) = n;
        if (c.name == "Clear" && (c.args[0] & 3u) == 3u && clearAt == 0) clearAt = n;
        if (c.draw) lastDraw = n;
    }
    EXPECT_LT(setAt, clearAt);
    EXPECT_LT(clearAt, lastDraw);
    EXPECT_LT(lastDraw, restoreAt);
    EXPECT_EQ(WaterDraw.nearestBody, -1);
    EXPECT_EQ(MirrorState.reflectionDrawn, 1);
    EXPECT_EQ(MirrorState.reflectionPassActive, 0);
    EXPECT_EQ(Camera.position.y, before.position.y);
    EXPECT_EQ(Camera.pitch, before.pitch);
    EXPECT_EQ(Camera.roll, before.roll);
    EXPECT_EQ(Camera.projScaleX, before.projScaleX);
    EXPECT_EQ(Camera.projScaleY, before.projScaleY);
}

TEST_F(ReflectionPassTest, NothingIsRenderedWhenTheReflectionIsNotWanted) {
    struct Case {
        const char* name;
        int setting;
        float cameraY;
        int32_t body;
        bool dropTarget;
        int32_t pendingAfter;
    } cases[] = {
        {"setting off", 0, 300, 0, false, 0},
        {"no body", 1, 300, -1, false, -1},
        {"camera under the water", 1, 50, 0, false, -1},
        {"no render target", 1, 300, 0, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderVars.waterenvreflection = c.setting;
        Camera.position.y = c.cameraY;
        WaterDraw.nearestBody = c.body;
        WaterDraw.nearestDistance = 5.0f;
        gfx::Texture* texture = DeviceObjects.renderTargetTexture;
        gfx::Surface* surface = DeviceObjects.renderTargetSurface;
        if (c.dropTarget) DeviceObjects.renderTargetTexture = nullptr, DeviceObjects.renderTargetSurface = nullptr;
        gfx::Recording().calls.clear();
        RenderReflection();
        DeviceObjects.renderTargetTexture = texture;
        DeviceObjects.renderTargetSurface = surface;
        EXPECT_TRUE(TargetsSet().empty());
        EXPECT_EQ(gfx::Recording().Count("Clear"), 0u);
        EXPECT_EQ(WaterDraw.nearestBody, c.pendingAfter);
        EXPECT_EQ(WaterDraw.nearestDistance, kNoReflectionDistance);
        EXPECT_EQ(MirrorState.reflectionDrawn, 0);
        EXPECT_EQ(Camera.position.y, c.cameraY);
    }
}

// The world under the sky only with setting 2 and a sky alpha below 250: the visibility walk
// then stamps the camera's sector file.
TEST_F(ReflectionPassTest, TheWorldIsReflectedOnlyWithSettingTwoBelowOpaqueSky) {
    PieceStore store;
    AddQuad(store, {{{-100, 0, -500}, {-100, 200, -500}, {100, 200, -500}, {100, 0, -500}}}, {0, 0, 1}, 0);
    test::FillPiece(0, store, {-1000, 1000, -1000, 1000, -1000, 1000}, 0x102);
    test::OneFileWithCameraInPieceZero(1);
    RenderVars.showsectors = 1;
    struct Case {
        int setting, skyAlpha;
        bool world;
    } cases[] = {{1, 0, false}, {2, 250, false}, {2, 249, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting * 1000 + c.skyAlpha);
        RenderVars.waterenvreflection = c.setting;
        RenderVars.waterenvreflectionskyalpha = c.skyAlpha;
        WaterDraw.nearestBody = 0;
        SceneState.frameMs = 777;
        SectorFiles.files[0].lastDrawnMs = 0;
        RenderReflection();
        EXPECT_EQ(SectorFiles.files[0].lastDrawnMs == 777, c.world);
    }
}

} // namespace
