/*
 * Compiles one line of an action section into a ScriptInstruction. The keyword is looked up in a
 * fixed table to get its opcode. The text after it is cut at "//" and stored, lower-cased unless
 * it holds a double quote. It is then split into up to four operands, each read both as a decimal
 * number and as a variable name. CompileActionLine drives ReadOperands, which uses ReadDecimal and
 * VariableOperand. CollectActionSavedVars runs later over a whole action to gather the variables
 * its lines name.
 */
#include "script/action_compiler.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "script/procedure_compiler_local.h"
#include "script/script_vars.h"
#include "script/script_vars_local.h"

namespace {

// Pairs a keyword with its opcode. The table is searched front to back with strcmp, so of two
// equal words only the first could ever be found.
struct ActionKeyword {
    const char* word;
    uint32_t opcode;
};

// Every keyword compiles to exactly one opcode; the comparison is exact.
constexpr ActionKeyword kActionKeywords[] = {
    {"move", 1117}, {"moveon", 1133}, {"moveto", 1139}, {"rotate", 1118}, {"rotateaxis", 1119},
    {"scale", 1120}, {"xwave", 1121}, {"ywave", 1122}, {"zwave", 1123}, {"wavemove", 1134},
    {"waverotate", 1135}, {"accel", 1110}, {"accel_x3", 1111}, {"accel_wave", 1112},
    {"accel_wave2", 1113}, {"speed3d", 1131}, {"vector", 1114}, {"vectorr", 1116}, {"vectorf", 1115},
    {"center", 1125}, {"export", 1126}, {"enum_exports", 1127}, {"enum_start", 1128},
    {"enum_names", 1211}, {"use_expvars", 1210}, {"trans_type", 1136}, {"export_group", 1220},
    {"lockgroup", 1137}, {"unlockgroup", 1138}, {"box", 219}, {"sphere", 224}, {"speed", 210},
    {"direction", 220}, {"wait", 1124}, {"ontime", 304}, {"ontime_local", 309}, {"intime", 305},
    {"loop", 182}, {"frequency", 1001}, {"pause", 1202}, {"place_to_camera", 1212},
    {"camera_path", 1208}, {"path", 1206}, {"uncycle_path", 1205}, {"cur_path", 1207},
    {"gen_camera_path", 1209}, {"globalpath", 1204}, {"path_tscale", 1203}, {"emitter", 1129},
    {"emitter_light_dirx", 1224}, {"emitter_light_diry", 1225}, {"emitter_light_dirz", 1226},
    {"create_light", 1002}, {"create_gfx", 1003}, {"wav", 5}, {"create_voice", 1005},
    {"create_localvoice", 1006}, {"audio_setextdata", 1010}, {"audio_setambient", 1011},
    {"audio_setmusic", 1012}, {"audio_stopmusic", 1013}, {"set_basis", 1222},
    {"collision_gfx", 1223}, {"set_shader", 1221}, {"set_ani", 1140}, {"command", 190},
    {"call", 191}, {"time", 1200}, {"move_character", 2006}, {"move_node", 2007},
    {"move_vector", 2008}, {"move_player", 2009}, {"move_local", 2010}, {"move_path", 2020},
    {"seek_node", 2023}, {"attack_player", 2011}, {"attack_character", 2012},
    {"attack_chargroup", 2013}, {"attack_node", 2014}, {"attack_vector", 2015}, {"ani", 1900},
    {"ani_death", 1901}, {"ani_fire", 1902}, {"ani_attack", 1903}, {"ani_scale", 1904},
    {"ani_loop", 2002}, {"use_path_basis", 2005}, {"keep_angle", 2021}, {"do_while", 2022},
    {"on_hit", 2024}, {"case", 180}, {"animate", 1141}, {"lerp_bas", 1213}, {"wav_death", 2004},
};

// The decimal number at `text` ("-" and a fraction and exponent included), 0 when there is
// none. Only plain decimal forms count: no hexadecimal, "inf" or "nan".
float ReadDecimal(const char* text) {
    // Scans the longest plain decimal prefix first, so strtof sees only that. For "-1.5e3,x" the
    // scan stops after "e3", copies "-1.5e3" and returns -1500.
    const char* p = text;
    if (*p == '-' || *p == '+') ++p;
    bool digits = false;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p, digits = true;
    if (*p == '.') {
        ++p;
        while (std::isdigit(static_cast<unsigned char>(*p))) ++p, digits = true;
    }
    // A sign or a lone "." with no digit is no number, so "-" and "-speed" both read as 0.
    if (!digits) return 0.0f;
    // An exponent counts only when a digit follows its optional sign. "2e" or "2e-x" stops before
    // the "e" and reads 2.
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '-' || *e == '+') ++e;
        if (std::isdigit(static_cast<unsigned char>(*e))) {
            p = e;
            while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
        }
    }
    char number[64];
    const size_t length = static_cast<size_t>(p - text);
    // A prefix of 64 characters or more does not fit the local copy and reads as 0.
    if (length >= sizeof number) return 0.0f;
    std::memcpy(number, text, length);
    number[length] = '\0';
    return std::strtof(number, nullptr);
}

// The numeric variable named `name`, else the string variable, else 0.
uint16_t VariableOperand(const char* name) {
    // Index 0 stands for no variable, so a miss in the numeric lookup falls through to the string
    // lookup. Empty names and names too long for a script variable name never reach either lookup.
    if (!name[0] || std::strlen(name) >= static_cast<size_t>(kScriptVarNameSize)) return 0;
    int32_t index = GetVarIndex(name);
    if (index == 0) index = GetStrVarIndex(name);
    return static_cast<uint16_t>(index);
}

// The number is read from the operand's own start, sign included. So "-2" gives -2 with the
// negation bit also set, while "-height" gives 0, the negation bit and the index of height.
void ReadOperands(const char* text, ScriptInstruction& out) {
    const char* p = text;
    for (int k = 0; k < 4 && *p; ++k) {
        while (IsBlank(*p)) ++p;
        if (!*p) break;
        // The name runs to the next comma, blanks before it included; so only an operand that
        // a comma (or the end) follows can name a variable.
        const char* comma = std::strchr(p, ',');
        const char* nameEnd = comma ? comma : p + std::strlen(p);
        const char* nameBegin = p;
        if (*nameBegin == '-') {
            out.cache2 |= static_cast<int32_t>(kActOperandNegated << k);
            ++nameBegin;
        }
        char name[kScriptVarNameSize + 1];
        const size_t length = static_cast<size_t>(nameEnd - nameBegin);
        // A name too long for the buffer leaves varOperand[k] at the 0 that CompileActionLine
        // reset it to.
        if (length < sizeof name) {
            CopySpan(name, sizeof name, nameBegin, nameEnd);
            LowerCase(name);
            out.varOperand[k] = VariableOperand(name);
        }
        // After the number, the cursor skips the rest of the token and then any run of commas and
        // blanks. So "1 2, 3" yields three numeric operands, though the first name spans "1 2".
        out.operand[k] = ReadDecimal(p);
        while (*p && *p != ',' && !IsBlank(*p)) ++p;
        while (*p == ',' || IsBlank(*p)) ++p;
    }
}

} // namespace

// A linear scan of the table. Null and unknown words give 0, which CompileActionLine treats as an
// error.
uint32_t ActionKeywordOpcode(const char* word) {
    if (!word) return 0;
    for (const ActionKeyword& keyword : kActionKeywords)
        if (std::strcmp(keyword.word, word) == 0) return keyword.opcode;
    return 0;
}

// Resets out first, so every field the line does not set is zero. The text after the keyword is
// copied into a fixed buffer and cut to kCommandTextSize - 1 characters when longer.
void CompileActionLine(const char* word, const char* rest, ScriptInstruction& out) {
    out = ScriptInstruction{};
    char text[kCommandTextSize];
    text[0] = '\0';
    const bool hasRest = rest != nullptr;
    if (rest) {
        const size_t length = std::strlen(rest);
        if (length >= sizeof text) {
            std::memcpy(text, rest, sizeof text - 1);
            text[sizeof text - 1] = '\0';
        } else {
            std::memcpy(text, rest, length + 1);
        }
        // Everything from the first "//" on is dropped, inside quotes too, and the blanks before
        // it are trimmed.
        if (char* comment = std::strstr(text, "//")) {
            *comment = '\0';
            while (comment > text && IsBlank(comment[-1])) *--comment = '\0';
        }
    }
    out.opcode = ActionKeywordOpcode(word);
    if (out.opcode == 0) {
        AbnormalHalt("Error in Action line: %s %s", word ? word : "", text);
        return;
    }
    // Text with a double quote keeps its case and is flagged as literal. One leading and one
    // trailing quote are then removed, so "Door Open" in quotes is stored as Door Open. Operands
    // are read from the uncut, unlowered text, since ReadOperands lower-cases names itself. A null
    // rest stores nothing, while an empty one stores an empty string.
    if (hasRest && std::strlen(text) < static_cast<size_t>(kActionTextLimit)) {
        char stored[kActionTextLimit];
        std::strcpy(stored, text);
        if (std::strchr(stored, '"')) {
            out.flags |= kLineTextLiteral;
        } else {
            LowerCase(stored);
        }
        size_t length = std::strlen(stored);
        if (length > 0 && stored[length - 1] == '"') stored[--length] = '\0';
        const char* begin = stored[0] == '"' ? stored + 1 : stored;
        out.text = out.sourceText = StoreScriptText(begin);
    }
    ReadOperands(text, out);
}

// Rebuilds the list from zero on each call. A variable index enters once, at the first operand
// that uses it, and only that operand gets the saved bit. Collection stops when
// kActionSavedVarSlots indices are held.
void CollectActionSavedVars(Action& action) {
    action.savedVarCount = 0;
    for (int32_t s = 0; s < action.sections.count; ++s) {
        ActionSection& section = action.sections.data[s];
        for (int32_t l = 0; l < section.lineCount; ++l) {
            ScriptInstruction& line = section.lines[l];
            for (int k = 0; k < 4 && action.savedVarCount < kActionSavedVarSlots; ++k) {
                const int32_t index = line.varOperand[k];
                if (index == 0) continue;
                bool known = false;
                for (int32_t i = 0; i < action.savedVarCount; ++i) known = known || action.savedVars[i] == index;
                if (known) break;
                action.savedVars[action.savedVarCount++] = index;
                line.cache2 |= static_cast<int32_t>(kActOperandSaved << k);
            }
        }
    }
}
