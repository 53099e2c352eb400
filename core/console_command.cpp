/*
 * Runs console command text. ExecuteCommandLine splits a line at semicolons and braces outside
 * quotes. ExecuteCommand then turns each piece into a lower-cased name and an optional value and
 * dispatches it. ExecuteCfgFile feeds a file line by line back into ExecuteCommandLine. Dispatch
 * goes first to the parser of an open definition block. Names missing from ConsoleCommandNames are
 * tried as a .cfg or script file, and listed names pass through the ConsoleHooks callbacks before
 * the registered handlers. Nesting depth, a run count and the list of running files stop cfg files
 * from rerunning themselves, and ResetConsoleCommands clears this state and registers exec.
 */
#include "core/console_command.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/console_screen.h"
#include "core/console_setters.h"
#include "core/console_vars.h"
#include "core/log.h"
#include "core/text.h"
#include "platform/platform.h"
#include "core/hud_messages.h"

// Slot 0 stays unused: count starts at 1, and IsListed and the appenders work from there.
CommandNameList ConsoleCommandNames = {{}, 1};
// A leading '@' sets this to 0 for the command being run, and each command sets it back to 1
// first.
int32_t EchoFlag = 1;
DefinitionBlockState DefinitionBlock;
char LatestCommandText[kCommandTextSize];
char CurrentCfgFileName[kCfgFileNameSize];

ConsoleHooksRecord ConsoleHooks;

namespace {

constexpr int kCommandCapacity = 512;
constexpr int kBlockParserCapacity = 16;
constexpr const char* kCommandListFile = "data\\scripts\\commands.txt";
constexpr int kCfgLineChars = 254;

struct RegisteredCommand {
    char name[kCommandNameSize];
    ConsoleCommandHandler handler;
};
// Searched linearly; registering a name again replaces its handler instead of adding a second
// entry.
RegisteredCommand gCommands[kCommandCapacity];
int gCommandCount = 0;

struct RegisteredBlockParser {
    int32_t kind;
    BlockLineParser parser;
};
RegisteredBlockParser gBlockParsers[kBlockParserCapacity];
int gBlockParserCount = 0;

// Brace depth of a block whose kind has no parser: its lines are skipped until its braces
// balance.
int gSkippedBlockDepth = 0;
// Number of ExecuteCfgFile runs now active, which is also the gRunningFiles slot for the next
// file.
int gCfgNesting = 0;
int gCfgRuns = 0;  // files run since the outermost one started
// Names of the files running, outermost first.
char gRunningFiles[kCfgNestingLimit][kCfgFileNameSize + 4];

// True when both names lead the path resolver to the same file: case and the kind of
// separator do not matter.
bool SameFileName(const char* a, const char* b) {
    // Lower-cases each character and turns '/' into a backslash before comparing, so "A/B.cfg"
    // matches "a\b.CFG".
    for (;; ++a, ++b) {
        const char x = *a == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(*a)));
        const char y = *b == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(*b)));
        if (x != y) return false;
        if (x == '\0') return true;
    }
}

// Exact, case-sensitive match against the registered names.
ConsoleCommandHandler FindCommand(const char* name) {
    for (int i = 0; i < gCommandCount; ++i)
        if (std::strcmp(gCommands[i].name, name) == 0) return gCommands[i].handler;
    return nullptr;
}

BlockLineParser FindBlockParser(int32_t kind) {
    for (int i = 0; i < gBlockParserCount; ++i)
        if (gBlockParsers[i].kind == kind) return gBlockParsers[i].parser;
    return nullptr;
}

// Counts the braces of a block that has no parser. The "}" that brings the depth to 0 or below
// closes the block: "{", "{", "}", "}" closes it at the second "}".
void SkipUnknownBlockLine(const char* name) {
    if (std::strcmp(name, "{") == 0) {
        ++gSkippedBlockDepth;
    } else if (std::strcmp(name, "}") == 0) {
        if (--gSkippedBlockDepth <= 0) CloseDefinitionBlock();
    }
}

// Starts at 1 to pass over the unused slot 0, so each command costs a linear scan of the listed
// names.
bool IsListed(const char* name) {
    for (int32_t i = 1; i < ConsoleCommandNames.count; ++i)
        if (std::strcmp(ConsoleCommandNames.names[i], name) == 0) return true;
    return false;
}

// Names taken as file names must stay plain names inside the working folder.
bool IsPlainFileName(const char* name) {
    // "autoexec" passes, while "..\x", "a/b" and "c:x" fail.
    return !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..") &&
           !std::strchr(name, ':');
}

void RunUnlistedName(const char* name) {
    // A name beginning with "//" is a comment and is dropped without a message.
    if (StartsWith(name, "//")) return;
    if (IsPlainFileName(name)) {
        std::string fileName = name;
        // A name without a dot gets ".cfg" appended, so "startup" looks for "startup.cfg" and
        // "a.txt" stays as it is.
        if (!std::strchr(name, '.')) fileName += ".cfg";
        if (platform::FileExists(fileName)) {
            ExecuteCfgFile(fileName.c_str());
            return;
        }
        // The fallback is a script of the same name under the commands folder; it is built from
        // the bare name with ".s" appended.
        const std::string commandFile = std::string("data\\scripts\\commands\\") + name + ".s";
        if (platform::FileExists(commandFile)) {
            ExecuteCfgFile(commandFile.c_str());
            return;
        }
    }
    // Sized above kCommandTextSize so the prefix and the longest name fit; snprintf cuts anything
    // longer.
    char line[kCommandTextSize + 32];
    std::snprintf(line, sizeof line, "Unknown command: %s", name);
    ConsolePrint(line);
    printlog(line);
}

void RunListedName(const char* name, const char* value) {
    const ConsoleHooksRecord& hooks = ConsoleHooks;
    // A scriptVariable hook that returns true takes the name before any other check.
    if (hooks.scriptVariable && hooks.scriptVariable(name, value)) return;
    // Names such as "px_speed" (a 'p', any one character, then '_') go only to the consoleVar
    // hook, whatever it returns. They skip the silenced check and the registered handlers.
    if (name[0] == 'p' && name[1] != '\0' && name[2] == '_') {
        if (hooks.consoleVar) hooks.consoleVar(name, value);
        return;
    }
    // A silenced name is dropped. After that, consoleVar returning true wins over a registered
    // handler of the same name.
    if (hooks.silenced && hooks.silenced(name)) return;
    if (hooks.consoleVar && hooks.consoleVar(name, value)) return;
    if (ConsoleCommandHandler handler = FindCommand(name)) handler(name, value);
}

// The exec command runs the file its value names; without a value it does nothing.
void ExecCommand(const char*, const char* value) {
    if (value) ExecuteCfgFile(value);
}

} // namespace

bool RegisterConsoleCommand(const char* name, ConsoleCommandHandler handler) {
    // Names too long for kCommandNameSize, the NUL included, are refused instead of cut.
    if (!name || !handler || std::strlen(name) >= kCommandNameSize) return false;
    for (int i = 0; i < gCommandCount; ++i) {
        if (std::strcmp(gCommands[i].name, name) == 0) {
            gCommands[i].handler = handler;
            return true;
        }
    }
    // A full table refuses only new names; replacing the handler of an existing name above still
    // works.
    if (gCommandCount >= kCommandCapacity) return false;
    CopyCut(gCommands[gCommandCount].name, kCommandNameSize, name);
    gCommands[gCommandCount].handler = handler;
    ++gCommandCount;
    return true;
}

bool RegisterBlockParser(int32_t kind, BlockLineParser parser) {
    if (!parser) return false;
    for (int i = 0; i < gBlockParserCount; ++i) {
        if (gBlockParsers[i].kind == kind) {
            gBlockParsers[i].parser = parser;
            return true;
        }
    }
    if (gBlockParserCount >= kBlockParserCapacity) return false;
    gBlockParsers[gBlockParserCount++] = {kind, parser};
    return true;
}

// The block opens even when its kind has no parser. Its lines are then skipped by brace counting,
// and only a log line reports the kind.
void OpenDefinitionBlock(int32_t kind, int32_t record) {
    DefinitionBlock.open = 1;
    DefinitionBlock.kind = kind;
    DefinitionBlock.record = record;
    // Resets the brace depth so an earlier unbalanced block does not carry over.
    gSkippedBlockDepth = 0;
    if (!FindBlockParser(kind)) printlogef("Unknown definition block kind: %d", kind);
}

void CloseDefinitionBlock() {
    DefinitionBlock.open = 0;
    gSkippedBlockDepth = 0;
}

void ExecuteCommandLine(const char* line, int show) {
    if (!line) return;
    char copy[kCommandTextSize];
    CopyCut(copy, sizeof copy, line);
    TrimSpaces(copy);
    // A line beginning with '/' after trimming is a comment and runs nothing.
    if (copy[0] == '/') return;

    char piece[kCommandTextSize];
    size_t start = 0;
    bool inQuotes = false;
    // Each brace also runs as a command of its own, so block parsers see "{" and "}". For `a
    // 1;b{c}` the pieces are "a 1", "b", "{", "c" and "}", then the empty rest, which
    // ExecuteCommand ignores.
    for (size_t i = 0;; ++i) {
        const char c = copy[i];
        if (c == '\0') {
            ExecuteCommand(copy + start, show);
            return;
        }
        if (c == '"') inQuotes = !inQuotes;
        if (inQuotes || (c != ';' && c != '{' && c != '}')) continue;
        // piece has the same size as copy and i - start is below its length, so the piece and its
        // NUL fit.
        std::memcpy(piece, copy + start, i - start);
        piece[i - start] = '\0';
        ExecuteCommand(piece, show);
        if (c != ';') {
            const char brace[2] = {c, '\0'};
            ExecuteCommand(brace, show);
        }
        start = i + 1;
    }
}

void ExecuteCommand(const char* text, int show) {
    // Only a leading '@' turns echo off, and then only for this command.
    EchoFlag = 1;
    if (!text || !text[0]) return;
    CopyCut(LatestCommandText, sizeof LatestCommandText, text);
    // show 1 marks a typed command: the history selection is cleared and the command recorded.
    // File lines pass 0.
    if (show == 1) ConsoleState.historyCursor = -1;

    char command[kCommandTextSize];
    CopyCut(command, sizeof command, text);
    TrimSpaces(command);
    if (command[0] == '@') {
        EchoFlag = 0;
        // Moves the text one place left over the '@', the NUL included.
        std::memmove(command, command + 1, std::strlen(command));
        TrimSpaces(command);
    }
    if (!command[0]) return;

    // Lines inside an open definition block and '@' commands are neither logged nor shown.
    if (!DefinitionBlock.open && EchoFlag == 1) {
        printlogf("EXECUTE: %s", LatestCommandText);
        if (show == 1) {
            PushHistory(command);
            addmessage(command, kGreyMessageColour);
        }
    }
    // The applyDefines hook sees the whole trimmed command before the name is lower-cased and
    // split; '@' commands skip it.
    if (EchoFlag == 1 && ConsoleHooks.applyDefines) ConsoleHooks.applyDefines(command);

    // Name up to the first blank or "="; the value after the run of blanks and "=".
    char* cursor = command;
    // Only the name is lower-cased and the value keeps its case. "Volume = 5" gives name "volume"
    // and value "5", while "quit" leaves value null.
    while (*cursor && *cursor != ' ' && *cursor != '=') {
        *cursor = static_cast<char>(std::tolower(static_cast<unsigned char>(*cursor)));
        ++cursor;
    }
    const char* value = nullptr;
    if (*cursor) {
        *cursor++ = '\0';
        while (*cursor == ' ' || *cursor == '=') ++cursor;
        if (*cursor) value = cursor;
    }
    const char* name = command;

    // Inside a block every line goes to the kind's parser, listed or not, and no command runs.
    if (DefinitionBlock.open) {
        if (BlockLineParser parser = FindBlockParser(DefinitionBlock.kind))
            parser(name, value);
        else
            SkipUnknownBlockLine(name);
        return;
    }
    // Unlisted names are tried only as files, never through the hooks or registered handlers.
    if (!IsListed(name)) {
        RunUnlistedName(name);
        return;
    }
    RunListedName(name, value);
}

void ExecuteCfgFile(const char* name) {
    if (!name) return;
    char fileName[kCfgFileNameSize + 4];
    // Cut to kCfgFileNameSize so the appended ".cfg" still fits in the four spare bytes.
    CopyCut(fileName, kCfgFileNameSize, name);
    if (!std::strchr(fileName, '.')) std::strcat(fileName, ".cfg");
    // Keeps the name as given, without the added extension, even when the run is refused below.
    CopyCut(CurrentCfgFileName, sizeof CurrentCfgFileName, name);

    char line[kCfgFileNameSize + 48];
    std::snprintf(line, sizeof line, "EXECUTE: %s", CurrentCfgFileName);
    printlog(line);
    ConsolePrint(line);

    // A file that runs itself, directly or through others, stops here instead of
    // exhausting the stack.
    if (gCfgNesting >= kCfgNestingLimit) {
        std::snprintf(line, sizeof line, "EXECUTE: nesting too deep: %s", fileName);
        ConsolePrint(line);
        printloge(line);
        return;
    }
    // Nothing in a file can end its own rerun early: a file reached again while it runs
    // only repeats, and a file running itself twice would double at every level.
    for (int i = 0; i < gCfgNesting; ++i) {
        if (SameFileName(gRunningFiles[i], fileName)) {
            std::snprintf(line, sizeof line, "EXECUTE: already running: %s", fileName);
            ConsolePrint(line);
            printloge(line);
            return;
        }
    }
    // The run count starts again with each outermost file, so kCfgRunLimit caps the files run
    // under one top-level run.
    if (gCfgNesting == 0) gCfgRuns = 0;
    if (gCfgRuns >= kCfgRunLimit) {
        std::snprintf(line, sizeof line, "EXECUTE: too many files run: %s", fileName);
        ConsolePrint(line);
        printloge(line);
        return;
    }
    if (DebugVars.checkfiles) platform::SetHiddenAttribute(fileName);

    platform::TextFileReader reader;
    if (!reader.Open(fileName)) {
        ConsolePrint("EXECUTE: file not found.");
        printlogf("Can't execute file: %s", fileName);
        return;
    }
    // Recorded only once the file has opened, so the check above compares against files that are
    // really running.
    CopyCut(gRunningFiles[gCfgNesting], sizeof gRunningFiles[0], fileName);
    ++gCfgNesting;
    ++gCfgRuns;
    // Leaves the nesting level however the file ends, a halt caught by a test included.
    struct NestingLevel {
        // Lowers the depth and clears the entry on every exit, so a later run of the same file is
        // not refused as already running.
        ~NestingLevel() { gRunningFiles[--gCfgNesting][0] = '\0'; }
    } level;
    // The file is run as it was when it opened: a file that grows while it runs (the log the
    // commands write to, run by name) would otherwise never end.
    const int64_t size = platform::FileSize(fileName);
    char text[kCfgLineChars + 2];
    // Reads until the position reaches the size measured at the start, asking each line for no
    // more than the bytes left.
    for (int64_t at = 0; (at = reader.Position()) < size;) {
        const int64_t left = size - at;
        // A failed ReadLine ends the file early.
        if (!reader.ReadLine(text, left < kCfgLineChars ? int(left) : kCfgLineChars)) break;
        TrimSpaces(text);
        const size_t length = std::strlen(text);
        if (length > 0 && text[length - 1] == '\n') text[length - 1] = '\0';
        // show 0: lines from files are not added to the history or shown as messages.
        ExecuteCommandLine(text, 0);
    }
    reader.Close();
    // A block still open when any file ends, nested ones included, is closed, so the commands that
    // follow are not fed to a block parser.
    DefinitionBlock.open = 0;
    gSkippedBlockDepth = 0;
}

// Appends one name per line after the names already present. A trailing '\r' is dropped and long
// names are cut to kCommandNameSize - 1 characters.
void LoadCommandList() {
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(kCommandListFile, bytes)) {
        printlog("Can't open commands file.");
        return;
    }
    size_t begin = 0;
    // Stops silently at capacity and ignores the remaining lines; an empty line still takes an
    // entry.
    while (begin < bytes.size() && ConsoleCommandNames.count < kCommandNameCapacity) {
        size_t end = begin;
        while (end < bytes.size() && bytes[end] != '\n') ++end;
        size_t length = end - begin;
        if (length > 0 && bytes[begin + length - 1] == '\r') --length;
        if (length > kCommandNameSize - 1) length = kCommandNameSize - 1;
        char* entry = ConsoleCommandNames.names[ConsoleCommandNames.count];
        std::memcpy(entry, bytes.data() + begin, length);
        entry[length] = '\0';
        ++ConsoleCommandNames.count;
        // Moves past the '\n'. On a last line without one, begin passes the end and the loop
        // stops.
        begin = end + 1;
    }
}

// Does not check for duplicates, so a name already listed is stored again.
bool AddCommandName(const char* name) {
    if (!name) return false;
    if (ConsoleCommandNames.count >= kCommandNameCapacity) {
        printlogef("Too many command names: %s", name);
        return false;
    }
    CopyCut(ConsoleCommandNames.names[ConsoleCommandNames.count], kCommandNameSize, name);
    ++ConsoleCommandNames.count;
    return true;
}


void ResetConsoleCommands() {
    // count 1 keeps slot 0 unused, as at start-up.
    std::memset(&ConsoleCommandNames, 0, sizeof ConsoleCommandNames);
    ConsoleCommandNames.count = 1;
    EchoFlag = 1;
    DefinitionBlock = {};
    LatestCommandText[0] = '\0';
    CurrentCfgFileName[0] = '\0';
    gSkippedBlockDepth = 0;
    gCfgNesting = 0;
    gCfgRuns = 0;
    // Only exec is registered again: the reset leaves gCommands and gBlockParsers as they were.
    RegisterConsoleCommand("exec", ExecCommand);
}
