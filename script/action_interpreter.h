// The action interpreter: what the program uses of it, the release of the named-entry list
// that "set_ani" lines fill. Running the lines is the folder's own
// (action_interpreter_local.h).
#pragma once

struct NamedValueArray;

// The one list of names the "set_ani" lines register.
extern NamedValueArray ActionExports;
// Releases every entry and frees the storage (the area's release).
void ClearNamedValueArray(NamedValueArray& array);
