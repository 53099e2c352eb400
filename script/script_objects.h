// Engine objects seen from scripts ("get_objectdata", "set_objectdata") and the string
// assignment lines.
//
// An object is named by a word of a fixed vocabulary; the element of a table is the value of
// "index" truncated to an integer. Its fields are copied to or from the data block
// obj_data0..obj_data47: integer fields as whole numbers, floats unchanged. An element
// outside its table is neither read nor written and the data block keeps its values. Main
// thread only.
#pragma once

#include <cstdint>

#include "script/procedure_compiler.h"

enum ScriptObjectId : int32_t {
    kObjectNone = 0,
    kObjectCamera = 1,
    kObjectCharacter = 4,
    kObjectCharactersCount = 5,
    kObjectRenderViewRange = 6,
    kObjectItemsCount = 7,
    kObjectTrackKey = 8,
    kObjectTrackAniTime = 9,
    kObjectWaitKeyPtr = 10,
    kObjectZeroData = 11,
    kObjectTracer = 12,
    kObjectLMatrix = 13,
    kObjectModelHeader = 14,
    kObjectModelObject = 15,
    kObjectServerPlayer = 21,
    kObjectClientPlayer = 22,
    kObjectServerPlayerEquip = 23,
    kObjectClientPlayerEquip = 24,
    kObjectGfxObject = 25,
    kObjectGameObject = 26,
    kObjectWaypoint = 27,
    kObjectItem = 28,
    kObjectEntity = 29,
    kObjectCharacterDamagesInfo = 30,
    kObjectRenderNoTnlFlag = 40,
};

// The number of the object called `name`, lower-cased in place first. An unknown name sounds
// the error beep, writes "Object not found: %s\n" to "errors.log" and gives 0.
int32_t GetScriptObjectId(char* name);

// Copy the fields of the object the line names (its number cached in `cache`; 0, an unknown
// name, is looked up again on every run) into or out of the data block.
void GetObjectData(ScriptInstruction& line);
void SetObjectData(ScriptInstruction& line);
// The same by object number.
void GetObjectDataById(int32_t object);
void SetObjectDataById(int32_t object);

// The string assignment line on string variable `target`: a quoted text or another string
// variable is copied in; "+=" and a quoted text or a variable appends. The class of the line
// is worked out on its first run and kept in `cache` (the source variable in `cache2`); a
// variable that does not exist is reported once ("String var. not found: %s\n") and reads as
// the empty string variable 0. The result is cut to 79 characters.
void StringOperation(ScriptInstruction& line, int32_t target);
