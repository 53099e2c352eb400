/*
 * Storage for the console's text lines, history, input line and state.
 */
#include "core/console.h"

char ConsoleLines[kConsoleLineCount][kConsoleLineSize];
char ConsoleHistory[kConsoleLineCount][kConsoleLineSize];
char ConsoleInputLine[kConsoleLineSize];
ConsoleStateRecord ConsoleState;
