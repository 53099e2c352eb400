// The engine's own script variables, the hook procedures it runs at fixed moments, and the
// name lookups of procedures and shader lists.
//
// RegisterEngineVars declares the engine variables first, in one fixed order, so their
// indexes never change for the life of the program; engine code reads and writes them by
// index through EngineVarIndexes. Main thread only.
#pragma once

#include <cstdint>

// The value register, variable 1 ("ax" in scripts): where waves and many lines leave their
// result for the next line, and where a placed entity's own variable reaches its draw list.
constexpr int32_t kValueVariable = 1;

// Index of the first variable of each kept group; members of a group follow it.
struct EngineVarIndexTable {
    int32_t param1;          // param1..param8
    int32_t debugf1;         // debugf1..debugf3
    int32_t vector;          // vector.x, .y, .z
    int32_t bodyDirection;   // body_x_direction, _y_, _z_
    int32_t parentVec;       // parentvec.x, .y, .z
    int32_t vFrom;           // vfrom.x, .y, .z
    int32_t vTo;             // vto.x, .y, .z
    int32_t result;
    int32_t eventMask;
    int32_t index;
    int32_t selfIndex;       // "self.index"
    int32_t objData;         // obj_data0..obj_data47
    int32_t stack;           // stack0..stack9
    int32_t wpAmmoIndex;     // wp_ammoindex0..31
    int32_t box;             // _box.x1, .x2, .y1, .y2, .z1, .z2
    int32_t deltaT;          // delta_t, delta_tms
    int32_t time;
    int32_t takt;
    int32_t pause;
    int32_t gameMode;        // gamemode, skillmode
    int32_t playMode;        // _play_mode, _record_mode
    int32_t damageForce;     // damage_force, map_loaded
    int32_t videoCx;
    int32_t videoCy;
    int32_t zoomPower;
    int32_t guiMapScale;
    int32_t guiMapChview;
    int32_t mousePosX;
    int32_t mousePosY;
    int32_t mouseKeys;
    int32_t lockControls;
    int32_t showMouse;
    int32_t lockGame;
    int32_t gameRadar;
    int32_t externalView;
    int32_t modelView;
    int32_t windowX;
    int32_t windowY;
    int32_t rect2dX;
    int32_t rect2dY;
    int32_t rect2dW;
    int32_t rect2dH;
    int32_t txMappingX1;
    int32_t txMappingY1;
    int32_t txMappingX2;
    int32_t txMappingY2;
    int32_t waypointState;   // waypoint_state0..63
    int32_t renderDetail;
    int32_t renderTrAlphaPass;
    int32_t mdlDist;
    int32_t curChar;
    int32_t curPlayer;
    int32_t allowUse;
    int32_t allowKeepObj;
    int32_t debugFly;
    int32_t progressTime;
    int32_t progressCurTime;
    int32_t autoSelectTarget;
    int32_t targetX;
    int32_t targetY;
    int32_t targetPosX;
    int32_t targetPosY;
    int32_t targetPosZ;
    // String variables.
    int32_t terrainDetailTexture;
    int32_t preCommand;
    int32_t projectName;
    int32_t postConnectCommand;
};
extern EngineVarIndexTable EngineVarIndexes;

// Declares the engine's numeric and then string variables through the "float" and "string"
// declarations, recording each kept group's first index. Start-up calls it once with both
// variable counts at 1, after the command-name list is read and before "init.cfg".
void RegisterEngineVars();
// Reads and writes a numeric engine variable by its index; index 0 (not declared) reads 0
// and takes no write.
float EngineFloat(int32_t index);
void SetEngineFloat(int32_t index, float value);
// The same for a string variable (cut to its size); an index of 0 or below is skipped.
void SetEngineString(int32_t index, const char* text);

// Procedure indexes of the engine's hooks; 0 when the procedure does not exist (running
// index 0 does nothing).
struct HookProcedureTable {
    int32_t gameRun;
    int32_t gameSetupCamera;
    int32_t playerGetItem;
    int32_t playerFallDamage;
    int32_t playerBypassSound;
    int32_t playerThrowObjectSound;
    int32_t distantMineBeeps[4];
    int32_t gameExplodeMinedCharacter;
    int32_t renderPostObjects;
    int32_t renderPostObjectsWeapon;
    int32_t renderControlElements;
    int32_t characterFire;
    int32_t clientShotBegin;
    int32_t clientShotEnd;
    int32_t animateWaypoint;
    int32_t makePlayerDamage;
    int32_t makeCharacterDamage;
    int32_t clientWorkControls;
    int32_t serverWorkPlayer;
    int32_t clientWorkPlayer;
    int32_t makeCharacterDamageEffects;
    int32_t hideWeapon;
    int32_t showWeapon;
    int32_t makeSoundBrokenGlass;
};
extern HookProcedureTable HookProcedures;

// Index (from 1) of the first procedure named exactly `name`, 0 when none; with `report`
// set a miss writes "Procedure not found in cfg: %s" to "errors.log" (no beep).
int32_t FindProcedure(const char* name, int report);
// Index (from 1) of the first effect-object type named exactly `name`, 0 when none.
int32_t GetGfxObjectIndex(const char* name);

// Formats into a 4096-byte buffer (longer results are cut) and adds a white HUD line.
void PrintToHud(const char* format, ...) __attribute__((format(printf, 1, 2)));
