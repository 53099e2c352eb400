/*
 * Checks how script objects move data between engine records and the 48-float obj data array held
 * in the script float variables. Object names map to fixed numbers, and "get_objectdata" and
 * "set_objectdata" lines, or GetObjectDataById and SetObjectDataById called directly, copy fields
 * into or out of that array. Indexed objects pick their element from the index engine variable.
 * Model and track objects act only while ResourceLookup holds a current model, model set or track.
 * SetUp and TearDown clear those pointers and the first server and client player records, so no
 * test sees another's state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "net/net.h"
#include "procedure_fixture.h"
#include "script/engine_vars.h"
#include "script/script_objects.h"
#include "script/script_vars.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

class ScriptObjects : public test::ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        ServerPlayers[0] = {};
        ClientPlayers[0] = {};
        ForgetCurrentResources();  // whatever an earlier test left current
    }
    void TearDown() override {
        ForgetCurrentResources();
        ProcedureTest::TearDown();
    }
    // Null pointers are how the model and track objects learn there is nothing current, which
    // CurrentModelAndTrack relies on.
    static void ForgetCurrentResources() {
        ResourceLookup.currentModel = nullptr;
        ResourceLookup.currentModelSet = nullptr;
        ResourceLookup.currentTrackData = nullptr;
    }

    // Writes through this pointer are what a script reads as obj data; the tests assume 48 slots
    // from here.
    static float* Data() { return &ScriptFloatVars.values[EngineVarIndexes.objData]; }
    // Slot k gets base plus k, so base 10 gives 10 through 57, and a test can tell which slot a
    // field was copied from.
    static void FillData(float base) {
        for (int k = 0; k < 48; ++k) Data()[k] = base + static_cast<float>(k);
    }
    static void SetIndex(float k) { ScriptFloatVars.values[EngineVarIndexes.index] = k; }
};

TEST_F(ScriptObjects, VocabularyNumbers) {
    struct Entry {
        const char* name;
        int32_t number;
    };
    // Mixed-case entries such as "Camera" and "LMATRIX" show that the lookup ignores case; the
    // numbers 2, 3 and 16 to 20 have no name here.
    const Entry table[] = {
        {"Camera", 1}, {"character", 4}, {"characters_count", 5}, {"render_viewr", 6}, {"itemscount", 7},
        {"trackkey", 8}, {"track.anitime", 9}, {"waitkeyptr", 10}, {"zerodata", 11}, {"tracer", 12},
        {"LMATRIX", 13}, {"model.header", 14}, {"model.object", 15}, {"splayer", 21}, {"cplayer", 22},
        {"splayer_equip", 23}, {"cplayer_equip", 24}, {"gfxobject", 25}, {"gameobject", 26},
        {"waypoint", 27}, {"item", 28}, {"entity", 29}, {"character_damages_info", 30},
        {"render_notnlflag", 40},
    };
    for (const Entry& e : table) {
        char name[40];
        std::snprintf(name, sizeof name, "%s", e.name);
        EXPECT_EQ(GetScriptObjectId(name), e.number) << e.name;
    }
    EXPECT_TRUE(ErrorLogLines().empty());

    // An unknown name fails on both get and set at each run, so two runs log four errors, and the
    // array keeps its contents.
    RunCfg("procedure t\n{\nget_objectdata nothing\nset_objectdata nothing\n}\n");
    FillData(1.0f);
    Run("t");
    Run("t");
    EXPECT_EQ(Data()[0], 1.0f);
    const std::vector<std::string> errors = ErrorLogLines();
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], "Object not found: nothing");
}

TEST_F(ScriptObjects, CameraMatrixAndZeroData) {
    RunCfg("procedure put\n{\nset_objectdata camera\nset_objectdata lmatrix\n}\n"
           "procedure take\n{\nget_objectdata camera\n}\n"
           "procedure takem\n{\nget_objectdata lmatrix\n}\n"
           "procedure zero\n{\nget_objectdata zerodata\n}\n");
    FillData(10.0f);
    Run("put");
    // m[8] holds 18, which is 10 plus 8, so matrix element k takes data slot k.
    EXPECT_EQ(lmatrix.m[8], 18.0f);
    // The object is the camera itself: what the renderer and the sound front end use.
    EXPECT_EQ(Camera.position.x, 10.0f);
    // Roll comes from slot 5 (10 plus 5) and projScaleY from slot 7.
    EXPECT_EQ(Camera.roll, 15.0f);
    EXPECT_EQ(Camera.projScaleY, 17.0f);
    FillData(0.5f);
    Run("take");
    for (int k = 0; k < 8; ++k) EXPECT_EQ(Data()[k], 10.0f + k);
    // Camera fills only slots 0 to 7, so slot 8 keeps the 8.5 that FillData(0.5) wrote.
    EXPECT_EQ(Data()[8], 8.5f);
    // Setting what was got changes nothing.
    Run("put");
    FillData(0.0f);
    Run("take");
    for (int k = 0; k < 8; ++k) EXPECT_EQ(Data()[k], 10.0f + k);
    Run("takem");
    for (int k = 0; k < 8; ++k) EXPECT_EQ(Data()[k], 10.0f + k);
    EXPECT_EQ(Data()[8], 8.5f);  // the second "put" set the matrix from what "take" left

    FillData(3.0f);
    // Only slots 0 to 31 are cleared; slot 32 keeps 3 plus 32.
    Run("zero");
    for (int k = 0; k < 32; ++k) EXPECT_EQ(Data()[k], 0.0f);
    EXPECT_EQ(Data()[32], 35.0f);
}

TEST_F(ScriptObjects, SettingsAndPlayerRecords) {
    RenderVars.view = 36;
    GetObjectDataById(kObjectRenderViewRange);
    EXPECT_EQ(Data()[0], 36.0f);
    struct Range {
        float in;
        int32_t out;
    };
    // Setting truncates toward zero and clamps to 22 through 512, with NaN taken as the low end:
    // 100.7 gives 100, 5000 gives 512, 1 and NaN give 22.
    for (const Range& r : {Range{100.7f, 100}, Range{5000, 512}, Range{1, 22}, Range{NAN, 22}}) {
        Data()[0] = r.in;
        SetObjectDataById(kObjectRenderViewRange);
        EXPECT_EQ(RenderVars.view, r.out) << r.in;
    }
    RenderVars.view = 36;
    MapItemList.count = 3;
    GetObjectDataById(kObjectItemsCount);
    EXPECT_EQ(Data()[0], 3.0f);
    MapItemList.count = 0;

    ServerPlayers[0].health = 77;
    ServerPlayers[0].position[1] = 12.5f;
    ServerPlayers[0].ammo[3] = 9;
    GetObjectDataById(kObjectServerPlayer);
    // In the server player layout, health is slot 13 and position[1] is slot 16.
    EXPECT_EQ(Data()[13], 77.0f);
    EXPECT_EQ(Data()[16], 12.5f);
    Data()[13] = 50.9f;
    SetObjectDataById(kObjectServerPlayer);
    // The 50.9 is truncated, and only the server record changes.
    EXPECT_EQ(ServerPlayers[0].health, 50);
    EXPECT_EQ(ClientPlayers[0].health, 0);
    // Integers wider than a float's 24 bits survive a get and set that leaves them alone (the
    // id is the player's address, by which the client knows its own record).
    ServerPlayers[0].id = 0x7F000001;
    ServerPlayers[0].keys = 0x1000001;
    ServerPlayers[0].autorize = 0xFFFFFFFFu;
    // Set leaves a field alone while its slot still holds what the last get wrote, even when a
    // float cannot hold the integer exactly.
    GetObjectDataById(kObjectServerPlayer);
    Data()[13] = 40.0f;
    SetObjectDataById(kObjectServerPlayer);
    EXPECT_EQ(ServerPlayers[0].id, 0x7F000001);
    EXPECT_EQ(ServerPlayers[0].keys, 0x1000001);
    EXPECT_EQ(ServerPlayers[0].autorize, 0xFFFFFFFFu);
    EXPECT_EQ(ServerPlayers[0].health, 40);
    Data()[1] = 5.0f;  // a value the script did change is taken
    SetObjectDataById(kObjectServerPlayer);
    EXPECT_EQ(ServerPlayers[0].id, 5);
    GetObjectDataById(kObjectServerPlayerEquip);
    EXPECT_EQ(Data()[5], 9.0f);
    Data()[5] = 300.0f;
    SetObjectDataById(kObjectClientPlayerEquip);
    // The equip value is kept to its low byte, so 300 is stored as 44, and only the client record
    // is written.
    EXPECT_EQ(ClientPlayers[0].ammo[3], 300 & 0xFF);
    EXPECT_EQ(ServerPlayers[0].ammo[3], 9);
}

TEST_F(ScriptObjects, WaitKeyPtrStartsAndStopsTheKeyCapture) {
    const int32_t variable = GetVarIndex("param2");
    ASSERT_GT(variable, 0);
    // The index names the float variable that receives the captured key.
    SetIndex(static_cast<float>(variable));
    SetObjectDataById(kObjectWaitKeyPtr);
    EXPECT_EQ(KeyCapture.target, variable);
    EXPECT_EQ(KeyCapture.flag, 1);

    // Variables that do not exist leave a pending capture alone; a negative one ends it.
    for (float k : {0.0f, static_cast<float>(ScriptFloatVars.count)}) {
        SetIndex(k);
        SetObjectDataById(kObjectWaitKeyPtr);
        EXPECT_EQ(KeyCapture.target, variable) << k;
    }
    SetIndex(-1);
    SetObjectDataById(kObjectWaitKeyPtr);
    // A negative index clears both the target and the flag.
    EXPECT_EQ(KeyCapture.target, 0);
    EXPECT_EQ(KeyCapture.flag, 0);
}

TEST_F(ScriptObjects, CurrentModelAndTrack) {
    // Without a current model or track nothing is read or written.
    FillData(1.0f);
    for (int32_t object : {kObjectModelHeader, kObjectModelObject, kObjectTrackAniTime, kObjectCharacter,
                           kObjectCharacterDamagesInfo, kObjectTracer, kObjectTrackKey, kObjectGfxObject,
                           kObjectGameObject, kObjectWaypoint, kObjectItem, kObjectEntity}) {
        // Index 1000 and index -5 lie outside every table, so the indexed objects such as item and
        // entity leave the array alone too.
        SetIndex(1000.0f);
        GetObjectDataById(object);
        SetObjectDataById(object);
        SetIndex(-5.0f);
        GetObjectDataById(object);
        SetObjectDataById(object);
    }
    for (int k = 0; k < 48; ++k) EXPECT_EQ(Data()[k], 1.0f + k);

    // Static storage keeps these alive beyond the test body; TearDown clears the lookup pointers
    // that point at them.
    static Model model{};
    static ModelSet set{};
    model.objectCount = 2;
    const float pivot[3] = {1.5f, -2.0f, 3.25f};
    // Object 1's first three group words hold the pivot floats byte for byte.
    std::memcpy(model.objects[1].groupWords, pivot, sizeof pivot);
    set.scale = 2.0f;
    set.modelCount = 1;
    set.models[0] = &model;
    ResourceLookup.currentModel = &model;
    ResourceLookup.currentModelSet = &set;
    GetObjectDataById(kObjectModelHeader);
    // Slot 0 of the model header is the set's scale.
    EXPECT_EQ(Data()[0], 2.0f);
    Data()[0] = 4.0f;
    SetObjectDataById(kObjectModelHeader);
    EXPECT_EQ(set.scale, 4.0f);
    SetIndex(1.0f);
    GetObjectDataById(kObjectModelObject);
    EXPECT_EQ(Data()[0], 1.5f);
    EXPECT_EQ(Data()[2], 3.25f);
    // Index 2 equals objectCount and is out of range, so slot 0 keeps the 7.
    SetIndex(2.0f);
    Data()[0] = 7.0f;
    GetObjectDataById(kObjectModelObject);
    EXPECT_EQ(Data()[0], 7.0f);
    // Words that are no position, on an object without vertices: zeros, not the words.
    model.objects[1].groupWords[1] = 0x7F800001u;
    SetIndex(1.0f);
    GetObjectDataById(kObjectModelObject);
    EXPECT_EQ(Data()[0], 0.0f);
    EXPECT_EQ(Data()[1], 0.0f);
    EXPECT_EQ(Data()[2], 0.0f);

    static AnimTrack track{};
    ResourceLookup.currentTrackData = &track;
    track.lengthMs = 1000;
    GetObjectDataById(kObjectTrackAniTime);
    // The reported time is lengthMs minus one, and a zero length gives 0 rather than -1.
    EXPECT_EQ(Data()[0], 999.0f);
    track.lengthMs = 0;
    GetObjectDataById(kObjectTrackAniTime);
    EXPECT_EQ(Data()[0], 0.0f);
}

TEST_F(ScriptObjects, StringLinesAssignAndAppend) {
    RunCfg("string a\nstring b\nstring c\n"
           "procedure t\n{\na = \"Hello\"\nb = a\nb += \" World\"\nb += a\nc = missing\nc += missing\n}\n");
    std::strcpy(ScriptStringVars.values[GetStrVarIndex("c")], "old");
    Run("t");
    EXPECT_STREQ(Str("a"), "Hello");
    EXPECT_STREQ(Str("b"), "Hello WorldHello");
    // Assigning a missing name empties the target, so "old" is gone.
    EXPECT_STREQ(Str("c"), "");
    Run("t");
    // The line "b = a" resets b before the appends, so a second run gives the same text instead of
    // a longer one.
    EXPECT_STREQ(Str("b"), "Hello WorldHello");
    // Each missing name is reported once, at its line's first run.
    const std::vector<std::string> errors = ErrorLogLines();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "String var. not found: missing");

    // The string variables declared by the first RunCfg are still there for these procedures.
    RunCfg("procedure x\n{\na = \"x\"\na += \"abc\"\n}\n"
           "procedure grow\n{\nb += b\n}\n");
    Run("x");
    EXPECT_STREQ(Str("a"), "xabc");
    for (int k = 0; k < 4; ++k) Run("grow");
    // Doubling b gives 32, then 64, then 128 characters, but appends are cut, so b stops at 79
    // characters.
    EXPECT_EQ(std::strlen(Str("b")), 79u);
}

} // namespace
