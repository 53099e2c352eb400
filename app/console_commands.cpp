#include "app/console_commands.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "app/run_state.h"
#include "audio/audio.h"
#include "core/core.h"
#include "app/world_commands.h"
#include "world/world.h"
#include "app/frame.h"
#include "app/key_bindings.h"
#include "app/resource_preload.h"
#include "app/startup.h"
#include "app/window.h"
#include "render/render.h"
#include "net/net.h"
#include "script/script.h"
#include "sim/sim.h"
#include "app/area.h"
#include "platform/platform.h"

char LoadingImagePath[kLoadingImagePathSize];

void RestartVideo() {
    Shutdown3DHardware();
    StartRenderer();
    ReloadExtTextures();
}

namespace {

// "quit" ends in order; "quit <text>" is a fatal halt showing the text as it is.
void CmdQuit(const char*, const char* value) {
    if (value && *value) AbnormalHalt("%s", value);
    else AbnormalHalt("%s", "");
}

// Before the first window (the start-up scripts, "autoexec.cfg") there is no window or video
// device to restart: the window about to be made takes the settings as they stand. The
// restarts say so and do nothing, instead of reading as a quit or failing the video mode.
bool RefusedBeforeTheWindow(const char* command) {
    if (platform::MainWindowHandle()) return false;
    ConsolePrintf("%s: no window yet; the first one takes these settings.", command);
    printlogf("%s: no window yet; the first one takes these settings.", command);
    return true;
}

// The window is torn down and a new lifetime begins with the same scripts and settings.
void CmdRestart(const char*, const char*) {
    if (RefusedBeforeTheWindow("g.restart")) return;
    ReloadExtTextures();
    RunFlags.needRVM = 1;
    AppRun.appState = 1;
    AppRun.restartRequested = true;
}

void CmdVideoRestart(const char*, const char*) {
    if (!RefusedBeforeTheWindow("v.restart")) RestartVideo();
}

void CmdAudioRestart(const char*, const char*) { RestartAudioDriver(); }
void CmdBind(const char*, const char* value) { BindKey(value); }
void CmdMap(const char*, const char* value) { StartMap(value); }
void CmdMapEnd(const char*, const char*) { EndMap(); }
void CmdResetTextures(const char*, const char*) { ReleaseTextures(); }

void CmdSay(const char*, const char* value) {
    if (value) QueueClientMessage(value, 0xFF909090u);
}

void CmdCall(const char*, const char* value) {
    if (!value) return;
    char name[kCommandTextSize];
    CopyLower(name, sizeof name, value);
    int32_t procedure = FindProcedure(name, 1);
    if (procedure > 0) RunProcedure(procedure);
    else ConsolePrint("Procedure not found.");
}

// A shot now; with a value "pre_command" is emptied, and with "+" it is set to take the
// next shot on the following frame, which sets it again: a series until another value.
void ShotSeries(const char* value, const char* again) {
    if (!value) return;
    SetEngineString(EngineVarIndexes.preCommand, "");
    if (std::strcmp(value, "+") == 0) SetEngineString(EngineVarIndexes.preCommand, again);
}

// Taken at the end of the frame, so the file shows the picture with its overlay.
void CmdScreenshot(const char*, const char* value) {
    Screenshots.pendingScreenshot = 1;
    ShotSeries(value, "@screenshot +");
}

// Taken from the next scene, before its weapon pass clears the depth.
void CmdDepthShot(const char*, const char* value) {
    Screenshots.pendingDepthShot = 1;
    ShotSeries(value, "@depthshot +");
}

void CmdVdShot(const char*, const char* value) {
    TakeScreenshot(ShotNamePrefix);
    ShotSeries(value, "@vd_shot +");
}

void CmdSaveSkybox(const char*, const char* value) { SaveSkybox(value); }
void CmdSaveStereo(const char*, const char* value) { SaveStereoShot(value); }

// Without a name the recording is "default".
void CmdRecord(const char*, const char* value) { StartRecording(value); }
void CmdStop(const char*, const char*) { StopRecordAndPlayback(); }
void CmdPlay(const char*, const char* value) { StartPlayback(value, 0); }
void CmdPlay2(const char*, const char* value) { StartPlayback(value, 1); }

void CmdGetHostIp(const char*, const char* value) {
    if (!value) return;
    uint32_t address = ResolveHostAddress(value);
    if (address == 0) {
        ConsolePrint("Host not found.");
        return;
    }
    char text[32];
    AddressToText(address, text, sizeof text);
    ConsolePrint(text);
}

void CmdNetInfo(const char*, const char*) { PrintNetworkInfo(); }

// Network play is switched on by hand: the sockets on every local address, or on the one
// address given (two programs on one machine take 127.0.0.1 and 127.0.0.2).
void CmdNetStart(const char*, const char* value) {
    uint32_t address = 0;
    if (value) {
        address = ResolveHostAddress(value);
        if (address == 0) {
            ConsolePrint("Host not found.");
            return;
        }
    }
    SetNetworkBindAddress(address);
    if (StartNetworkPlay()) {
        ConsolePrint("Network started.");
        return;
    }
    ConsolePrint("Network start failed.");
    if (NetworkBindFailure()[0] != '\0')
        ConsolePrintf("Could not take %s; \"n.start <address>\" takes another address.", NetworkBindFailure());
}
void CmdFtpStop(const char*, const char*) { CancelDownload(); }

// A host that does not resolve changes nothing: the game goes on with the server it had,
// where taking address 0 would leave the machine neither server nor client, its world
// stopped without a word.
// A machine whose game was lost (or left) keeps its area: the join starts afresh on it, so the
// network tick, which sends the joins, runs again. Without an area there is nothing to join
// with, and the game stays stopped until "map".
void CmdConnect(const char*, const char* value) {
    if (!value) {
        NetSession.worldLoaded = 0;
        NetSession.serverAddress = NetSession.ownAddress;
    } else {
        const uint32_t address = ResolveHostAddress(value);
        if (address == 0) {
            ConsolePrint("Host not found.");
            return;
        }
        // This machine as its own remote server would stop the server it runs (its joined
        // players dropped) and wait for states nobody sends, its screen black: refused.
        if (IsOwnAddress(address)) {
            char text[32];
            AddressToText(address, text, sizeof text);
            ConsolePrintf("%s is this machine: \"n.connect\" takes another machine's address.", text);
            return;
        }
        NetSession.worldLoaded = 0;
        NetSession.serverMode = 0;
        NetSession.serverAddress = address;
    }
    if (CurrentMapName[0] != '\0') RunFlags.gameRunning = 1;
}

// A machine that served keeps its game running; a client stops it.
void CmdDisconnect(const char*, const char*) {
    RunFlags.gameRunning = NetSession.serverMode;
    NetSession.serverMode = 1;
    NetSession.worldLoaded = 0;
    NetSession.serverAddress = 0;
}

void CmdPreload(const char*, const char*) { PreloadScriptResources(); }
void CmdStartGameAction(const char*, const char* value) { StartGameAction(value); }

void CmdCameraObject(const char*, const char* value) { AttachCamera(value, kAttachObject); }
void CmdCameraTarget(const char*, const char* value) { AttachCamera(value, kAttachTarget); }
void CmdCameraTargetLerp(const char*, const char* value) { AttachCamera(value, kAttachTargetLerp); }
void CmdCameraCharacter(const char*, const char* value) { AttachCamera(value, kAttachCharacter); }

} // namespace

// "\"command\"->host": the command lies between the first character and the closing quote
// just before "->"; the host follows "->" directly. The older form with one separator
// character between them ("->?host", "-> host") still works: a host name or address begins
// with a letter or a digit, so any other character there is skipped. A value missing any
// piece sends nothing.
bool ParseRemoteCommand(const char* value, std::string& command, std::string& host) {
    if (!value) return false;
    const char* arrow = std::strstr(value, "->");
    if (!arrow) return false;
    size_t at = static_cast<size_t>(arrow - value);
    if (at < 2) return false;  // no room for a quote and the closing character
    const char* name = arrow + 2;
    if (*name != '\0' && !std::isalnum(static_cast<unsigned char>(*name))) ++name;
    if (*name == '\0') return false;  // no host
    command.assign(value + 1, at - 2);
    host.assign(name);
    return true;
}

// "host\\file": the host is the text before the first backslash, the file starts two
// characters after it.
bool ParseDownload(const char* value, std::string& file, std::string& host) {
    if (!value) return false;
    const char* slash = std::strchr(value, '\\');
    if (!slash) return false;
    size_t at = static_cast<size_t>(slash - value);
    if (at == 0 || at + 2 >= std::strlen(value)) return false;
    host.assign(value, at);
    file.assign(value + at + 2);
    return true;
}

namespace {

void CmdRemoteCommand(const char*, const char* value) {
    std::string command, host;
    if (ParseRemoteCommand(value, command, host)) SendRemoteCommand(command.c_str(), host.c_str());
}

void CmdDownload(const char*, const char* value) {
    std::string file, host;
    if (ParseDownload(value, file, host)) StartDownload(file.c_str(), host.c_str());
}

} // namespace

namespace {

// "d.logbodies": one "render.log" line per physics body, its published position and whether it
// sleeps, so that a run can be followed from outside the program.
void CmdLogBodies(const char*, const char*) {
    std::lock_guard<std::mutex> lock(PhysicsWorldLock());
    for (int32_t b = 0; b < PhysicsBodies.count && PhysicsBodies.bodies; ++b) {
        const PhysicsBodyState& p = PhysicsBodies.bodies[b];
        printlogf("body %d: x %.1f y %.1f z %.1f asleep %d", b, double(p.position.x), double(p.position.y),
                  double(p.position.z), (p.flags & kBodyAsleep) ? 1 : 0);
    }
}

} // namespace

void RegisterCoreCommands() {
    RegisterConsoleCommand("quit", CmdQuit);
    RegisterConsoleCommand("g.restart", CmdRestart);
    RegisterConsoleCommand("v.restart", CmdVideoRestart);
    RegisterConsoleCommand("audio_restart", CmdAudioRestart);
    RegisterConsoleCommand("map", CmdMap);
    RegisterConsoleCommand("map_end", CmdMapEnd);
    RegisterConsoleCommand("say", CmdSay);
    RegisterConsoleCommand("call", CmdCall);
    RegisterConsoleCommand("bind", CmdBind);
    RegisterConsoleCommand("screenshot", CmdScreenshot);
    RegisterConsoleCommand("depthshot", CmdDepthShot);
    RegisterConsoleCommand("vd_shot", CmdVdShot);
    RegisterConsoleCommand("saveskybox", CmdSaveSkybox);
    RegisterConsoleCommand("savestereo", CmdSaveStereo);
    RegisterConsoleCommand("record", CmdRecord);
    RegisterConsoleCommand("stop", CmdStop);
    RegisterConsoleCommand("play", CmdPlay);
    RegisterConsoleCommand("play2", CmdPlay2);
    RegisterConsoleCommand("n.gethostip", CmdGetHostIp);
    RegisterConsoleCommand("n.remotecommand", CmdRemoteCommand);
    RegisterConsoleCommand("n.download", CmdDownload);
    RegisterConsoleCommand("n.ftpstop", CmdFtpStop);
    RegisterConsoleCommand("n.info", CmdNetInfo);
    RegisterConsoleCommand("n.start", CmdNetStart);
    RegisterConsoleCommand("n.connect", CmdConnect);
    RegisterConsoleCommand("n.disconnect", CmdDisconnect);
    RegisterConsoleCommand("r.resettextures", CmdResetTextures);
    RegisterConsoleCommand("g.start", CmdStartGameAction);
    RegisterConsoleCommand("preload_scripts_res", CmdPreload);
    RegisterConsoleCommand("c.camobj", CmdCameraObject);
    RegisterConsoleCommand("c.camtgobj", CmdCameraTarget);
    RegisterConsoleCommand("c.camtgobj_lerp", CmdCameraTargetLerp);
    RegisterConsoleCommand("c.camtgchar", CmdCameraCharacter);
    RegisterConsoleCommand("d.logbodies", CmdLogBodies);
    RegisterWorldCommands();
}

namespace {

void AttachGroup(const char* value, char* sector, char* group, int32_t& sectorIndex,
                 int32_t& groupIndex) {
    if (std::strcmp(value, "none") == 0) {
        sector[0] = group[0] = '\0';
        sectorIndex = -1;
        groupIndex = 0;
        return;
    }
    SplitSectorGroup(value, sector, group);
    FindSectorGroup(sector, group, sectorIndex, groupIndex);
}

} // namespace

void AttachCamera(const char* value, int mode) {
    CameraAttachmentRecord& a = Camera.attachment;
    if (mode == kAttachCharacter) {
        if (!value) {
            ConsolePrintf("camera attached to character id:%d", a.targetCharacter);
            return;
        }
        if (std::strcmp(value, "none") == 0) {
            a.targetCharacter = -1;
            return;
        }
        int32_t id = std::atoi(value);
        if (FindCharacterById(id) < 0) {
            PrintToHud("Invalid character id: %d", id);
            return;
        }
        a.targetCharacter = id;
        return;
    }
    if (mode == kAttachObject) {
        if (!value) {
            ConsolePrintf("camera attached to Sector:'%s', Group:'%s'", a.objectSector, a.objectGroup);
            return;
        }
        AttachGroup(value, a.objectSector, a.objectGroup, a.objectSectorIndex, a.objectGroupIndex);
        return;
    }
    if (!value) {
        ConsolePrintf("camera attached to Sector:'%s', Group:'%s'", a.targetSector, a.targetGroup);
        return;
    }
    a.targetFlags = 0;
    if (mode == kAttachTargetLerp && std::strcmp(value, "none") != 0) a.targetFlags |= kCameraTargetLerp;
    AttachGroup(value, a.targetSector, a.targetGroup, a.targetSectorIndex, a.targetGroupIndex);
}

// The projection factors and angles are left as the last face set them: the next frame's
// camera update sets them again.
void SaveSkybox(const char* size) {
    float s = size ? static_cast<float>(std::atof(size)) : 0.0f;
    if (!(s >= 32.0f)) s = 256.0f;
    float factor = s / (s + 1.0f);
    Camera.projScaleX = ScreenSize.centreXf * factor;
    Camera.projScaleY = ScreenSize.centreYf * factor;
    constexpr float kPi = 3.1415927f;
    static const float kFaces[6][2] = {{0.0f, 0.0f},          {kPi / 2.0f, 0.0f},
                                       {kPi, 0.0f},           {3.0f * kPi / 2.0f, 0.0f},
                                       {0.0f, -kPi / 2.0f}, {0.0f, kPi / 2.0f}};
    for (const auto& face : kFaces) {
        Camera.yaw = face[0];
        Camera.pitch = face[1];
        RenderScene();
        DrawScreenOverlay();
        PresentFrame();
        TakeScreenshot("sbox");
    }
}

void StartGameAction(const char* text) {
    static const char kSyntax[] = "Syntax error, use:  g.start <ActonName>:<CharacterID>";
    if (!text) {
        addmessage(kSyntax, kGreyMessageColour);
        return;
    }
    char lower[128];
    CopyLower(lower, sizeof lower, text);
    char* colon = std::strchr(lower, ':');
    if (!colon) {
        addmessage(kSyntax, kGreyMessageColour);
        return;
    }
    *colon = '\0';
    // The id is an expression ("12", a variable name); the evaluation gives the script
    // string buffer back, so starts from triggers or bindings every frame cannot fill it.
    float value = 0.0f;
    char error[kCommandTextSize + 64];
    if (!EvaluateConsoleExpression(colon + 1, value, error, sizeof error)) {
        ConsolePrint(error);
        printloge(error);
        return;
    }
    int32_t id = TruncToInt(value);

    int32_t action = -1;
    for (int32_t i = 0; i < GameActionDefs.count; ++i)
        if (std::strcmp(GameActionDefs.records[i].name, lower) == 0) {
            action = i;
            break;
        }
    if (action < 0) {
        PrintToHud("Game play action not found: %s", lower);
        return;
    }
    bool found = false;
    for (int32_t c = 0; c < CharacterCount; ++c)
        if (Characters[c].id == id) {
            LaunchGameAction(action, c);
            found = true;
        }
    if (!found) PrintToHud("Character not found id: %d", id);
}

void LaunchGameAction(int32_t gameAction, int32_t character) {
    LaunchCharacterGameAction(gameAction, character);
}
