#include "script/hooks.h"

#include <initializer_list>

#include "script/script_vars.h"

// Procedures arrive with the script compiler; until then no hook exists, and only the
// variables the frame and the window read and write are declared.
void RegisterEngineVars() {
    for (const char* name : {"delta_t", "delta_tms", "time", "takt", "_record_mode", "_play_mode",
                             "progress_curtime", "progress_time", "pause", "lock_game", "cur_char",
                             "cur_player", "video.cx", "video.cy", "mouse_pos_x", "mouse_pos_y"})
        AddFloatVar(name);
    AddStringVar("pre_command");
    AddStringVar("postconnectcommand");
}
void LookupHookProcedures() {}
void RunHookProcedure(EngineHook) {}
void RunSaveConfig() {}
int32_t CompiledProcedureCount() { return 0; }
