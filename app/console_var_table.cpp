/*
 * Holds the fixed table of console variables and applies one console assignment to it.
 * ExecuteConsoleVar finds the entry by exact name. ApplyConsoleVar then moves host-record fields
 * to the player a running procedure is for, calls the setter that matches the entry's kind with
 * the entry's limits, and runs the entry's after hook with the old integer value. Special entries
 * pass the text to their own handler, which parses and checks it itself. ResetConsoleVars zeroes
 * the bound records, sets the few non-zero start values and installs ExecuteConsoleVar and the
 * replay check as console hooks.
 */
#include "app/console_var_table.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/frame.h"
#include "audio/audio.h"
#include "core/core.h"
#include "net/net.h"
#include "render/render.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

using K = ConsoleVarKind;
constexpr double kIMin = kDefaultIntMin;
constexpr double kIMax = kDefaultIntMax;
constexpr double kFMin = kDefaultFloatMin;
constexpr double kFMax = kDefaultFloatMax;


// The server record the player fields reach: while a procedure runs for a player
// ("cur_player" names a slot below PlayerSlotCount), that player's record, so a joining
// player's set-up, its fall damage or its pick-ups reach the player they are for; otherwise
// the host's own, record 0. A slot just taken by a join is marked used only after its set-up
// has run, so the slot number alone decides.
Player& ScriptPlayer() {
    // The slot is truncated toward zero, so a cur_player of 2.7 picks record 2. Any negative
    // value, or one at or past PlayerSlotCount, falls back to record 0.
    const float current = EngineFloat(EngineVarIndexes.curPlayer);
    if (current >= 0.0f && current < static_cast<float>(PlayerSlotCount)) return ServerPlayers[static_cast<int32_t>(current)];
    return ServerPlayers[0];
}

// "pl_ammo": the weapon slot picks element w of "wp_ammoindex[32]", whose value picks the
// ammunition byte. Any index out of its range leaves everything alone.
void HandlePlayerAmmo(const ConsoleVar& var, const char* value) {
    Player& player = ScriptPlayer();
    // A negative weapon number counts as slot 0. For example, a weapon of -1 reads element
    // "wp_ammoindex0".
    const int32_t slot = player.weapon < 0 ? 0 : player.weapon;
    if (slot > 31) return;
    char element[kScriptVarNameSize];
    std::snprintf(element, sizeof element, "wp_ammoindex%d", slot);
    const int32_t index = GetVarIndex(element);
    // Index 0 means the element name is not declared, so there is no ammunition kind to read.
    if (index == 0) return;
    // The script float is truncated, so a stored 3.9 selects ammunition byte 3. The bounds check
    // below then guards the player's ammo array.
    const int32_t kind = TruncToInt(ScriptFloatVars.values[index]);
    if (kind < 0 || kind >= kAmmoKinds) return;
    SetByteVar(player.ammo[kind], var.name, value, 0, 255);
}

// "pl_autorize": a value n adds bit (n - 1) modulo 32 to the mask (n = 0 adds bit 31).
void HandlePlayerAutorize(const ConsoleVar& var, const char* value) {
    uint32_t& mask = ScriptPlayer().autorize;
    // A null value only shows the mask. It is printed as a signed int, so bit 31 shows as a
    // negative number.
    if (!value) {
        ShowIntValue(var.name, static_cast<int32_t>(mask));
        return;
    }
    const int32_t n = TruncToInt(ReadLeadingDouble(value));
    // The subtraction is done unsigned and masked to 5 bits, so every n gives a valid shift. For
    // example, n = 1 sets bit 0, n = 0 wraps to 31, n = 33 sets bit 0 again, and n = -1 sets bit
    // 30. Bits are only ever added here, never cleared.
    mask |= 1u << ((static_cast<uint32_t>(n) - 1u) & 31u);
}

void HandleVideoMode(const ConsoleVar&, const char* value) { SetVideoMode(value); }
void HandleSunBeta(const ConsoleVar&, const char* value) { SetSunBeta(value); }

// A name that stays in the working folder: no folder, drive or parent in it.
bool PlainFileName(const char* name) {
    // The check also rejects a name that merely contains "..", for example "a..b", and any name
    // with a drive colon.
    return !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strchr(name, ':') && !std::strstr(name, "..");
}

// "s.capture": a plain file name in the working folder (or nothing, which ends the capture).
void HandleAudioCapture(const ConsoleVar&, const char* value) {
    if (!value) {
        ConsolePrint(AudioCaptureName);
        return;
    }
    char name[kAudioCaptureNameSize];
    std::snprintf(name, sizeof name, "%s", value);
    StripQuotes(name);
    // The length test uses the raw value, before quotes are stripped. A value that snprintf had to
    // cut short is rejected instead of being saved under a shortened name.
    if (!PlainFileName(name) || std::strlen(value) >= sizeof name) {
        ConsolePrintf("Bad file name: %s", name);
        return;
    }
    SetAudioCapture(name);
}

// "vd_name" is a file-name prefix: only plain names that leave room for the shot number.
void HandleShotPrefix(const ConsoleVar&, const char* value) {
    if (!value) {
        ConsolePrint(ShotNamePrefix);
        return;
    }
    char prefix[kCommandTextSize];
    std::snprintf(prefix, sizeof prefix, "%s", value);
    StripQuotes(prefix);
    // The length limit applies after the quotes are stripped, so the quotes themselves do not
    // count against kShotPrefixMaxChars.
    if (!PlainFileName(prefix) || std::strlen(prefix) > kShotPrefixMaxChars) {
        ConsolePrintf("Bad file-name prefix: %s", prefix);
        return;
    }
    // The copy includes the terminating NUL. The prefix is replaced only after every check has
    // passed, so a rejected value leaves the old prefix in place.
    std::memcpy(ShotNamePrefix, prefix, std::strlen(prefix) + 1);
}

// After hooks run even when the variable was only shown. Typing "d.fly" on its own therefore still
// resets camdist to 0.
void AfterFly(int32_t) { CameraVars.camdist = 0.0f; }
void AfterPhysSleep(int32_t) { SetPhysicsSleep(DebugVars.physSleep != 0 ? 1 : 0); }
void AfterAnisotropic(int32_t) { SetAnisotropy(); }
void AfterGeometryDetail(int32_t) { SetGeometryDetail(); }
// A step the worker took under the old setting must end before the frame may run one itself.
void AfterThreadingChange(int32_t) { WaitForIdleWorker(); }

// Either dimension changing reapplies both, using the current pair of v.sx and v.sy.
void AfterScreenSize(int32_t) { ApplyScreenSize(VideoVars.sx, VideoVars.sy); }

void AfterNextBirthPlace(int32_t previous) {
    // This compares against the value from before the setter, so a show or an unchanged value does
    // not move the player.
    if (DebugVars.nextBirthPlace == previous) return;
    float yaw = Camera.viewYaw;
    // The birth place always moves the host's record 0, whatever procedure is running. The yaw
    // passes through a local and is then written back to the camera.
    ChooseBirthPlace(ServerPlayers[0].position, yaw);
    Camera.viewYaw = yaw;
    // Camera pitch and host pitch are both levelled, so the player starts looking straight ahead
    // at the new place.
    Camera.viewPitch = 0.0f;
    ServerPlayers[0].pitch = 0.0f;
}

// Boolean entries clamp to 0..1 and have no handler.
constexpr ConsoleVar B(const char* name, int32_t* value, void (*after)(int32_t) = nullptr) {
    return {name, K::Bool, value, 0, 1, 0, nullptr, after};
}
constexpr ConsoleVar I(const char* name, int32_t* value, double minimum = kIMin, double maximum = kIMax,
                       void (*after)(int32_t) = nullptr) {
    return {name, K::Int, value, minimum, maximum, 0, nullptr, after};
}
// An integer entry with an after hook and the default full range. It is used where only the hook
// matters, not the limits.
constexpr ConsoleVar IA(const char* name, int32_t* value, void (*after)(int32_t)) {
    return I(name, value, kIMin, kIMax, after);
}
constexpr ConsoleVar F(const char* name, float* value, double minimum = kFMin, double maximum = kFMax) {
    return {name, K::Float, value, minimum, maximum, 0, nullptr, nullptr};
}
// Vec3 and the other non-numeric kinds leave minimum and maximum at 0; their setters do not read
// them.
constexpr ConsoleVar V(const char* name, float* value) {
    return {name, K::Vec3, value, 0, 0, 0, nullptr, nullptr};
}
constexpr ConsoleVar S(const char* name, void (*handler)(const ConsoleVar&, const char*)) {
    return {name, K::Special, nullptr, 0, 0, 0, handler, nullptr};
}

// Action commands stay silent while a recording plays back: the recording replays them.
bool ActionCommandReplayed(const char* name) {
    // Only playback state 1 silences commands. Any other non-zero playback value lets "a."
    // commands through. The test is on the "a." prefix only, so "a.settime" is silenced too.
    return RecordState.playback == 1 && StartsWith(name, "a.");
}

// Entries bind to these fixed records at compile time. PlayerFieldTarget moves only addresses
// inside Host at run time. The pl_weapon entry is bound to the local client record, so it is never
// moved.
constexpr Player& Host = ServerPlayers[0];
constexpr Player& LocalClient = ClientPlayers[0];

constexpr ConsoleVar kConsoleVars[] = {
    // The player fields, bound to the host's own record (see PlayerFieldTarget), and the
    // local view.
    {"pl_name", K::String, LocalPlayerName, 0, 0, kLocalPlayerNameSize, nullptr, nullptr},
    I("pl_health", &Host.health, 0, 255),
    I("pl_maxhealth", &Host.maxHealth, 0, 255),
    S("pl_ammo", HandlePlayerAmmo),
    I("pl_weapon", &LocalClient.weapon, 0, 255),
    S("pl_autorize", HandlePlayerAutorize),
    {"pl_weaponavail", K::Short, &Host.weaponsAvailable, 0, 64000, 0, nullptr, nullptr},
    F("pl_pos_x", &Host.position[0]),
    F("pl_pos_y", &Host.position[1]),
    F("pl_pos_z", &Host.position[2]),
    F("pl_alpha", &Camera.viewYaw),
    F("pl_beta", &Camera.viewPitch),
    // Network.
    I("n.srmaxoutrate", &NetVars.srmaxoutrate, 1, 256),
    I("n.clmaxoutrate", &NetVars.clmaxoutrate, 1, 256),
    B("n.remoteconsole", &NetVars.remoteconsole),
    // Debug.
    B("debug", &DebugVars.debug),
    IA("d.fly", &DebugVars.fly, AfterFly),
    B("d.noclip", &DebugVars.noclip),
    B("d.noscrips", &DebugVars.noscrips),
    B("d.showstats", &DebugVars.showstats),
    B("d.logstats", &DebugVars.logstats),
    B("d.priority", &DebugVars.priority),
    B("d.showclips", &DebugVars.showclips),
    F("d.timescale", &DebugVars.timescale, 0.01, 10.0),
    B("d.izorder", &DebugVars.izorder),
    B("d.network", &DebugVars.network),
    B("d.the_matrix_has_you", &DebugVars.theMatrixHasYou),
    B("d.showportalproc", &DebugVars.showportalproc),
    B("d.checkfiles", &DebugVars.checkfiles),
    B("d.dont_detect_pl", &DebugVars.dontDetectPlayer),
    B("d.threading", &DebugVars.threading, AfterThreadingChange),
    I("d.showai", &DebugVars.showai),
    B("d.physics", &DebugVars.physics),
    B("d.phys_sleep", &DebugVars.physSleep, AfterPhysSleep),
    IA("d.nextbirthplace", &DebugVars.nextBirthPlace, AfterNextBirthPlace),
    B("d.d3d_getdc_trick", &DebugVars.d3dGetdcTrick),
    B("d.math", &DebugVars.math),
    B("d.boolmerge", &DebugVars.boolMerge),
    // Game.
    F("g.pspeedfactor_default", &GameVars.pspeedfactorDefault),
    F("g.pspeedfactor_loss", &GameVars.pspeedfactorLoss),
    F("g.pspeedfactor_airdefault", &GameVars.pspeedfactorAirDefault),
    F("g.pspeedfactor_airloss", &GameVars.pspeedfactorAirLoss),
    F("g.pspeedupaccel_factor", &GameVars.pspeedupAccelFactor),
    F("g.pspeeddnaccel_factor", &GameVars.pspeeddnAccelFactor),
    F("g.pspeedupaccel_limit", &GameVars.pspeedupAccelLimit),
    F("g.pspeeddnaccel_limit", &GameVars.pspeeddnAccelLimit),
    F("g.pspeed_jumpaccel", &GameVars.pspeedJumpAccel),
    F("g.pspeed_overjump", &GameVars.pspeedOverJump),
    F("g.walkspeed", &GameVars.walkspeed),
    F("g.runspeed", &GameVars.runspeed),
    F("g.jumpforce", &GameVars.jumpforce),
    F("g.jumprunforce", &GameVars.jumprunforce),
    F("g.gforce", &GameVars.gforce),
    I("g.clientspline", &GameVars.clientspline),
    I("g.clientfilter", &GameVars.clientfilter),
    I("g.characters", &GameVars.characters),
    I("g.nocharcoll", &GameVars.nocharcoll),
    I("g.language", &GameVars.language),
    I("g.recordfps", &GameVars.recordfps),
    F("g.swimspeed", &GameVars.swimspeed),
    // Audio.
    I("audio_driver", &AudioVars.driver, 0, 4),
    I("audio_reverb", &AudioVars.reverb, 0, 1),
    I("audio_volume", &AudioVars.volume, 0, 255),
    I("audio_volume_music", &AudioVars.volumeMusic, 0, 255),
    S("s.capture", HandleAudioCapture),
    // Rendering.
    IA("r.anisotropic", &RenderVars.anisotropic, AfterAnisotropic),
    B("r.skipterrain", &RenderVars.skipterrain),
    B("r.flora", &RenderVars.flora),
    B("r.hints", &RenderVars.hints),
    B("r.portalhints", &RenderVars.portalhints),
    B("r.extendportals", &RenderVars.extendportals),
    B("r.portalclip", &RenderVars.portalclip),
    B("r.clipterrain", &RenderVars.clipterrain),
    B("r.distantfog", &RenderVars.distantfog),
    {"r.distantfogcolor", K::PackedRgb, &RenderVars.distantfogcolor, 0, 0, 0, nullptr, nullptr},
    F("r.distantfogstart", &RenderVars.distantfogstart),
    F("r.distantfogend", &RenderVars.distantfogend),
    {"r.skycolor", K::Rgb, RenderVars.skycolor, 0, 0, 0, nullptr, nullptr},
    I("r.shadows", &RenderVars.shadows),
    I("r.realshadows", &RenderVars.realshadows),
    I("r.volumes", &RenderVars.volumes),
    I("r.shadowlods", &RenderVars.shadowlods),
    I("r.stencil", &RenderVars.stencil),
    I("r.32bitmode", &RenderVars.bits32mode),
    I("r.windowed", &RenderVars.windowed),
    I("r.forcedfps", &RenderVars.forcedfps),
    I("r.crossfadelods", &RenderVars.crossfadelods),
    B("r.mlods", &RenderVars.mlods),
    B("r.bitmapping", &RenderVars.bitmapping),
    I("r.mdetail", &RenderVars.mdetail),
    IA("r.gdetail", &RenderVars.gdetail, AfterGeometryDetail),
    I("r.view", &RenderVars.view, 22, 512),
    I("r.viewbmp", &RenderVars.viewbmp, 8, 60),
    I("r.flares", &RenderVars.flares),
    I("r.flaredelay", &RenderVars.flaredelay),
    I("r.wpcount", &RenderVars.wpcount, 0, 8000),
    V("r.wpnv", RenderVars.wpnv),
    V("r.wpscale", RenderVars.wpscale),
    I("r.showlogos", &RenderVars.showlogos),
    I("r.textures", &RenderVars.textures, 0, 10),
    I("r.512txmaps", &RenderVars.txmaps512),
    I("r.32bittextures", &RenderVars.bits32textures),
    B("r.loadwithdither", &RenderVars.loadwithdither),
    I("r.mipmappping", &RenderVars.mipmapping, -8, 8),
    F("r.mipmapbias", &RenderVars.mipmapbias, -8.0, 8.0),
    B("r.phong", &RenderVars.phong),
    B("r.environmental", &RenderVars.environmental),
    I("r.fur", &RenderVars.fur),
    F("r.minfurdist", &RenderVars.minfurdist),
    F("r.maxfurdist", &RenderVars.maxfurdist),
    I("r.consolealpha", &RenderVars.consolealpha, 0, 255),
    B("r.showsectors", &RenderVars.showsectors),
    B("r.showitems", &RenderVars.showitems),
    B("r.skipcharacters", &RenderVars.skipcharacters),
    B("r.skipsectors", &RenderVars.skipsectors),
    I("r.wireframe", &RenderVars.wireframe),
    B("r.alphablend", &RenderVars.alphablend),
    B("r.dynlights", &RenderVars.dynlights),
    I("r.sky", &RenderVars.sky),
    I("r.skysphere", &RenderVars.skysphere),
    I("r.skysun", &RenderVars.skysun),
    I("r.skybox", &RenderVars.skybox),
    I("r.fastsky", &RenderVars.fastsky),
    I("r.skyplane", &RenderVars.skyplane, 0, 2),
    B("r.subsectors", &RenderVars.subsectors),
    B("r.merge", &RenderVars.merge),
    B("r.seffects", &RenderVars.seffects),
    F("r.windfactor", &RenderVars.windfactor),
    I("r.water", &RenderVars.water),
    I("r.waterreflection", &RenderVars.waterreflection, 0, 2),
    I("r.waterenvreflection", &RenderVars.waterenvreflection, 0, 2),
    I("r.waterenvreflectionalpha", &RenderVars.waterenvreflectionalpha, 0, 255),
    I("r.waterenvreflectionskyalpha", &RenderVars.waterenvreflectionskyalpha, 0, 255),
    I("r.waterreflection_alpha", &RenderVars.waterreflectionAlpha, 0, 256),
    I("r.waterreflection_talpha", &RenderVars.waterreflectionTalpha, 0, 256),
    I("r.waterreflectiontrace", &RenderVars.waterreflectiontrace, 0, 64),
    I("r.tnl", &RenderVars.tnl),
    I("r.tnlmodels", &RenderVars.tnlmodels),
    I("r.tnlcharacters", &RenderVars.tnlcharacters),
    I("r.fx", &RenderVars.fx),
    I("r.lockfxupload", &RenderVars.lockfxupload),
    I("r.vsversion", &RenderVars.vsversion),
    I("r.psversion", &RenderVars.psversion),
    I("r.maxfxstages", &RenderVars.maxfxstages),
    I("rd3d.vpclip", &RenderVars.vpclip),
    F("r.playerscale", &RenderVars.playerscale),
    B("r.hw_shadows", &RenderVars.hwShadows),
    B("r.gouraud", &RenderVars.gouraud),
    I("r.txcompr", &RenderVars.txcompr),
    I("rd3d.vbuffer", &RenderVars.vbuffer),
    // Video.
    I("v.sx", &VideoVars.sx, 320, 1600, AfterScreenSize),
    I("v.sy", &VideoVars.sy, 240, 1200, AfterScreenSize),
    S("v.mode", HandleVideoMode),
    I("v.fontsizex", &VideoVars.fontsizex, 4, 20),
    I("v.fontsizey", &VideoVars.fontsizey, 4, 30),
    I("v.gamma", &VideoVars.gamma, -255, 255),
    I("v.brightness", &VideoVars.brightness, -255, 255),
    B("v.device", &VideoVars.device),
    B("v.sync", &VideoVars.sync),
    // Camera and controls.
    I("c.mouseaccel", &CameraVars.mouseaccel),
    I("c.mousereverse", &CameraVars.mousereverse),
    F("c.mousespeed", &CameraVars.mousespeed),
    F("c.camdist", &CameraVars.camdist),
    V("c.camtgpos", CameraVars.camtgpos),
    I("c.mouselook", &CameraVars.mouselook),
    V("c.camlpos", CameraVars.camlpos),
    // Others.
    I("bindlock", &BindLock),
    F("a.settime", &ActionStartTime),
    S("r.sunbeta", HandleSunBeta),
    S("vd_name", HandleShotPrefix),
};
// The count comes from the array itself, so adding an entry needs no other change.
constexpr int kConsoleVarCount = static_cast<int>(sizeof kConsoleVars / sizeof kConsoleVars[0]);

// The player fields are bound to the host's record; while a procedure runs for another player
// they reach the same field of that player's record (ScriptPlayer).
void* PlayerFieldTarget(void* value) {
    // Compares raw addresses to see whether the bound field lies inside the host's Player record.
    const auto host = reinterpret_cast<std::uintptr_t>(&Host);
    const auto at = reinterpret_cast<std::uintptr_t>(value);
    if (at < host || at >= host + sizeof(Player)) return value;
    // The field keeps its offset in the chosen record. A field 8 bytes into Host becomes the byte
    // 8 bytes into ScriptPlayer(). When ScriptPlayer() is record 0, the address is unchanged.
    return reinterpret_cast<char*>(&ScriptPlayer()) + (at - host);
}

void ApplyConsoleVar(const ConsoleVar& var, const char* value) {
    void* const target = PlayerFieldTarget(var.value);
    // The double limits are converted to int for the integer kinds. Float limits are passed as
    // floats below.
    const int32_t intMin = static_cast<int32_t>(var.minimum);
    const int32_t intMax = static_cast<int32_t>(var.maximum);
    // Only the integer kinds record their old value. Float, string, vector, colour and special
    // entries hand 0 to their after hook.
    int32_t previous = 0;
    switch (var.kind) {
    case K::Bool:
        previous = *static_cast<int32_t*>(target);
        SetBoolVar(*static_cast<int32_t*>(target), var.name, value);
        break;
    case K::Int:
        previous = *static_cast<int32_t*>(target);
        SetIntVar(*static_cast<int32_t*>(target), var.name, value, intMin, intMax);
        break;
    case K::Short:
        previous = *static_cast<uint16_t*>(target);
        SetShortVar(*static_cast<uint16_t*>(target), var.name, value, intMin, intMax);
        break;
    case K::Byte:
        previous = *static_cast<uint8_t*>(target);
        SetByteVar(*static_cast<uint8_t*>(target), var.name, value, intMin, intMax);
        break;
    case K::Float:
        SetFloatVar(*static_cast<float*>(target), var.name, value, static_cast<float>(var.minimum),
                    static_cast<float>(var.maximum));
        break;
    case K::String:
        SetStringVar(static_cast<char*>(target), var.name, value, var.size);
        break;
    case K::Vec3:
        SetVec3Var(*static_cast<float(*)[3]>(target), var.name, value);
        break;
    case K::Rgb:
        SetRgbVar(*static_cast<int32_t(*)[3]>(target), var.name, value);
        break;
    case K::PackedRgb:
        // This setter takes the name and value first and the target last, unlike the others.
        SetPackedRgbVar(var.name, value, *static_cast<int32_t*>(target));
        break;
    case K::Special:
        // Special entries have no bound value, so target is null here and unused. The handler
        // finds its own storage.
        var.handler(var, value);
        break;
    }
    // The hook runs whether or not a value was given or accepted, so every hook must be harmless
    // on a plain show.
    if (var.after) var.after(previous);
}

} // namespace

void ResetConsoleVars() {
    // The hooks are installed first, so the console language reaches this table from here on.
    ConsoleHooks.consoleVar = ExecuteConsoleVar;
    ConsoleHooks.silenced = ActionCommandReplayed;
    // Each record is value-initialised, so every bound variable starts at zero, including the
    // limits-checked ones such as r.view. A value below an entry's minimum stays in place until
    // the variable is first set.
    DebugVars = {};
    GameVars = {};
    NetVars = {};
    AudioVars = {};
    RenderVars = {};
    VideoVars = {};
    CameraVars = {};
    std::memset(LocalPlayerName, 0, sizeof LocalPlayerName);
    Camera.viewYaw = Camera.viewPitch = 0.0f;
    BindLock = 0;
    ActionStartTime = 0.0f;
    Sun.sunBeta = 0.0f;
    // The sun direction is set here directly; it is not derived from sunBeta.
    Sun.sunDirection[0] = -2048.0f;
    Sun.sunDirection[1] = 2896.7468f;
    Sun.sunDirection[2] = -2048.0f;
    // Shot files start with "v_" until vd_name changes the prefix.
    std::snprintf(ShotNamePrefix, sizeof ShotNamePrefix, "v_");
    // An empty capture name is what s.capture prints until a name is set.
    AudioCaptureName[0] = '\0';
}

const ConsoleVar* FindConsoleVar(const char* name) {
    if (!name) return nullptr;
    // Linear search with exact, case-sensitive matching. Names must be given in lower case, and
    // the first entry with that name wins.
    for (const ConsoleVar& var : kConsoleVars)
        if (std::strcmp(var.name, name) == 0) return &var;
    return nullptr;
}

const ConsoleVar* ConsoleVarTable(int& count) {
    // The count is returned through the reference; the pointer is to the immutable table itself.
    count = kConsoleVarCount;
    return kConsoleVars;
}

bool ExecuteConsoleVar(const char* name, const char* value) {
    const ConsoleVar* var = FindConsoleVar(name);
    // The result is false only for an unknown name. A known variable returns true even when its
    // setter or handler rejected the value.
    if (!var) return false;
    ApplyConsoleVar(*var, value);
    return true;
}

