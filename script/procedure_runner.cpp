/*
 * Runs compiled script procedures. RunProcedure saves the caller's state in an activation frame
 * and resets the 2D rectangle and texture-mapping variables. It then walks the procedure's decoded
 * steps through a table of computed-goto handlers. Any line without a decoded form goes to
 * RunCompiledLine, which runs the shared operations and then RunLine for this runner's own opcodes
 * (textures, colour, text drawing, string formatting, calls, parameter saving, the float stack).
 * ScriptColour, FStack, CurrentProcedure and the run depth are shared by nested runs. Line arrays
 * retired during a run are freed when the outermost run returns.
 */
#include "script/procedure_runner.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "audio/audio.h"
#include "core/core.h"
#include "render/render.h"
#include "script/builtins.h"
#include "script/decoded_lines_local.h"
#include "script/engine_vars.h"
#include "script/engine_vars_local.h"
#include "script/expression_eval.h"
#include "script/procedure_compiler_local.h"
#include "script/procedure_runner_local.h"
#include "script/runner_common.h"
#include "script/runner_services.h"
#include "script/script_vars.h"
#include "script/script_vars_local.h"
#include "sim/sim.h"

// The colour that colour lines set and drawing lines read through ScriptColourArgb. It carries
// over between runs; a run resets only its lightmap flag.
ScriptColourRecord ScriptColour;
// The float stack of the push and pop lines. Push raises top before storing, so slot 0 is never
// written and top counts the pushed values.
FloatStack FStack;
// The record being run, restored to the caller's when a run returns. It points at record 0 when no
// procedure is running.
ScriptProcedure* CurrentProcedure = &Procedures.records[0];

namespace {

// Nesting count of RunProcedure, kept below kProcedureCallDepthLimit. Falling back to zero frees
// the retired line arrays.
int32_t gRunDepth = 0;

// Number of parameter variables, param1 through param1 + 7, that push_params saves and pop_params
// restores.
constexpr int kParamCount = 8;

// State of one activation; nested runs have their own.
struct ActivationFrame {
    // The caller's CurrentProcedure, put back when this run finishes.
    ScriptProcedure* savedCurrent;
    // Copy of the parameter variables taken by push_params. While paramsPending is set, each call
    // restores it once the callee returns, so the callee's writes to the parameters do not reach
    // this procedure.
    float savedParams[kParamCount];
    bool paramsPending = false;
    // Text cell size in pixels. DrawText and DrawNumbers pack it as height << 8 plus width.
    int32_t textWidth = 16;
    int32_t textHeight = 16;
    // For example, 2 shifts the text left by half its width, centring it on the rectangle's x.
    int32_t textAlign = 0;  // divisor of the text's width, 0: none
    // Set when this run changed the blend mode or depth writing, so that finishing restores alpha
    // blending and depth writes.
    bool blendChanged = false;
    bool depthChanged = false;
    // Index of the line being run. Handlers that skip lines move it, and execution resumes at line
    // + 1.
    int32_t line = 0;
};

// No bounds check; callers test the index with IsFloatVar first.
float& FloatVar(int32_t index) { return ScriptFloatVars.values[index]; }
// Index 0 is never a valid variable.
bool IsFloatVar(int32_t index) { return index >= 1 && index < ScriptFloatVars.count; }
bool IsStringVar(int32_t index) { return index >= 1 && index < ScriptStringVars.count; }
char* StrAx() { return ScriptStringVars.values[kStrVarAx]; }

float Clamp255(float value) { return value < 0.0f ? 0.0f : value > 255.0f ? 255.0f : value; }

// Packs the truncated components as 0xAARRGGBB. For example, alpha 255, red 128, green 0 and blue
// 64 give 0xFF800040.
uint32_t ScriptColourArgb() {
    const uint32_t a = static_cast<uint32_t>(TruncToInt(ScriptColour.alpha));
    const uint32_t r = static_cast<uint32_t>(TruncToInt(ScriptColour.red));
    const uint32_t g = static_cast<uint32_t>(TruncToInt(ScriptColour.green));
    const uint32_t b = static_cast<uint32_t>(TruncToInt(ScriptColour.blue));
    return ((a * 256 + r) * 256 + g) * 256 + b;
}

// Writes operands 0..3 into the four variables whose indexes are given, skipping any index that is
// not a float variable.
void SetVars4(int32_t first[4], const ScriptInstruction& line) {
    for (int k = 0; k < 4; ++k)
        if (IsFloatVar(first[k])) FloatVar(first[k]) = line.operand[k];
}

// The window origin plus the rectangle's offset, in the units ScaleX1024 and ScaleY768 take.
float TextLeft() {
    return FloatVar(EngineVarIndexes.windowX) + FloatVar(EngineVarIndexes.rect2dX);
}
float TextTop() {
    return FloatVar(EngineVarIndexes.windowY) + FloatVar(EngineVarIndexes.rect2dY);
}

// Draws str_ax at the rectangle's corner. With an alignment the x moves left by width / align; for
// example, "abc" at width 16 with align 2 moves 48 / 2 = 24 pixels. The shadow keeps only the
// alpha byte and is drawn one pixel down and right, before the text, so it sits under it. Size 16
// by 16 packs to 16 * 256 + 16 = 4112.
void DrawText(const ActivationFrame& frame, bool shadow) {
    int32_t x = TruncToInt(ScaleX1024(TextLeft()));
    const int32_t y = TruncToInt(ScaleY768(TextTop()));
    const char* text = StrAx();
    if (frame.textAlign != 0) {
        const uint32_t width = static_cast<uint32_t>(std::strlen(text)) * static_cast<uint32_t>(frame.textWidth);
        x -= static_cast<int32_t>(width / static_cast<uint32_t>(frame.textAlign));
    }
    const uint32_t colour = ScriptColourArgb();
    const int32_t size = ShiftLeft(frame.textHeight, 8) + frame.textWidth;
    if (shadow)
        DrawFontText(static_cast<float>(x + 1), static_cast<float>(y + 1), text, colour & 0xFF000000u, size, 1);
    DrawFontText(static_cast<float>(x), static_cast<float>(y), text, colour, size, 1);
}

// DrawText's alignment in floating point, for the big digit font.
void DrawNumbers(const ActivationFrame& frame) {
    float x = ScaleX1024(TextLeft());
    const float y = ScaleY768(TextTop());
    const char* text = StrAx();
    if (frame.textAlign != 0)
        x -= static_cast<float>(std::strlen(text)) * static_cast<float>(frame.textWidth) /
             static_cast<float>(frame.textAlign);
    DrawBigDigits(x, y, text, ScriptColourArgb(), ShiftLeft(frame.textHeight, 8) + frame.textWidth);
}

// Draws the current texture over the scaled rectangle, using the texture-mapping variables as the
// source coordinates.
void DrawPicture() {
    const EngineVarIndexTable& v = EngineVarIndexes;
    DrawImage(ScaleX1024(TextLeft()), ScaleY768(TextTop()), ScaleX1024(FloatVar(v.rect2dW)),
              ScaleY768(FloatVar(v.rect2dH)), FloatVar(v.txMappingX1), FloatVar(v.txMappingY1),
              FloatVar(v.txMappingX2), FloatVar(v.txMappingY2), ScriptColourArgb());
}

// "str", "strf", "strs": the format is the line's text operand, copied first because it may
// be "str_ax" itself.
void FormatStrAx(ScriptInstruction& line) {
    // The copy keeps the format intact when str_ax is both the format and the output.
    char format[kScriptStringSize];
    AppendScriptText(format, 0, ResolveStringOperand(line));
    const float ax = FloatVar(kVarAx);
    switch (line.opcode) {
    // "str" takes ax truncated to an integer, "strf" takes it as a double, and "strs" takes the
    // previous str_ax as its text argument. That text is copied because str_ax is also the output.
    case kOpStr: FormatScriptText(StrAx(), kScriptStringSize, format, FormatArgKind::Int, TruncToInt(ax), 0, nullptr); break;
    case kOpStrF: FormatScriptText(StrAx(), kScriptStringSize, format, FormatArgKind::Double, 0, ax, nullptr); break;
    default: {
        char previous[kScriptStringSize];
        AppendScriptText(previous, 0, StrAx());
        FormatScriptText(StrAx(), kScriptStringSize, format, FormatArgKind::Text, 0, 0, previous);
        break;
    }
    }
}

// "tanimation": binds the texture line (this + 1 + k) for the current frame k, then skips
// its N texture lines.
void RunTextureAnimation(ScriptProcedure& procedure, ActivationFrame& frame, const ScriptInstruction& line) {
    // Operand 0 is the frame count and operand 1 the rate. The frame is (gameMs * rate / 1000) mod
    // frames. For example, 2500 ms at rate 4 gives 10000, then 10 mod 3 = 1, so the line two below
    // this one is bound.
    const int32_t frames = TruncToInt(line.operand[0]);
    if (frames < 1) return;
    const int64_t ticks = static_cast<int64_t>(static_cast<double>(FrameTime.gameMs) * line.operand[1]);
    int64_t k = (ticks / 1000) % frames;
    // A negative rate gives a negative remainder, which is moved back into 0..frames - 1.
    if (k < 0) k += frames;
    const int64_t target = frame.line + 1 + k;
    // The texture line is bound only when it lies inside the procedure.
    if (target < procedure.lineCount) {
        ScriptInstruction& texture = procedure.lines[target];
        GetTexture(LineText(texture), &texture.cache);
    }
    // Skips the frames texture lines, since the runner continues at frame.line + 1.
    frame.line += frames;
}

// "set_value" passes `ax` as a float; "case" widens a range written with equal bounds.
constexpr CommonOpRules kProcedureRules = {.setValueAsInteger = false, .caseRaisesUpperBound = true};

// Parameters saved by push_params are written back after the call.
void CallProcedure(ActivationFrame& frame, ScriptInstruction& line) {
    RunProcedure(CalledProcedure(line));
    if (frame.paramsPending) {
        for (int k = 0; k < kParamCount; ++k) FloatVar(EngineVarIndexes.param1 + k) = frame.savedParams[k];
        frame.paramsPending = false;
    }
}

// Runs one of this runner's own lines; RunCommonOp runs the shared ones. Returns false when
// the procedure ends.
bool RunLine(ScriptProcedure& procedure, ActivationFrame& frame, ScriptInstruction& line) {
    const EngineVarIndexTable& v = EngineVarIndexes;
    switch (line.opcode) {
    case kOpTexture: GetTexture(LineText(line), &line.cache); break;
    case kOpSimpleTexture:
        // SimpleTextureMode is 1 only for the duration of this load.
        SimpleTextureMode = 1;
        GetTexture(LineText(line), &line.cache);
        SimpleTextureMode = 0;
        break;
    case kOpTrack:
    case kOpPath: SelectScriptResource(line.opcode, LineText(line), &line.cache); break;
    case kOpDepthWrite:
        ScriptSetZWrite(line.operand[0] > 0.5f);
        frame.depthChanged = true;
        break;
    case kOpAlphaTestValue: ScriptSetAlphaRef(TruncToInt(line.operand[0])); break;
    case kOpTAnimation: RunTextureAnimation(procedure, frame, line); break;
    case kOpColorLightmap: ScriptColour.lightmap = 1; break;
    // Sets alpha, then falls through to set red, green and blue from operands 0..2.
    case kOpColorRgba:
        ScriptColour.lightmap = 0;
        ScriptColour.alpha = line.operand[3];
        [[fallthrough]];
    case kOpColor:
        ScriptColour.lightmap = 0;
        ScriptColour.red = line.operand[0];
        ScriptColour.green = line.operand[1];
        ScriptColour.blue = line.operand[2];
        break;
    case kOpColorR:
    case kOpColorG:
    case kOpColorB: {
        ScriptColour.lightmap = 0;
        // Each of these lines evaluates its expression into one component, which is then clamped
        // to 0..255.
        float& component = line.opcode == kOpColorR ? ScriptColour.red
                         : line.opcode == kOpColorG ? ScriptColour.green : ScriptColour.blue;
        EvalExpression(line, &frame.line, &component);
        component = Clamp255(component);
        break;
    }
    case kOpAlpha:
        EvalExpression(line, &frame.line, &ScriptColour.alpha);
        ScriptColour.alpha = Clamp255(ScriptColour.alpha);
        break;
    // Resets text alignment to none.
    case kOpDebug: frame.textAlign = 0; break;
    case kOp2dRect: {
        int32_t vars[4] = {v.rect2dX, v.rect2dY, v.rect2dW, v.rect2dH};
        SetVars4(vars, line);
        break;
    }
    case kOpTxMapping: {
        int32_t vars[4] = {v.txMappingX1, v.txMappingY1, v.txMappingX2, v.txMappingY2};
        SetVars4(vars, line);
        break;
    }
    case kOpTextSize:
        // text_size scales the operands from 1024 by 768 units; text_size_abs takes them as
        // pixels.
        frame.textWidth = TruncToInt(ScaleX1024(line.operand[0]));
        frame.textHeight = TruncToInt(ScaleY768(line.operand[1]));
        break;
    case kOpTextSizeAbs:
        frame.textWidth = TruncToInt(line.operand[0]);
        frame.textHeight = TruncToInt(line.operand[1]);
        break;
    case kOpTextAlign: frame.textAlign = TruncToInt(line.operand[0]); break;
    case kOpPrintText: DrawText(frame, false); break;
    case kOpPrintTextShadow: DrawText(frame, true); break;
    case kOpPrintNumbers: DrawNumbers(frame); break;
    case kOpRenderPic: DrawPicture(); break;
    case kOpRenderGuiMap:
        DrawRadar(ScaleX1024(TextLeft()), ScaleY768(TextTop()), ScaleX1024(FloatVar(v.rect2dW)),
                  ScaleY768(FloatVar(v.rect2dH)));
        break;
    case kOpStr:
    case kOpStrF:
    case kOpStrS: FormatStrAx(line); break;
    case kOpGetStr:
    // The evaluated value picks the string variable. get_str copies it into str_ax and set_str
    // copies str_ax into it, the whole kScriptStringSize bytes each way. An invalid index does
    // nothing.
    case kOpSetStr: {
        float value = 0.0f;
        EvalExpression(line, &frame.line, &value);
        const int32_t index = TruncToInt(value);
        if (!IsStringVar(index)) break;
        if (line.opcode == kOpGetStr)
            std::memcpy(StrAx(), ScriptStringVars.values[index], kScriptStringSize);
        else
            std::memcpy(ScriptStringVars.values[index], StrAx(), kScriptStringSize);
        break;
    }
    // Ends the procedure; the runner goes to its finishing steps.
    case kOpExit: return false;
    case kOpCall: CallProcedure(frame, line); break;
    case kOpCallBuiltin: CallBuiltin(line); break;
    // Saves the parameters for the next call lines or pop_params to restore.
    case kOpPushParams:
        for (int k = 0; k < kParamCount; ++k) frame.savedParams[k] = FloatVar(v.param1 + k);
        frame.paramsPending = true;
        break;
    case kOpPopParams:
        for (int k = 0; k < kParamCount; ++k) FloatVar(v.param1 + k) = frame.savedParams[k];
        frame.paramsPending = false;
        break;
    case kOpPush: FStackPush(line); break;
    case kOpPop: FStackPop(line); break;
    case kOpSelfLock: procedure.flags &= kProcedureLocked; break;
    case kOpCreateGfx:
        // The object index is looked up by name once and kept in the line's cache.
        if (line.cache == 0) line.cache = GetGfxObjectIndex(LineText(line));
        SpawnGfxObjectByType(line.cache,
                             {FloatVar(v.vector), FloatVar(v.vector + 1), FloatVar(v.vector + 2)});
        break;
    case kOpCreateVoice: {
        // Operand 0 is a volume fraction; for example, 0.5 gives 127. A result of 0 plays at full
        // volume, 255.
        const int32_t volume = TruncToInt(line.operand[0] * 255.0f);
        PlayCurrentSoundAtCamera(volume == 0 ? 255 : volume);
        break;
    }
    // The opcode itself is passed as the render mode. The flag makes the finishing steps restore
    // alpha blending.
    case kOpBlendReplace:
    case kOpBlendAdd:
    case kOpBlendLightmap:
    case kOpBlendDetail:
        ScriptSetRenderMode(static_cast<int32_t>(line.opcode));
        frame.blendChanged = true;
        break;
    default: break;
    }
    return true;
}

// Runs line `at` as compiled, with the runner's line index in the frame, and decodes it after
// its first run. Returns the procedure's decoded lines as the line left them, null when the
// procedure ends. Kept out of RunProcedure, whose decoded steps then keep their state in
// registers.
[[gnu::noinline]] DecodedLines* RunCompiledLine(int32_t index, ScriptProcedure& procedure, ActivationFrame& frame,
                                                int32_t at, bool undecoded) {
    // Setting frame.line before the run lets handlers that jump or skip lines move it; the runner
    // continues after it.
    ScriptInstruction& line = procedure.lines[at];
    frame.line = at;
    const bool running = RunCommonOp<kProcedureRules>(procedure, frame.line, line,
                                                      [&] { return RunLine(procedure, frame, line); });
    // Fetched again because the line may have redefined or released this procedure. Null ends the
    // run.
    DecodedLines* const decoded = DecodedLinesOf(index, procedure);
    if (!running || !decoded) return nullptr;
    // Decoded only when the step was undecoded and still is, and lies inside the decoded lines.
    if (undecoded && at < decoded->count && decoded->fast[static_cast<size_t>(at)].kind == FastKind::kUndecoded)
        DecodeLine(*decoded, at, procedure);
    return decoded;
}

// The step of line `at` of the decoded lines, or their end when `at` is outside them.
const FastLine* StepAt(const DecodedLines& decoded, int32_t at) {
    // The unsigned comparison sends negative indexes to the end too: -1 becomes a huge count and
    // maps to fast[count].
    const uint32_t count = static_cast<uint32_t>(decoded.count);
    return &decoded.fast[static_cast<uint32_t>(at) < count ? static_cast<uint32_t>(at) : count];
}

// The variable index is cached in the line. A failed lookup leaves it 0, so it is logged and
// retried each time the line runs.
int32_t LookUpStackVar(ScriptInstruction& line) {
    if (line.cache == 0) line.cache = GetVarIndex(LineText(line));
    if (line.cache == 0) {
        ErrorBeep();
        printloge("Error in script line: ");
        printloge(LineText(line));
        printloge("\n");
    }
    return line.cache;
}

// Writes value in decimal, stopping when out is full. Negating through uint32_t keeps INT32_MIN
// exact, and 12 digits cover ten digits plus a sign.
void AppendDecimal(char* out, size_t size, size_t& used, int32_t value) {
    char digits[12];
    size_t n = 0;
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[n++] = '-';
    while (n > 0 && used + 1 < size) out[used++] = digits[--n];
}

// A number written with a conversion's flags, width and precision.
void AppendConversion(char* out, size_t size, size_t& used, const char* spec, size_t specLength,
                      FormatArgKind kind, int32_t i, double d, const char* s) {
    // The conversion is copied so that it is terminated, and is cut to 63 characters.
    char conversion[64];
    if (specLength >= sizeof conversion) specLength = sizeof conversion - 1;
    std::memcpy(conversion, spec, specLength);
    conversion[specLength] = '\0';
    char piece[512];
    // A bare "%d" or "%i" is written without snprintf.
    if (kind == FormatArgKind::Int && specLength == 2 && (spec[1] == 'd' || spec[1] == 'i')) {
        AppendDecimal(out, size, used, i);  // the common plain "%d" without the formatter
        return;
    }
    switch (kind) {
    case FormatArgKind::Int: std::snprintf(piece, sizeof piece, conversion, i); break;
    case FormatArgKind::Double: std::snprintf(piece, sizeof piece, conversion, d); break;
    case FormatArgKind::Text: std::snprintf(piece, sizeof piece, conversion, s ? s : ""); break;
    }
    // The piece is copied only as far as out has room, always leaving space for the terminator.
    for (const char* p = piece; *p && used + 1 < size; ++p) out[used++] = *p;
}

// Only conversions of the argument's kind are formatted. For example, "%f" with an integer
// argument is written out literally.
bool ConversionMatches(char c, FormatArgKind kind) {
    switch (kind) {
    case FormatArgKind::Int: return std::strchr("diuxXoc", c) != nullptr;
    case FormatArgKind::Double: return std::strchr("fFeEgGaA", c) != nullptr;
    case FormatArgKind::Text: return c == 's';
    }
    return false;
}

} // namespace

// A printf subset with one argument. The first matching conversion consumes it and later ones are
// copied as text; for example, "%d/%d" with 5 gives "5/%d". A null format counts as empty, size 0
// writes nothing, and otherwise out is always terminated.
void FormatScriptText(char* out, size_t size, const char* format, FormatArgKind kind, int32_t i,
                      double d, const char* s) {
    if (size == 0) return;
    size_t used = 0;
    bool argumentUsed = false;
    const char* p = format ? format : "";
    while (*p && used + 1 < size) {
        if (*p != '%') {
            out[used++] = *p++;
            continue;
        }
        if (p[1] == '%') {
            out[used++] = '%';
            p += 2;
            continue;
        }
        // "%" [flags] [width] ["." precision] conversion; widths and precisions are bounded
        // so one conversion can never produce more than the piece buffer.
        const char* q = p + 1;
        while (*q && std::strchr("-+ #0", *q)) ++q;
        const char* digits = q;
        while (*q >= '0' && *q <= '9') ++q;
        // At most two width digits and two precision digits; "%123d" is copied literally, as is
        // any length modifier such as "%ld".
        bool bounded = q - digits <= 2;
        if (*q == '.') {
            ++q;
            const char* precision = q;
            while (*q >= '0' && *q <= '9') ++q;
            bounded = bounded && q - precision <= 2;
        }
        if (*q && !argumentUsed && bounded && ConversionMatches(*q, kind)) {
            AppendConversion(out, size, used, p, static_cast<size_t>(q + 1 - p), kind, i, d, s);
            argumentUsed = true;
            p = q + 1;
            continue;
        }
        // Copies the "%" literally; the rest follows as ordinary text.
        out[used++] = *p++;  // the "%" literally; the rest follows as ordinary text
    }
    out[used] = '\0';
}

// Runs the lines of procedure `index` from its first line while the line index is inside the
// record's lines. Decoded lines change nothing but variables and the line index; after every
// other line the record is read again, since such a line may redefine or release it. The steps
// run in this function itself, so that a "call" costs one call of it.
void RunProcedure(int32_t index) {
    // The noscrips debug flag, record 0 and indexes outside the table run nothing.
    if (DebugVars.noscrips || index <= 0 || index >= Procedures.count || index >= kProcedureCapacity) return;
    ScriptProcedure& procedure = Procedures.records[index];
    if (procedure.flags & kProcedureLocked) return;
    // Too deep a nesting logs and returns before the depth is raised, so finishing is skipped as
    // well.
    if (gRunDepth >= kProcedureCallDepthLimit) {
        printlogef("Script call depth exceeded: %s", procedure.name);
        return;
    }
    ++gRunDepth;
    const EngineVarIndexTable& v = EngineVarIndexes;
    ActivationFrame frame;
    frame.savedCurrent = CurrentProcedure;
    CurrentProcedure = &procedure;
    // Every run starts with itself as the self index, a mapping of 0..1 on both axes, and a 16 by
    // 16 rectangle at the window origin.
    FloatVar(v.selfIndex) = static_cast<float>(index);
    FloatVar(v.txMappingX1) = 0.0f;
    FloatVar(v.txMappingY1) = 0.0f;
    FloatVar(v.txMappingX2) = 1.0f;
    FloatVar(v.txMappingY2) = 1.0f;
    FloatVar(v.rect2dX) = 0.0f;
    FloatVar(v.rect2dY) = 0.0f;
    FloatVar(v.rect2dW) = 16.0f;
    FloatVar(v.rect2dH) = 16.0f;
    ScriptColour.lightmap = 0;

    {
        // The handlers in FastKind order. Each handler ends in its own jump to the next step's
        // handler, so the processor predicts each jump from the step before it.
        static void* const kHandlers[] = {
            &&compiled, &&compiled, &&nop,     &&opCopy,  &&opAdd,   &&opSub,   &&opMul,   &&opDiv,   &&opOther,
            &&plainCopy, &&plainAdd, &&plainSub, &&plainMul, &&plainDiv, &&jump,   &&loop,    &&ifSkip,  &&ifGoto1,
            &&ifGoto2,  &&ifGoto3,  &&ifGoto4,  &&ifGoto5,  &&ifGoto6,  &&ifGoto7, &&call,
            &&addIfGoto1, &&addIfGoto2, &&addIfGoto3, &&addIfGoto4, &&addIfGoto5, &&addIfGoto6, &&addIfGoto7,
            &&subIfGoto1, &&subIfGoto2, &&subIfGoto3, &&subIfGoto4, &&subIfGoto5, &&subIfGoto6, &&subIfGoto7,
            &&pairAddAddR, &&pairAddAddL, &&pairAddSubR, &&pairAddSubL, &&pairAddMulR, &&pairAddMulL, &&pairAddDivR, &&pairAddDivL,
            &&pairSubAddR, &&pairSubAddL, &&pairSubSubR, &&pairSubSubL, &&pairSubMulR, &&pairSubMulL, &&pairSubDivR, &&pairSubDivL,
            &&pairMulAddR, &&pairMulAddL, &&pairMulSubR, &&pairMulSubL, &&pairMulMulR, &&pairMulMulL, &&pairMulDivR, &&pairMulDivL,
            &&pairDivAddR, &&pairDivAddL, &&pairDivSubR, &&pairDivSubL, &&pairDivMulR, &&pairDivMulL, &&pairDivDivR, &&pairDivDivL,
            &&end};
        static_assert(std::size(kHandlers) == static_cast<size_t>(FastKind::kEnd) + 1);
        // Without decoded lines the procedure runs nothing.
        const DecodedLines* decoded = DecodedLinesOf(index, procedure);
        if (!decoded) goto finished;
        const FastLine* fast = decoded->fast.get();
        // Execution starts at the decoded lines' first step.
        const FastLine* step = &fast[decoded->first];
#define KESTRO_NEXT_STEP(to)                                   \
        do {                                                   \
            step = (to);                                       \
            goto* kHandlers[static_cast<uint8_t>(step->kind)]; \
        } while (0)
        goto* kHandlers[static_cast<uint8_t>(step->kind)];

nop:
        KESTRO_NEXT_STEP(step->next);
        // What RunScriptOps computes, operand for operand.
opCopy:
        *step->dest = ReadFastOperand(step->a, step->signA);
        KESTRO_NEXT_STEP(step->next);
opAdd:
        *step->dest = ReadFastOperand(step->a, step->signA) + ReadFastOperand(step->b, step->signB);
        KESTRO_NEXT_STEP(step->next);
opSub:
        *step->dest = ReadFastOperand(step->a, step->signA) - ReadFastOperand(step->b, step->signB);
        KESTRO_NEXT_STEP(step->next);
opMul:
        *step->dest = ReadFastOperand(step->a, step->signA) * ReadFastOperand(step->b, step->signB);
        KESTRO_NEXT_STEP(step->next);
opDiv:
        *step->dest = ReadFastOperand(step->a, step->signA) / ReadFastOperand(step->b, step->signB);
        KESTRO_NEXT_STEP(step->next);
opOther:
        *step->dest = ComputeScriptOp(step->code, ReadFastOperand(step->a, step->signA),
                                      ReadFastOperand(step->b, step->signB), *step->previous);
        KESTRO_NEXT_STEP(step->next);
plainCopy:
        *step->dest = *step->a;
        KESTRO_NEXT_STEP(step->next);
plainAdd:
        *step->dest = *step->a + *step->b;
        KESTRO_NEXT_STEP(step->next);
plainSub:
        *step->dest = *step->a - *step->b;
        KESTRO_NEXT_STEP(step->next);
plainMul:
        *step->dest = *step->a * *step->b;
        KESTRO_NEXT_STEP(step->next);
plainDiv:
        *step->dest = *step->a / *step->b;
        KESTRO_NEXT_STEP(step->next);
        // A comparison of its own in each fused handler, which the compiler reduces to one test.
ifGoto1:
        // The number is the comparison code passed to CompareScriptValues. A true comparison takes
        // the jump.
        KESTRO_NEXT_STEP(CompareScriptValues(1, *step->a, *step->b) ? step->jump : step->next);
ifGoto2:
        KESTRO_NEXT_STEP(CompareScriptValues(2, *step->a, *step->b) ? step->jump : step->next);
ifGoto3:
        KESTRO_NEXT_STEP(CompareScriptValues(3, *step->a, *step->b) ? step->jump : step->next);
ifGoto4:
        KESTRO_NEXT_STEP(CompareScriptValues(4, *step->a, *step->b) ? step->jump : step->next);
ifGoto5:
        KESTRO_NEXT_STEP(CompareScriptValues(5, *step->a, *step->b) ? step->jump : step->next);
ifGoto6:
        KESTRO_NEXT_STEP(CompareScriptValues(6, *step->a, *step->b) ? step->jump : step->next);
ifGoto7:
        KESTRO_NEXT_STEP(CompareScriptValues(7, *step->a, *step->b) ? step->jump : step->next);
        // A count and the branch that tests it: the variable's new value is the comparison's left
        // side, the right side is read after the store as the branch alone would read it.
#define KESTRO_COUNT_AND_BRANCH(label, op, code)                                                    \
    label: {                                                                                        \
        const float value = *step->a op * step->b;                                                  \
        *step->dest = value;                                                                        \
        KESTRO_NEXT_STEP(CompareScriptValues(code, value, *step->bound) ? step->jump : step->next); \
    }
        KESTRO_COUNT_AND_BRANCH(addIfGoto1, +, 1)
        KESTRO_COUNT_AND_BRANCH(addIfGoto2, +, 2)
        KESTRO_COUNT_AND_BRANCH(addIfGoto3, +, 3)
        KESTRO_COUNT_AND_BRANCH(addIfGoto4, +, 4)
        KESTRO_COUNT_AND_BRANCH(addIfGoto5, +, 5)
        KESTRO_COUNT_AND_BRANCH(addIfGoto6, +, 6)
        KESTRO_COUNT_AND_BRANCH(addIfGoto7, +, 7)
        KESTRO_COUNT_AND_BRANCH(subIfGoto1, -, 1)
        KESTRO_COUNT_AND_BRANCH(subIfGoto2, -, 2)
        KESTRO_COUNT_AND_BRANCH(subIfGoto3, -, 3)
        KESTRO_COUNT_AND_BRANCH(subIfGoto4, -, 4)
        KESTRO_COUNT_AND_BRANCH(subIfGoto5, -, 5)
        KESTRO_COUNT_AND_BRANCH(subIfGoto6, -, 6)
        KESTRO_COUNT_AND_BRANCH(subIfGoto7, -, 7)
#undef KESTRO_COUNT_AND_BRANCH
        // Two operations of a line, the second reading the first's result from the register; its
        // other operand is read after the first's store, as the second alone would read it.
#define KESTRO_PAIR(label, first, second, resultLeft)                                  \
    label: {                                                                           \
        const float result = *step->a first * step->b;                                 \
        *step->dest = result;                                                          \
        step = step->next;                                                             \
        *step->dest = (resultLeft) ? result second * step->b : *step->a second result; \
        KESTRO_NEXT_STEP(step->next);                                                  \
    }
        KESTRO_PAIR(pairAddAddR, +, +, 0)
        KESTRO_PAIR(pairAddAddL, +, +, 1)
        KESTRO_PAIR(pairAddSubR, +, -, 0)
        KESTRO_PAIR(pairAddSubL, +, -, 1)
        KESTRO_PAIR(pairAddMulR, +, *, 0)
        KESTRO_PAIR(pairAddMulL, +, *, 1)
        KESTRO_PAIR(pairAddDivR, +, /, 0)
        KESTRO_PAIR(pairAddDivL, +, /, 1)
        KESTRO_PAIR(pairSubAddR, -, +, 0)
        KESTRO_PAIR(pairSubAddL, -, +, 1)
        KESTRO_PAIR(pairSubSubR, -, -, 0)
        KESTRO_PAIR(pairSubSubL, -, -, 1)
        KESTRO_PAIR(pairSubMulR, -, *, 0)
        KESTRO_PAIR(pairSubMulL, -, *, 1)
        KESTRO_PAIR(pairSubDivR, -, /, 0)
        KESTRO_PAIR(pairSubDivL, -, /, 1)
        KESTRO_PAIR(pairMulAddR, *, +, 0)
        KESTRO_PAIR(pairMulAddL, *, +, 1)
        KESTRO_PAIR(pairMulSubR, *, -, 0)
        KESTRO_PAIR(pairMulSubL, *, -, 1)
        KESTRO_PAIR(pairMulMulR, *, *, 0)
        KESTRO_PAIR(pairMulMulL, *, *, 1)
        KESTRO_PAIR(pairMulDivR, *, /, 0)
        KESTRO_PAIR(pairMulDivL, *, /, 1)
        KESTRO_PAIR(pairDivAddR, /, +, 0)
        KESTRO_PAIR(pairDivAddL, /, +, 1)
        KESTRO_PAIR(pairDivSubR, /, -, 0)
        KESTRO_PAIR(pairDivSubL, /, -, 1)
        KESTRO_PAIR(pairDivMulR, /, *, 0)
        KESTRO_PAIR(pairDivMulL, /, *, 1)
        KESTRO_PAIR(pairDivDivR, /, /, 0)
        KESTRO_PAIR(pairDivDivL, /, /, 1)
#undef KESTRO_PAIR
jump:
        KESTRO_NEXT_STEP(step->jump);
ifSkip:
        // A true condition continues with the next step; a false one takes the jump.
        KESTRO_NEXT_STEP(FastCondition(*step) ? step->next : step->jump);
// Decrements cx and jumps back while it is above 0.5. For example, cx = 3 jumps at 2 and at 1,
// then falls through at 0. Falling through sets cx to exactly 0, so fractions such as -0.3 do not
// remain.
loop: {
        float& cx = ScriptFloatVars.values[kVarCx];
        cx -= 1.0f;
        if (cx > 0.5f) KESTRO_NEXT_STEP(step->jump);
        cx = 0.0f;
        KESTRO_NEXT_STEP(step->next);
    }
end:
        goto finished;

call: {
        // The called procedure may redefine or release this one.
        const int32_t at = static_cast<int32_t>(step - fast);
        frame.line = at;
        CallProcedure(frame, procedure.lines[at]);
        decoded = DecodedLinesOf(index, procedure);
        if (!decoded) goto finished;
        fast = decoded->fast.get();
        KESTRO_NEXT_STEP(StepAt(*decoded, at + 1));
    }

// Continues after frame.line rather than at, so a goto or a texture animation that moved the line
// index is honoured.
compiled: {
        const int32_t at = static_cast<int32_t>(step - fast);
        decoded = RunCompiledLine(index, procedure, frame, at, step->kind == FastKind::kUndecoded);
        if (!decoded) goto finished;
        fast = decoded->fast.get();
        KESTRO_NEXT_STEP(StepAt(*decoded, frame.line + 1));
    }
#undef KESTRO_NEXT_STEP
    }

finished:
    // A nested run set self to its own index, so this procedure's index is written back for the
    // caller.
    FloatVar(v.selfIndex) = static_cast<float>(index);
    CurrentProcedure = frame.savedCurrent;
    if (frame.blendChanged) ScriptSetRenderMode(kRenderModeAlphaBlend);
    if (frame.depthChanged) ScriptSetZWrite(true);
    // Only the outermost return frees retired line arrays, so no run still active executes freed
    // lines.
    if (--gRunDepth == 0) FreeRetiredLines();
}

int32_t ProcedureRunDepth() { return gRunDepth; }

void FStackPush(ScriptInstruction& line) {
    const int32_t index = LookUpStackVar(line);
    // A full stack halts the program, and the pushed value is dropped. A variable index at or past
    // the count pushes 0.
    if (FStack.top >= kFStackSize) {
        AbnormalHalt("FStack overflow.");
        return;
    }
    ++FStack.top;
    FStack.values[FStack.top] = index < ScriptFloatVars.count ? FloatVar(index) : 0.0f;
}

void FStackPop(ScriptInstruction& line) {
    const int32_t index = LookUpStackVar(line);
    // Popping an empty stack halts. A variable index at or past the count discards the popped
    // value, but the stack still shrinks.
    if (FStack.top <= 0) {
        AbnormalHalt("FStack overflow (pop without push).");
        return;
    }
    if (index < ScriptFloatVars.count) FloatVar(index) = FStack.values[FStack.top];
    --FStack.top;
}

// A quoted text is returned as written, and an empty one means str_ax. A name is a string
// variable. A "*" name is a float variable whose value is a string variable's index; for example,
// "*n" with n = 3 gives string variable 3. The variable index is cached in cache2. A failed lookup
// falls back to str_ax, and so does any index out of range.
const char* ResolveStringOperand(ScriptInstruction& line) {
    const char* text = LineText(line);
    if (line.flags & kLineTextLiteral) return text;
    if (!text[0]) return StrAx();
    const bool indirect = text[0] == '*';
    if (line.cache2 == 0) {
        line.cache2 = indirect ? GetVarIndex(text + 1) : GetStrVarIndex(text);
        if (line.cache2 == 0) {
            ErrorBeep();
            printlogef(indirect ? "Float var. not found: %s\n" : "String var. not found: %s\n", text);
            return StrAx();
        }
    }
    if (!indirect) return IsStringVar(line.cache2) ? ScriptStringVars.values[line.cache2] : StrAx();
    if (!IsFloatVar(line.cache2)) return StrAx();
    const int32_t index = TruncToInt(FloatVar(line.cache2));
    return IsStringVar(index) ? ScriptStringVars.values[index] : StrAx();
}

// Puts the runner back to its start-up state: empty stack, zero colour, no current procedure,
// depth 0.
void ResetProcedureRunner() {
    FStack = {};
    ScriptColour = {};
    CurrentProcedure = &Procedures.records[0];
    gRunDepth = 0;
}

// Returns where an assignment line stores its result, taken from operand 2. It is a float
// variable, or a local, or the variable whose index one of these holds. For example, with
// locals[2] = 5, an indirect local assignment targets float variable 5. Any index out of range
// sends the store to discarded.
float* AssignmentTarget(ScriptProcedure& procedure, const ScriptInstruction& line, float& discarded) {
    const int32_t operand = OperandInt(line, 2);
    switch (line.opcode) {
    case kOpAssignVar:
        if (IsFloatVar(operand)) return &FloatVar(operand);
        break;
    case kOpAssignVarIndirect:
        if (IsFloatVar(operand) && IsFloatVar(TruncToInt(FloatVar(operand))))
            return &FloatVar(TruncToInt(FloatVar(operand)));
        break;
    case kOpAssignLocal:
        if (operand >= 1 && operand < kLocalSlots) return &procedure.locals[operand];
        break;
    case kOpAssignLocalIndirect:
        if (operand >= 1 && operand < kLocalSlots && IsFloatVar(TruncToInt(procedure.locals[operand])))
            return &FloatVar(TruncToInt(procedure.locals[operand]));
        break;
    default: break;
    }
    return &discarded;
}
