/*
 * Tests for the audio layer. They load test driver libraries through HeldDriver and read each
 * driver's FakeAudioRecord of calls and arguments to check four things: that every driver export
 * is bound, that wrappers forward their arguments, that the wrappers do nothing without a driver,
 * and that voices are culled by range and get a room from the sound-zone grid. The fixture resets
 * the render log and the shared audio, camera and zone globals before each test, and unloads the
 * driver afterwards, so no test sees state left over from another. Tests that load a driver call
 * StartFake or LoadAudioDriverLibrary before reading the record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "audio/fake_driver.h"
#include "audio/held_driver.h"
#include "core/core.h"
#include "app/console_commands.h"
#include "core/console_fixture.h"
#include "audio/audio.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "support/test_support.h"
#include "world/world.h"

namespace {

using test::HeldDriver;

class AudioTest : public ::testing::Test {
protected:
    // Clears the log and the shared globals before each test, because LogHas searches the whole
    // log and every test writes to the same driver and zone tables.
    void SetUp() override {
        folder.Write("render.log", "");
        AudioVars = {};
        // A view setting of 36 fixes the voice range that the culling cases below are computed
        // from.
        RenderVars.view = 36;
        Camera.position = {0.0f, 0.0f, 0.0f};
        ClearZones();
        // The driver library is loaded by the member's constructor, so a missing build of it fails
        // here with the platform's load error rather than in every test.
        ASSERT_NE(driver.record, nullptr) << platform::LibraryError();
    }
    void TearDown() override {
        // Unloads even when a test already did, so the next test starts with no bound driver.
        UnloadAudioDriver();
        ClearZones();
    }
    static void ClearZones() {
        for (uint8_t& zone : SoundZones) zone = 0;
        for (Ambient& ambient : Ambients) ambient = {};
    }
    void StartFake() { LoadAudioDriverLibrary(&window, "fake_audio.dll", "cannot load"); }
    bool LogHas(const std::string& line) const {
        return folder.Read("render.log").find(line) != std::string::npos;
    }

    test::TempFolder folder;
    // Holds the test library and its shared call record for the whole test, so counts stay
    // readable after UnloadAudioDriver.
    HeldDriver driver{"fake_audio.dll"};
    int window = 0;
    // A default sample; the fake driver only stores its address, and the tests compare that
    // address.
    Sample sample;
};

TEST_F(AudioTest, BindsEveryExportStartsAndShutsDown) {
    AudioVars.reverb = 1;
    StartFake();
    const FakeAudioRecord& r = *driver.record;
    EXPECT_EQ(r.initCalls, 1);
    EXPECT_EQ(r.window, &window);
    EXPECT_EQ(r.reverb, 1);
    EXPECT_EQ(r.message, &addmessage);
    const void* bound[] = {
        reinterpret_cast<void*>(AudioDriver.initSystem), reinterpret_cast<void*>(AudioDriver.setMusic),
        reinterpret_cast<void*>(AudioDriver.stopMusic), reinterpret_cast<void*>(AudioDriver.restore),
        reinterpret_cast<void*>(AudioDriver.stop), reinterpret_cast<void*>(AudioDriver.shutdown),
        reinterpret_cast<void*>(AudioDriver.setCameraPos), reinterpret_cast<void*>(AudioDriver.setAmbient),
        reinterpret_cast<void*>(AudioDriver.addVoice3dv), reinterpret_cast<void*>(AudioDriver.stopVoice),
        reinterpret_cast<void*>(AudioDriver.getVersion), reinterpret_cast<void*>(AudioDriver.setEnvironment),
        reinterpret_cast<void*>(AudioDriver.setExtData)};
    // Every one of the 13 exports must be bound after a successful load, including stopMusic,
    // which no wrapper calls.
    for (const void* fn : bound) EXPECT_NE(fn, nullptr);
    EXPECT_TRUE(LogHas("AUDIO: Initializing\r\n"));
    EXPECT_TRUE(LogHas("AUDIO: Initializing ok\r\n"));

    UnloadAudioDriver();
    EXPECT_EQ(r.shutdownCalls, 1);
    EXPECT_EQ(AudioDriver.library, nullptr);
    // Unloading clears the library handle and the function pointers, and the wrappers rely on this
    // to become no-ops.
    EXPECT_EQ(AudioDriver.stop, nullptr);
}

TEST_F(AudioTest, ReverbFlagFollowsTheSetting) {
    AudioVars.reverb = 0;
    StartFake();
    EXPECT_EQ(driver.record->reverb, 0);
}

TEST_F(AudioTest, WrappersForwardTheirArgumentsAndDoNothingWithoutADriver) {
    SoundFileImage music;
    int ambient = 0;
    // The same set of calls runs three times: with no driver, with the test driver, and again
    // after an unload.
    auto callAll = [&] {
        AudioStop();
        AudioRestore();
        AudioSetEnvironment(101, 205, -0.5f);
        AudioSetAmbient(640, &ambient, 240);
        AudioSetMusic(&music, 200);
        AudioStopVoice(&sample, 301);
        AudioSetExtData(1000, 0.25f, -0.5f, 1.0f);
        AudioSetCameraPos(1.0f, 2.0f, 3.0f, 0.5f, -0.25f, 22528.0f, 128);
        PlayVoice3D(&sample, 0.0f, 0.0f, 0.0f, 99, 5, 0.0f, 0.0f, 0, 0);
        PlayVoiceAtCamera(&sample, 77);
    };
    callAll();  // no driver yet
    const FakeAudioRecord& r = *driver.record;
    // Nothing is recorded before StartFake because each wrapper checks for a bound driver before
    // calling through.
    EXPECT_EQ(r.stopCalls + r.restoreCalls + r.environmentCalls + r.ambientCalls + r.musicCalls +
                  r.stopVoiceCalls + r.extDataCalls + r.cameraCalls + r.voiceCalls,
              0);

    StartFake();
    callAll();
    EXPECT_EQ(r.stopCalls, 1);
    EXPECT_EQ(r.restoreCalls, 1);
    EXPECT_EQ(r.environmentA, 101);
    EXPECT_EQ(r.environmentB, 205);
    EXPECT_EQ(r.mix, -0.5f);
    EXPECT_EQ(r.ambientSize, 640u);
    EXPECT_EQ(r.ambientData, &ambient);
    EXPECT_EQ(r.ambientVolume, 240);
    EXPECT_EQ(r.music, &music);
    EXPECT_EQ(r.musicVolume, 200);
    EXPECT_EQ(r.stoppedSample, &sample);
    EXPECT_EQ(r.stoppedKey, 301);
    EXPECT_EQ(r.extKind, 1000);
    EXPECT_EQ(r.ext[1], -0.5f);
    EXPECT_EQ(r.camera[5], 22528.0f);
    EXPECT_EQ(r.masterVolume, 128);
    // Two voices: PlayVoice3D at the origin and PlayVoiceAtCamera. The record keeps only the last
    // call, so these checks read the camera voice.
    EXPECT_EQ(r.voiceCalls, 2);
    EXPECT_EQ(r.voice.volume, 77);  // the camera voice: no position, key 0, distances 0
    EXPECT_EQ(r.voice.key, 0);
    EXPECT_EQ(r.voice.maxDistance, 0.0f);
    EXPECT_EQ(r.stopMusicCalls, 0);  // bound, never called

    UnloadAudioDriver();
    // After unloading, the counts from the second run must not move.
    callAll();
    EXPECT_EQ(r.stopCalls, 1);
    EXPECT_EQ(r.voiceCalls, 2);
}

TEST_F(AudioTest, ScriptLinesPlayTheCurrentSoundAndReachTheExtraDataCall) {
    StartFake();
    const FakeAudioRecord& r = *driver.record;
    const int32_t slot = 7;
    uint8_t pcm[4] = {};
    // The slot needs non-null data for PlayCurrentSoundAtCamera to play it; slot + 1 has none and
    // stands for a released sound.
    Wavs[slot].sample.data = pcm;
    Wavs[slot].sample.size = sizeof pcm;
    // "create_voice" without a current sound, and with a slot whose sound was released.
    ResourceLookup.currentWav = kNoResource;
    PlayCurrentSoundAtCamera(200);
    ResourceLookup.currentWav = slot + 1;
    PlayCurrentSoundAtCamera(200);
    EXPECT_EQ(r.voiceCalls, 0);

    ResourceLookup.currentWav = slot;
    PlayCurrentSoundAtCamera(128);
    EXPECT_EQ(r.voiceCalls, 1);
    EXPECT_EQ(r.voice.sample, &Wavs[slot].sample);
    EXPECT_EQ(r.voice.volume, 128);
    EXPECT_EQ(r.voice.key, 0);

    SetScriptAudioExtData(3, 0.5f, -2.0f, 4.0f);
    EXPECT_EQ(r.extDataCalls, 1);
    EXPECT_EQ(r.extKind, 3);
    EXPECT_EQ(r.ext[0], 0.5f);
    EXPECT_EQ(r.ext[2], 4.0f);

    // Restores the global sound table and current-sound index, because they outlive this test.
    Wavs[slot].sample = {};
    ResourceLookup.currentWav = kNoResource;
}

TEST_F(AudioTest, UnusableDriversHalt) {
    struct Case {
        const char* library;
        const char* text;
    } cases[] = {
        {"fake_audio_v10.dll", "Incorrect audio driver version."},
        {"fake_audio_noenv.dll", "AUDIO: Can't find procedure address. Audio_SetEnvironment"},
        {"no_such_driver.dll", "Can't load MIRRANE.DLL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        // Each bad library must halt with its own message and leave no handle or function pointer
        // behind: a wrong version, a missing export, and a library that cannot be opened (which
        // gets the caller's text).
        EXPECT_HALT(LoadAudioDriverLibrary(nullptr, c.library, "Can't load MIRRANE.DLL"), c.text);
        EXPECT_EQ(AudioDriver.library, nullptr);
        EXPECT_EQ(AudioDriver.addVoice3dv, nullptr);
    }
}

TEST_F(AudioTest, FailedInitialisationRunsSilent) {
    HeldDriver failing("fake_audio_initfail.dll");
    ASSERT_NE(failing.record, nullptr);
    // The console is zeroed so that the driver's notice is the first line.
    std::memset(ConsoleLines, 0, sizeof ConsoleLines);
    LoadAudioDriverLibrary(nullptr, "fake_audio_initfail.dll", "cannot load");
    EXPECT_TRUE(LogHas("AUDIO: Cannot initialize\r\n"));
    // Said on the console as well, in words a player reads.
    EXPECT_STREQ(ConsoleLines[0], "Sound driver fake_audio_initfail could not start (no sound device it can use): the "
                                  "game goes on without sound.");
    EXPECT_FALSE(LogHas("AUDIO: Initializing ok"));
    EXPECT_EQ(failing.record->initCalls, 1);
    // Init is tried once and the driver is shut down after the failure, so the library is released
    // and the later calls below reach nothing.
    EXPECT_EQ(failing.record->shutdownCalls, 1);
    EXPECT_EQ(AudioDriver.library, nullptr);
    PlayVoice3D(&sample, 0.0f, 0.0f, 0.0f, 1, 1, 0.0f, 0.0f, 0, 0);
    AudioStop();
    EXPECT_EQ(failing.record->voiceCalls, 0);
    EXPECT_EQ(failing.record->stopCalls, 0);
}

TEST_F(AudioTest, DriverNumbersWithoutALibraryUnloadTheCurrentOne) {
    // For each of these numbers LoadAudioDriver has no library to load, so it only shuts down and
    // unloads the driver that StartFake bound.
    for (int32_t number : {0, 3, 4, -1}) {
        SCOPED_TRACE(number);
        StartFake();
        const int before = driver.record->shutdownCalls;
        LoadAudioDriver(nullptr, number);
        EXPECT_EQ(driver.record->shutdownCalls, before + 1);
        EXPECT_EQ(AudioDriver.library, nullptr);
    }
}

TEST_F(AudioTest, RestartReloadsWhatTheSettingNames) {
    StartFake();
    // Setting 0 names no library, so the restart ends with no driver loaded.
    AudioVars.driver = 0;
    RestartAudioDriver();
    EXPECT_EQ(driver.record->shutdownCalls, 1);
    EXPECT_EQ(AudioDriver.library, nullptr);
}

TEST_F(AudioTest, ReleasingAPlayingSoundStopsTheDriverFirst) {
    StartFake();
    Sample playing;
    playing.data = AllocCounted(64);
    playing.size = 64;
    // A sample with data may still be playing, so the driver is stopped before the memory is
    // released; an empty sample skips the stop.
    ReleaseSample(playing);
    EXPECT_EQ(driver.record->stopCalls, 1);
    Sample empty;
    ReleaseSample(empty);  // nothing to stop
    EXPECT_EQ(driver.record->stopCalls, 1);
}

// "r.view" 36: the range is 18432 units.
TEST_F(AudioTest, VoicesAreCulledByRangeAndMaximumDistance) {
    struct Case {
        Vec3 camera;
        Vec3 voice;
        float maxDistance;
        bool played;
        float passedMax;
    } cases[] = {
        {{100000, 0, 100000}, {118431, 0, 100000}, 0.0f, true, 0.0f},
        {{100000, 0, 100000}, {118433, 0, 100000}, 0.0f, false, 0},
        {{100000, 0, 100000}, {109000, 0, 100000}, 0.5f, true, 9216.0f},
        {{100000, 0, 100000}, {109300, 0, 100000}, 0.5f, false, 0},
        {{100000, 0, 100000}, {101500, 0, 100000}, 2000.0f, true, 2000.0f},
        {{100000, 0, 100000}, {102500, 0, 100000}, 2000.0f, false, 0},
        // At the origin a voice has no position: the view range does not cut it ...
        {{30000, 0, 0}, {0, 0, 0}, 0.0f, true, 0.0f},
        {{0.5f, 0, 0}, {0.5f, 0.5f, 0}, 0.0f, true, 0.0f},
        // ... but a positive maximum distance does, measured from the origin.
        {{30000, 0, 0}, {0, 0, 0}, 20000.0f, false, 0},
        {{10000, 0, 0}, {0, 0, 0}, 20000.0f, true, 20000.0f},
    };
    StartFake();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.voice.x << " max " << c.maxDistance);
        Camera.position = c.camera;
        const int before = driver.record->voiceCalls;
        PlayVoice3D(&sample, c.voice.x, c.voice.y, c.voice.z, 200, 7, 300.0f, c.maxDistance, 0, 0);
        EXPECT_EQ(driver.record->voiceCalls, before + (c.played ? 1 : 0));
        if (!c.played) continue;
        const FakeVoiceCall& v = driver.record->voice;
        EXPECT_EQ(v.sample, &sample);
        EXPECT_EQ(v.x, c.voice.x);
        EXPECT_EQ(v.volume, 200);
        EXPECT_EQ(v.key, 7);
        EXPECT_EQ(v.minDistance, 300.0f);
        // A maximum distance of 0 is passed as 0, so the driver gets no limit.
        EXPECT_EQ(v.maxDistance, c.passedMax);
    }
}

TEST_F(AudioTest, CharacterVoicesPlayAtTheListenerForTheLocalPlayerOnly) {
    StartFake();
    Camera.position = Vec3{1000, 0, 1000};
    // The first two arguments are equal here, so the voice is sent with no position; in the next
    // call they differ, and the voice keeps its coordinates.
    PlayCharacterVoice(3, 3, &sample, 1200, 50, 900, 180, 41);
    const FakeVoiceCall& v = driver.record->voice;
    EXPECT_EQ(driver.record->voiceCalls, 1);
    EXPECT_EQ(v.x, 0.0f);  // the local player's own voice: no position
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(v.volume, 180);
    EXPECT_EQ(v.key, 41);
    PlayCharacterVoice(4, 3, &sample, 1200, 50, 900, 90, 42);
    EXPECT_EQ(driver.record->voiceCalls, 2);
    EXPECT_EQ(v.x, 1200.0f);
    EXPECT_EQ(v.y, 50.0f);
    EXPECT_EQ(v.z, 900.0f);
    EXPECT_EQ(v.key, 42);
    EXPECT_EQ(v.minDistance, 0.0f);
    EXPECT_EQ(v.maxDistance, 0.0f);
    // With no trace requested, the room is the environment of the zone under the voice, even
    // though the caller gave none.
    EXPECT_EQ(v.room, Ambients[SoundZoneAt(1200, 900)].environment);  // no trace: the zone's room
}

TEST_F(AudioTest, RoomComesFromTheSoundZoneUnderTheVoice) {
    // Worked example: x 1000 truncates to column 1 and z 2600 to row 5, so the first case reads
    // zone 7, and its environment 105 is the expected room.
    SoundZones[5 * kSoundZoneCells + 1] = 7;    // row 5 (z 2560..3071), column 1
    SoundZones[1 * kSoundZoneCells + 0] = 12;   // row 1, column 0
    SoundZones[511 * kSoundZoneCells + 511] = 20;
    Ambients[7].environment = 105;
    Ambients[12].environment = 203;
    Ambients[20].environment = 404;
    // Zone 0's environment is the room for every point that is off the grid or not a number.
    Ambients[0].environment = 9;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x, z;
        int32_t room;
    } cases[] = {
        {1000.0f, 2600.0f, 105},
        {-0.5f, 600.0f, 203},  // truncation toward zero keeps it in column 0
        {262143.0f, 262143.0f, 404},
        {-1.0f, 600.0f, 9},     // off the grid: zone 0
        {262144.0f, 10.0f, 9},
        {10.0f, -600.0f, 9},
        {1e30f, 10.0f, 9},
        {nan, 10.0f, 9},
        {10.0f, nan, 9},
    };
    StartFake();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
        // The camera sits on the voice so that range culling never removes a case. A NaN
        // coordinate puts the camera at 0 on that axis instead.
        Camera.position = {std::isnan(c.x) ? 0.0f : c.x, 0.0f, std::isnan(c.z) ? 0.0f : c.z};
        const int before = driver.record->voiceCalls;
        // The trace flag is 0 here, so the caller's room 3 is ignored and the room comes from the
        // zone.
        PlayVoice3D(&sample, c.x, 0.0f, c.z, 100, 0, 0.0f, 0.0f, 0, 3);
        ASSERT_EQ(driver.record->voiceCalls, before + 1);
        EXPECT_EQ(driver.record->voice.room, c.room);
        EXPECT_EQ(driver.record->voice.occluded, 0);
    }
}

TEST_F(AudioTest, TracedVoicesKeepTheCallersRoomAndTraceToTheCamera) {
    SoundZones[5 * kSoundZoneCells + 1] = 7;
    Ambients[7].environment = 105;
    Camera.position = {1200.0f, 64.0f, 2000.0f};
    StartFake();
    // With the trace flag set, the caller's room 3 is kept instead of zone 7's room 105. The
    // shared trace records a segment from the voice to the camera.
    AddVoice(&sample, 1000.0f, 32.0f, 2600.0f, 100, 4, 0.0f, 0.0f, 1, 3);
    EXPECT_EQ(driver.record->voice.room, 3);
    EXPECT_EQ(driver.record->voice.occluded, 0);  // no sectors to block the line
    const TraceSegmentRecord& segment = SharedTrace.segments[0];
    EXPECT_EQ(segment.start.x, 1000.0f);
    EXPECT_EQ(segment.start.z, 2600.0f);
    EXPECT_EQ(segment.end.x, 1200.0f);
    EXPECT_EQ(segment.end.y, 64.0f);
}

class AudioCommandTest : public test::ConsoleTest {};

TEST_F(AudioCommandTest, AudioRestartLoadsTheDriverTheSettingNames) {
    HeldDriver driver("fake_audio.dll");
    ASSERT_NE(driver.record, nullptr);
    // Registers only these two command names, then the core handlers for them.
    ListCommands({"audio_restart", "audio_driver"});
    RegisterCoreCommands();
    LoadAudioDriverLibrary(nullptr, "fake_audio.dll", "cannot load");
    // Sets the driver setting to 0, which names no library, so the restart only unloads.
    ExecuteCommandLine("audio_driver 0", 0);
    ExecuteCommandLine("audio_restart", 0);
    EXPECT_EQ(driver.record->shutdownCalls, 1);
    EXPECT_EQ(AudioDriver.library, nullptr);
}

} // namespace
