/*
 * Checks the console variable table against kExpected, an independent list of every setting with
 * its kind and limits. It then checks the start values set by ResetConsoleVars, and settings whose
 * setters do more than store a number. The ConsoleVars fixture loads every table name plus "float"
 * into the command-name list before each test. Commands are run through ExecuteCommand, or
 * ExecuteCommandLine for ';'-separated lines. Results are read back from the engine's globals and
 * from the newest console line.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/console_command.h"
#include "core/console_setters.h"
#include "app/app.h"
#include "audio/audio.h"
#include "core/console_vars.h"
#include "core/console_fixture.h"
#include "net/net.h"
#include "render/render.h"
#include "script/script.h"
#include "sim/sim.h"

namespace {

using test::ConsoleTest;
using K = ConsoleVarKind;

// These are the limits most Int and Float settings share. They are compared exactly, so a table
// limit that differs in any digit fails.
constexpr double kIMin = -102400, kIMax = 102400, kFMin = -1000000.0, kFMax = 10000000.0;

// Limits default to 0 and are only compared for the Int, Float and Short kinds; other kinds carry
// none here.
struct Expected {
    const char* name;
    K kind;
    double minimum = 0;
    double maximum = 0;
};

// Every setting the engine accepts, with its kind and limits, written out independently of
// the table so that a mistyped name or limit shows up.
const std::vector<Expected> kExpected = {
    {"pl_name", K::String}, {"pl_health", K::Int, 0, 255}, {"pl_maxhealth", K::Int, 0, 255},
    {"pl_ammo", K::Special}, {"pl_weapon", K::Int, 0, 255}, {"pl_autorize", K::Special},
    {"pl_weaponavail", K::Short, 0, 64000}, {"pl_pos_x", K::Float, kFMin, kFMax},
    {"pl_pos_y", K::Float, kFMin, kFMax}, {"pl_pos_z", K::Float, kFMin, kFMax},
    {"pl_alpha", K::Float, kFMin, kFMax}, {"pl_beta", K::Float, kFMin, kFMax},
    {"n.srmaxoutrate", K::Int, 1, 256}, {"n.clmaxoutrate", K::Int, 1, 256},
    {"n.remoteconsole", K::Bool},
    {"debug", K::Bool}, {"d.fly", K::Int, kIMin, kIMax}, {"d.noclip", K::Bool}, {"d.noscrips", K::Bool},
    {"d.showstats", K::Bool}, {"d.logstats", K::Bool}, {"d.priority", K::Bool}, {"d.showclips", K::Bool},
    {"d.timescale", K::Float, 0.01, 10.0}, {"d.izorder", K::Bool}, {"d.network", K::Bool},
    {"d.the_matrix_has_you", K::Bool}, {"d.showportalproc", K::Bool}, {"d.checkfiles", K::Bool},
    {"d.dont_detect_pl", K::Bool}, {"d.threading", K::Bool}, {"d.showai", K::Int, kIMin, kIMax},
    {"d.physics", K::Bool}, {"d.phys_sleep", K::Bool}, {"d.nextbirthplace", K::Int, kIMin, kIMax},
    {"g.pspeedfactor_default", K::Float, kFMin, kFMax}, {"g.pspeedfactor_loss", K::Float, kFMin, kFMax},
    {"g.pspeedfactor_airdefault", K::Float, kFMin, kFMax}, {"g.pspeedfactor_airloss", K::Float, kFMin, kFMax},
    {"g.pspeedupaccel_factor", K::Float, kFMin, kFMax}, {"g.pspeeddnaccel_factor", K::Float, kFMin, kFMax},
    {"g.pspeedupaccel_limit", K::Float, kFMin, kFMax}, {"g.pspeeddnaccel_limit", K::Float, kFMin, kFMax},
    {"g.pspeed_jumpaccel", K::Float, kFMin, kFMax}, {"g.pspeed_overjump", K::Float, kFMin, kFMax},
    {"g.walkspeed", K::Float, kFMin, kFMax}, {"g.runspeed", K::Float, kFMin, kFMax},
    {"g.jumpforce", K::Float, kFMin, kFMax}, {"g.jumprunforce", K::Float, kFMin, kFMax},
    {"g.gforce", K::Float, kFMin, kFMax}, {"g.clientspline", K::Int, kIMin, kIMax},
    {"g.clientfilter", K::Int, kIMin, kIMax}, {"g.characters", K::Int, kIMin, kIMax},
    {"g.nocharcoll", K::Int, kIMin, kIMax}, {"g.language", K::Int, kIMin, kIMax},
    {"audio_driver", K::Int, 0, 4}, {"audio_reverb", K::Int, 0, 1}, {"audio_volume", K::Int, 0, 255},
    {"r.anisotropic", K::Int, kIMin, kIMax}, {"r.skipterrain", K::Bool}, {"r.flora", K::Bool},
    {"r.hints", K::Bool}, {"r.portalhints", K::Bool}, {"r.extendportals", K::Bool}, {"r.portalclip", K::Bool},
    {"r.clipterrain", K::Bool}, {"r.distantfog", K::Bool}, {"r.distantfogcolor", K::PackedRgb},
    {"r.distantfogstart", K::Float, kFMin, kFMax}, {"r.distantfogend", K::Float, kFMin, kFMax},
    {"r.skycolor", K::Rgb}, {"r.shadows", K::Int, kIMin, kIMax}, {"r.realshadows", K::Int, kIMin, kIMax},
    {"r.volumes", K::Int, kIMin, kIMax}, {"r.shadowlods", K::Int, kIMin, kIMax},
    {"r.stencil", K::Int, kIMin, kIMax}, {"r.32bitmode", K::Int, kIMin, kIMax},
    {"r.windowed", K::Int, kIMin, kIMax}, {"r.forcedfps", K::Int, kIMin, kIMax},
    {"r.crossfadelods", K::Int, kIMin, kIMax}, {"r.mlods", K::Bool}, {"r.bitmapping", K::Bool},
    {"r.mdetail", K::Int, kIMin, kIMax}, {"r.gdetail", K::Int, kIMin, kIMax}, {"r.view", K::Int, 22, 512},
    {"r.viewbmp", K::Int, 8, 60}, {"r.flares", K::Int, kIMin, kIMax}, {"r.flaredelay", K::Int, kIMin, kIMax},
    {"r.wpcount", K::Int, 0, 8000}, {"r.wpnv", K::Vec3}, {"r.wpscale", K::Vec3},
    {"r.showlogos", K::Int, kIMin, kIMax}, {"r.textures", K::Int, 0, 10}, {"r.512txmaps", K::Int, kIMin, kIMax},
    {"r.32bittextures", K::Int, kIMin, kIMax}, {"r.loadwithdither", K::Bool}, {"r.mipmappping", K::Int, -8, 8},
    {"r.mipmapbias", K::Float, -8.0, 8.0}, {"r.phong", K::Bool}, {"r.environmental", K::Bool},
    {"r.fur", K::Int, kIMin, kIMax}, {"r.minfurdist", K::Float, kFMin, kFMax},
    {"r.maxfurdist", K::Float, kFMin, kFMax}, {"r.consolealpha", K::Int, 0, 255}, {"r.showsectors", K::Bool},
    {"r.showitems", K::Bool}, {"r.skipcharacters", K::Bool}, {"r.skipsectors", K::Bool},
    {"r.wireframe", K::Int, kIMin, kIMax}, {"r.alphablend", K::Bool}, {"r.dynlights", K::Bool},
    {"r.sky", K::Int, kIMin, kIMax}, {"r.skysphere", K::Int, kIMin, kIMax}, {"r.skysun", K::Int, kIMin, kIMax},
    {"r.skybox", K::Int, kIMin, kIMax}, {"r.fastsky", K::Int, kIMin, kIMax}, {"r.skyplane", K::Int, 0, 2},
    {"r.subsectors", K::Bool}, {"r.merge", K::Bool}, {"r.seffects", K::Bool},
    {"r.windfactor", K::Float, kFMin, kFMax}, {"r.water", K::Int, kIMin, kIMax},
    {"r.waterreflection", K::Int, 0, 2}, {"r.waterenvreflection", K::Int, 0, 2},
    {"r.waterenvreflectionalpha", K::Int, 0, 255}, {"r.waterenvreflectionskyalpha", K::Int, 0, 255},
    {"r.waterreflection_alpha", K::Int, 0, 256}, {"r.waterreflection_talpha", K::Int, 0, 256},
    {"r.waterreflectiontrace", K::Int, 0, 64}, {"r.tnl", K::Int, kIMin, kIMax},
    {"r.tnlmodels", K::Int, kIMin, kIMax}, {"r.tnlcharacters", K::Int, kIMin, kIMax},
    {"r.fx", K::Int, kIMin, kIMax}, {"r.lockfxupload", K::Int, kIMin, kIMax},
    {"r.vsversion", K::Int, kIMin, kIMax}, {"r.psversion", K::Int, kIMin, kIMax},
    {"r.maxfxstages", K::Int, kIMin, kIMax}, {"rd3d.vpclip", K::Int, kIMin, kIMax},
    {"r.playerscale", K::Float, kFMin, kFMax}, {"v.sx", K::Int, 320, 1600}, {"v.sy", K::Int, 240, 1200},
    {"v.mode", K::Special}, {"v.fontsizex", K::Int, 4, 20}, {"v.fontsizey", K::Int, 4, 30},
    {"v.gamma", K::Int, -255, 255}, {"v.brightness", K::Int, -255, 255},
    {"c.mouseaccel", K::Int, kIMin, kIMax}, {"c.mousereverse", K::Int, kIMin, kIMax},
    {"c.mousespeed", K::Float, kFMin, kFMax}, {"c.camdist", K::Float, kFMin, kFMax}, {"c.camtgpos", K::Vec3},
    {"bindlock", K::Int, kIMin, kIMax}, {"a.settime", K::Float, kFMin, kFMax}, {"r.sunbeta", K::Special},
    {"vd_name", K::Special}, {"s.capture", K::Special},
    // Accepted and stored, read by nothing else.
    {"d.d3d_getdc_trick", K::Bool}, {"d.math", K::Bool}, {"d.boolmerge", K::Bool}, {"r.hw_shadows", K::Bool}, {"r.gouraud", K::Bool},
    {"r.txcompr", K::Int, kIMin, kIMax}, {"rd3d.vbuffer", K::Int, kIMin, kIMax},
    {"g.recordfps", K::Int, kIMin, kIMax}, {"c.mouselook", K::Int, kIMin, kIMax},
    {"audio_volume_music", K::Int, 0, 255}, {"g.swimspeed", K::Float, kFMin, kFMax}, {"c.camlpos", K::Vec3},
    {"v.device", K::Bool}, {"v.sync", K::Bool},
};

TEST(ConsoleVarTable, MatchesTheListOfSettings) {
    int count = 0;
    // ConsoleVarTable returns the table and writes its length into count.
    const ConsoleVar* table = ConsoleVarTable(count);
    std::set<std::string> names;
    for (int i = 0; i < count; ++i) {
        // insert returns false for a name already seen, so each duplicate is reported by name.
        EXPECT_TRUE(names.insert(table[i].name).second) << "duplicate " << table[i].name;
        // Comparing the name with a lowercased copy fails on any capital letter.
        EXPECT_EQ(std::string(table[i].name), [&] {
            std::string lower = table[i].name;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return lower;
        }());
    }
    // Equal counts, with every expected name found, mean the table holds nothing beyond kExpected,
    // provided kExpected has no repeats.
    EXPECT_EQ(count, static_cast<int>(kExpected.size()));
    for (const Expected& e : kExpected) {
        const ConsoleVar* var = FindConsoleVar(e.name);
        ASSERT_NE(var, nullptr) << e.name;
        EXPECT_EQ(var->kind, e.kind) << e.name;
        if (e.kind == K::Int || e.kind == K::Float || e.kind == K::Short) {
            EXPECT_EQ(var->minimum, e.minimum) << e.name;
            EXPECT_EQ(var->maximum, e.maximum) << e.name;
        }
    }
    // pl_name is a String setting, so its size is checked instead of limits.
    EXPECT_EQ(FindConsoleVar("pl_name")->size, 16);
}

TEST(ConsoleVarTable, StartValues) {
    // Resetting first keeps values changed by other tests out of these checks; only a sample of
    // defaults is read.
    ResetConsoleVars();
    EXPECT_EQ(RenderVars.view, 36);
    EXPECT_EQ(RenderVars.viewbmp, 12);
    EXPECT_EQ(RenderVars.consolealpha, 250);
    EXPECT_EQ(RenderVars.mipmapping, 1);
    EXPECT_EQ(RenderVars.flora, 1);
    EXPECT_EQ(DebugVars.timescale, 1.0f);
    EXPECT_EQ(RenderVars.windfactor, 1.0f);
    EXPECT_EQ(RenderVars.wpnv[1], -200.0f);
    EXPECT_EQ(RenderVars.wpscale[2], 1.3f);
    EXPECT_STREQ(ShotNamePrefix, "v_");
    EXPECT_EQ(Sun.sunDirection[1], 2896.7468f);
    // The three flags are checked together through their sum.
    EXPECT_EQ(DebugVars.noclip + DebugVars.debug + RenderVars.hwShadows, 0);
}

class ConsoleVars : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        std::vector<std::string> names;
        int count = 0;
        const ConsoleVar* table = ConsoleVarTable(count);
        for (int i = 0; i < count; ++i) names.push_back(table[i].name);
        // "float" is listed too, because the ammo test declares a float array with it.
        names.push_back("float");
        ListCommands(names);
    }
};

TEST_F(ConsoleVars, SpecialCases) {
    // With "--" as the value, pl_weaponavail ends at 64000, its upper limit.
    ExecuteCommand("pl_weaponavail --", 0);
    EXPECT_EQ(ServerPlayers[0].weaponsAvailable, 64000);

    // Setting 3 stores 4 and prints nothing.
    ExecuteCommand("pl_autorize 3", 0);
    EXPECT_EQ(ServerPlayers[0].autorize, 4u);
    EXPECT_STREQ(ConsoleLines[0], "");
    // With no value the setting prints as "name = value".
    ExecuteCommand("pl_autorize", 0);
    EXPECT_STREQ(ConsoleLines[0], "pl_autorize = 4");
    // Setting 0 keeps the 4 stored before and sets the top bit, giving 0x80000004.
    ExecuteCommand("pl_autorize 0", 0);
    EXPECT_EQ(ServerPlayers[0].autorize, 0x80000004u);

    // The view angles are the camera's.
    ExecuteCommandLine("pl_alpha 1.5; pl_beta -0.5", 0);
    EXPECT_EQ(Camera.viewYaw, 1.5f);
    EXPECT_EQ(Camera.viewPitch, -0.5f);

    // Mode 2 is 1024 × 768, and mode 9 is refused and leaves the size alone. Asking with no value
    // prints the mode and stores it in LastConsoleValue.
    ExecuteCommand("v.mode 2", 0);
    EXPECT_EQ(VideoVars.sx, 1024);
    EXPECT_EQ(VideoVars.sy, 768);
    ExecuteCommand("v.mode 9", 0);
    EXPECT_EQ(VideoVars.sx, 1024);
    ExecuteCommand("v.mode", 0);
    EXPECT_STREQ(ConsoleLines[0], "Video mode: 2");
    EXPECT_EQ(LastConsoleValue, 2.0f);

    // 0 is below the 0.01 minimum, so it is raised to 0.01.
    ExecuteCommand("d.timescale 0", 0);
    EXPECT_EQ(DebugVars.timescale, 0.01f);

    // r.gdetail 2 sets mdetail to 1 and keeps viewbmp at its default of 12. r.gdetail 5 sets
    // mdetail to 0 and keeps the viewbmp of 30 set just before it. r.gdetail 0 sets viewbmp to 22
    // and DetailDistanceFactor to one minus a third.
    ExecuteCommand("r.gdetail 2", 0);
    EXPECT_EQ(RenderVars.viewbmp, 12);
    EXPECT_EQ(RenderVars.mdetail, 1);
    ExecuteCommandLine("r.viewbmp 30; r.gdetail 5", 0);
    EXPECT_EQ(RenderVars.viewbmp, 30);
    EXPECT_EQ(RenderVars.mdetail, 0);
    ExecuteCommand("r.gdetail 0", 0);
    EXPECT_EQ(RenderVars.viewbmp, 22);
    EXPECT_FLOAT_EQ(DetailDistanceFactor, 1.0f - 0.33333334f);

    CameraVars.camdist = 50.0f;
    // Asked with no value, d.fly zeroes the camera distance, here from 50.
    ExecuteCommand("d.fly", 0);
    EXPECT_EQ(CameraVars.camdist, 0.0f);

    // Sun.sunDirection starts with y at 2896.7468; an angle of 90 moves it to about x 0, y
    // 4243.28.
    ExecuteCommand("r.sunbeta 90", 0);
    EXPECT_NEAR(Sun.sunDirection[1], 4243.28125f, 0.01f);
    EXPECT_NEAR(Sun.sunDirection[0], 0.0f, 0.01f);

    // Changing the language leaves g.characters at 0.
    ExecuteCommand("g.language 3", 0);
    EXPECT_EQ(GameVars.characters, 0);
}

TEST_F(ConsoleVars, AmmoGoesThroughTheWeaponsAmmoIndex) {
    ExecuteCommand("pl_ammo 5", 0);  // no "wp_ammoindex" declared: nothing happens
    // Declares a 32-entry array and sets entries 2 and 3 to 7 and 40, so weapon 2 maps to
    // ammunition slot 7 and weapon 3 to slot 40.
    ExecuteCommandLine("float wp_ammoindex[32]; wp_ammoindex2 7; wp_ammoindex3 40", 0);
    ServerPlayers[0].weapon = 2;
    ExecuteCommand("pl_ammo 300", 0);
    EXPECT_EQ(ServerPlayers[0].ammo[7], 300 & 0xFF);  // low 8 bits, then clamped
    ServerPlayers[0].weapon = 3;  // ammunition index 40 is outside the record
    ExecuteCommand("pl_ammo 9", 0);
    // Weapon 40 lies past the 32-entry index array and must write nothing.
    ServerPlayers[0].weapon = 40;
    ExecuteCommand("pl_ammo 9", 0);
    ServerPlayers[0].weapon = -1;  // counts as slot 0, whose index is 0
    ExecuteCommand("pl_ammo 9", 0);
    EXPECT_EQ(ServerPlayers[0].ammo[0], 9);
    // 300 & 0xFF is 44, so any write by the out-of-range cases would move the total away from 44 +
    // 9.
    int sum = 0;
    for (uint8_t a : ServerPlayers[0].ammo) sum += a;
    EXPECT_EQ(sum, 44 + 9);
}

TEST_F(ConsoleVars, ShotPrefixStaysAPlainShortName) {
    // The quotes are removed before the prefix is stored.
    ExecuteCommand("vd_name \"shot_\"", 0);
    EXPECT_STREQ(ShotNamePrefix, "shot_");
    // Each of these is refused and leaves "shot_": a parent-folder step, a '/', a drive with a
    // backslash, and a 16-character name.
    for (const char* bad : {"vd_name ../x", "vd_name a/b", "vd_name c:\\x", "vd_name 0123456789abcdef"}) {
        ExecuteCommand(bad, 0);
        EXPECT_STREQ(ShotNamePrefix, "shot_") << bad;
    }
    // With no value the prefix alone is printed, without the "name =" shown for pl_autorize.
    ExecuteCommand("vd_name", 0);
    EXPECT_STREQ(ConsoleLines[0], "shot_");
}

// The capture's file stays in the working folder; off (empty) from the start and again
// after an empty name.
TEST_F(ConsoleVars, CaptureNameStaysAPlainName) {
    EXPECT_STREQ(AudioCaptureName, "");
    ExecuteCommand("s.capture hall.wav", 0);
    EXPECT_STREQ(AudioCaptureName, "hall.wav");
    // A name exactly kAudioCaptureNameSize characters long is refused, like the path names.
    const std::string tooLong = "s.capture " + std::string(kAudioCaptureNameSize, 'x');
    for (const char* bad : {"s.capture ../x.wav", "s.capture a/b.wav", "s.capture c:\\x.wav", tooLong.c_str()}) {
        ExecuteCommand(bad, 0);
        EXPECT_STREQ(AudioCaptureName, "hall.wav") << bad;
    }
    ExecuteCommand("s.capture", 0);
    EXPECT_STREQ(ConsoleLines[0], "hall.wav");
    // Unlike the refused names, the empty quoted value is accepted.
    ExecuteCommand("s.capture \"\"", 0);
    EXPECT_STREQ(AudioCaptureName, "");
}
}  // namespace
