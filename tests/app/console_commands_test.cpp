/*
 * Tests for the console commands: map loading and unloading, screenshot series, parsing of network
 * values, connect and disconnect, binding failures, camera attachment, script calls, skybox
 * capture and game-action launches. The CommandTest fixture builds on AreaTest. It writes the
 * command names into ConsoleCommandNames before RegisterCoreCommands, so the handlers can bind to
 * them. It also resets the camera, run flags and network session on both sides of each test, so
 * that commands which change those globals do not leak state between tests. Each test drives the
 * commands through ExecuteCommandLine. Results are read back from the globals and from the
 * console, error and render logs.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "app/area.h"
#include "app/console_commands.h"
#include "app/frame.h"
#include "app/resource_preload.h"
#include "app/run_state.h"
#include "app/startup.h"
#include "app/window.h"
#include "render/render.h"
#include "net/net.h"
#include "platform/platform.h"
#include "script/script.h"
#include "sim/sim.h"
#include "tools/kdata/map_writer.h"
#include "world/area_fixture.h"
#include "world/world.h"

namespace {

// The list order sets the slot of each name in ConsoleCommandNames.
const char* const kCommandNames[] = {
    "map", "map_end", "say", "call", "screenshot", "depthshot", "vd_shot", "saveskybox", "record",
    "stop", "play", "play2", "n.gethostip", "n.remotecommand", "n.download", "n.connect", "n.start",
    "n.disconnect", "c.camobj", "c.camtgobj", "c.camtgobj_lerp", "c.camtgchar", "map_loaded", "g.start", "preload_scripts_res"};

class CommandTest : public test::AreaTest {
protected:
    void SetUp() override {
        AreaTest::SetUp();
        for (const char* name : kCommandNames) {
            std::snprintf(ConsoleCommandNames.names[ConsoleCommandNames.count], kCommandNameSize, "%s", name);
            ++ConsoleCommandNames.count;
        }
        // Saving the start-up counts after the names are added keeps them through the area
        // releases that AreaTest performs.
        SaveStartupCounts();  // the names outlive area releases as start-up's do
        RegisterCoreCommands();
        Camera.attachment = {};
        LoadingImagePath[0] = '\0';
        RunFlags.gameRunning = 0;
        AppRun.mapStartPending = 0;
        // Each test starts as the server with no server address, the state that connect and
        // disconnect change.
        NetSession.serverMode = 1;
        NetSession.serverAddress = 0;
    }
    void TearDown() override {
        RunFlags.gameRunning = 0;
        NetSession.serverMode = 1;
        NetSession.serverAddress = 0;
        AreaTest::TearDown();
    }
    // Reads the pre-command script variable that the shot commands set or clear.
    std::string PreCommand() const { return ScriptStringVars.values[EngineVarIndexes.preCommand]; }
    // Checks only the console lines added since the last read, so a line printed by an earlier
    // command does not count.
    bool Printed(const std::string& line) const {
        for (const std::string& l : NewConsoleLines())
            if (l == line) return true;
        return false;
    }
};

TEST_F(CommandTest, MapRefusesNamesWithoutAnAreaAndKeepsTheCurrentOne) {
    WriteArea("demo", kdata::EmptyMap(), kdata::RscFileSpec{});
    // Refused names include path separators, a colon, a bare dot with no current map, an
    // 80-character name and names of areas that do not exist. Each must print the notice and load
    // nothing.
    const std::string refused[] = {"map nosuch", "map .", "map ../demo", "map demo/demo", "map de:mo",
                                   "map " + std::string(80, 'a')};
    for (const std::string& copy : refused) {
        std::memset(ConsoleLines, 0, sizeof ConsoleLines);
        ExecuteCommandLine(copy.c_str(), 0);
        EXPECT_TRUE(Printed("Map not found.")) << copy;
        EXPECT_STREQ(CurrentMapName, "") << copy;
        EXPECT_EQ(RunFlags.gameRunning, 0) << copy;
    }
}

TEST_F(CommandTest, MapLoadsAGeneratedAreaReloadsItWithDotAndMapEndForgetsIt) {
    WriteArea("demo", kdata::EmptyMap(), kdata::RscFileSpec{});
    RecordState.recording = 1;
    FrameTime.frameCounter = 50;
    // The mixed-case name loads the area "demo". Loading stops recording, resets the frame
    // counter, makes this machine the server, starts the console sliding and sets map_loaded.
    ExecuteCommandLine("map DeMo", 0);
    EXPECT_EQ(RecordState.recording, 0);
    EXPECT_STREQ(CurrentMapName, "demo");
    EXPECT_STREQ(ScriptStringVars.values[EngineVarIndexes.projectName], "demo");
    EXPECT_STREQ(LoadingImagePath, "data\\areas\\demo\\preview.bmp");
    EXPECT_EQ(RunFlags.gameRunning, 1);
    EXPECT_EQ(FrameTime.frameCounter, 0);
    EXPECT_EQ(NetSession.serverAddress, NetSession.ownAddress);
    EXPECT_EQ(ConsoleState.slideDirection, -1);
    EXPECT_EQ(Var("map_loaded"), 1.0f);
    bool memoryLine = false;
    for (const std::string& l : NewConsoleLines()) memoryLine |= l.rfind("Memory allocated: ", 0) == 0;
    EXPECT_TRUE(memoryLine);
    bool logged = false;
    for (const std::string& l : RenderLogLines()) logged |= l.rfind("Memory allocated: ", 0) == 0;
    EXPECT_TRUE(logged);

    FrameTime.frameCounter = 9;
    // A dot reloads the current map, so the frame counter is reset again.
    ExecuteCommandLine("map .", 0);
    EXPECT_STREQ(CurrentMapName, "demo");
    EXPECT_EQ(FrameTime.frameCounter, 0);

    ExecuteCommandLine("map_end", 0);
    EXPECT_STREQ(CurrentMapName, "");
    EXPECT_STREQ(ScriptStringVars.values[EngineVarIndexes.projectName], "");
    EXPECT_EQ(RunFlags.gameRunning, 0);
    EXPECT_EQ(Var("map_loaded"), 0.0f);
    std::memset(ConsoleLines, 0, sizeof ConsoleLines);
    // After map_end no map is current, so a dot names nothing.
    ExecuteCommandLine("map .", 0);
    EXPECT_TRUE(Printed("Map not found."));
}

TEST_F(CommandTest, MapDuringACommandLineStartOnlyStopsRecording) {
    WriteArea("demo", kdata::EmptyMap(), kdata::RscFileSpec{});
    // While a map start from the command line is pending, "map" only stops recording or playback
    // and loads nothing.
    AppRun.mapStartPending = 1;
    RecordState.playback = 1;
    ExecuteCommandLine("map demo", 0);
    AppRun.mapStartPending = 0;
    EXPECT_EQ(RecordState.playback, 0);
    EXPECT_STREQ(CurrentMapName, "");
    EXPECT_EQ(RunFlags.gameRunning, 0);
}

TEST_F(CommandTest, ShotCommandsStartAndStopTheirSeries) {
    struct Case {
        const char* before;
        const char* line;
        const char* after;
    };
    // A bare "screenshot" leaves the pre-command alone. An argument of "+" stores the command with
    // an "@" prefix so it repeats. Any other argument on a running series clears it.
    const Case cases[] = {
        {"x", "screenshot", "x"},                {"x", "screenshot +", "@screenshot +"},
        {"@screenshot +", "screenshot -", ""},   {"x", "depthshot +", "@depthshot +"},
        {"x", "vd_shot +", "@vd_shot +"},        {"@vd_shot +", "vd_shot 1", ""},
    };
    for (const Case& c : cases) {
        std::strcpy(ScriptStringVars.values[EngineVarIndexes.preCommand], c.before);
        ExecuteCommandLine(c.line, 0);
        EXPECT_EQ(PreCommand(), c.after) << c.line;
    }
}

TEST_F(CommandTest, NetworkParsersTakeOnlyCompleteValues) {
    struct Case {
        const char* value;
        bool ok;
        const char* first;
        const char* second;
    };
    // The form is a quoted command, "->", then a host. One leading "!", "?" or space before the
    // host is dropped. The command may be empty but the host may not, and an unquoted or
    // unterminated command fails.
    const Case remote[] = {
        {"\"say hi\"->192.168.0.7", true, "say hi", "192.168.0.7"},
        {"\"say hi\"->localhost", true, "say hi", "localhost"},
        {"\"say hi\"->!host", true, "say hi", "host"},
        {"\"say hi\"->?9host", true, "say hi", "9host"},
        {"\"say hi\"-> host", true, "say hi", "host"},
        {"\"\"->!h", true, "", "h"},
        {"\"\"->h", true, "", "h"},
        {"\"say\"->", false, "", ""},
        {"\"say\"->!", false, "", ""},
        {"->!host", false, "", ""},
        {"\"->!host", false, "", ""},
        {"\"say\" host", false, "", ""},
    };
    for (const Case& c : remote) {
        std::string command, host;
        EXPECT_EQ(ParseRemoteCommand(c.value, command, host), c.ok) << c.value;
        if (c.ok) {
            EXPECT_EQ(command, c.first) << c.value;
            EXPECT_EQ(host, c.second) << c.value;
        }
    }
    // In source form the value is host, two backslashes, then the file. Input with an empty host,
    // an empty file or no separator fails, and so does a null pointer.
    const Case download[] = {
        {"host\\\\maps\\a.zip", true, "maps\\a.zip", "host"},
        {"host\\", false, "", ""},
        {"host\\\\", false, "", ""},
        {"\\\\file", false, "", ""},
        {"hostfile", false, "", ""},
    };
    for (const Case& c : download) {
        std::string file, host;
        EXPECT_EQ(ParseDownload(c.value, file, host), c.ok) << c.value;
        if (c.ok) {
            EXPECT_EQ(file, c.first) << c.value;
            EXPECT_EQ(host, c.second) << c.value;
        }
    }
    std::string a, b;
    EXPECT_FALSE(ParseRemoteCommand(nullptr, a, b));
    EXPECT_FALSE(ParseDownload(nullptr, a, b));
}

TEST_F(CommandTest, ConnectAndDisconnectKeepTheServerGameRunning) {
    NetSession.worldLoaded = 1;
    // With no host, n.connect points this machine at itself and clears worldLoaded but stays in
    // server mode.
    ExecuteCommandLine("n.connect", 0);
    EXPECT_EQ(NetSession.serverAddress, NetSession.ownAddress);
    EXPECT_EQ(NetSession.worldLoaded, 0);
    EXPECT_EQ(NetSession.serverMode, 1);

    RunFlags.gameRunning = 1;
    ExecuteCommandLine("n.disconnect", 0);
    EXPECT_EQ(RunFlags.gameRunning, 1);  // this machine served
    EXPECT_EQ(NetSession.serverAddress, 0u);

    // A host that does not resolve leaves the running game as it was.
    ExecuteCommandLine("n.connect", 0);
    NetSession.worldLoaded = 1;
    // An unresolvable host prints a notice and leaves mode, address and worldLoaded unchanged.
    ExecuteCommandLine("n.connect nosuchhost.invalid", 0);
    EXPECT_TRUE(Printed("Host not found."));
    EXPECT_EQ(NetSession.serverMode, 1);
    EXPECT_EQ(NetSession.serverAddress, NetSession.ownAddress);
    EXPECT_EQ(NetSession.worldLoaded, 1);

    ExecuteCommandLine("n.connect 127.0.0.9", 0);
    EXPECT_EQ(NetSession.serverMode, 0);
    EXPECT_EQ(NetSession.serverAddress, 0x7F000009u);
    EXPECT_EQ(NetSession.worldLoaded, 0);
    ExecuteCommandLine("n.disconnect", 0);
    // Unlike the server case above, disconnecting a client stops its game and returns it to server
    // mode.
    EXPECT_EQ(RunFlags.gameRunning, 0);  // a client stops its game
    EXPECT_EQ(NetSession.serverMode, 1);

    ExecuteCommandLine("n.gethostip nosuchhost", 0);
    const auto lines = NewConsoleLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Host not found."), 2);
    ExecuteCommandLine("n.gethostip localhost", 0);
    EXPECT_TRUE(Printed("127.0.0.1"));
}

// "n.connect" to this machine itself would make it a client of the server it stops running:
// refused with a word, the game as it was. Another loopback address is another program.
TEST_F(CommandTest, ConnectRefusesTheMachinesOwnAddresses) {
    const uint32_t own = NetSession.ownAddress;
    InProcessTransport bound{0x7F2A0001u};  // a network started on 127.42.0.1
    struct Case {
        NetTransport* transport;
        uint32_t ownAddress;
        const char* line;
        const char* refusal;  // null: taken
    };
    const Case cases[] = {
        {nullptr, 0x7F000001u, "n.connect 127.0.0.1", "127.0.0.1 is this machine: \"n.connect\" takes another machine's address."},
        {nullptr, 0x7F000001u, "n.connect localhost", "127.0.0.1 is this machine: \"n.connect\" takes another machine's address."},
        {&bound, 0x7F2A0001u, "n.connect 127.42.0.1", "127.42.0.1 is this machine: \"n.connect\" takes another machine's address."},
        {&bound, 0x7F2A0001u, "n.connect 127.0.0.1", nullptr},
        {nullptr, 0x7F000001u, "n.connect 127.0.0.2", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case sets its transport and resets the session to a running server, so the outcome
        // depends only on the line.
        SetNetTransport(c.transport);
        NetSession.ownAddress = c.ownAddress;
        NetSession.serverMode = 1;
        NetSession.serverAddress = c.ownAddress;
        NetSession.worldLoaded = 1;
        RunFlags.gameRunning = 1;
        NewConsoleLines();
        ExecuteCommandLine(c.line, 0);
        if (c.refusal) {
            EXPECT_TRUE(Printed(c.refusal));
            EXPECT_EQ(NetSession.serverMode, 1);
            EXPECT_EQ(NetSession.serverAddress, c.ownAddress);
            EXPECT_EQ(NetSession.worldLoaded, 1);
        } else {
            EXPECT_EQ(NetSession.serverMode, 0);
            EXPECT_NE(NetSession.serverAddress, c.ownAddress);
            EXPECT_EQ(NetSession.worldLoaded, 0);
        }
        // The game keeps running whether the connect is refused or taken.
        EXPECT_EQ(RunFlags.gameRunning, 1);
    }
    // Restores the default transport and own address so later tests are not affected.
    SetNetTransport(nullptr);
    NetSession.ownAddress = own;
}

// An address another program holds on the game port: the start fails and says which address
// and port it could not take, so the user can pick another.
TEST_F(CommandTest, ANetworkStartThatCannotBindNamesTheAddressAndPort) {
    // The third octet comes from the process id and lies in 2..251, so concurrent test processes
    // are likely to use different loopback addresses.
    const uint32_t octet = 2 + static_cast<uint32_t>(getpid()) % 250;
    const uint32_t address = 0x7F000000u | 47u << 16 | octet << 8 | 1u;
    const std::string text = "127.47." + std::to_string(octet) + ".1";
    platform::UdpSocket holder;
    ASSERT_TRUE(holder.Open());
    // Binding the game port first makes the later n.start fail on this exact address.
    ASSERT_TRUE(holder.Bind(address, kGameWirePort));
    NewConsoleLines();
    ExecuteCommandLine(("n.start " + text).c_str(), 0);
    EXPECT_TRUE(Printed("Network start failed."));
    EXPECT_TRUE(Printed("Could not take " + text +
                        " UDP port 30825 (Address already in use); \"n.start <address>\" takes another address."));
    // A failed bind leaves the interfaces not started.
    EXPECT_EQ(NetInterfaces.started, 0);
    // Once the other program has let go, the same line starts the network.
    holder.Close();
    NewConsoleLines();
    ExecuteCommandLine(("n.start " + text).c_str(), 0);
    EXPECT_TRUE(Printed("Network started."));
    // A successful start clears the stored bind-failure text.
    EXPECT_STREQ(NetworkBindFailure(), "");
    // Shuts down the network and resets its bind address, defaults and session so later tests
    // start from scratch.
    ShutdownNetwork();
    SetNetworkBindAddress(0);
    SetNetworkDefaults();
    NetSession = NetSessionRecord{};
}

// A client whose game was lost or left keeps its area: "n.connect" runs the network tick
// again, so the joins go out; with no area loaded there is nothing to run.
TEST_F(CommandTest, ConnectRestartsAStoppedGameOnALoadedArea) {
    // Saves the current map name, which this test overwrites, so it can be restored at the end.
    char kept[sizeof CurrentMapName];
    std::memcpy(kept, CurrentMapName, sizeof kept);
    // Both a connect to a host and a bare connect restart the game when an area is loaded; without
    // one the game stays stopped.
    for (const char* line : {"n.connect 127.0.0.9", "n.connect"}) {
        std::snprintf(CurrentMapName, sizeof CurrentMapName, "demo");
        RunFlags.gameRunning = 0;
        ExecuteCommandLine(line, 0);
        EXPECT_EQ(RunFlags.gameRunning, 1) << line;
        EXPECT_EQ(NetSession.worldLoaded, 0) << line;
        CurrentMapName[0] = '\0';
        RunFlags.gameRunning = 0;
        ExecuteCommandLine(line, 0);
        EXPECT_EQ(RunFlags.gameRunning, 0) << line << " with no area";
    }
    // A host that does not resolve starts nothing.
    std::snprintf(CurrentMapName, sizeof CurrentMapName, "demo");
    ExecuteCommandLine("n.connect nosuchhost.invalid", 0);
    EXPECT_EQ(RunFlags.gameRunning, 0);
    std::memcpy(CurrentMapName, kept, sizeof kept);
    ExecuteCommandLine("n.disconnect", 0);
    RunFlags.gameRunning = 0;
}

TEST_F(CommandTest, CameraCommandsAttachDetachAndReport) {
    // The argument is split at the first colon into sector and group. The sector index is -1
    // because no such sector is loaded.
    ExecuteCommandLine("c.camobj hall:door", 0);
    EXPECT_STREQ(Camera.attachment.objectSector, "hall");
    EXPECT_STREQ(Camera.attachment.objectGroup, "door");
    EXPECT_EQ(Camera.attachment.objectSectorIndex, -1);  // no such sector loaded
    // With no argument the command reports the current attachment instead of changing it.
    ExecuteCommandLine("c.camobj", 0);
    EXPECT_TRUE(Printed("camera attached to Sector:'hall', Group:'door'"));
    ExecuteCommandLine("c.camobj none", 0);
    EXPECT_STREQ(Camera.attachment.objectSector, "");
    EXPECT_EQ(Camera.attachment.objectGroupIndex, 0);

    // The _lerp variant sets the lerp target flag; the plain command and "none" clear it.
    ExecuteCommandLine("c.camtgobj_lerp hall:lift", 0);
    EXPECT_EQ(Camera.attachment.targetFlags, kCameraTargetLerp);
    EXPECT_STREQ(Camera.attachment.targetGroup, "lift");
    ExecuteCommandLine("c.camtgobj hall:lift", 0);
    EXPECT_EQ(Camera.attachment.targetFlags, 0u);
    ExecuteCommandLine("c.camtgobj_lerp none", 0);
    EXPECT_EQ(Camera.attachment.targetFlags, 0u);
    EXPECT_STREQ(Camera.attachment.targetSector, "");
    // With a leading colon the sector name includes the colon and the group is empty.
    ExecuteCommandLine("c.camtgobj :x", 0);  // a leading ":" belongs to the sector name
    EXPECT_STREQ(Camera.attachment.targetSector, ":x");
    EXPECT_STREQ(Camera.attachment.targetGroup, "");

    ExecuteCommandLine("c.camtgchar 7", 0);  // no character has id 7
    EXPECT_EQ(Camera.attachment.targetCharacter, -1);
    ExecuteCommandLine("c.camtgchar", 0);
    EXPECT_TRUE(Printed("camera attached to character id:-1"));
}

TEST_F(CommandTest, CallRunsAProcedureOrSaysItIsMissing) {
    // Declares a counter and a procedure that increments it, so the call's effect can be checked.
    RunCfg("float hits\nprocedure Bump\n{\nhits=hits+1\n}\n");
    // Procedure names match regardless of case.
    ExecuteCommandLine("call BUMP", 0);
    EXPECT_EQ(Var("hits"), 1.0f);
    ExecuteCommandLine("call nosuch", 0);
    EXPECT_TRUE(Printed("Procedure not found."));
    bool logged = false;
    // A missing procedure is also written to the error log with its name.
    for (const std::string& l : ErrorLogLines()) logged |= l == "Procedure not found in cfg: nosuch";
    EXPECT_TRUE(logged);
}

TEST_F(CommandTest, SayQueuesTheTextForTheServer) {
    ExecuteCommandLine("say hello there", 0);
    EXPECT_STREQ(ClientMessageQueue.slots[0].text, "hello there");
    // The text is queued in the first slot with a fixed colour.
    EXPECT_EQ(ClientMessageQueue.slots[0].colour, 0xFF909090u);
}

TEST_F(CommandTest, SkyboxSizesBelow32Use256) {
    ScreenSize.centreXf = 400.0f;
    ScreenSize.centreYf = 300.0f;
    ExecuteCommandLine("saveskybox 16", 0);
    // Size 16 is below 32, so 256 is used: each scale is the screen centre times 256/257.
    EXPECT_FLOAT_EQ(Camera.projScaleX, 400.0f * 256.0f / 257.0f);
    EXPECT_FLOAT_EQ(Camera.projScaleY, 300.0f * 256.0f / 257.0f);
    EXPECT_FLOAT_EQ(Camera.pitch, 3.1415927f / 2.0f);  // the last face looks up
    ExecuteCommandLine("saveskybox 63", 0);
    // Size 63 is used as given: scale 400 × 63/64.
    EXPECT_FLOAT_EQ(Camera.projScaleX, 400.0f * 63.0f / 64.0f);
    ScreenSize = {};
}

TEST_F(CommandTest, GameActionStartParsesNameAndIdExpression) {
    GameActionDefs.count = 1;
    std::strcpy(GameActionDefs.records[0].name, "patrol");
    GameActionDefs.records[0].flags = 0;
    // Character 4 is dead, so launching on it must change nothing; character 5 is alive and idle.
    CharacterCount = 2;
    Characters[0] = {};
    Characters[1] = {};
    Characters[0].id = 4;
    Characters[0].health = 0.0f;  // dead: left alone
    Characters[1].id = 5;
    Characters[1].health = 10.0f;
    // Defines the script variable guard as 5, so the id expression resolves to character 5.
    RunCfg("float guard\nguard=5\n");

    // A bare g.start and a name with no id both print the syntax notice.
    ExecuteCommandLine("g.start", 0);
    ExecuteCommandLine("g.start patrol", 0);
    EXPECT_TRUE(Printed("Syntax error, use:  g.start <ActonName>:<CharacterID>"));
    // Action names match regardless of case. Character 4 is dead, so the action's flags stay 0.
    ExecuteCommandLine("g.start Patrol:4", 0);
    EXPECT_EQ(GameActionDefs.records[0].flags, 0u);
    const uint32_t fill = ScriptStringBuffer.fill;
    ExecuteCommandLine("g.start PATROL:guard", 0);
    EXPECT_EQ(GameActionDefs.records[0].flags, 0xC0u);  // launched on an idle character
    EXPECT_EQ(Characters[1].gameAction, 0);
    EXPECT_EQ(Characters[1].aiState, 8);
    // The id expression is parsed without adding to the script string buffer, so its fill level is
    // unchanged.
    EXPECT_EQ(ScriptStringBuffer.fill, fill);  // repeated starts cannot fill the buffer
    // An unknown action name and an unknown character id are both run without any check that
    // follows.
    ExecuteCommandLine("g.start wander:5", 0);
    ExecuteCommandLine("g.start patrol:9", 0);

    CharacterCount = 0;
    GameActionDefs.count = 0;
}

// What a launch leaves on the game action and the character. The characters have no type,
// so the executor stops at once and leaves the launch's marks to be seen.
TEST_F(CommandTest, GameActionLaunchMarksOnlyWhatItStarts) {
    GameActionDefs.count = 2;
    std::strcpy(GameActionDefs.records[0].name, "wander");
    std::strcpy(GameActionDefs.records[1].name, "patrol");
    struct Case {
        const char* what;
        int32_t aiState;
        float health;
        uint32_t taskFlags;
        int32_t gameAction;
        uint32_t actionFlags;  // of "patrol" after the launch
        uint32_t charTaskFlags;
        int32_t charAiState;
    } cases[] = {
        {"idle", 0, 10.0f, 0x200000, 0, 0xC0, 0x200011, 8},
        {"standing", 1, 10.0f, 0x100, 0, 0x40, 0x111, 8},
        {"running another action", 8, 10.0f, 0x1, 0, 0x40, 0x11, 8},
        {"dead by state", 6, 10.0f, 0x0, 0, 0x0, 0x0, 6},
        {"dead by health", 0, 0.0f, 0x0, 0, 0x0, 0x0, 0},
        {"already running it", 3, 10.0f, 0x1, 1, 0x0, 0x1, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        GameActionDefs.records[1].flags = 0;
        CharacterCount = 1;
        Characters[0] = {};
        Characters[0].id = 3;
        Characters[0].aiState = k.aiState;
        Characters[0].health = k.health;
        Characters[0].taskFlags = k.taskFlags;
        Characters[0].gameAction = k.gameAction;
        ExecuteCommandLine("g.start patrol:3", 0);
        EXPECT_EQ(GameActionDefs.records[1].flags, k.actionFlags);
        EXPECT_EQ(Characters[0].taskFlags, k.charTaskFlags);
        EXPECT_EQ(Characters[0].aiState, k.charAiState);
    }
    // Clears the characters and action definitions, which are globals shared with later tests.
    CharacterCount = 0;
    Characters[0] = {};
    GameActionDefs.records[0].flags = GameActionDefs.records[1].flags = 0;
    GameActionDefs.count = 0;
}

TEST_F(CommandTest, PreloadLoadsWhatCompiledLinesNameAndSkipsFormedNames) {
    // The procedure names a texture, a model with a wildcard, and a sound, so the preload meets
    // both a fixed name and a formed one.
    RunCfg("procedure Look\n{\ntexture Wall.tga\nmodel ring*.cmf\nwav step.ogg\n}\n");
    ExecuteCommandLine("preload_scripts_res", 0);
    const ScriptProcedure& look = Proc("look");
    const ScriptInstruction* texture = nullptr;
    const ScriptInstruction* model = nullptr;
    for (int32_t i = 0; i < look.lineCount; ++i) {
        if (look.lines[i].opcode == kPreloadTexture) texture = &look.lines[i];
        if (look.lines[i].opcode == kPreloadModel) model = &look.lines[i];
    }
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(model, nullptr);
    const int32_t slot = texture->cache;
    // The texture line caches a slot number above 0 after the preload.
    ASSERT_GT(slot, 0);
    EXPECT_NE(ExtTextures[slot].image.pixels, nullptr);  // the placeholder of a missing file
    // A name containing "*" is only known when the line runs, so the model line keeps cache 0.
    EXPECT_EQ(model->cache, 0);  // a formed name is left to run time
    bool logged = false;
    for (const std::string& l : RenderLogLines()) logged |= l == "Preloading external resources...";
    EXPECT_TRUE(logged);
    bool reported = false;
    for (const std::string& l : NewConsoleLines()) reported |= l.find("K of data preloaded.") != std::string::npos;
    EXPECT_TRUE(reported);
    ExecuteCommandLine("preload_scripts_res", 0);  // cached: the same slot again
    // A second preload finds the name already cached and keeps the same slot.
    EXPECT_EQ(texture->cache, slot);
}

} // namespace
