/*
 * Tests the ambient particles that fall around the camera above the marker heights, and the
 * linking of sector ambient sounds by name. SetUp flattens the markers, empties the particle set,
 * seeds the random state so positions repeat, and places the camera at (50000, 0, 50000). TearDown
 * clears the ambient names and the first three sectors, so the name search starts empty in each
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/core.h"
#include "app/app.h"
#include "../core/console_fixture.h"
#include "render/render.h"
#include "sim/sim.h"
#include "world/living_world.h"
#include "world/sector_locator.h"
#include "world/sector.h"
#include "world/sector_locator_local.h"
#include "world/sound_zones.h"
#include "world/terrain_layers.h"

namespace {

class LivingWorld : public test::ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        for (uint16_t& h : MarkerHeights) h = 0;
        ClearAmbientParticles();
        SectorLocator.viewMask = 0;
        FrameTime = FrameTimeRecord{};
        Camera.position = {50000, 0, 50000};
        SetRandomState(1);
    }
    void TearDown() override {
        for (uint16_t& h : MarkerHeights) h = 0;
        for (Ambient& a : Ambients) a.name[0] = '\0';
        for (int i = 0; i < 3; ++i) std::memset(&Sectors[i], 0, sizeof(Sector));
        SectorCount = 0;
        RenderVars.wpcount = 0;
        SectorLocator.viewMask = 0;
        ConsoleTest::TearDown();
    }
};

TEST_F(LivingWorld, ParticlesFillRespawnAboveTheMarkersAndFreeze) {
    for (uint16_t& h : MarkerHeights) h = 1000;
    RenderVars.wpcount = 500;
    FrameTime.ms = 0;
    UpdateAmbientParticles();
    // On the first update, the particle count comes straight from wpcount.
    ASSERT_EQ(AmbientParticles.count, 500);
    for (int i = 0; i < 500; ++i) {
        const Vec3& p = AmbientParticles.positions[i];
        // New particles spawn between 512 and 4608 above the marker height and within 5120 of the
        // camera on x.
        EXPECT_GE(p.y, 1000.0f + 512.0f);
        EXPECT_LE(p.y, 1000.0f + 4608.0f);
        EXPECT_LE(std::abs(p.x - 50000.0f), 5120.0f);
    }
    // Long frames drive every particle under its marker height: respawns start 2560 higher.
    FrameTime.ms = 1000;
    UpdateAmbientParticles();
    for (int i = 0; i < 500; ++i) {
        EXPECT_GE(AmbientParticles.positions[i].y, 1000.0f + 2560.0f);
        EXPECT_LE(AmbientParticles.positions[i].y, 1000.0f + 4608.0f);
    }
    const Vec3 kept = AmbientParticles.positions[7];
    // A view mask of 0xC0 freezes the set: neither the count nor any position changes, even though
    // wpcount has dropped.
    SectorLocator.viewMask = 0xC0;
    RenderVars.wpcount = 10;
    UpdateAmbientParticles();
    EXPECT_EQ(AmbientParticles.count, 500);
    EXPECT_EQ(AmbientParticles.positions[7].y, kept.y);
    SectorLocator.viewMask = 0;
    FrameTime.ms = 1;
    UpdateAmbientParticles();
    // Once the mask is cleared, the next update trims the set to the new wpcount.
    EXPECT_EQ(AmbientParticles.count, 10);
    // Off the marker grid counts as height 0.
    Camera.position = {-100000, 0, -100000};
    SpawnAmbientParticle(0, true);
    EXPECT_LE(AmbientParticles.positions[0].y, 4608.0f);
}

TEST_F(LivingWorld, SectorAmbientsTakeTheLastMatch) {
    std::strcpy(Ambients[3].name, "wind.wav");
    std::strcpy(Ambients[9].name, "wind.wav");
    SectorCount = 3;
    std::strcpy(Sectors[0].ambientName, "wind.wav");
    std::strcpy(Sectors[1].ambientName, "rain.wav");
    Sectors[2].ambientIndex = 0;
    Link_SectorAmbients();
    // Ambients 3 and 9 both match, and the later index, 9, wins.
    EXPECT_EQ(Sectors[0].ambientIndex, 9);
    // An unmatched name gives -1 and one error line, while sector 2, with an empty name, keeps the
    // index it had.
    EXPECT_EQ(Sectors[1].ambientIndex, -1);
    EXPECT_EQ(Sectors[2].ambientIndex, 0);
    ASSERT_EQ(ErrorLogLines().size(), 1u);
    EXPECT_NE(ErrorLogLines()[0].find("Ambient not found: rain.wav"), std::string::npos);
}

} // namespace
