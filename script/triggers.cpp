#include "script/triggers.h"

// The trigger pass arrives with the trigger work.
void SetTriggerState(int32_t, uint32_t) {}
void TouchTriggers(float, float, float, uint32_t, uint32_t) {}
void UpdateTriggers() {}
void GetProcedureIndexQuiet() {}
