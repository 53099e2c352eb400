/*
 * Declares the engine's numeric and string script variables from two ordered tables, using member
 * pointers to record the index at which each kept group starts. It also resolves the engine's hook
 * procedures by name into HookProcedures. Declaration order alone fixes the variable indexes, and
 * each hook row names either a table field or an element of the distant-mine-beep array. The
 * lookups for procedures, shader lists and effect-object types scan their tables linearly, return
 * the first exact match and use 0 for not found. The accessors check an index's range before
 * touching the variable store.
 */
#include "script/engine_vars.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "script/engine_vars_local.h"
#include "script/procedure_compiler.h"
#include "script/script_vars.h"
#include "sim/sim.h"

EngineVarIndexTable EngineVarIndexes;
HookProcedureTable HookProcedures;

namespace {

using IndexField = int32_t EngineVarIndexTable::*;

// One name passed to the float or string declaration; `kept` names the EngineVarIndexTable field
// that records the index the name lands at.
struct EngineVarDeclaration {
    const char* text;
    IndexField kept;  // null: the index is not kept
};

using T = EngineVarIndexTable;

// Declaration order fixes the indexes: ax is 1, param1 5, vector.x 16, result 31,
// obj_data0 35, pause 147 and target_pos_z 257.
constexpr EngineVarDeclaration kFloatVars[] = {
    {"ax", nullptr}, {"bx", nullptr}, {"cx", nullptr}, {"dx", nullptr},
    {"param1", &T::param1}, {"param2", nullptr}, {"param3", nullptr}, {"param4", nullptr},
    {"param5", nullptr}, {"param6", nullptr}, {"param7", nullptr}, {"param8", nullptr},
    {"debugf1", &T::debugf1}, {"debugf2", nullptr}, {"debugf3", nullptr},
    {"vector.x", &T::vector}, {"vector.y", nullptr}, {"vector.z", nullptr},
    {"body_x_direction", &T::bodyDirection}, {"body_y_direction", nullptr}, {"body_z_direction", nullptr},
    {"parentvec.x", &T::parentVec}, {"parentvec.y", nullptr}, {"parentvec.z", nullptr},
    {"vfrom.x", &T::vFrom}, {"vfrom.y", nullptr}, {"vfrom.z", nullptr},
    {"vto.x", &T::vTo}, {"vto.y", nullptr}, {"vto.z", nullptr},
    {"result", &T::result},
    {"eventmask", &T::eventMask},
    {"index", &T::index},
    {"self.index", &T::selfIndex},
    {"obj_data[48]", &T::objData},
    {"stack[10]", &T::stack},
    {"fst[12]", nullptr},
    {"wp_ammoindex[32]", &T::wpAmmoIndex},
    {"_box.x1", &T::box}, {"_box.x2", nullptr}, {"_box.y1", nullptr}, {"_box.y2", nullptr},
    {"_box.z1", nullptr}, {"_box.z2", nullptr},
    {"delta_t", &T::deltaT}, {"delta_tms", nullptr},
    {"time", &T::time},
    {"takt", &T::takt},
    {"pause", &T::pause},
    {"gamemode", &T::gameMode}, {"skillmode", nullptr},
    {"_play_mode", &T::playMode}, {"_record_mode", nullptr},
    {"damage_force", &T::damageForce}, {"map_loaded", nullptr},
    {"video.cx", &T::videoCx}, {"video.cy", &T::videoCy},
    {"zoom_power", &T::zoomPower},
    {"gui_map_scale", &T::guiMapScale}, {"gui_map_chview", &T::guiMapChview},
    {"mouse_pos_x", &T::mousePosX}, {"mouse_pos_y", &T::mousePosY}, {"mouse_keys", &T::mouseKeys},
    {"lock_controls", &T::lockControls},
    {"show_mouse", &T::showMouse},
    {"lock_game", &T::lockGame},
    {"game.radar", &T::gameRadar},
    {"external_view", &T::externalView},
    {"model_view", &T::modelView},
    {"window.x", &T::windowX}, {"window.y", &T::windowY},
    {"2drect.x", &T::rect2dX}, {"2drect.y", &T::rect2dY}, {"2drect.w", &T::rect2dW}, {"2drect.h", &T::rect2dH},
    {"tx_mapping.x1", &T::txMappingX1}, {"tx_mapping.y1", &T::txMappingY1},
    {"tx_mapping.x2", &T::txMappingX2}, {"tx_mapping.y2", &T::txMappingY2},
    {"waypoint_state[64]", &T::waypointState},
    {"render_detail", &T::renderDetail}, {"render_tr_alpha_pass", &T::renderTrAlphaPass},
    {"mdl_dist", &T::mdlDist},
    {"cur_char", &T::curChar}, {"cur_player", &T::curPlayer},
    {"allow_use", &T::allowUse}, {"allow_keepobj", &T::allowKeepObj},
    {"debug_fly", &T::debugFly},
    {"progress_time", &T::progressTime}, {"progress_curtime", &T::progressCurTime},
    {"autoselecttarget", &T::autoSelectTarget}, {"target_x", &T::targetX}, {"target_y", &T::targetY},
    {"target_pos_x", &T::targetPosX}, {"target_pos_y", &T::targetPosY}, {"target_pos_z", &T::targetPosZ},
};

// Declared after every float variable, into ScriptStringVars, so their indexes are counted
// separately from the float indexes.
constexpr EngineVarDeclaration kStringVars[] = {
    {"str_ax", nullptr},
    {"terrain_detail_texture", &T::terrainDetailTexture},
    {"pre_command", &T::preCommand},
    {"projectname", &T::projectName},
    {"postconnectcommand", &T::postConnectCommand},
};

using HookField = int32_t HookProcedureTable::*;
// One row of the hook table; a null field sends the index found to distantMineBeeps[element]
// instead.
struct HookName {
    const char* name;
    HookField field;
    int element;  // for the array field; -1 otherwise
};
using H = HookProcedureTable;
// Looked up in this order; the four mine-beep rows fill distantMineBeeps 0 to 3.
constexpr HookName kHooks[] = {
    {"game_run", &H::gameRun, -1},
    {"game_setup_camera", &H::gameSetupCamera, -1},
    {"player_getitem", &H::playerGetItem, -1},
    {"player_falldamage", &H::playerFallDamage, -1},
    {"player_bypasssound", &H::playerBypassSound, -1},
    {"player_throwobjectsound", &H::playerThrowObjectSound, -1},
    {"sound_distant_mine_beeps_1", nullptr, 0},
    {"sound_distant_mine_beeps_2", nullptr, 1},
    {"sound_distant_mine_beeps_3", nullptr, 2},
    {"sound_distant_mine_beeps_4", nullptr, 3},
    {"game_explodeminedcharacter", &H::gameExplodeMinedCharacter, -1},
    {"render_post_objects", &H::renderPostObjects, -1},
    {"render_post_objects_weapon", &H::renderPostObjectsWeapon, -1},
    {"render_control_elements", &H::renderControlElements, -1},
    {"character_fire", &H::characterFire, -1},
    {"client_shot_begin", &H::clientShotBegin, -1},
    {"client_shot_end", &H::clientShotEnd, -1},
    {"animate_waypoint", &H::animateWaypoint, -1},
    {"makeplayerdamage", &H::makePlayerDamage, -1},
    {"makecharacterdamage", &H::makeCharacterDamage, -1},
    {"client_work_controls", &H::clientWorkControls, -1},
    {"server_work_player", &H::serverWorkPlayer, -1},
    {"client_work_player", &H::clientWorkPlayer, -1},
    {"makecharacterdamageeffects", &H::makeCharacterDamageEffects, -1},
    {"hideweapon", &H::hideWeapon, -1},
    {"showweapon", &H::showWeapon, -1},
    {"makesound_brokenglass", &H::makeSoundBrokenGlass, -1},
};

} // namespace

void RegisterEngineVars() {
    // Reset so that every kept index reads 0 until its declaration is reached.
    EngineVarIndexes = {};
    for (const EngineVarDeclaration& declaration : kFloatVars) {
        // The count is read before the declaration, so it is the index the variable is about to
        // take: "ax" starts at 1, and after the four registers the count is 5 when "param1" is
        // recorded.
        if (declaration.kept) EngineVarIndexes.*declaration.kept = ScriptFloatVars.count;
        DeclareFloatVar(declaration.text);
    }
    for (const EngineVarDeclaration& declaration : kStringVars) {
        if (declaration.kept) EngineVarIndexes.*declaration.kept = ScriptStringVars.count;
        DeclareStringVar(declaration.text);
    }
}

void FindHookProcedures() {
    for (const HookName& hook : kHooks) {
        const int32_t index = FindProcedure(hook.name, 1);
        // Every hook is stored whether found or not, so a missing one becomes 0; report 1 logs
        // each miss.
        if (hook.field)
            HookProcedures.*hook.field = index;
        else
            HookProcedures.distantMineBeeps[hook.element] = index;
    }
}

int32_t FindProcedure(const char* name, int report) {
    // A null name is searched as "", and the scan starts at 1 because 0 is the not-found result;
    // it stops at the smaller of the count and the capacity.
    if (!name) name = "";
    for (int32_t i = 1; i < Procedures.count && i < kProcedureCapacity; ++i)
        if (std::strcmp(Procedures.records[i].name, name) == 0) return i;
    if (report) {
        char line[256];
        std::snprintf(line, sizeof line, "Procedure not found in cfg: %s", name);
        printloge(line);
    }
    return 0;
}

int32_t GetShaderIndex(const char* name) {
    // A null name returns 0 without scanning.
    if (!name) return 0;
    for (int32_t i = 0; i < Shaders.count && i < kShaderCapacity; ++i)
        if (std::strcmp(Shaders.records[i].name, name) == 0) return i;
    return 0;
}

int32_t GetGfxObjectIndex(const char* name) {
    if (!name) return 0;
    const int32_t count = GfxObjectTypeCount();
    // Type 0 is never matched, and types without a name are skipped.
    for (int32_t i = 1; i < count; ++i)
        if (const char* typeName = GfxObjectTypeName(i); typeName && std::strcmp(typeName, name) == 0) return i;
    return 0;
}

void PrintToHud(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    addmessage(text, 0xFFFFFFFFu);
}

float EngineFloat(int32_t index) {
    // The range is checked against the capacity, not the declared count, so any slot below the
    // capacity is read and written.
    return index > 0 && index < kScriptFloatVarCapacity ? ScriptFloatVars.values[index] : 0.0f;
}

void SetEngineFloat(int32_t index, float value) {
    if (index > 0 && index < kScriptFloatVarCapacity) ScriptFloatVars.values[index] = value;
}

void SetEngineString(int32_t index, const char* text) {
    // The range is checked against the declared count; a null text stores an empty string, and
    // longer text is cut to kScriptStringSize.
    if (index > 0 && index < ScriptStringVars.count)
        std::snprintf(ScriptStringVars.values[index], kScriptStringSize, "%s", text ? text : "");
}
