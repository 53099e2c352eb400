#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/audio.h"
#include "audio/fake_driver.h"
#include "audio/held_driver.h"
#include "core/core.h"
#include "net/net.h"
#include "platform/platform.h"
#include "render/render.h"
#include "script/script.h"
#include "sim/character_fixture.h"
#include "sim/sim.h"
#include "support/engine_state.h"
#include "support/test_support.h"
#include "tools/kdata/map_writer.h"
#include "tools/kdata/wav_writer.h"
#include "world/world.h"

namespace {

// The camera and the listener with the script tables fresh, a 640 x 480 screen, a loaded
// world and the host standing at (1000, 50, 2000).
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.Write("render.log", "");
        test::ResetConsoleState();
        test::ResetScriptState();
        VideoVars.sx = 640;
        VideoVars.sy = 480;
        ScreenRectSet(ViewportRect, 640, 480);
        RenderVars.view = 36;
        CameraVars = {};
        DebugVars.fly = 0;
        Camera = CameraRecord{};
        ServerPlayers[0] = Player{};
        ClientPlayers[0] = Player{};
        ServerPlayers[0].position[0] = 1000.0f;
        ServerPlayers[0].position[1] = 50.0f;
        ServerPlayers[0].position[2] = 2000.0f;
        ServerPlayers[0].health = 100;
        NetSession.worldLoaded = 1;
        FrameTime.frameCounter = 10;
        CameraLocation = CameraLocationRecord{};
        // Flat ground at height 0, whatever an earlier test left in the height map.
        std::fill(std::begin(TerrainHeights), std::end(TerrainHeights), static_cast<uint16_t>(0));
        ClearRenderCaches();
        ResetMouseLookSmoothing();
    }
    void TearDown() override {
        NetSession.worldLoaded = 0;
        CameraMouseReader = savedReader_;
        ResetMouseLookSmoothing();
        Camera = CameraRecord{};
        ServerPlayers[0] = Player{};
        VideoVars.sx = VideoVars.sy = 0;
        test::ResetScriptState();
        test::ResetConsoleState();
    }
    test::TempFolder folder_;
    bool (*savedReader_)(float&, float&) = CameraMouseReader;
};

TEST_F(CameraTest, EulerToMatrixMatchesItsClosedFormAndIsARotation) {
    const float angles[][3] = {{0.3f, -1.1f, 0.7f}, {0.0f, 0.0f, 0.0f}, {-2.0f, 0.4f, 3.0f}};
    for (const auto& t : angles) {
        const float a = t[0], b = t[1], c = t[2];
        Mat3 m;
        EulerToMatrix(m, a, b, c);
        const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        const float cc = std::cos(c), sc = std::sin(c);
        const float expected[9] = {cc * cb + sc * sb * sa, cc * sb * sa - cb * sc, ca * sb,
                                   sc * ca,                cc * ca,                -sa,
                                   cb * sc * sa - cc * sb, cc * cb * sa + sc * sb, cb * ca};
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], expected[i], 1e-6f) << "element " << i;
        EXPECT_NEAR(Mat3Determinant(m), 1.0f, 1e-5f);
    }
}

TEST_F(CameraTest, FirstPersonCameraSitsAtTheEyesWithANinetyDegreeProjection) {
    Camera.viewYaw = 0.3f;
    Camera.viewPitch = -0.2f;
    UpdateCamera();
    EXPECT_FLOAT_EQ(Camera.position.x, 1000.0f);
    EXPECT_FLOAT_EQ(Camera.position.y, 250.0f);
    EXPECT_FLOAT_EQ(Camera.position.z, 2000.0f);
    EXPECT_FLOAT_EQ(Camera.yaw, 0.3f);
    EXPECT_FLOAT_EQ(Camera.pitch, -0.2f);
    EXPECT_NEAR(Camera.projScaleX, 320.0f, 1e-3f);
    EXPECT_NEAR(Camera.projScaleY, 320.0f, 1e-3f);
    EXPECT_NEAR(Camera.projRatioX, 1.0f, 1e-5f);
    EXPECT_NEAR(Camera.projRatioY, 320.0f / 240.0f, 1e-5f);
    EXPECT_NEAR(CameraSinCos[0], std::cos(0.3f), 1e-6f);
    EXPECT_NEAR(CameraSinCos[3], std::sin(-0.2f), 1e-6f);

    // The side planes through the eye, one and two pixels outside the screen edges (centre
    // 320 x 240 on a projection of 320).
    const float a = 321.0f / 320.0f, b = 242.0f / 320.0f;
    const float p = 1.0f / std::sqrt(a * a + 1.0f), r = 1.0f / std::sqrt(b * b + 1.0f);
    const Vec3 expected[4] = {{-p, 0, -a * p}, {p, 0, -a * p}, {0, r, -b * r}, {0, -r, -b * r}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(FrustumNormals[i].x, expected[i].x, 1e-4f) << i;
        EXPECT_NEAR(FrustumNormals[i].y, expected[i].y, 1e-4f) << i;
        EXPECT_NEAR(FrustumNormals[i].z, expected[i].z, 1e-4f) << i;
    }
    // A point straight ahead is inside all four; one far right is outside the right plane.
    Vec3 ahead{0, 0, -100}, right{500, 0, -100};
    EXPECT_EQ(PointInsideFourPlanes(FrustumNormals, ahead.x, ahead.y, ahead.z), 1);
    EXPECT_EQ(PointInsideFourPlanes(FrustumNormals, right.x, right.y, right.z), 0);
}

TEST_F(CameraTest, CameraMatrixTurnsTheViewDirectionOntoMinusZ) {
    Camera.viewYaw = 1.0f;
    Camera.viewPitch = 0.0f;
    UpdateCamera();
    CalcCameraMatrix(Camera.yaw, Camera.pitch, Camera.roll);
    Vec3 c;
    transformtocamera(c, Vec3{std::sin(1.0f), 0.0f, -std::cos(1.0f)});
    EXPECT_NEAR(c.x, 0.0f, 1e-6f);
    EXPECT_NEAR(c.y, 0.0f, 1e-6f);
    EXPECT_NEAR(c.z, -1.0f, 1e-6f);
}

TEST_F(CameraTest, ThirdPersonPullsBackAndUnderWaterDropsTheEyes) {
    CameraVars.camdist = 256.0f;
    UpdateCamera();
    EXPECT_NEAR(Camera.position.z, 2256.0f, 1e-3f);  // yaw 0 looks along -z
    EXPECT_NEAR(Camera.position.y, 250.0f, 1e-3f);

    CameraVars.camdist = 0.0f;
    ServerPlayers[0].stateFlags = 0x4;
    UpdateCamera();
    EXPECT_EQ(Camera.underWater, 1);
    EXPECT_FLOAT_EQ(Camera.position.y, 250.0f);  // not yet: the previous update was dry
    UpdateCamera();
    EXPECT_FLOAT_EQ(Camera.position.y, 186.0f);
}

TEST_F(CameraTest, NothingMovesWithoutALoadedWorldAndAMissingTargetCharacterIsDropped) {
    NetSession.worldLoaded = 0;
    UpdateCamera();
    EXPECT_FLOAT_EQ(Camera.position.x, 0.0f);
    NetSession.worldLoaded = 1;
    Camera.attachment.targetCharacter = 7;
    UpdateCamera();
    EXPECT_EQ(Camera.attachment.targetCharacter, -1);
}

float gMouseX = 0.0f, gMouseY = 0.0f;
bool ScriptedMouse(float& x, float& y) {
    x = gMouseX;
    y = gMouseY;
    return true;
}

TEST_F(CameraTest, MouseLookAveragesTwoFramesAndWaitsForTheFourthFrame) {
    CameraMouseReader = ScriptedMouse;
    Camera.projScaleX = 320.0f;
    CameraVars.mousespeed = 0.8f;  // sensitivity 1.0
    gMouseX = 30.0f;
    gMouseY = -12.0f;
    const float k = 1.0f * 1.0f * 0.0033333334f;
    // The look keeps the last frame's deltas, which an earlier frame loop may have left: one
    // look before the fourth frame sets them to nothing, and the view goes back to straight.
    FrameTime.frameCounter = 3;
    MouseLook();
    Camera.viewYaw = Camera.viewPitch = 0.0f;

    FrameTime.frameCounter = 3;
    MouseLook();
    EXPECT_FLOAT_EQ(Camera.viewYaw, 0.0f);

    FrameTime.frameCounter = 4;
    MouseLook();
    EXPECT_NEAR(Camera.viewYaw, 30.0f * k / 2.0f, 1e-6f);
    EXPECT_NEAR(Camera.viewPitch, -12.0f * k / 2.0f, 1e-6f);
    MouseLook();
    EXPECT_NEAR(Camera.viewYaw, 30.0f * k * 1.5f, 1e-6f);

    // Zooming the third-person distance in fly mode never goes below 0.
    DebugVars.fly = 1;
    KeyState[16] = 1;
    CameraVars.camdist = 1.0f;
    MouseLook();
    EXPECT_FLOAT_EQ(CameraVars.camdist, 0.0f);
    KeyState[16] = 0;

    // A dead host does not turn.
    DebugVars.fly = 0;
    ServerPlayers[0].health = 0;
    const float yaw = Camera.viewYaw;
    MouseLook();
    EXPECT_FLOAT_EQ(Camera.viewYaw, yaw);
}

TEST_F(CameraTest, CaptureKeyStoresTheFirstHeldKeyOrZeroForEscape) {
    AddFloatVar("bound_key");
    const int32_t v = GetVarIndex("bound_key");
    ASSERT_GT(v, 0);
    struct Case {
        int held;
        bool ends;
        float stored;
    };
    const Case cases[] = {{-1, false, -5.0f}, {27, true, 0.0f}, {65, true, 65.0f}, {5, false, -5.0f}, {254, true, 254.0f}};
    for (const Case& c : cases) {
        ScriptFloatVars.values[v] = -5.0f;
        CaptureNextKeyInto(v);
        if (c.held >= 0) KeyState[c.held] = 1;
        EXPECT_EQ(CaptureKey(), c.ends) << c.held;
        EXPECT_FLOAT_EQ(ScriptFloatVars.values[v], c.stored) << c.held;
        if (c.held >= 0) KeyState[c.held] = 0;
        CaptureNextKeyInto(-1);
    }
}

TEST_F(CameraTest, AimTargetWithoutAutoSelectionIsTheScreenCentre) {
    const EngineVarIndexTable& v = EngineVarIndexes;
    ServerPlayers[0].viewDirection[2] = -1.0f;
    SetEngineFloat(v.autoSelectTarget, 0.0f);
    FindAimTarget();
    EXPECT_FLOAT_EQ(EngineFloat(v.targetX), 512.0f);
    EXPECT_FLOAT_EQ(EngineFloat(v.targetY), 384.0f);
    EXPECT_FLOAT_EQ(EngineFloat(v.targetPosZ), 2000.0f - 16384.0f);

    // With selection and no character, the aim point itself is projected: straight ahead,
    // the centre of the 1024 x 768 script screen.
    SetEngineFloat(v.autoSelectTarget, 1.0f);
    UpdateCamera();
    CalcCameraMatrix(Camera.yaw, Camera.pitch, Camera.roll);
    ServerPlayers[0].position[1] = 250.0f;
    FindAimTarget();
    EXPECT_NEAR(EngineFloat(v.targetX), 512.0f, 1e-2f);
    EXPECT_NEAR(EngineFloat(v.targetY), 384.0f, 1e-2f);
    EXPECT_LT(EngineFloat(v.targetPosZ), -16000.0f);
}

// Auto-selection passes over frozen and dead characters: one of them standing on the view
// line 1000 units ahead loses to a walker off the line 1500 units ahead.
TEST_F(CameraTest, AimTargetSkipsFrozenAndDeadCharacters) {
    const EngineVarIndexTable& v = EngineVarIndexes;
    ServerPlayers[0].viewDirection[2] = -1.0f;
    SetEngineFloat(v.autoSelectTarget, 1.0f);
    UpdateCamera();
    CalcCameraMatrix(Camera.yaw, Camera.pitch, Camera.roll);
    CharacterType type{};
    struct Case {
        int32_t state;
        float health;
        float targetZ;  // camera space: the one on the line at -1000, the walker at -1500
    };
    const Case cases[] = {{kAiFreeze, 100.0f, -1500.0f}, {kAiDead, 100.0f, -1500.0f},
                          {kAiWalk, 0.0f, -1500.0f},     {kAiWalk, 100.0f, -1000.0f},
                          {kAiStand, 100.0f, -1000.0f}};
    for (const Case& c : cases) {
        test::ClearCharacters();
        test::AddCharacter(type, 1, c.health, c.state, Vec3{1000.0f, 50.0f, 1000.0f});
        test::AddCharacter(type, 2, 100.0f, kAiWalk, Vec3{1300.0f, 50.0f, 500.0f});
        FindAimTarget();
        EXPECT_NEAR(EngineFloat(v.targetPosZ), c.targetZ, 1.0f) << c.state << " " << c.health;
    }
    test::ClearCharacters();
}

// The listener's calls reach a recording driver.
class ListenerTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        AudioVars = {};
        AudioVars.volume = 200;
        ASSERT_NE(driver_.record, nullptr) << platform::LibraryError();
        LoadAudioDriverLibrary(&window_, "fake_audio.dll", "cannot load");
    }
    void TearDown() override {
        UnloadAudioDriver();
        CameraTest::TearDown();
    }
    test::HeldDriver driver_{"fake_audio.dll"};
    int window_ = 0;
};

TEST_F(ListenerTest, CameraPositionAndUnderWaterAmbientReachTheDriver) {
    UpdateCamera();
    const FakeAudioRecord& r = *driver_.record;
    EXPECT_EQ(r.cameraCalls, 1);
    EXPECT_FLOAT_EQ(r.camera[0], 1000.0f);
    EXPECT_FLOAT_EQ(r.camera[1], 250.0f);
    EXPECT_FLOAT_EQ(r.camera[2], 2000.0f);

    ServerPlayers[0].stateFlags = 0x4;
    const int32_t ambientsBefore = r.ambientCalls, environmentsBefore = r.environmentCalls;
    UpdateCamera();
    EXPECT_EQ(r.ambientCalls, ambientsBefore + 1);
    EXPECT_EQ(r.ambientVolume, 240);
    EXPECT_EQ(r.ambientData, CommonResources.underwaterSample.data);
    EXPECT_EQ(r.environmentCalls, environmentsBefore + 1);
    EXPECT_EQ(r.environmentA, 8);
    EXPECT_EQ(r.environmentB, 8);
    EXPECT_FLOAT_EQ(r.mix, 0.0f);
}

TEST_F(ListenerTest, NothingBeforeTheFourthFrameAndNoZoneOffTheGrid) {
    const FakeAudioRecord& r = *driver_.record;
    FrameTime.frameCounter = 3;
    UpdateCamera();
    EXPECT_EQ(r.ambientCalls, 0);
    EXPECT_EQ(r.extDataCalls, 0);

    // Off the sound-zone grid outdoors: the terrain data goes out, the ambient stops and the
    // environment stays as it was.
    FrameTime.frameCounter = 10;
    ServerPlayers[0].position[0] = -5000.0f;
    UpdateCamera();
    EXPECT_EQ(r.extKind, 100);
    EXPECT_EQ(r.ambientSize, 0u);
    EXPECT_EQ(r.ambientVolume, 0);
    EXPECT_EQ(r.environmentCalls, 0);
}

// Outdoors the driver hears how rough the ground of the camera's terrain patch is: the
// largest height step (per 64 units) within 20 and within 40 cells of its centre.
TEST_F(ListenerTest, OutdoorsTheRoughnessOfTheCamerasPatchGoesOut) {
    const FakeAudioRecord& r = *driver_.record;
    TerrainHeights[4 * kTerrainGridSide + 6] = 640;  // a step of 10 in patch (0, 0)
    ClearRenderCaches();
    FrameTime.frameCounter = 10;
    UpdateCamera();
    EXPECT_EQ(r.extKind, 100);
    EXPECT_FLOAT_EQ(r.ext[0], 10.0f);
    EXPECT_FLOAT_EQ(r.ext[1], 10.0f);
    EXPECT_FLOAT_EQ(r.ext[2], 0.0f);
    TerrainHeights[4 * kTerrainGridSide + 6] = 0;
    ClearRenderCaches();
}

// The third value of the terrain data is the product of the camera patch's column and row
// (patches of 8 x 8 cells of 512 units).
TEST_F(ListenerTest, TheTerrainDataCarriesThePatchColumnTimesRow) {
    const FakeAudioRecord& r = *driver_.record;
    struct Case {
        float x, z, product;
    };
    const Case cases[] = {{100.0f, 100.0f, 0.0f}, {3 * 4096.0f + 100.0f, 5 * 4096.0f + 4000.0f, 15.0f},
                          {7 * 4096.0f, 2 * 4096.0f - 1.0f, 7.0f}};
    for (const Case& c : cases) {
        ServerPlayers[0].position[0] = c.x;
        ServerPlayers[0].position[2] = c.z;
        UpdateCamera();
        EXPECT_EQ(r.extKind, 100);
        EXPECT_FLOAT_EQ(r.ext[2], c.product) << c.x << " " << c.z;
    }
}

// A sound at a door next to the player passes the front end's range test now that the
// camera stands at the player, 128 km from the world's origin.
TEST_F(ListenerTest, ASoundBesideThePlayerReachesTheDriver) {
    ServerPlayers[0].position[0] = 131584.0f;
    ServerPlayers[0].position[1] = 520.0f;
    ServerPlayers[0].position[2] = 130972.0f;
    Sample door;
    PlayVoice3D(&door, 131584.0f, 600.0f, 131072.0f, 200, 5, 0.0f, 0.0f, 1, 0);
    EXPECT_EQ(driver_.record->voiceCalls, 0);  // the camera still at the origin
    UpdateCamera();
    PlayVoice3D(&door, 131584.0f, 600.0f, 131072.0f, 200, 5, 0.0f, 0.0f, 1, 0);
    EXPECT_EQ(driver_.record->voiceCalls, 1);
    EXPECT_EQ(driver_.record->voice.sample, &door);
}


// The random sounds of the camera's ambient, read from a resource list: ambient 0 (sound zone
// 0, where the host stands) holds the records given, over two random sounds of the map.
class RandomSoundTest : public ListenerTest {
protected:
    using Record = kdata::RscRandomSound;
    void Load(const std::vector<Record>& records, int32_t volume = 100) {
        kdata::WavFileDesc wav;
        wav.pcm.assign(400, 0x10);
        folder_.Write("data/sounds/t/a.wav", kdata::WavFile(wav));
        folder_.Write("data/sounds/t/b.wav", kdata::WavFile(wav));
        kdata::RscFileSpec rsc;
        rsc.ambients = {"t\\a.wav"};
        rsc.ambientParams = {kdata::AmbientParams(0, volume, records)};
        rsc.randomSounds = {"t\\a.wav", "t\\b.wav"};
        folder_.Write("t.rsc", kdata::RscFile(rsc));
        ResourceListFile file;
        OpenResourceList(file, "t.rsc");
        ReadTerrainTextureSection(file);
        ReadModelSection(file);
        ReadSectorSection(file, "", nullptr);
        ReadAmbientSection(file);
        ReadRandomSoundSection(file);
        Listener = ListenerRecord{};
        FrameTime.dt = 0.05f;
    }
    void TearDown() override {
        ReleaseAmbientSounds();
        Listener = ListenerRecord{};
        FrameTime.dt = 0.0f;
        ListenerTest::TearDown();
    }
    // Ticks until the driver is handed a voice; the number of ticks, or -1 after `limit`.
    int TicksToNextVoice(int limit) {
        const int32_t before = driver_.record->voiceCalls;
        for (int tick = 1; tick <= limit; ++tick) {
            UpdateCamera();
            if (driver_.record->voiceCalls != before) return tick;
        }
        return -1;
    }
};

// A random sound plays within 4/3 of its period after the camera enters its ambient, then
// again after 1/4 to 5/4 of its period: at its world position, at the middle of its map
// cell, or anywhere around the camera, with its volume and its key.
TEST_F(RandomSoundTest, EachPlaysWithinItsPeriodWhereItsPositionSays) {
    struct Case {
        Record record;
        bool aroundCamera;
        float x, y, z;  // where it plays when placed
        int32_t key;
    };
    const Case cases[] = {
        {{1, 2.0f, {3000.0f, 100.0f, 2500.0f}, 180}, false, 3000.0f, 100.0f, 2500.0f, 301},
        {{0, 2.0f, {2.0f, 1.0f, 3.0f}, 90}, false, 1280.0f, 64.0f, 1792.0f, 300},
        {{1, 2.0f, {0.0f, 0.0f, 0.0f}, 255}, true, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Load({c.record});
        const FakeVoiceCall& v = driver_.record->voice;
        // 4/3 of 2 s is 54 ticks of 0.05 s (and one more for the rounding of the sum).
        const int first = TicksToNextVoice(55);
        ASSERT_GT(first, 0);
        EXPECT_EQ(v.sample, MapRandomSound(c.record.sound));
        EXPECT_EQ(v.volume, c.record.volume);
        EXPECT_EQ(v.key, c.key);
        if (c.aroundCamera) {
            EXPECT_LE(std::fabs(v.x - 1000.0f), 4096.0f);
            EXPECT_LE(std::fabs(v.y - 250.0f), 256.0f);
            EXPECT_LE(std::fabs(v.z - 2000.0f), 4096.0f);
        } else {
            EXPECT_FLOAT_EQ(v.x, c.x);
            EXPECT_FLOAT_EQ(v.y, c.y);
            EXPECT_FLOAT_EQ(v.z, c.z);
        }
        // The next ones: no sooner than 0.5 s (10 ticks), no later than 2.5 s (50 ticks).
        for (int k = 0; k < 4; ++k) {
            const int next = TicksToNextVoice(51);
            EXPECT_GE(next, 10);
            EXPECT_LE(next, 51);
        }
    }
}

// A random sound without a period above 0 stays off (it does not take a voice on every
// tick), while a good one beside it plays; volumes outside 0..255 are held to that range;
// under water no random sound plays.
TEST_F(RandomSoundTest, BadPeriodsStayOffVolumesAreHeldAndUnderWaterIsStill) {
    const float nan = std::nanf("");
    Load({{0, 0.0f, {}, 200}, {0, -1.0f, {}, 200}, {0, nan, {}, 200}, {1, 0.5f, {}, 100000}});
    const FakeAudioRecord& r = *driver_.record;
    int played = 0;
    for (int tick = 0; tick < 60; ++tick) {
        const int32_t before = r.voiceCalls;
        UpdateCamera();
        played += r.voiceCalls - before;
        if (r.voiceCalls != before) {
            EXPECT_EQ(r.voice.sample, MapRandomSound(1));
            EXPECT_EQ(r.voice.volume, 255);
        }
    }
    // 3 s of a 0.5 s period: at least 3 plays and at most one every third tick.
    EXPECT_GE(played, 3);
    EXPECT_LE(played, 21);

    Load({{0, 0.5f, {}, -7}});
    EXPECT_GT(TicksToNextVoice(20), 0);
    EXPECT_EQ(r.voice.volume, 0);
    ServerPlayers[0].stateFlags = 0x4;
    EXPECT_EQ(TicksToNextVoice(60), -1);
}

} // namespace
