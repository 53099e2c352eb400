/*
 * Tests for loading an area's level library and handing it the engine interface. Each test copies
 * a library built beside the test binary into the temporary folder under the area's scripts/bin
 * path. It loads that library through LoadLevelDll or the lower-level module calls, then checks
 * the handle, the resolved exports and the lines written to render.log. The fixture empties the
 * log before each test and, after each test, frees the library and resets the global LevelDll
 * record, so no handle or stale pointer carries over into the next test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "audio/audio.h"
#include "app/frame.h"
#include "app/game_library.h"
#include "world/world.h"
#include "core/core.h"
#include "net/net.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "support/test_support.h"

namespace {

class GameLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty log at the start means every Log() search sees only this test's output.
        folder.Write("render.log", "");
        Camera = CameraRecord{};  // as the program starts: the camera update has not run yet
    }
    void TearDown() override {
        // Freeing alone leaves registerProc set (see the release check below), so the record is
        // also reset to empty to keep later null checks meaningful.
        FreeLevelDll();
        LevelDll = DllModule{};
    }

    // Puts a copy of the built library `built` (beside the test binary) into the area.
    void InstallLibrary(const std::string& area, const char* built = "level.so") {
        // Binary mode keeps the library bytes intact; a failed ASSERT returns only from this
        // helper, as gtest assertions do.
        std::ifstream in(platform::ExecutableFolder() + "/" + built, std::ios::binary);
        ASSERT_TRUE(in) << built;
        std::stringstream bytes;
        bytes << in.rdbuf();
        folder.Write("data/areas/" + area + "/scripts/bin/level.so", bytes.str());
    }
    std::string Log() const { return folder.Read("render.log"); }

    test::TempFolder folder;
};

using ProbeFn = float (*)();

// The stored name keeps the backslash .dll form even though nothing is found; a failed lookup
// zeroes both outputs, which start as 1 and a live pointer to prove it.
TEST_F(GameLibraryTest, AnAreaWithoutALibraryLoadsWithoutOne) {
    LoadLevelDll("plain");
    EXPECT_EQ(LevelDll.handle, nullptr);
    EXPECT_EQ(LevelDll.registerProc, nullptr);
    EXPECT_STREQ(LevelDll.fileName, "data\\areas\\plain\\scripts\\bin\\level.dll");
    EXPECT_NE(Log().find("Loading level .dll's:"), std::string::npos);
    uint32_t procedure = 1;
    void* handler = &procedure;
    EXPECT_FALSE(FindCharacterHandler("level_idle_handler", procedure, handler));
    EXPECT_EQ(procedure, 0u);
    EXPECT_EQ(handler, nullptr);
}

// Each slot holds the address of an engine global rather than a copy, so the library always reads
// the current value.
TEST_F(GameLibraryTest, TheInterfacePointsAtEngineData) {
    LoadLevelDll("plain");
    const EngineInterface& e = LevelDll.engine;
    EXPECT_EQ(e.frameSeconds, &FrameTime.dt);
    EXPECT_EQ(e.tick200, &FrameTime.tick200);
    EXPECT_EQ(e.tick1, &FrameTime.tick1);
    EXPECT_EQ(e.clockSeconds, &FrameTime.clockSeconds);
    EXPECT_EQ(e.cameraPosition, &Camera.position.x);
    EXPECT_EQ(e.clientPlayers, static_cast<void*>(ClientPlayers));
    EXPECT_EQ(e.serverPlayers, static_cast<void*>(ServerPlayers));
    EXPECT_EQ(e.playerViewOrigin[0], 87296.0f);
    EXPECT_EQ(e.playerViewOrigin[2], 87296.0f);
    EXPECT_EQ(*e.spareWord, 0);
    EXPECT_EQ(e.printlog, &printlog);
    EXPECT_EQ(e.addVoice, &AddVoice);
    EXPECT_EQ(e.getWav, &GetWav);
    EXPECT_NE(e.pickAnimationVariant, nullptr);
    EXPECT_EQ(LevelDll.extModels, static_cast<void*>(ExtModels));
    EXPECT_EQ(LevelDll.wavs, static_cast<void*>(Wavs));
}

TEST_F(GameLibraryTest, ALibraryRegistersAndSuppliesHandlers) {
    InstallLibrary("one");
    LoadLevelDll("one");
    ASSERT_NE(LevelDll.handle, nullptr) << platform::LibraryError();
    EXPECT_NE(LevelDll.registerProc, nullptr);
    EXPECT_NE(Log().find("level: registered data\\areas\\one\\scripts\\bin\\level.dll (1)"),
              std::string::npos);

    uint32_t procedure = 0;
    void* handler = nullptr;
    EXPECT_TRUE(FindCharacterHandler("level_idle_handler", procedure, handler));
    EXPECT_EQ(procedure, 0u);
    // A found handler is the library's raw export and leaves procedure at 0.
    EXPECT_EQ(handler, GetModuleProc(LevelDll, "level_idle_handler"));
    EXPECT_NE(handler, nullptr);
    EXPECT_FALSE(FindCharacterHandler("no_such_handler", procedure, handler));
    EXPECT_EQ(handler, nullptr);

    // The slot holds the address of the frame time, so the library sees every new value.
    auto probe = reinterpret_cast<ProbeFn>(GetModuleProc(LevelDll, "level_frame_seconds"));
    ASSERT_NE(probe, nullptr);
    // FrameTime is a global other tests rely on, so the original value is put back.
    const float saved = FrameTime.dt;
    FrameTime.dt = 0.25f;
    EXPECT_EQ(probe(), 0.25f);
    FrameTime.dt = 0.5f;
    EXPECT_EQ(probe(), 0.5f);
    FrameTime.dt = saved;

    // After the release no handle remains, so every export lookup yields null.
    FreeLevelDll();
    EXPECT_EQ(LevelDll.handle, nullptr);
    EXPECT_NE(LevelDll.registerProc, nullptr);  // release leaves it
    EXPECT_NE(Log().find("level: released"), std::string::npos);
    EXPECT_EQ(GetModuleProc(LevelDll, "level_idle_handler"), nullptr);
}

// Finds each log line in turn and checks their order: a library is always released before the next
// one registers, whether the release is explicit or done inside the next load.
TEST_F(GameLibraryTest, TheNextAreaLoadsAfterThePreviousLibraryIsFreed) {
    InstallLibrary("one");
    InstallLibrary("two");
    LoadLevelDll("one");
    FreeLevelDll();  // the area release
    LoadLevelDll("two");
    // A load without the release frees the held library as well.
    LoadLevelDll("one");
    const std::string log = Log();
    const size_t one = log.find("registered data\\areas\\one");
    const size_t released = log.find("level: released");
    const size_t two = log.find("registered data\\areas\\two");
    // Searching from the second registration ensures this release is the second library's, not the
    // first one's.
    const size_t releasedTwo = log.find("level: released", two);
    const size_t oneAgain = log.find("registered data\\areas\\one", two);
    ASSERT_NE(one, std::string::npos);
    ASSERT_NE(two, std::string::npos);
    EXPECT_LT(one, released);
    EXPECT_LT(released, two);
    EXPECT_LT(two, releasedTwo);
    EXPECT_LT(releasedTwo, oneAgain);
    EXPECT_NE(oneAgain, std::string::npos);
}

// This library exports handlers but no registration entry, so it loads with registerProc null and
// logs no registration line.
TEST_F(GameLibraryTest, ALibraryWithoutRegisterIsLoadedSilently) {
    InstallLibrary("quiet", "level_noregister.so");
    LoadLevelDll("quiet");
    ASSERT_NE(LevelDll.handle, nullptr) << platform::LibraryError();
    EXPECT_EQ(LevelDll.registerProc, nullptr);
    EXPECT_EQ(Log().find("registered"), std::string::npos);
    EXPECT_NE(GetModuleProc(LevelDll, "level_idle_handler"), nullptr);
}

TEST_F(GameLibraryTest, ASecondModuleLoadsAndRegistersWithTheFurtherMembers) {
    InstallLibrary("extra");
    const char* path = "data\\areas\\extra\\scripts\\bin\\level.dll";
    DllModule module{};
    EXPECT_TRUE(LoadGameModule(module, path));
    ASSERT_NE(module.handle, nullptr) << platform::LibraryError();
    // The interface record is already filled when registration runs.
    EXPECT_EQ(module.engine.printlog, &printlog);  // the interface was filled first
    EXPECT_NE(Log().find("level: registered data\\areas\\extra\\scripts\\bin\\level.dll"), std::string::npos);

    // Register with a caller-given record.
    DllModule other{};
    // The registration line shows the fileName of the record passed in, not the module's own.
    std::snprintf(other.fileName, sizeof other.fileName, "%s", "another record");
    other.engine.printlog = printlog;
    CallGameDllRegister(module, &other);
    EXPECT_NE(Log().find("level: registered another record"), std::string::npos);
    ReleaseGameDll(module);
    CallGameDllRegister(module, &other);  // no library: nothing

    // Load by the stored name, alone and with registration.
    EXPECT_TRUE(LoadGameDllByStoredName(module));
    EXPECT_NE(module.handle, nullptr);
    EXPECT_TRUE(LoadAndRegisterGameDll(module, &other));  // the held library is freed first
    const std::string log = Log();
    // Starting the second search one past the first match demands a second registration line from
    // the reload.
    EXPECT_NE(log.find("level: registered another record", log.find("level: registered another record") + 1),
              std::string::npos);
    ReleaseGameDll(module);

    // A missing file fails all three load paths and leaves the handle null.
    DllModule missing{};
    EXPECT_FALSE(LoadGameModule(missing, "data\\areas\\none\\scripts\\bin\\level.dll"));
    EXPECT_EQ(missing.handle, nullptr);
    EXPECT_FALSE(LoadAndRegisterGameDll(missing, &other));
    EXPECT_FALSE(LoadGameDllByStoredName(missing));
}

TEST_F(GameLibraryTest, LongAndEmptyNamesLoadNothing) {
    // A 300-character name is kept to 255 characters, and neither it nor the empty name loads a
    // library.
    const std::string longName(300, 'a');
    LoadGameDll(LevelDll, longName.c_str());
    EXPECT_EQ(std::strlen(LevelDll.fileName), 255u);
    EXPECT_EQ(LevelDll.handle, nullptr);
    LoadGameDll(LevelDll, "");
    EXPECT_EQ(LevelDll.fileName[0], '\0');
    EXPECT_EQ(LevelDll.handle, nullptr);
    EXPECT_EQ(GetModuleProc(LevelDll, "Register"), nullptr);
}

} // namespace
