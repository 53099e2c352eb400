/*
 * Turns script lines into ScriptInstruction records and owns the procedure and shader tables.
 * CompileProcedureLine receives each line of a procedure block. Braces append block lines together
 * with their depth, labels are remembered under the next line number, and other lines go through
 * CompileScriptLine into CompileScratch. The closing brace that returns to depth 0 resolves
 * goto/loop targets and "if" skip counts, then calls StoreProcedure. Line arrays released while a
 * procedure runs are parked and freed later. ScriptLineGeneration rises whenever line arrays are
 * reset or retired, or their caches are cleared.
 */
#include "script/procedure_compiler.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "script/definition_blocks.h"
#include "script/procedure_compiler_local.h"
#include "script/procedure_runner.h"
#include "script/procedure_runner_local.h"
#include "script/script_vars.h"
#include "script/script_vars_local.h"

ProcedureTable Procedures;
ShaderTable Shaders;
// Work buffer of kCompileLineCapacity lines. ResetProcedures allocates it on its first call and
// keeps it afterwards; Compiler.work.lineCount counts the lines filled.
ScriptInstruction* CompileScratch = nullptr;
CompileState Compiler;
// Increased on every reset, retirement or cache clear of line arrays, so a changed value means
// line pointers taken earlier may no longer be current.
uint32_t ScriptLineGeneration = 0;

namespace {

struct Keyword {
    const char* word;
    uint32_t opcode;
};

// Every keyword compiles to exactly one opcode; the lookup is exact, so order is free.
constexpr Keyword kKeywords[] = {
    {"if", 187}, {"case", 180}, {"goto", 181}, {"loop", 182}, {"exit", 188}, {"return", 188},
    {"done", 189}, {"debug", 90}, {"call", 191}, {"_call", 192}, {"command", 190},
    {"pushp", 193}, {"popp", 194}, {"self.lock", 197}, {"push", 195}, {"pop", 196},
    {"get_value", 170}, {"set_value", 171}, {"get_objectdata", 172}, {"set_objectdata", 173},
    {"str", 163}, {"stri", 163}, {"strf", 164}, {"strs", 165}, {"str_ptr", 167},
    {"get_str", 167}, {"set_str", 168}, {"texture", 1}, {"detailtexture", 1},
    {"simpletexture", 3}, {"track", 6}, {"model", 4}, {"wav", 5}, {"path", 7},
    {"tanimation", 14}, {"trackphase", 76}, {"tracktime", 77}, {"color_lightmap", 20},
    {"color_rgba", 21}, {"color", 22}, {"color_r", 23}, {"color_g", 24}, {"color_b", 25},
    {"alpha", 26}, {"2dscale", 27}, {"get_id", 28}, {"color_world", 29}, {"time_local", 30},
    {"time_global", 31}, {"depth_write", 11}, {"alpha_testvalue", 15}, {"fog", 12},
    {"max_z", 16}, {"depth_test", 32}, {"video_write", 10}, {"depth_bias", 13},
    {"fog_sphere", 17}, {"fog_planepos", 18}, {"fog_planen", 19}, {"calc_normals", 40},
    {"calc_envmap", 41}, {"calc_envmapx", 41}, {"calc_envmapz", 42}, {"calc_envmapy", 43},
    {"calc_phong", 44}, {"calc_reflection", 50}, {"calc_reflection45", 51},
    {"calc_reflection2", 52}, {"calc_ground_color", 78}, {"dup_mapping", 45},
    {"calc_skymapping", 70}, {"calc_skymapping_grad", 71}, {"render_skyplane", 72},
    {"model_damage", 79}, {"tc_scroll", 46}, {"tc_scrolladd", 47}, {"tc_scale", 48},
    {"tc_rotate", 49}, {"render_model", 63}, {"render_effects", 64}, {"render_sprite", 65},
    {"render_2dobject", 66}, {"render_skysphere", 73}, {"render_skybox", 74},
    {"render_sun", 75}, {"render", 62}, {"effect", 82}, {"vs_param_worldviewproj", 91},
    {"vs_param_camera", 92}, {"vs_param_worldviewti", 95}, {"vs_param_enumlights", 97},
    {"vs_param_worldview", 98}, {"vs_param_scroll", 99}, {"vs_param_worldviewprojti", 93},
    {"vs_param_worldti", 94}, {"vs_param_float4", 96}, {"blend_replace", 1148},
    {"blend_add", 1149}, {"blend_lightmap", 1150}, {"blend_detail", 1151},
    {"blend_none", 1152}, {"blend_add1", 1153}, {"blend_withfactor", 1158},
    {"blend_setfactor", 1159}, {"sin", 101}, {"triangle", 102}, {"sawtooth", 103},
    {"srand", 104}, {"rand", 105}, {"minmax", 108}, {"ceil", 106}, {"2drect", 152},
    {"tx_mapping", 159}, {"textsize", 153}, {"textsize_abs", 154}, {"text_align", 155},
    {"printtext", 156}, {"printtextshadow", 157}, {"printnumbers", 158}, {"render_pic", 160},
    {"render_guimap", 161}, {"lifetime", 200}, {"2dsize", 201}, {"angle_alpha", 205},
    {"angle_beta", 206}, {"angle_gamma", 207}, {"speed.x", 211}, {"speed.y", 212},
    {"speed.z", 213}, {"pos.x", 216}, {"pos.y", 217}, {"pos.z", 218}, {"aspeed.alpha", 221},
    {"aspeed.beta", 222}, {"aspeed.gamma", 223}, {"xsize", 202}, {"ysize", 203},
    {"zsize", 204}, {"speed", 210}, {"pos", 215}, {"box", 219}, {"direction", 220},
    {"addbasespeed", 209}, {"mergable", 61}, {"sortdepend", 80}, {"alwaysrender", 81},
    {"radius", 301}, {"in_time", 302}, {"out_time", 303}, {"directionx", 306},
    {"directiony", 307}, {"directionz", 308}, {"ontime", 304}, {"intime", 305},
    {"physic_create", 310}, {"physic_apply", 311}, {"physic_throw", 312}, {"frequency", 1001},
    {"create_light", 1002}, {"create_game", 1004}, {"create_gfx", 1003},
    {"create_voice", 1005}, {"create_localvoice", 1006}, {"stop_voice", 1007},
    {"audio_setextdata", 1010}, {"audio_setambient", 1011}, {"attach_damagemodel", 1008},
    {"gravitation", 1022}, {"windx", 1140}, {"windz", 1141}, {"useprescale", 1146},
    {"attach_bodypart", 1009}, {"attach_damagemodel0", 3000}, {"check_collision", 1023},
    {"check_collisionm", 1024}, {"check_waterhit", 1025}, {"radial_damage", 1021},
    {"reflect", 1030}, {"subdivideglass", 1031}, {"description", 3001},
    {"description_wav", 3002}, {"modelobj", 1143}, {"importobjpos", 1144},
    {"useprerotate", 1145}, {"$postrender", 1099}, {"$postwaterrender", 1099},
};

// Line arrays retired while procedures run; freed when the outermost run returns.
std::vector<ScriptInstruction*> gRetiredLines;

// Linear scan with an exact, case-sensitive compare, so callers must pass the word already
// lower-cased. Several words share one opcode: "exit" and "return" both give 188. No match gives
// kOpNone.
uint32_t FindKeyword(const char* word) {
    for (const Keyword& keyword : kKeywords)
        if (std::strcmp(keyword.word, word) == 0) return keyword.opcode;
    return kOpNone;
}

// Both "call" and "_call" take the argument path in CompileScriptLine and CompileProcedureLine.
bool IsCall(uint32_t opcode) { return opcode == kOpCall || opcode == kOpCallBuiltin; }

// Assignment target, chosen in this order: "*local", "*variable", local, numeric variable,
// string variable. A local hides a global of the same name.
void CompileAssignment(const char* word, ScriptInstruction& out) {
    // The procedure being compiled supplies the local names. A "*" target that names neither a
    // local nor a numeric variable falls through to the plain lookups with its star kept.
    const ScriptProcedure& work = Compiler.work;
    if (word[0] == '*') {
        // For both lookups, 0 means no match.
        if (const int32_t slot = FindProcedureParam(work, word + 1); slot != 0) {
            out.opcode = kOpAssignLocalIndirect;
            SetOperandInt(out, 2, slot);
            return;
        }
        if (const int32_t index = GetVarIndex(word + 1); index != 0) {
            out.opcode = kOpAssignVarIndirect;
            SetOperandInt(out, 2, index);
            return;
        }
    }
    // When nothing matches, the opcode stays kOpNone from FindKeyword, and CompileProcedureLine
    // reports that as an error.
    if (const int32_t slot = FindProcedureParam(work, word); slot != 0) {
        out.opcode = kOpAssignLocal;
        SetOperandInt(out, 2, slot);
    } else if (const int32_t index = GetVarIndex(word); index != 0) {
        out.opcode = kOpAssignVar;
        SetOperandInt(out, 2, index);
    } else if (const int32_t index = GetStrVarIndex(word); index != 0) {
        out.opcode = kOpAssignString;
        SetOperandInt(out, 2, index);
    }
}

// The operand text: lower-cased unless it holds a double quote, which marks a literal that
// keeps its case and loses one quote at its end and one at its start.
void StoreOperandText(const char* rest, ScriptInstruction& out) {
    // A text of kLineTextLimit characters or more is not copied: copy stays empty, and the line
    // stores an empty text.
    char copy[kLineTextLimit];
    copy[0] = '\0';
    if (std::strlen(rest) < static_cast<size_t>(kLineTextLimit)) {
        std::memcpy(copy, rest, std::strlen(rest) + 1);
        if (!std::strchr(copy, '"')) {
            LowerCase(copy);
        } else {
            out.flags |= kLineTextLiteral;
            size_t length = std::strlen(copy);
            // Example: "Hello" with its quotes has length 7. The trailing quote is cut, leaving
            // length 6, and the memmove of 6 bytes from copy + 1 shifts Hello and its terminator
            // left. A quote only in the middle still marks a literal but strips nothing.
            if (length > 0 && copy[length - 1] == '"') copy[--length] = '\0';
            if (copy[0] == '"') std::memmove(copy, copy + 1, length);
        }
    }
    // text and sourceText share one stored copy; ResetFirstUseCaches restores text from sourceText
    // after a runner replaced it.
    out.text = out.sourceText = StoreScriptText(copy);
}

// "call name(a, b)": the stored text becomes the bare name; the arguments go to the
// argument table. Arguments hold no blanks, commas or parentheses; empty ones are skipped.
void ReadCallArguments(const char* rest, ScriptInstruction& out) {
    // Cuts the stored copy at the first "(" and drops blanks before it, leaving the bare
    // lower-cased name.
    char* text = const_cast<char*>(out.text);  // the copy this line just stored
    if (char* paren = std::strchr(text, '(')) {
        while (paren > text && paren[-1] == ' ') --paren;
        *paren = '\0';
    }
    // Arguments are read from rest, not from the lower-cased copy, so they keep their case.
    // Example "name(a, b)": the scan stops at "(" and steps past it, reads "a" up to the comma,
    // skips ", ", reads "b" up to ")" and stops. Beyond kCallArgCount, further arguments are
    // dropped.
    const char* p = rest;
    while (*p && *p != ' ' && *p != '(') ++p;
    if (*p) ++p;
    while (*p) {
        while (*p == ' ' || *p == ',' || *p == '(') ++p;
        const char* begin = p;
        while (*p && *p != ' ' && *p != ',' && *p != ')') ++p;
        if (p > begin && Compiler.callArgCount < kCallArgCount) {
            CopySpanTrimBlanks(Compiler.callArgs[Compiler.callArgCount], kCallArgSize, begin, p);
            ++Compiler.callArgCount;
        }
        // A ")" ends the list; anything after it is ignored.
        if (*p == ')' || !*p) break;
    }
}

// Up to four comma-separated numbers; a field without a number reads 0.
void ReadOperandNumbers(const char* rest, ScriptInstruction& out) {
    // Each field is read from its start with ReadLeadingFloat, then the scan moves past the next
    // run of commas. For "0.5,2", operands 0 and 1 get 0.5 and 2, and operands 2 and 3 keep the
    // zero CompileScriptLine filled in.
    const char* p = rest;
    for (int k = 0; k < 4 && *p; ++k) {
        out.operand[k] = ReadLeadingFloat(p);
        p = std::strchr(p, ',');
        if (!p) break;
        while (*p == ',') ++p;
    }
}

// Records the line's block depth at the same index in Compiler.lineDepth, which ResolveScriptIfs
// uses to find an if's matching close. At capacity it calls AbnormalHalt and appends nothing.
void AppendLine(const ScriptInstruction& line, int32_t depth) {
    ScriptProcedure& work = Compiler.work;
    if (work.lineCount >= kCompileLineCapacity) {
        AbnormalHalt("Script is too long.");
        return;
    }
    CompileScratch[work.lineCount] = line;
    Compiler.lineDepth[work.lineCount] = depth;
    ++work.lineCount;
}

void AppendBrace(uint32_t opcode, int32_t depth) {
    ScriptInstruction line{};
    line.opcode = opcode;
    AppendLine(line, depth);
}

// A label is filed under the number of the next line to be appended, so a jump to it lands on the
// line after it. A second label before the same line overwrites the first. The name is lower-cased
// to match the lower-cased operand texts.
void SetLabel(const char* name) {
    const int32_t line = Compiler.work.lineCount;
    if (line >= kCompileLineCapacity) return;
    CopyCut(Compiler.labels[line], kLabelSize, name);
    LowerCase(Compiler.labels[line]);
}

// Each header parameter becomes "name = paramN" compiled through the console, so it reaches
// this block as an ordinary assignment line.
void DefineParameters() {
    // The list is copied and cleared before any generated line runs, so it is used only once.
    char list[kParamListSize];
    CopyCut(list, sizeof list, Compiler.paramList);
    Compiler.paramList[0] = '\0';
    int32_t position = 0;
    const char* p = list;
    while (true) {
        const char* comma = std::strchr(p, ',');
        const char* end = comma ? comma : p + std::strlen(p);
        // position counts every comma-separated field, empty ones included: for "a,,b", a becomes
        // param1 and b becomes param3.
        ++position;
        char name[kLocalNameSize];
        CopySpanTrimBlanks(name, sizeof name, p, end);
        if (name[0]) {
            char line[kLocalNameSize + 32];
            std::snprintf(line, sizeof line, "%s = param%d", name, position);
            ExecuteCommandLine(line, 0);
        }
        if (!comma) break;
        p = comma + 1;
    }
}

// Wraps a call that has arguments in a block of its own: open, push-params, one paramN assignment
// per argument, the call, close. The block lines sit at the current depth and the inner lines one
// deeper, as braces in the source would give.
void CompileCallExpansion(const ScriptInstruction& call) {
    const int32_t depth = Compiler.depth;
    AppendBrace(kOpBlockOpen, depth);
    AppendBrace(kOpPushParams, depth + 1);
    char args[kCallArgCount][kCallArgSize];
    const int32_t argCount = Compiler.callArgCount;
    std::memcpy(args, Compiler.callArgs, sizeof args);
    for (int32_t i = 0; i < argCount; ++i) {
        char target[16];
        std::snprintf(target, sizeof target, "param%d", i + 1);
        ScriptInstruction assign{};
        // Compiled as a line whose word is "paramN", so the target resolves through
        // CompileAssignment and the argument becomes its operand text.
        CompileScriptLine(target, args[i], assign);
        AppendLine(assign, depth + 1);
    }
    AppendLine(call, depth + 1);
    AppendBrace(kOpBlockClose, depth);
}

// Labels first, then if skip counts, both over CompileScratch, before StoreProcedure takes the
// lines. Resolving labels also empties the label table for the next procedure.
void FinishProcedure() {
    ResolveScriptLabels();
    ResolveScriptIfs();
    StoreProcedure();
}

} // namespace

// An integer index rides in a float operand as its exact bit pattern rather than through a numeric
// conversion, so 5 reads back as 5.
int32_t OperandInt(const ScriptInstruction& line, int k) { return std::bit_cast<int32_t>(line.operand[k]); }
void SetOperandInt(ScriptInstruction& line, int k, int32_t value) { line.operand[k] = std::bit_cast<float>(value); }
const char* LineText(const ScriptInstruction& line) { return line.text ? line.text : ""; }

// Frees every line array, the retired ones included, and zeroes both tables and the compiler
// state. Procedure numbering restarts at 1 because 0 means none; shader numbering restarts at 0.
void ResetProcedures() {
    ++ScriptLineGeneration;
    FreeRetiredLines();
    for (ScriptProcedure& procedure : Procedures.records) MemFree(EngineMemory, procedure.lines);
    for (ScriptProcedure& shader : Shaders.records) MemFree(EngineMemory, shader.lines);
    std::memset(&Procedures, 0, sizeof Procedures);
    std::memset(&Shaders, 0, sizeof Shaders);
    Procedures.count = 1;
    Shaders.count = 0;
    std::memset(&Compiler, 0, sizeof Compiler);
    if (!CompileScratch)
        CompileScratch = static_cast<ScriptInstruction*>(
            AllocOrHalt(EngineMemory, sizeof(ScriptInstruction) * kCompileLineCapacity));
}

// The word is lower-cased, cut to kCommandTextSize, and looked up as a keyword; failing that, it
// is tried as an assignment target. With a rest, the operand text is stored. Calls containing "("
// then read their arguments, and keywords read up to four numbers; assignments keep only the text.
void CompileScriptLine(const char* word, const char* rest, ScriptInstruction& out) {
    out = ScriptInstruction{};
    char lower[kCommandTextSize];
    CopyCut(lower, sizeof lower, word);
    LowerCase(lower);
    out.opcode = FindKeyword(lower);
    const bool keyword = out.opcode != kOpNone;
    if (!keyword) CompileAssignment(lower, out);
    // Cleared for every call line, so a call without parentheses ends with 0 arguments and is
    // appended as a plain line.
    if (IsCall(out.opcode)) Compiler.callArgCount = 0;
    if (!rest) return;
    StoreOperandText(rest, out);
    if (IsCall(out.opcode)) {
        if (std::strchr(rest, '(')) ReadCallArguments(rest, out);
    } else if (keyword) {
        ReadOperandNumbers(rest, out);
    }
}

void CompileProcedureLine(const char* word, const char* rest) {
    ScriptProcedure& work = Compiler.work;
    // The open brace is appended at the outer depth before the depth rises. At depth 1, the
    // pending header parameters become assignment lines inside the body.
    if (word[0] == '{') {
        AppendBrace(kOpBlockOpen, Compiler.depth);
        ++Compiler.depth;
        if (Compiler.depth == 1 && Compiler.paramList[0]) DefineParameters();
        return;
    }
    if (word[0] == '}') {
        // A close lowers the depth and is appended at the new one; only the close that returns to
        // depth 0 ends the procedure. A stray "}" at depth 0 finishes it too, with no brace
        // appended.
        if (Compiler.depth > 0) {
            --Compiler.depth;
            AppendBrace(kOpBlockClose, Compiler.depth);
            if (Compiler.depth > 0) return;
        }
        FinishProcedure();
        return;
    }
    // Lines starting with "/" compile to nothing.
    if (word[0] == '/') return;
    if (word[0] == ':') {
        SetLabel(word + 1);
        return;
    }
    // Both ":name" and "name:" label the next line. The format copies the word without its colon,
    // cut to kLabelSize − 1 characters.
    if (const size_t length = std::strlen(word); length > 0 && word[length - 1] == ':') {
        char name[kLabelSize];
        std::snprintf(name, sizeof name, "%.*s", static_cast<int>(length - 1), word);
        SetLabel(name);
        return;
    }
    ScriptInstruction line{};
    CompileScriptLine(word, rest, line);
    // An unknown line is logged and beeped, and compiling goes on without it.
    if (line.opcode == kOpNone) {
        printlogef("Error in procedure '%s', line: %s\n", work.name, LatestCommandText);
        ErrorBeep();
        return;
    }
    if (IsCall(line.opcode) && Compiler.callArgCount > 0) {
        CompileCallExpansion(line);
        return;
    }
    AppendLine(line, Compiler.depth);
}

// Takes the next local slot. The name is the text before "=", or the whole text, lower-cased and
// trimmed; the value is the number after "=", or 0 without one. Example: "Speed = 2.5" names the
// slot "speed" and holds 2.5.
void AddLocalVar(const char* text) {
    ScriptProcedure& work = Compiler.work;
    if (!text) return;
    if (work.localCount >= kLocalLimit) {
        AbnormalHalt("Too many local vars in script.\n");
        return;
    }
    char copy[kCommandTextSize];
    CopyCut(copy, sizeof copy, text);
    LowerCase(copy);
    const char* equals = std::strchr(copy, '=');
    const int32_t slot = ++work.localCount;
    CopySpanTrimBlanks(work.localNames[slot], kLocalNameSize, copy, equals ? equals : copy + std::strlen(copy));
    work.locals[slot] = equals ? ReadLeadingFloat(equals + 1) : 0.0f;
    // Inside the body a declaration with a value also assigns it each time the line runs.
    if (equals && Compiler.depth > 0) ExecuteCommand(copy, 0);
}

// Searches slots 1 to localCount, never past the array; 0 means no local of that name. The compare
// is exact, so names must arrive lower-cased like the stored ones.
int32_t FindProcedureParam(const ScriptProcedure& procedure, const char* name) {
    for (int32_t slot = 1; slot <= procedure.localCount && slot < kLocalSlots; ++slot)
        if (std::strcmp(procedure.localNames[slot], name) == 0) return slot;
    return 0;
}

// Each goto or loop gets, in cache, the index of the line its label names, or -1 with a logged
// error. An empty operand never searches. The search includes index count, so a label after the
// last line is a valid target.
void ResolveScriptLabels() {
    const int32_t count = Compiler.work.lineCount;
    for (int32_t i = 0; i < count; ++i) {
        ScriptInstruction& line = CompileScratch[i];
        if (line.opcode != kOpGoto && line.opcode != kOpLoop) continue;
        const char* label = LineText(line);
        line.cache = -1;
        for (int32_t n = 0; label[0] && n <= count && n < kCompileLineCapacity; ++n) {
            if (std::strcmp(Compiler.labels[n], label) == 0) {
                line.cache = n;
                break;
            }
        }
        if (line.cache < 0) {
            printlogef("Error compile script %s, label '%s' not found.", CurrentCfgFileName, label);
            ErrorBeep();
        }
    }
    std::memset(Compiler.labels, 0, sizeof Compiler.labels);
}

// cache2 is 1 when the next line is not a block open. Otherwise it is the distance to the close at
// the if's own depth: an if at 4 with "{" at 5 and its "}" at 8 gives 8 − 5 = 3. Without a
// matching close, j stops at count.
void ResolveScriptIfs() {
    const int32_t count = Compiler.work.lineCount;
    for (int32_t i = 0; i < count; ++i) {
        ScriptInstruction& line = CompileScratch[i];
        if (line.opcode != kOpIf) continue;
        if (i + 1 >= count || CompileScratch[i + 1].opcode != kOpBlockOpen) {
            line.cache2 = 1;
            continue;
        }
        int32_t j = i + 1;
        while (j < count && !(CompileScratch[j].opcode == kOpBlockClose && Compiler.lineDepth[j] == Compiler.lineDepth[i]))
            ++j;
        line.cache2 = j - (i + 1);
    }
    // An "if" whose statement is another "if" skips that one's statement too.
    for (int32_t i = count - 2; i >= 0; --i) {
        // Walking backwards lets chains add up: in "if; if; x", the inner if keeps 1 and the outer
        // becomes 2.
        ScriptInstruction& line = CompileScratch[i];
        if (line.opcode == kOpIf && line.cache2 == 1 && CompileScratch[i + 1].opcode == kOpIf)
            line.cache2 = CompileScratch[i + 1].cache2 + 1;
    }
}

// While any procedure runs, the array may still be in use, so it waits in gRetiredLines; otherwise
// it is freed at once. A null array only bumps the generation.
void RetireLines(ScriptInstruction* lines) {
    ++ScriptLineGeneration;  // the record that held them gets new lines or none
    if (!lines) return;
    if (ProcedureRunDepth() > 0)
        gRetiredLines.push_back(lines);
    else
        MemFree(EngineMemory, lines);
}

void FreeRetiredLines() {
    for (ScriptInstruction* lines : gRetiredLines) MemFree(EngineMemory, lines);
    gRetiredLines.clear();
    gRetiredLines.shrink_to_fit();
}

// Clears what runners cached on first run but keeps what the compiler resolved: goto/loop targets
// in cache and if skip counts in cache2. A line marked kLineCompiled gets its source text back.
void ResetFirstUseCaches(ScriptProcedure& procedure) {
    ++ScriptLineGeneration;
    for (int32_t i = 0; procedure.lines && i < procedure.lineCount; ++i) {
        ScriptInstruction& line = procedure.lines[i];
        if (line.opcode != kOpGoto && line.opcode != kOpLoop) line.cache = 0;
        if (line.opcode != kOpIf) line.cache2 = 0;
        if (line.flags & kLineCompiled) {
            line.text = line.sourceText;
            line.flags &= ~kLineCompiled;
        }
    }
}

// Counts are clamped to the first valid numbers, 1 and 0, so procedure 0 is never released. Every
// record up to capacity is retired and zeroed, not only those below count. Example: procedureCount
// 40 with count 55 releases 40 onward and sets count to 40; with count 30, count stays 30.
void ReleaseProceduresFrom(int32_t procedureCount, int32_t shaderCount) {
    ++ScriptLineGeneration;
    if (procedureCount < 1) procedureCount = 1;
    if (shaderCount < 0) shaderCount = 0;
    for (int32_t i = procedureCount; i < kProcedureCapacity; ++i) {
        ScriptProcedure& procedure = Procedures.records[i];
        RetireLines(procedure.lines);
        std::memset(&procedure, 0, sizeof procedure);
    }
    for (int32_t i = shaderCount; i < kShaderCapacity; ++i) {
        ScriptProcedure& shader = Shaders.records[i];
        RetireLines(shader.lines);
        std::memset(&shader, 0, sizeof shader);
    }
    if (Procedures.count > procedureCount) Procedures.count = procedureCount;
    if (Shaders.count > shaderCount) Shaders.count = shaderCount;
    for (int32_t i = 1; i < Procedures.count; ++i) ResetFirstUseCaches(Procedures.records[i]);
    for (int32_t i = 0; i < Shaders.count; ++i) ResetFirstUseCaches(Shaders.records[i]);
}
