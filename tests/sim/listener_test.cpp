#include <gtest/gtest.h>

#include "audio/audio.h"
#include "audio/held_driver.h"
#include "core/core.h"
#include "render/render.h"
#include "sim/camera.h"
#include "sim/listener.h"
#include "world/area_fixture.h"
#include "world/world.h"

namespace {

// The reverb environment the listener hands the driver for a camera in a sector that opens
// onto nothing. The sector's ambient carries an environment of its own.
class SectorListenerTest : public test::AreaTest {
protected:
    void SetUp() override {
        AreaTest::SetUp();
        kdata::RscFileSpec rsc;
        rsc.ambients = {"room.wav", "yard.wav"};
        rsc.ambientParams = {kdata::AmbientParams(0, 96, {}), kdata::AmbientParams(0, 40, {})};
        WriteArea("hall", kdata::EmptyMap(), rsc);
        Load("hall");
        ASSERT_NE(driver.record, nullptr);
        LoadAudioDriverLibrary(&window, "fake_audio.dll", "cannot load");
        SectorCount = 1;
        Sectors[0].ambientIndex = 0;
        Ambients[0].environment = 9;
        CameraLocation.sector = 0;
        Camera.underWater = 0;
        FrameTime.frameCounter = 10;
    }
    void TearDown() override {
        UnloadAudioDriver();
        Sectors[0].ambientIndex = -1;
        Sectors[0].soundEnvironment = 0;
        SectorCount = 0;
        CameraLocation.sector = -1;
        ListenerAmbientOverride = -1;
        AreaTest::TearDown();
    }
    test::HeldDriver driver{"fake_audio.dll"};
    int window = 0;
};

TEST_F(SectorListenerTest, AClosedSectorSoundsAsItsOwnEnvironmentEvenWhenThatIsZero) {
    ASSERT_LT(SceneOpening().sector, 0);
    for (const uint32_t own : {5u, 0u}) {
        SCOPED_TRACE(own);
        Sectors[0].soundEnvironment = own;
        driver.record->environmentA = driver.record->environmentB = -1;
        UpdateListener();
        EXPECT_EQ(driver.record->environmentA, int32_t(own));
        EXPECT_EQ(driver.record->environmentB, int32_t(own));
        EXPECT_EQ(driver.record->mix, 1.0f);
    }
}

// "audio_setambient" with a variable that holds 0 forces ambient record 0 for one update: the
// sector's own ambient (record 1 here) comes back on the next, and -1 forces nothing.
TEST_F(SectorListenerTest, AnOverrideOfZeroForcesTheFirstAmbientForOneUpdate) {
    Sectors[0].ambientIndex = 1;
    ListenerAmbientOverride = -1;
    UpdateListener();
    const int32_t own = driver.record->ambientVolume;
    ListenerAmbientOverride = 0;
    UpdateListener();
    const int32_t forced = driver.record->ambientVolume;
    EXPECT_NE(forced, own);
    EXPECT_EQ(ListenerAmbientOverride, -1);
    UpdateListener();
    EXPECT_EQ(driver.record->ambientVolume, own);
    // The other way round: the sector sounds record 0, and an override of 1 replaces it.
    Sectors[0].ambientIndex = 0;
    UpdateListener();
    EXPECT_EQ(driver.record->ambientVolume, forced);
    ListenerAmbientOverride = 1;
    UpdateListener();
    EXPECT_EQ(driver.record->ambientVolume, own);
}

} // namespace
