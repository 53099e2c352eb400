// The console command language: every setting, configuration file, key binding, trigger
// command and remote command is a console line run through ExecuteCommandLine.
//
// A line splits into commands at ";" outside double quotes and at "{" and "}" (each brace a
// command of its own). A command is a name (up to the first blank or "=", lower-cased) and
// an optional value (after the run of blanks and "="). A name works only while it is in
// ConsoleCommandNames; an unlisted name is run as a command file. Main thread only; the
// language is re-entered freely (commands execute files that execute commands).
//
// Adding a built-in command: write a handler and register it once at start-up, before any
// configuration file runs:
//
//     void CmdQuit(const char* name, const char* value);   // value null when none given
//     RegisterConsoleCommand("quit", CmdQuit);
//
// The name must also be listed in "data\scripts\commands.txt" to be reachable.
//
// Adding a definition block: the command that opens it calls
// OpenDefinitionBlock(kind, record); every later command, braces included, goes to the
// parser registered for that kind with RegisterBlockParser(kind, parser) until the parser
// calls CloseDefinitionBlock() (on its closing "}") or the executed file ends. A kind with
// no parser registered is reported once in "errors.log" when it opens and its lines are
// skipped up to the "}" that balances its first "{".
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kCommandTextSize = 256;  // 255 characters and a NUL
constexpr int kCommandNameCapacity = 6096;
constexpr int kCommandNameSize = 40;   // 39 characters and a NUL
constexpr int kCfgFileNameSize = 128;
constexpr int kCfgNestingLimit = 32;   // files running files, the outermost counted
// Files one outermost file may run in all, itself included: a chain of files each running
// the next twice would otherwise double its work at every level.
constexpr int kCfgRunLimit = 4096;

// The whitelist of command names; entry 0 is never used, `count` is the first free index.
// Filled from "data\scripts\commands.txt" and by every declared script variable; read by
// the console's suggestion and completion.
struct CommandNameList {
    char names[kCommandNameCapacity][kCommandNameSize];
    int32_t count;
};
extern CommandNameList ConsoleCommandNames;

// 1 for every command unless its text began with "@"; while 0 the command is not logged,
// no macro is substituted and a query stores its value without showing it. Nested commands
// change it: after a nested call the outer command sees what the inner one left.
extern int32_t EchoFlag;

enum DefinitionBlockKind : int32_t {
    kBlockItem = 2,            // "res.setupitem"
    kBlockPlayer = 3,          // "res.setupplayer"
    kBlockCharacter = 5,       // "res.setupcharacter"
    kBlockEntity = 6,          // "entity"
    kBlockPhysicsItem = 7,     // "res.setupphysitem"
    kBlockShader = 100,        // "shader"
    kBlockProcedure = 101,     // "procedure"
    kBlockAction = 102,        // "action"
    kBlockTrigger = 103,       // "trigger"
    kBlockWaypoint = 105,      // "waypoint"
    kBlockGameAction = 106,    // "gameaction"
};

struct DefinitionBlockState {
    int32_t open = 0;    // 1 while every command goes to the block's parser
    int32_t kind = 0;    // a DefinitionBlockKind
    int32_t record = 0;  // index of the record the block fills, set by the opening command
};
extern DefinitionBlockState DefinitionBlock;

// The raw text of the latest command before trimming (quoted by the compilers' messages)
// and the name given to the latest ExecuteCfgFile.
extern char LatestCommandText[kCommandTextSize];
extern char CurrentCfgFileName[kCfgFileNameSize];

// A built-in command or variable handler. `name` is the lower-cased command name, `value`
// the rest of the command (case kept) or null when none was given.
using ConsoleCommandHandler = void (*)(const char* name, const char* value);
// The line parser of a definition block kind; receives (name, value) as above.
using BlockLineParser = void (*)(const char* name, const char* value);

// Registers a built-in command by its lower-case name; a later registration of the same name
// replaces the handler. Returns false when the name is too long or the table is full.
bool RegisterConsoleCommand(const char* name, ConsoleCommandHandler handler);
bool RegisterBlockParser(int32_t kind, BlockLineParser parser);
void OpenDefinitionBlock(int32_t kind, int32_t record);
void CloseDefinitionBlock();

// `show` is 1 only for a line typed at the console: each command is then pushed into the
// history and echoed on screen. A null line does nothing.
void ExecuteCommandLine(const char* line, int show);
void ExecuteCommand(const char* text, int show);
// Runs a file of console lines (".cfg" appended to a name without "."); also the command
// "exec". At the end of the file any open definition block is closed. A file is run as it
// was when it opened. A file that is running already is not run again ("EXECUTE: already
// running: %s"); files running files stop at kCfgNestingLimit ("EXECUTE: nesting too deep:
// %s") and at kCfgRunLimit files run from one outermost file ("EXECUTE: too many files
// run: %s").
void ExecuteCfgFile(const char* name);
// Start-up, once, after ResetConsoleCommands: reads "data\scripts\commands.txt".
void LoadCommandList();
// Appends a name to ConsoleCommandNames (cut to 39 characters). A full list refuses it
// with a line in "errors.log" and returns false: the name then stays unusable.
bool AddCommandName(const char* name);
// The parts of the console language that live above the core, filled in by their owners
// when they reset (script variables by ResetScriptVars, the console-variable table by
// ResetConsoleVars). A null entry is skipped: the line goes on to the next step.
struct ConsoleHooksRecord {
    // Sets (value non-null) or shows the script variable `name`; false when there is none.
    bool (*scriptVariable)(const char* name, const char* value) = nullptr;
    // Sets or shows the console variable `name`; false when there is none.
    bool (*consoleVar)(const char* name, const char* value) = nullptr;
    // A console expression's value; `result` holds the target's value on entry (compound
    // forms such as "+=5" read it). False with a message in `error`.
    bool (*evaluate)(const char* text, float& result, char* error, size_t errorSize) = nullptr;
    // Substitutes the script's "#define" macros in a command line in place.
    void (*applyDefines)(char* line) = nullptr;
    // A string value just shown on the console (the script keeps it as its last answer).
    void (*stringShown)(const char* text) = nullptr;
    // True when the command `name` must stay silent now (a recording replays it).
    bool (*silenced)(const char* name) = nullptr;
};
extern ConsoleHooksRecord ConsoleHooks;

// Program start: empty name list (count 1), no block open, echo on, and the built-in
// commands of the console language registered ("exec"). Registered handlers of other
// modules are kept.
void ResetConsoleCommands();
