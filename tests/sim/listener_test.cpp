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
        rsc.ambients = {"room.wav"};
        rsc.ambientParams = {kdata::AmbientParams(0, 96, {})};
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

} // namespace
