/*
 * Turns the console's procedure, shader, action and gameaction headers into block parsers that
 * compile the lines that follow into the procedure, shader, action and game-action tables. Each
 * Begin function checks capacity, prepares a record and opens the block with that record's index.
 * For procedures the record is a work buffer; for the other kinds it is the next free table slot.
 * The registered parser then receives every later line until a closing brace closes the block.
 * Actions and game actions share the brace counter gSectionDepth and make their record live only
 * by raising the table count at the final brace, while a refused header switches to a discarding
 * parser with its own counter.
 */
#include "script/actions_local.h"
#include "script/definition_blocks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/core.h"
#include "script/action_compiler.h"
#include "script/actions.h"
#include "script/engine_vars.h"
#include "script/procedure_compiler.h"
#include "script/procedure_compiler_local.h"

ActionTable Actions;
GameActionTable GameActionDefs;

namespace {

// Brace counter shared by the action and game-action parsers.
int32_t gSectionDepth = 0;
// Brace depth inside a refused block.
int32_t gDiscardDepth = 0;

// Pairs an option word, looked for anywhere in a line, with the flag bit it sets.
struct OptionWord {
    const char* word;
    uint32_t bit;
};
constexpr OptionWord kActionOptions[] = {
    {"-started", kActionStarted}, {"-locked", kActionLocked}, {"-idle", kActionIdle},
    {"-looped", kActionLooped},   {"-reverse", kActionReverse}, {"-vactive", kActionVActive},
    {"-return", kActionReturn},   {"-noreturn", kActionNoReturn}, {"-savevars", kActionSaveVars},
};
// Game actions take only these two option bits; other option words set no flag on a game action.
constexpr OptionWord kGameActionOptions[] = {{"-started", kActionStarted}, {"-looped", kActionLooped}};

// Adapters from the console's (name, value) command signature to the Begin functions; the action
// adapters drop the command name.
void CommandProcedure(const char* name, const char* value) { BeginProcedureBlock(name, value); }
void CommandShader(const char* name, const char* value) { BeginShaderBlock(name, value); }
void CommandAction(const char*, const char* value) { BeginActionBlock(value); }
void CommandGameAction(const char*, const char* value) { BeginGameActionBlock(value); }

// Counts braces from the zero that RefuseDefinitionBlock leaves, so the header's "{" makes 1 and
// its balancing "}" returns to 0 and closes the block; a "}" before any "{" also closes it. Every
// other line is ignored.
void ParseDiscardedLine(const char* word, const char*) {
    if (word[0] == '{') {
        ++gDiscardDepth;
    } else if (word[0] == '}') {
        if (--gDiscardDepth <= 0) CloseDefinitionBlock();
    }
}

// The header's name runs to the first "(" or blank; "(sector:group)" may follow.
const char* ReadHeaderName(const char* text, char* name, size_t size) {
    // Example: "door1(hall:left)" gives the name "door1" and returns a pointer at "(", which
    // ReadSectorAndGroup then reads.
    const char* end = text;
    while (*end && *end != '(' && *end != ' ') ++end;
    CopySpanTrimSpaces(name, size, text, end);
    return end;
}

// Both outputs start empty, so a header with no "(" or with "()" leaves the sector and group
// empty.
void ReadSectorAndGroup(const char* after, char* sector, char* group, size_t size) {
    sector[0] = group[0] = '\0';
    const char* paren = std::strchr(after, '(');
    if (!paren) return;
    const char* p = paren + 1;
    while (*p == ' ') ++p;
    if (*p == ')') return;
    // The sector runs to ":" or ")": "(hall:left)" gives sector "hall" and group "left", while
    // "(hall)" gives sector "hall" and an empty group. A group with no ")" runs to the end of the
    // text.
    const char* sectorEnd = p;
    while (*sectorEnd && *sectorEnd != ':' && *sectorEnd != ')') ++sectorEnd;
    CopySpanTrimSpaces(sector, size, p, sectorEnd);
    if (*sectorEnd != ':') return;
    const char* groupBegin = sectorEnd + 1;
    const char* groupEnd = std::strchr(groupBegin, ')');
    if (!groupEnd) groupEnd = groupBegin + std::strlen(groupBegin);
    CopySpanTrimSpaces(group, size, groupBegin, groupEnd);
}

// Joins word and rest without a space and looks for each option word as a substring of the result,
// OR-ing the bits of every word found, so an option may sit anywhere on the line.
uint32_t FindOptions(const char* word, const char* rest, const OptionWord* options, size_t count) {
    char joined[kCommandTextSize * 2];
    std::snprintf(joined, sizeof joined, "%s%s", word, rest);
    uint32_t bits = 0;
    for (size_t i = 0; i < count; ++i)
        if (std::strstr(joined, options[i].word)) bits |= options[i].bit;
    return bits;
}

// Pads with zero-initialised sections until the array holds `wanted`, so data[wanted - 1] is in
// range afterwards; it never shrinks the array.
void EnsureSections(ActionSectionArray& sections, int32_t wanted) {
    while (sections.count < wanted) {
        static const ActionSection empty{};
        AppendSection(sections, empty);
    }
}

// The shared body of the action and game-action line parsers. Returns true when the
// block's final brace arrived.
bool ParseSectionLine(const char* word, const char* rest, const char* name, int32_t& sectionCount,
                      ActionSectionArray& sections, uint32_t& flags, bool isAction) {
    if (!rest) rest = "";
    // Depth 1 is the block's own braces and depth 2 a section's; a "{" only deepens and compiles
    // nothing.
    if (std::strchr(word, '{')) {
        ++gSectionDepth;
        return false;
    }
    // Example: "{ { a } { b } }" compiles a into section 0 and b into section 1; the two section
    // closes leave sectionCount at 2 and sections.count at 3, and the last "}" reaches depth 0 and
    // returns true.
    if (std::strchr(word, '}')) {
        if (--gSectionDepth == 0) return true;
        ++sectionCount;
        // A section close that would take sectionCount above kActionSectionLimit halts instead of
        // growing the array.
        if (sectionCount > kActionSectionLimit) {
            if (isAction)
                AbnormalHalt("Too many sections in action: %s", name);
            else
                AbnormalHalt("Too many sections in gameaction: %s", name);
            return false;
        }
        EnsureSections(sections, sectionCount + 1);
        return false;
    }
    // Options are gathered from every non-brace line at any depth, including lines between
    // sections and lines that are then compiled.
    flags |= isAction ? FindOptions(word, rest, kActionOptions, std::size(kActionOptions))
                      : FindOptions(word, rest, kGameActionOptions, std::size(kGameActionOptions));
    // Only lines inside a section are compiled; lines at depth 1 count only for their options.
    if (gSectionDepth != 2) return false;
    // A line that is only an option word has done its work.
    if (word[0] == '-' && FindOptions(word, "", kActionOptions, std::size(kActionOptions)) != 0) return false;
    // The section being filled is the one at sectionCount, the number of sections closed so far.
    EnsureSections(sections, sectionCount + 1);
    ActionSection& section = sections.data[sectionCount];
    if (section.lineCount >= kActionSectionLines) {
        if (isAction)
            AbnormalHalt("Too many lines in action section");
        else
            AbnormalHalt("Too many lines in game action section: %s", name);
        return false;
    }
    // A "time" line also stores its seconds as milliseconds on the section (for example, "time
    // 1.5" gives 1500) and is still compiled like any other line.
    if (isAction && std::strcmp(word, "time") == 0)
        section.timeMs = TruncToInt(ReadLeadingFloat(rest) * 1000.0f);
    CompileActionLine(word, rest, section.lines[section.lineCount]);
    ++section.lineCount;
    return false;
}

} // namespace

// Starts the discard counter at zero and opens the discarding block with record 0, so the refused
// header's lines reach ParseDiscardedLine and no table record is written.
void RefuseDefinitionBlock(const char* format, const char* name) {
    printlogef(format, name);
    ErrorBeep();
    gDiscardDepth = 0;
    OpenDefinitionBlock(kBlockDiscarded, 0);
}

// Each block kind gets the parser that its Begin function opens it with; kBlockDiscarded gets the
// parser that RefuseDefinitionBlock opens.
void RegisterDefinitionBlocks() {
    RegisterConsoleCommand("procedure", CommandProcedure);
    RegisterConsoleCommand("shader", CommandShader);
    RegisterConsoleCommand("action", CommandAction);
    RegisterConsoleCommand("gameaction", CommandGameAction);
    RegisterBlockParser(kBlockProcedure, ParseProcedureLine);
    RegisterBlockParser(kBlockShader, ParseShaderLine);
    RegisterBlockParser(kBlockAction, ParseActionLine);
    RegisterBlockParser(kBlockGameAction, ParseGameActionLine);
    RegisterBlockParser(kBlockDiscarded, ParseDiscardedLine);
}

void BeginProcedureBlock(const char*, const char* value) {
    if (!value) return;
    char text[kCommandTextSize];
    std::snprintf(text, sizeof text, "%s", value);
    LowerCase(text);
    std::memset(Compiler.labels, 0, sizeof Compiler.labels);
    char name[kProcedureNameSize];
    Compiler.paramList[0] = '\0';
    // Splits at the first "(": "Walk(a, b)" gives the name "walk" and the parameter list "a, b",
    // and a missing ")" runs the parameters to the end.
    if (char* paren = std::strchr(text, '(')) {
        const char* close = std::strchr(paren + 1, ')');
        CopySpanTrimSpaces(Compiler.paramList, sizeof Compiler.paramList, paren + 1,
                           close ? close : paren + 1 + std::strlen(paren + 1));
        CopySpanTrimSpaces(name, sizeof name, text, paren);
    } else {
        CopySpanTrimSpaces(name, sizeof name, text, text + std::strlen(text));
    }
    // A name that is already defined reuses its index, so StoreProcedure replaces the earlier
    // lines; since FindProcedure never matches index 0, only a new name takes the next free slot.
    int32_t number = FindProcedure(name, 0);
    if (number == 0) {
        if (Procedures.count >= kProcedureNumberLimit) {
            AbnormalHalt("Too many script procedures");
            return;
        }
        number = Procedures.count++;
    }
    // The block compiles into the zeroed work buffer; the table record is written only when
    // StoreProcedure runs.
    ScriptProcedure& work = Compiler.work;
    std::memset(&work, 0, sizeof work);
    std::memcpy(work.name, name, sizeof name);
    Compiler.depth = 0;
    OpenDefinitionBlock(kBlockProcedure, number);
}

void ParseProcedureLine(const char* word, const char* rest) {
    // A "float" line declares a procedure local and compiles nothing.
    if (std::strcmp(word, "float") == 0) {
        if (rest) AddLocalVar(rest);
        return;
    }
    if (std::strcmp(word, "if") == 0 && rest) {
        // A one-line "if (condition) statement": the condition ends at its first ")".
        const char* close = std::strchr(rest, ')');
        const char* statement = close ? close + 1 : nullptr;
        while (statement && *statement == ' ') ++statement;
        // Example: rest "(x > 1) goto end" compiles "if" with "(x > 1)", then feeds "goto end"
        // back through the console as its own line, where it reaches this parser again. An "if"
        // with nothing after its ")" is compiled whole below.
        if (statement && *statement) {
            char condition[kCommandTextSize];
            std::snprintf(condition, sizeof condition, "%.*s", static_cast<int>(close + 1 - rest), rest);
            char remaining[kCommandTextSize];
            std::snprintf(remaining, sizeof remaining, "%s", statement);
            CompileProcedureLine("if", condition);
            ExecuteCommandLine(remaining, 0);
            return;
        }
    }
    CompileProcedureLine(word, rest);
}

void StoreProcedure() {
    // The old lines are retired and cleared before the length check, so a script that is too long
    // leaves its record with no lines.
    const int32_t number = DefinitionBlock.record;
    ScriptProcedure& record = Procedures.records[number];
    const ScriptProcedure& work = Compiler.work;
    RetireLines(record.lines);
    record.lines = nullptr;
    record.lineCount = 0;
    if (work.lineCount > kProcedureLineLimit) {
        AbnormalHalt("Script is too long.");
        return;
    }
    // One instruction more than was compiled is allocated; only lineCount instructions are copied
    // from CompileScratch.
    const size_t bytes = sizeof(ScriptInstruction) * static_cast<size_t>(work.lineCount + 1);
    record.lines = static_cast<ScriptInstruction*>(AllocOrHalt(EngineMemory, bytes));
    std::memcpy(record.lines, CompileScratch, sizeof(ScriptInstruction) * static_cast<size_t>(work.lineCount));
    record.lineCount = work.lineCount;
    record.flags = 0;
    std::memcpy(record.name, work.name, sizeof record.name);
    record.localCount = work.localCount;
    std::memcpy(record.locals, work.locals, sizeof record.locals);
    std::memcpy(record.localNames, work.localNames, sizeof record.localNames);
    CloseDefinitionBlock();
}

void BeginShaderBlock(const char*, const char* value) {
    if (!value) return;
    // Each shader header appends a new record without looking up an existing name; a full table
    // refuses the block and swallows its lines.
    if (Shaders.count >= kShaderCapacity) {
        RefuseDefinitionBlock("Too many shader lists: %s", value);
        return;
    }
    const int32_t index = Shaders.count++;
    ScriptProcedure& shader = Shaders.records[index];
    std::snprintf(shader.name, sizeof shader.name, "%s", value);
    LowerCase(shader.name);
    shader.flags = 0;
    shader.effectLineCount = 0;
    shader.lineCount = 0;
    OpenDefinitionBlock(kBlockShader, index);
}

void ParseShaderLine(const char* word, const char* rest) {
    ScriptProcedure& shader = Shaders.records[DefinitionBlock.record];
    // Any line that starts with "}" ends the shader; braces are not counted.
    if (word[0] == '}') {
        CloseDefinitionBlock();
        return;
    }
    // The instruction buffer is allocated once, at full capacity, on the first line the shader
    // receives.
    if (!shader.lines)
        shader.lines = static_cast<ScriptInstruction*>(
            AllocOrHalt(EngineMemory, sizeof(ScriptInstruction) * kShaderLineCapacity));
    // These two flag words fall through and are also compiled as lines, unlike "$mirror" and
    // "$mirrorsky", which only set their flag.
    if (std::strcmp(word, "$postrender") == 0) shader.flags |= kShaderPostRender;
    if (std::strcmp(word, "$postwaterrender") == 0) shader.flags |= kShaderPostWaterRender;
    if (std::strcmp(word, "$mirror") == 0) {
        shader.flags |= kShaderMirror;
        return;
    }
    if (std::strcmp(word, "$mirrorsky") == 0) {
        shader.flags |= kShaderMirrorSky;
        return;
    }
    ScriptInstruction line{};
    CompileScriptLine(word, rest, line);
    // A line that compiles to no opcode is dropped without using a slot.
    if (line.opcode == kOpNone) return;
    if (shader.lineCount >= kShaderLineCapacity) {
        AbnormalHalt("Shader command list too long.");
        return;
    }
    shader.lines[shader.lineCount++] = line;
    if (line.opcode == kOpRenderEffects) ++shader.effectLineCount;
}

void BeginActionBlock(const char* argument) {
    // The depth is reset even when there is no argument and nothing opens.
    gSectionDepth = 0;
    if (!argument) return;
    char text[kCommandTextSize];
    std::snprintf(text, sizeof text, "%s", argument);
    LowerCase(text);
    if (Actions.count >= kActionCapacity) {
        RefuseDefinitionBlock("Too many actions: %s", text);
        return;
    }
    // The record at Actions.count is filled, but the count grows only at the block's final brace,
    // so a block that never closes leaves the slot to be overwritten by the next header.
    Action& action = Actions.records[Actions.count];
    const char* after = ReadHeaderName(text, action.name, sizeof action.name);
    // Only thread 0 takes the header's sector and group names.
    ReadSectorAndGroup(after, action.threads[0].sectorName, action.threads[0].groupName, kActionNameSize);
    // No slot names a sector until the area link resolves the defaults.
    for (ActionThread& thread : action.threads) {
        thread.state = 0;
        thread.flags = 0;
        thread.timeMs = 0;
        thread.sector = -1;
        thread.group = 0;
    }
    action.flags = 0;
    action.pointCount = 0;
    action.exportCount = 0;
    action.sectionCount = 0;
    // Resetting only the count keeps any section buffer the slot already had, so it is reused
    // rather than allocated again.
    action.sections.count = 0;
    action.threadCount = 0;
    action.currentThread = 0;
    action.duration = kActionDefaultDuration;
    OpenDefinitionBlock(kBlockAction, Actions.count);
}

void BeginGameActionBlock(const char* argument) {
    gSectionDepth = 0;
    if (!argument) return;
    char text[kCommandTextSize];
    std::snprintf(text, sizeof text, "%s", argument);
    LowerCase(text);
    if (GameActionDefs.count >= kActionCapacity) {
        RefuseDefinitionBlock("Too many game actions: %s", text);
        return;
    }
    // A game action takes only a name from its header; any "(sector:group)" is ignored.
    GameActionDef& def = GameActionDefs.records[GameActionDefs.count];
    ReadHeaderName(text, def.name, sizeof def.name);
    def.flags = 0;
    def.sectionCount = 0;
    def.sections.count = 0;
    OpenDefinitionBlock(kBlockGameAction, GameActionDefs.count);
}

void ParseActionLine(const char* word, const char* rest) {
    Action& action = Actions.records[DefinitionBlock.record];
    // At the final brace the action's saved variables are collected before the count makes the
    // record live.
    if (ParseSectionLine(word, rest, action.name, action.sectionCount, action.sections, action.flags, true)) {
        CollectActionSavedVars(action);
        ++Actions.count;
        CloseDefinitionBlock();
    }
}

void ParseGameActionLine(const char* word, const char* rest) {
    GameActionDef& def = GameActionDefs.records[DefinitionBlock.record];
    if (ParseSectionLine(word, rest, def.name, def.sectionCount, def.sections, def.flags, false)) {
        ++GameActionDefs.count;
        CloseDefinitionBlock();
    }
}

void AppendSection(ActionSectionArray& array, const ActionSection& section) {
    // The capacity starts at 4 and then doubles (4, 8, 16, ...), with the existing sections copied
    // across.
    if (array.count >= array.capacity) ResizeSectionArray(array, array.capacity > 0 ? array.capacity * 2 : 4, true);
    array.data[array.count++] = section;
}

void ResizeSectionArray(ActionSectionArray& array, int32_t capacity, bool copy) {
    auto* data = static_cast<ActionSection*>(
        AllocOrHalt(EngineMemory, sizeof(ActionSection) * static_cast<size_t>(capacity)));
    // When copying, min(count, capacity) sections are kept, so 10 sections resized to 8 keep 8;
    // without copying, the array comes back empty at the new capacity.
    const int32_t kept = copy ? (array.count < capacity ? array.count : capacity) : 0;
    if (array.data && kept > 0) std::memcpy(data, array.data, sizeof(ActionSection) * static_cast<size_t>(kept));
    MemFree(EngineMemory, array.data);
    array.data = data;
    array.capacity = capacity;
    array.count = kept;
}

void FreeSectionArray(ActionSectionArray& array) {
    MemFree(EngineMemory, array.data);
    // Zeroing leaves data null and capacity and count at 0, so the next AppendSection allocates
    // afresh.
    array = {};
}

namespace {

template <typename Table>
void ClearUsedRecords(Table& table) {
    // count + 1 covers the slot a Begin function may have filled without making it live: with
    // count 3, records 0 to 3 are cleared, capped at the table size.
    const int32_t used = std::min(table.count + 1, int32_t(std::size(table.records)));
    for (int32_t i = 0; i < used; ++i) {
        FreeSectionArray(table.records[i].sections);
        std::memset(&table.records[i], 0, sizeof table.records[i]);
    }
    table.count = 0;
}

} // namespace

// Every writer adds the record at `count` or changes one below it, and a fresh program's
// tables are zero, so the records past the one after the last in use are zero already:
// clearing only up to there spares writing (and on an area's first load, faulting in) the
// rest of both tables, about 24 MB.
void ClearActionTables() { ClearUsedActionRecords(); }

void ClearEveryActionRecord() {
    // Raises the generation, frees the sections of every slot in both tables, then zeros both
    // whole tables.
    ++ActionLoop.tableGeneration;
    for (Action& action : Actions.records) FreeSectionArray(action.sections);
    for (GameActionDef& def : GameActionDefs.records) FreeSectionArray(def.sections);
    std::memset(&Actions, 0, sizeof Actions);
    std::memset(&GameActionDefs, 0, sizeof GameActionDefs);
}

void ClearUsedActionRecords() {
    // The same generation bump, but only the used slots of each table, plus the one after them,
    // are cleared.
    ++ActionLoop.tableGeneration;
    ClearUsedRecords(Actions);
    ClearUsedRecords(GameActionDefs);
}
