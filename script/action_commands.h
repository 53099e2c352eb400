// Console commands on actions, action threads, triggers, procedures and the game actions of
// characters. Each handler takes the text after the command word (null when none) and
// lower-cases a copy. Thread changes are recorded as action-control events. The console
// refuses the "a." commands while a recording plays back. Main thread only.
#pragma once

// Registers the commands below, "a.start", "a.return" and "d.reloadactions".
void RegisterActionCommands();

void StopAction(const char* argument);      // "a.stop" name [sector:group]
void PauseAction(const char* argument);     // "a.pause" name [sector:group]
void RestAction(const char* argument);      // "a.rest" name [sector:group]
void ContinueAction(const char* argument);  // "a.continue" name [sector:group]
void LockAction(const char* argument);      // "a.lock" name
void UnlockAction(const char* argument);    // "a.unlock" name
void ListActions(const char* argument);     // "a.list" [active | sector:group]
void LockTrigger(const char* argument);     // "t.lock" name
void UnlockTrigger(const char* argument);   // "t.unlock" name
void ListTriggers(const char* argument);    // "t.list"
void LockProcedure(const char* argument);   // "p.lock" name
void UnlockProcedure(const char* argument); // "p.unlock" name
void ListGameActions(const char* argument); // "g.list"
void StopGameAction(const char* argument);  // "g.stop" character id
// "a.start" / "a.return" name [sector:group]: a thread on the given or the default target;
// "a.return" turns it at once to play backwards from the end.
void HandleActionStart(const char* argument);
void HandleActionReturn(const char* argument);
