// Compiled script procedures and shader command lists, and the line compiler that fills them.
//
// A "procedure" block compiles each line as it arrives into fixed-size ScriptInstruction
// records in the work buffer CompileScratch; the closing brace resolves labels and "if" skip
// counts and the definition block stores the lines into the procedure's record. Shader
// lists are compiled line by line by the same CompileScriptLine. The compiler stores opcodes,
// operand texts and the numbers it can read; names, expressions and resources are resolved
// by the runners on a line's first run and cached in the line. Main thread only.
#pragma once

#include <cstdint>

// Opcodes the compiler emits beside the keyword table (procedure_compiler.cpp).
enum ScriptOpcode : uint32_t {
    kOpNone = 0,
    kOpTexture = 1,
    kOpSimpleTexture = 3,
    kOpModel = 4,
    kOpWav = 5,
    kOpTrack = 6,
    kOpPath = 7,
    kOpBlockOpen = 8,
    kOpBlockClose = 9,
    kOpDepthWrite = 11,
    kOpTAnimation = 14,
    kOpAlphaTestValue = 15,
    kOpColorLightmap = 20,
    kOpColorRgba = 21,
    kOpColor = 22,
    kOpColorR = 23,
    kOpColorG = 24,
    kOpColorB = 25,
    kOpAlpha = 26,
    kOpRenderEffects = 64,
    kOpDebug = 90,
    kOpSin = 101,
    kOpTriangle = 102,
    kOpSawtooth = 103,
    kOpSRand = 104,
    kOpRand = 105,
    kOpCeil = 106,
    kOpMinMax = 108,
    kOpAssignVar = 111,          // operand 3: numeric variable index
    kOpAssignVarIndirect = 112,  // operand 3: numeric variable holding the target's index
    kOpAssignString = 113,       // operand 3: string variable index
    kOpAssignLocal = 114,        // operand 3: local slot
    kOpAssignLocalIndirect = 115,  // operand 3: local slot holding the target's index
    kOp2dRect = 152,
    kOpTextSize = 153,
    kOpTextSizeAbs = 154,
    kOpTextAlign = 155,
    kOpPrintText = 156,
    kOpPrintTextShadow = 157,
    kOpPrintNumbers = 158,
    kOpTxMapping = 159,
    kOpRenderPic = 160,
    kOpRenderGuiMap = 161,
    kOpStr = 163,
    kOpStrF = 164,
    kOpStrS = 165,
    kOpGetStr = 167,
    kOpSetStr = 168,
    kOpGetValue = 170,
    kOpSetValue = 171,
    kOpGetObjectData = 172,
    kOpSetObjectData = 173,
    kOpCase = 180,
    kOpGoto = 181,
    kOpLoop = 182,
    kOpIf = 187,
    kOpExit = 188,
    kOpDone = 189,
    kOpCommand = 190,
    kOpCall = 191,
    kOpCallBuiltin = 192,
    kOpPushParams = 193,
    kOpPopParams = 194,
    kOpPush = 195,
    kOpPop = 196,
    kOpSelfLock = 197,
    kOpCreateGfx = 1003,
    kOpCreateVoice = 1005,
    kOpAudioSetExtData = 1010,
    kOpAudioSetAmbient = 1011,
    kOpShaderSectionMark = 1099,  // "$postrender", "$postwaterrender"
    kOpBlendReplace = 1148,
    kOpBlendAdd = 1149,
    kOpBlendLightmap = 1150,
    kOpBlendDetail = 1151,
};

// One compiled line. The compiler zero-fills it. Texts live in ScriptStringBuffer.
struct ScriptInstruction {
    uint32_t opcode;
    // "goto"/"loop": target line (-1: label missing). Runners cache a resource slot,
    // procedure index, variable index or compiled-operation count here on first run.
    int32_t cache;
    // "if": lines to skip when false. Runners cache the text operand's variable index here.
    int32_t cache2;
    // Up to four numbers read from the operand text. Assignments keep the target index as
    // an int32 bit pattern in operand 3 (OperandInt / SetOperandInt).
    float operand[4];
    uint32_t flags;          // kLineTextLiteral, kLineCompiled, kLineTemporary (_local.h)
    const char* text;        // the operand text, or the compiled operations; null when none
    const char* sourceText;  // the operand text as compiled; kept
    uint16_t varOperand[4];  // filled by the action language only
};
static_assert(sizeof(ScriptInstruction) == 56);

// The operand text, "" when the line has none.
const char* LineText(const ScriptInstruction& line);

constexpr int kProcedureNameSize = 64;
constexpr int kLocalSlots = 10;  // slot 0 never used
constexpr int kLocalNameSize = 32;
constexpr int kShaderEffectSlots = 8;

constexpr uint32_t kProcedureLocked = 16;  // "p.lock" / "s.lock"
constexpr uint32_t kShaderPostRender = 1;
constexpr uint32_t kShaderPostWaterRender = 2;
constexpr uint32_t kShaderMirror = 4;
constexpr uint32_t kShaderMirrorSky = 8;

// One procedure or one shader command list. Locals are shared by every activation.
struct ScriptProcedure {
    char name[kProcedureNameSize];  // lower case
    float locals[kLocalSlots];
    char localNames[kLocalSlots][kLocalNameSize];
    int32_t localCount;  // slots 1..localCount
    int32_t lineCount;
    uint32_t flags;
    int32_t effectLineCount;  // shader lists: "render_effects" lines
    void* effects[kShaderEffectSlots];  // shader lists: the renderer's effects
    int32_t effectCount;
    ScriptInstruction* lines;  // EngineMemory block, or null
};

constexpr int kProcedureCapacity = 2048;
constexpr int kShaderCapacity = 256;

// Procedures are numbered from 1 (0 means none); `count` is the next free number.
struct ProcedureTable {
    ScriptProcedure records[kProcedureCapacity];
    int32_t count;
};
// Shader lists are numbered from 0; `count` is the next free record.
struct ShaderTable {
    ScriptProcedure records[kShaderCapacity];
    int32_t count;
};
extern ProcedureTable Procedures;
extern ShaderTable Shaders;

// Fills `out` from one line (first word and the rest after the console's split; `rest`
// null when none). Opcode 0 when the line is neither a keyword nor a variable.
void CompileScriptLine(const char* word, const char* rest, ScriptInstruction& out);
// Area release: frees the lines of procedures numbered `procedureCount` and above and of
// shader lists from `shaderCount` on, restores both counts and clears the first-use caches
// of the lines that stay (compiled expressions, conditions, resolved names and slots), since
// the indexes they hold may belong to the released area.
void ReleaseProceduresFrom(int32_t procedureCount, int32_t shaderCount);
