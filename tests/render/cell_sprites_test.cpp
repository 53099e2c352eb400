// The cell pass on the recording device: which placed items and entities of the map-sector
// cells around the camera reach DrawModel, with what alpha, and what the "entity" script
// object sees of the entity whose hooks run; and the remote players' avatars.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "model_mesh_fixture.h"
#include "net/net.h"
#include "render/mirrors_local.h"
#include "render/model_drawing_local.h"
#include "render/render.h"
#include "render/scene_local.h"
#include "render/shader_commands.h"
#include "render/shader_commands_local.h"
#include "render/software_models_local.h"
#include "render/visibility.h"
#include "render_fixture.h"
#include "script/procedure_fixture.h"
#include "script/script.h"
#include "sim/sim.h"
#include "tools/kdata/model_writer.h"
#include "world/world.h"

namespace {

constexpr uint16_t kItemSlot = 2;
constexpr uint16_t kNoSource = 65535;

class CellSpritesTest : public test::ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        previous_ = test::UseRecordingRenderer(folder);
        StartRenderer();
        gfx::Recording().calls.clear();
        ResetSetupTypes();
        ClearPlacedContent();
        SectorCount = 0;
        Camera = CameraRecord{};
        Camera.projScaleX = Camera.projScaleY = 32.0f;
        Camera.position = {1000.0f, 100.0f, 14000.0f};
        CalcCameraMatrix(0.0f, 0.0f, 0.0f);
        CalcInvCameraMatrix();
        SceneState = SceneStateRecord{};
        SceneState.cameraCellX = SceneState.cameraCellZ = 1;
        ShaderCommands = ShaderCommandsRecord{};
        SectorLocator.viewMask = 0;
        std::fill(std::begin(SectorDrawnFlags), std::end(SectorDrawnFlags), uint8_t(0));
        RenderVars.showitems = 1;
        RenderVars.view = 22;
        ModelFaceMask = kDefaultModelFaceMask;
        TextureOverrideObject = -1;
        CurrentEntity = -1;
        AddItemType("birthplace");
        box_ = AddItemType("box");
        mesh_.Flip();
        mesh_.Bind();
        ItemTypeModels(box_)->modelCount = 1;
        ItemTypeModels(box_)->models[0] = &mesh_.model;
    }
    void TearDown() override {
        ItemTypeModels(box_)->models[0] = nullptr;
        ClearPlacedContent();
        ResetSetupTypes();
        ModelBeingDrawn = nullptr;
        CurrentEntity = -1;
        Camera = CameraRecord{};
        SceneState = SceneStateRecord{};
        ShaderCommands = ShaderCommandsRecord{};
        ShaderDrawContext = ShaderDrawContextRecord{};
        test::StopRecordingRenderer(previous_);
        gfx::ResetRecording();
        ProcedureTest::TearDown();
    }
    // An item of the box type, `ahead` units in front of the camera at its height.
    void PlaceItem(float ahead, uint16_t active = 1, float dx = 0.0f) {
        AddMapSectorObject(kItemSlot, uint16_t(box_), Camera.position.x + dx, Camera.position.y,
                           Camera.position.z - ahead, kNoSource, 0.0f, active, 0);
    }
    static uint16_t& Marker(int32_t column, int32_t row, int32_t slot) {
        MapItemSlotView view{};
        EXPECT_TRUE(FindMapItemSlot(column, row, slot, view));
        static uint16_t none = 0;
        return view.marker ? *view.marker : none;
    }
    // The alpha of every model drawn, one entry per draw.
    static std::vector<uint32_t> DrawnAlphas() {
        std::vector<uint32_t> out;
        for (const auto& d : test::RecordedDraws()) {
            const std::vector<BatchVertex> v = test::BatchVertices(*d);
            if (!v.empty()) out.push_back(v[0].diffuse >> 24);
        }
        return out;
    }

    // A "crate" entity 300 ahead of the camera, its model the mesh (as if loaded on first use).
    void AddCrate(int32_t& type, MapEntityView& view) {
        type = AddEntityType("crate", nullptr);
        EntityPlacement placed{0, 0.0f, 0.0f, 0, nullptr, nullptr};
        ASSERT_EQ(AddEntity(placed, type, 1000.0f, 100.0f, 13700.0f, -1), 0);
        ASSERT_TRUE(FindMapCellEntity(0, 0, 0, view));
        *view.model = &mesh_.model;
    }

    // The crate, drawn by the draw list `procedure` (a "crate.draw" procedure text).
    void AddDrawnCrate(const char* procedure, int32_t& type, MapEntityView& view) {
        RunCfg(procedure);
        ASSERT_NO_FATAL_FAILURE(AddCrate(type, view));
        EntityTypes[type].drawProcedure = FindProcedure("crate.draw", 0);
        ASSERT_GT(EntityTypes[type].drawProcedure, 0);
    }

    test::MeshModel mesh_ = test::Octahedron(20.0f);
    int32_t box_ = 0;
    gfx::DriverFactory previous_ = nullptr;
};

TEST_F(CellSpritesTest, PlacedItemsAreDrawnByTheirMarkerActiveWordAndSector) {
    struct Row {
        const char* what;
        uint16_t marker;
        uint16_t active;
        int showitems;
        uint32_t viewMask;
        std::vector<uint32_t> alphas;
    } rows[] = {
        {"shown", 0, 1, 1, 0, {255}},
        {"on its way back", 254, 1, 1, 0, {1}},
        {"taken", 255, 1, 1, 0, {}},
        {"never active", 0, 0, 1, 0, {}},
        {"items hidden", 0, 1, 0, 0, {}},
        {"outdoors out of sight", 0, 1, 1, 64, {}},
    };
    for (const Row& r : rows) {
        ClearPlacedContent();
        PlaceItem(300.0f, r.active);
        Marker(0, 0, 0) = r.marker;
        RenderVars.showitems = r.showitems;
        SectorLocator.viewMask = r.viewMask;
        gfx::Recording().calls.clear();
        DrawCellSprites();
        EXPECT_EQ(DrawnAlphas(), r.alphas) << r.what;
    }
}

TEST_F(CellSpritesTest, ItemsFadeOutBeyondTheViewRange) {
    // r.view 22: the fade starts at 20 x 512 = 10240 units and takes 8 units per step.
    struct Row {
        float ahead;
        std::vector<uint32_t> alphas;
    } rows[] = {{10000.0f, {255}}, {10240.0f + 800.0f, {155}}, {10240.0f + 2040.0f, {}}};
    for (const Row& r : rows) {
        ClearPlacedContent();
        PlaceItem(r.ahead);
        gfx::Recording().calls.clear();
        DrawCellSprites();
        EXPECT_EQ(DrawnAlphas(), r.alphas) << r.ahead;
    }
}

TEST_F(CellSpritesTest, OnlyTheCellsAroundTheCameraAreVisited) {
    // One item in each of the map-sector columns 0, 1 and 2 of row 0, all far ahead of a
    // camera high in row 3 so that each is in view; the camera cell alone picks the columns.
    Camera.position = {24576.0f, 100.0f, 60000.0f};
    const float columns[] = {16000.0f, 24576.0f, 33000.0f};
    for (float x : columns)
        AddMapSectorObject(kItemSlot, uint16_t(box_), x, 100.0f, 15000.0f, kNoSource, 0.0f, 1, 0);
    RenderVars.view = 512;
    struct Row {
        int32_t cameraCellX;
        std::set<int> columns;
    } rows[] = {{10, {0, 1}}, {500, {}}, {64, {1, 2}}, {-5, {0, 1}}};
    for (const Row& r : rows) {
        SceneState.cameraCellX = r.cameraCellX;
        SceneState.cameraCellZ = 10;
        gfx::Recording().calls.clear();
        DrawCellSprites();
        std::set<int> seen;
        for (const auto& d : test::RecordedDraws()) {
            const std::vector<BatchVertex> v = test::BatchVertices(*d);
            ASSERT_FALSE(v.empty());
            const float worldX = v[0].x + Camera.position.x;
            seen.insert(int(worldX / 16384.0f));
        }
        EXPECT_EQ(seen, r.columns) << "camera cell " << r.cameraCellX;
    }
}

TEST_F(CellSpritesTest, ItemsInsideSectorsNeedTheirSectorDrawn) {
    // No sector pieces exist, so an item's floor sector is -1; a sector the item names is
    // written through its view for the check.
    PlaceItem(300.0f);
    MapItemSlotView view{};
    ASSERT_TRUE(FindMapItemSlot(0, 0, 0, view));
    EXPECT_EQ(view.sector, -1);
    SectorLocator.viewMask = 64;  // the outdoors is out of sight: only drawn sectors count
    DrawCellSprites();
    EXPECT_TRUE(DrawnAlphas().empty());
}

TEST_F(CellSpritesTest, EntitiesRunTheirHookAndAreTheScriptsEntityMeanwhile) {
    RunCfg(
        "float seen_x\nfloat seen_index\n"
        "procedure crate.run\n{\nseen_x = vector.x\nseen_index = index\n"
        "get_objectdata entity\n}\n");
    const int32_t type = AddEntityType("crate", nullptr);
    ASSERT_GT(type, 0);
    EntityTypes[type].runProcedure = FindProcedure("crate.run", 0);
    ASSERT_GT(EntityTypes[type].runProcedure, 0);
    EntityPlacement placed{90, 0.0f, 0.0f, 7, nullptr, nullptr};
    ASSERT_EQ(AddEntity(placed, type, 1000.0f, 100.0f, 13700.0f, -1), 0);
    ASSERT_EQ(AddEntity(placed, type, 1040.0f, 100.0f, 13700.0f, -1), 1);

    DrawCellSprites();
    EXPECT_FLOAT_EQ(Var("seen_x"), 1040.0f);
    EXPECT_FLOAT_EQ(Var("seen_index"), 1.0f);
    EXPECT_EQ(CurrentEntity, 1);
    // The hook read the entity's view: its position and yaw.
    EXPECT_FLOAT_EQ(Var("obj_data0"), 1040.0f);
    EXPECT_NEAR(Var("obj_data6"), 90.0f * 0.0174533f, 1e-5f);

    // An entity out of sight runs nothing.
    SetVar("seen_x", 0.0f);
    SectorLocator.viewMask = 64;
    DrawCellSprites();
    EXPECT_FLOAT_EQ(Var("seen_x"), 0.0f);
}

TEST_F(CellSpritesTest, TheEntityViewReadsAndWritesTheCurrentEntity) {
    const int32_t type = AddEntityType("crate", nullptr);
    EntityPlacement placed{0, 0.0f, 0.0f, 0, nullptr, nullptr};
    ASSERT_EQ(AddEntity(placed, type, 500.0f, 10.0f, 600.0f, -1), 0);
    float view[kEntityViewSize] = {};
    CurrentEntity = -1;
    EXPECT_FALSE(GetEntityView(view));
    EXPECT_FALSE(SetEntityView(view));
    CurrentEntity = 5;  // past the table's live entries
    EXPECT_FALSE(GetEntityView(view));

    CurrentEntity = 0;
    ASSERT_TRUE(GetEntityView(view));
    EXPECT_FLOAT_EQ(view[0], 500.0f);
    EXPECT_FLOAT_EQ(view[14], -1.0f);  // no body
    view[1] = 42.0f;
    view[4] = 0.1f;     // a free word keeps the number exactly
    view[14] = 3.0f;    // the body link is read only
    view[15] = 0.0f;    // so is the colour
    ASSERT_TRUE(SetEntityView(view));
    float again[kEntityViewSize] = {};
    ASSERT_TRUE(GetEntityView(again));
    EXPECT_FLOAT_EQ(again[1], 42.0f);
    EXPECT_EQ(again[4], 0.1f);
    EXPECT_FLOAT_EQ(again[14], -1.0f);
    uint32_t colour = 0;
    ASSERT_TRUE(GetEntityColour(0, colour));
    EXPECT_EQ(colour, 0x808080ffu);
}

TEST_F(CellSpritesTest, AnEntityCarryingAnItemDrawsItUntilTaken) {
    const int32_t type = AddEntityType("shelf", nullptr);
    EntityPlacement placed{0, 0.0f, 0.0f, 0, nullptr, "box"};
    ASSERT_EQ(AddEntity(placed, type, 1000.0f, 100.0f, 13700.0f, -1), 0);
    DrawCellSprites();
    EXPECT_EQ(DrawnAlphas(), std::vector<uint32_t>{255});

    MapEntityItemView item{};
    ASSERT_TRUE(FindMapEntityItem(0, 0, 0, item));
    *item.state |= kEntityItemHidden;
    gfx::Recording().calls.clear();
    DrawCellSprites();
    EXPECT_TRUE(DrawnAlphas().empty());
}

TEST_F(CellSpritesTest, AnEntityIsDrawnByItsTypesDrawListAtItsPlace) {
    RunCfg("procedure crate.draw\n{\nrender_model\n}\n");
    int32_t type = 0;
    MapEntityView view{};
    ASSERT_NO_FATAL_FAILURE(AddCrate(type, view));

    // Without a draw list the entity shows nothing.
    DrawCellSprites();
    EXPECT_TRUE(test::RecordedDraws().empty());

    EntityTypes[type].drawProcedure = FindProcedure("crate.draw", 0);
    ASSERT_GT(EntityTypes[type].drawProcedure, 0);
    // A pose earlier in the frame kept later ones on the processor; the draw ends that.
    SetNoTnlFlag(1);
    CurrentPose.matricesValid = true;
    DrawCellSprites();
    EXPECT_EQ(NoTnlFlag(), 0);
    EXPECT_FALSE(CurrentPose.matricesValid);
    const auto draws = test::RecordedDraws();
    ASSERT_EQ(draws.size(), 1u);
    Vec3 centre{};
    const std::vector<BatchVertex> v = test::BatchVertices(*draws[0]);
    for (const BatchVertex& b : v) centre = vec3::Add(centre, Vec3{b.x, b.y, b.z});
    centre = vec3::Scale(centre, 1.0f / float(v.size()));
    EXPECT_NEAR(centre.x, 0.0f, 8.0f);
    EXPECT_NEAR(centre.y, 0.0f, 8.0f);
    EXPECT_NEAR(centre.z, -300.0f, 8.0f);
    // The draw left the model at rest and no view rotation behind.
    EXPECT_EQ(ShaderCommands.viewRotationSet, 0);
    EXPECT_EQ(mesh_.positions[0].x, 20.0f);

    // r.showitems off hides entities too.
    gfx::Recording().calls.clear();
    RenderVars.showitems = 0;
    DrawCellSprites();
    EXPECT_TRUE(test::RecordedDraws().empty());
    *view.model = nullptr;
}

// An entity placed with "$name" hands that variable's value to its type's draw list in the
// value register, so one list draws each entity by its own state.
TEST_F(CellSpritesTest, AnEntitysOwnVariableReachesItsDrawList) {
    RunCfg("float lamp_a\nfloat lamp_b\nfloat seen\nprocedure lamp.draw\n{\nseen = seen * 10 + ax\n}\n");
    const int32_t type = AddEntityType("lamp", nullptr);
    EntityTypes[type].drawProcedure = FindProcedure("lamp.draw", 0);
    ASSERT_GT(EntityTypes[type].drawProcedure, 0);
    const EntityPlacement a{0, 0.0f, 0.0f, 0, "$lamp_a", nullptr};
    const EntityPlacement b{0, 0.0f, 0.0f, 0, "$Lamp_B", nullptr};
    ASSERT_EQ(AddEntity(a, type, 1000.0f, 100.0f, 13700.0f, -1), 0);
    ASSERT_EQ(AddEntity(b, type, 1000.0f, 100.0f, 13600.0f, -1), 1);
    for (int k = 0; k < 2; ++k) {
        MapEntityView view{};
        ASSERT_TRUE(FindMapCellEntity(0, 0, k, view));
        *view.model = &mesh_.model;
    }
    SetVar("lamp_a", 1.0f);
    SetVar("lamp_b", 2.0f);
    SetVar("ax", 7.0f);
    DrawCellSprites();
    // In placement order: 1, then 2 (never the 7 the register held before).
    EXPECT_EQ(Var("seen"), 12.0f);
    for (int k = 0; k < 2; ++k) {
        MapEntityView view{};
        ASSERT_TRUE(FindMapCellEntity(0, 0, k, view));
        *view.model = nullptr;
    }
}

// The fur shells thin out by "mdl_dist". An entity and a placed item each set it to their own
// distance before they are drawn, whatever the drawing before them left there: a room the
// camera stands in leaves a negative distance (no shells at all), a far sector a large one.
TEST_F(CellSpritesTest, FurShellsGoByTheDistanceOfTheEntityOrItemDrawn) {
    int32_t type = 0;
    MapEntityView view{};
    ASSERT_NO_FATAL_FAILURE(AddDrawnCrate("procedure crate.draw\n{\nrender_model\n}\n", type, view));
    ASSERT_GT(EngineVarIndexes.mdlDist, 0);
    mesh_.model.furTexture = 0;
    RenderVars.fur = 1;
    // Eight shells by default, all of them within 512 units, half of them at 1024 (the first
    // shell is the model itself).
    const auto drawsWith = [](float stale) {
        SetEngineFloat(EngineVarIndexes.mdlDist, stale);
        gfx::Recording().calls.clear();
        DrawCellSprites();
        return test::RecordedDraws().size();
    };
    for (const float stale : {-100.0f, 5000.0f}) {
        EXPECT_EQ(drawsWith(stale), 1u + 7u) << "entity 300 ahead, left " << stale;
        EXPECT_NEAR(EngineFloat(EngineVarIndexes.mdlDist), 300.0f, 1.0f);
    }
    *view.model = nullptr;
    ClearPlacedContent();
    PlaceItem(1024.0f);
    for (const float stale : {-100.0f, 5000.0f}) {
        EXPECT_EQ(drawsWith(stale), 1u + 3u) << "item 1024 ahead, left " << stale;
        EXPECT_NEAR(EngineFloat(EngineVarIndexes.mdlDist), 1024.0f, 1.0f);
    }
    RenderVars.fur = 0;
}

// An entity's draw list samples its light on first use and then only while it moves; a new
// area's entities (the same numbers, other things) sample theirs afresh.
TEST_F(CellSpritesTest, AnAreaChangeMakesEveryEntitySampleItsLightAgain) {
    int32_t type = 0;
    MapEntityView view{};
    ASSERT_NO_FATAL_FAILURE(AddDrawnCrate("procedure crate.draw\n{\ncolor_world\nrender_model\n}\n", type, view));
    // The light-map texel under the crate (1000, 13700) lights it.
    uint32_t& texel = LightMap[size_t(13700 / 128) * kLightMapSide + 1000 / 128];
    const uint32_t saved = texel;
    const auto drawnColour = [] {
        gfx::Recording().calls.clear();
        DrawCellSprites();
        const auto draws = test::RecordedDraws();
        const std::vector<BatchVertex> v = draws.empty() ? std::vector<BatchVertex>{} : test::BatchVertices(*draws[0]);
        return v.empty() ? 0u : v[0].diffuse & 0xFFFFFFu;
    };
    texel = 0xC0C0C0u;
    const uint32_t first = drawnColour();
    EXPECT_NE(first, 0u);
    texel = 0xFFFFFFu;
    EXPECT_EQ(drawnColour(), first) << "standing still: the light is kept";

    ResetSceneState();
    SceneState.cameraCellX = SceneState.cameraCellZ = 1;
    const uint32_t fresh = drawnColour();
    EXPECT_NE(fresh, first) << "sampled again after the area change";
    EXPECT_NE(fresh, 0u);
    texel = saved;
    *view.model = nullptr;
}

TEST_F(CellSpritesTest, RemotePlayersAreDrawnButTheOwnBodyOnlyFromOutside) {
    // Without a player body model there is nothing to draw at all.
    for (Player& p : ClientPlayers) p = Player{};
    ClientPlayers[1].used = 1;
    ClientPlayers[1].position[0] = 1000.0f;
    ClientPlayers[1].position[1] = 100.0f;
    ClientPlayers[1].position[2] = 13700.0f;
    DrawObjectModel(1);
    EXPECT_TRUE(test::RecordedDraws().empty());
    DrawObjectModel(-1);
    DrawObjectModel(kMaxPlayers);
    EXPECT_TRUE(test::RecordedDraws().empty());

    // With a body: another player is drawn; the own one only in the mirrored view, not in the
    // main pass of a frame whose mirror pass ran (its flag stays up for the mirror surface).
    kdata::ModelFileDesc body;
    body.objects = {kdata::BoxObject({-20, 0, -10}, {20, 170, 10})};
    body.objects[0].uvs1.assign(body.objects[0].faces.size(), {0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f});
    body.objects[0].faceFlags.assign(body.objects[0].faces.size(), 1);
    folder.Write("data/models/t/body.cmf", kdata::ModelFile(body));
    ListCommands({"res.setupplayer"});
    RunCfg("res.setupplayer\n{\nmodel t\\body.cmf\n}\n");
    ASSERT_NE(PlayerBodyModel(), nullptr);
    RenderVars.playerscale = 1.0f;
    const int32_t local = LocalPlayerIndex;
    LocalPlayerIndex = 0;
    ClientPlayers[0] = ClientPlayers[1];
    const auto drawn = [](int32_t player) {
        gfx::Recording().calls.clear();
        DrawObjectModel(player);
        return !test::RecordedDraws().empty();
    };
    EXPECT_TRUE(drawn(1));
    EXPECT_FALSE(drawn(0));
    SceneState.inMirrorPass = 1;
    EXPECT_FALSE(drawn(0)) << "the main pass after the mirror";
    MirrorState.mirrorActive = 1;
    EXPECT_TRUE(drawn(0)) << "in the mirror";
    MirrorState.mirrorActive = 0;
    LocalPlayerIndex = local;
    RenderVars.playerscale = 0.0f;
    Model* loaded = PlayerBodyModel();  // the set itself is cleared by the tear-down
    ReleaseScratchModel(loaded);
    ClientPlayers[0] = ClientPlayers[1] = Player{};
}

} // namespace
