// Splitting the "sector:group" names that commands and action lines use. Safe to call from
// any thread.
#pragma once

constexpr int kSplitNameSize = 64;  // each splitter output: 63 characters and a NUL

// Cuts `text` at its first ":" that is not its first character: sector before, group after;
// without one the whole text is the sector. Both outputs (kSplitNameSize bytes) are emptied
// first; a null text leaves them empty. Longer parts are cut. The text is not changed.
void SplitSectorGroup(const char* text, char* sector, char* group);
// "name sector:group": the text keeps the name before its first blank; the rest after that
// blank is split at its first ":" (without one it is all sector). Without a blank only the
// outputs are emptied.
void SplitNameSectorGroup(char* text, char* sector, char* group);
