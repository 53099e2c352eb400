/*
 * Parses console values into typed engine variables and shows their current values. Each setter
 * shows the variable when the value is null; otherwise it reads toggles, steps, compound forms or
 * a plain number, and most then clamp to a range. Numbers come from ReadLeadingDouble and
 * ReadLeadingInt, which read a leading decimal and ignore any text after it. Showing a number also
 * stores it in LastConsoleValue, and the grey message appears only while EchoFlag is 1.
 */
#include "core/console_setters.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/console_command.h"
#include "core/console_screen.h"
#include "core/frame_time.h"
#include "core/hud_messages.h"
#include "core/integer_math.h"
#include "core/log.h"
#include "core/text.h"

// Written only when a number is shown, so setting a variable leaves it unchanged.
float LastConsoleValue = 0.0f;

namespace {

bool IsExactly(const char* value, const char* word) { return std::strcmp(value, word) == 0; }

// Any non-zero value toggles to 0, and 0 toggles to 1.
int32_t Toggled(int64_t current) { return current == 0 ? 1 : 0; }

// The comparison is done in 64 bits, so a sum past the 32-bit range clamps instead of wrapping.
int32_t Clamp(int64_t value, int32_t minimum, int32_t maximum) {
    if (value < minimum) return minimum;
    if (value > maximum) return maximum;
    return static_cast<int32_t>(value);
}

// The shared grammar of the 16-bit and 8-bit setters; `mask` is the variable's width.
uint32_t NarrowValue(uint32_t current, const char* value, uint32_t mask, int32_t minimum,
                     int32_t maximum) {
    // Steps wrap within the width before the range check: a byte at 255 with "++" becomes 0. A
    // plain number is masked first: "300" in a byte becomes 44 and "-1" becomes 255, each then
    // clamped.
    uint32_t stored;
    if (IsExactly(value, "-") || IsExactly(value, "!"))
        stored = static_cast<uint32_t>(Toggled(current));
    else if (IsExactly(value, "++"))
        stored = (current + 1) & mask;
    else if (IsExactly(value, "--"))
        stored = (current - 1) & mask;
    else
        stored = static_cast<uint32_t>(TruncToInt(ReadLeadingDouble(value))) & mask;
    // `stored` is never negative here, so a negative minimum never raises it.
    if (static_cast<int64_t>(stored) < minimum) stored = static_cast<uint32_t>(minimum) & mask;
    if (static_cast<int64_t>(stored) > maximum) stored = static_cast<uint32_t>(maximum) & mask;
    return stored;
}

// Reads up to three comma-separated integers: the later ones default to the first.
void ReadThreeInts(const char* value, int32_t (&out)[3]) {
    // "5,6" gives {5,6,5}: the third keeps the first value because the second comma is missing.
    out[0] = out[1] = out[2] = ReadLeadingInt(value);
    const char* first = std::strchr(value, ',');
    if (!first) return;
    out[1] = ReadLeadingInt(first + 1);
    const char* second = std::strchr(first + 1, ',');
    if (second) out[2] = ReadLeadingInt(second + 1);
}

} // namespace

double ReadLeadingDouble(const char* text) {
    if (!text) return 0.0;
    while (IsWhitespace(*text)) ++text;
    bool negative = false;
    // The sign is taken before the digit check, so "-.5" reads -0.5 and "--" reads 0.
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    // Only plain decimal forms count: no "inf", "nan" or hexadecimal.
    const bool startsNumber = std::isdigit(static_cast<unsigned char>(text[0])) ||
                              (text[0] == '.' && std::isdigit(static_cast<unsigned char>(text[1])));
    // ".5" starts a number but "." alone does not.
    if (!startsNumber) return 0.0;
    double result = 0.0;
    const char* end = text + std::strlen(text);
    // from_chars reads digits, fraction and exponent and stops at the first other character, so
    // "12abc" reads 12.
    const auto read = std::from_chars(text, end, result, std::chars_format::general);
    // from_chars leaves `result` unchanged on overflow, so strtod re-reads just the matched span
    // to obtain infinity or zero.
    if (read.ec == std::errc::result_out_of_range) {
        // Too large reads as infinity and too small as zero, as the runtime's reader does.
        const std::string span(text, read.ptr);
        result = std::strtod(span.c_str(), nullptr);
    }
    return negative ? -result : result;
}

float ReadLeadingFloat(const char* text) { return static_cast<float>(ReadLeadingDouble(text)); }

int32_t ReadLeadingInt(const char* text) {
    if (!text) return 0;
    while (IsWhitespace(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
        value = value * 10 + (*text - '0');
        // Saturating at 2^31 keeps long digit runs from overflowing and lets "-2147483648" reach
        // INT32_MIN; the clamp then caps positive values at INT32_MAX.
        if (value > INT32_MAX + int64_t{1}) value = INT32_MAX + int64_t{1};
    }
    if (negative) value = -value;
    return Clamp(value, INT32_MIN, INT32_MAX);
}

void ShowIntValue(const char* name, int32_t value) {
    if (EchoFlag == 1) {
        // The buffer leaves room past a full command name for " = " and the number.
        char line[kCommandTextSize + 32];
        std::snprintf(line, sizeof line, "%s = %d", name, value);
        addmessage(line, kGreyMessageColour);
    }
    LastConsoleValue = static_cast<float>(value);
}

void ShowFloatValue(const char* name, float value) {
    if (EchoFlag == 1) {
        char line[kCommandTextSize + 64];
        std::snprintf(line, sizeof line, "%s = %f", name, static_cast<double>(value));
        addmessage(line, kGreyMessageColour);
    }
    LastConsoleValue = value;
}

void SetBoolVar(int32_t& var, const char* name, const char* value) {
    if (!value) return ShowIntValue(name, var);
    // A '-' or '!' anywhere toggles, so "-1" toggles too; otherwise a magnitude above 0.5 sets 1,
    // so "0.4" gives 0 and "0.6" gives 1.
    if (std::strchr(value, '-') || std::strchr(value, '!'))
        var = Toggled(var);
    else
        var = std::fabs(ReadLeadingDouble(value)) > 0.5 ? 1 : 0;
}

void SetIntVar(int32_t& var, const char* name, const char* value, int32_t minimum, int32_t maximum) {
    if (!value) return ShowIntValue(name, var);
    int64_t result;
    if (IsExactly(value, "-") || IsExactly(value, "!")) {
        result = Toggled(var);
    } else if (const char* add = std::strstr(value, "+=")) {
        result = int64_t{var} + ReadLeadingInt(add + 2);
    } else if (const char* sub = std::strstr(value, "-=")) {
        result = int64_t{var} - ReadLeadingInt(sub + 2);
    } else {
        result = TruncToInt(ReadLeadingDouble(value));
    }
    var = Clamp(result, minimum, maximum);
}

void SetShortVar(uint16_t& var, const char* name, const char* value, int32_t minimum, int32_t maximum) {
    if (!value) return ShowIntValue(name, var);
    var = static_cast<uint16_t>(NarrowValue(var, value, 0xFFFFu, minimum, maximum));
}

void SetByteVar(uint8_t& var, const char* name, const char* value, int32_t minimum, int32_t maximum) {
    if (!value) return ShowIntValue(name, var);
    var = static_cast<uint8_t>(NarrowValue(var, value, 0xFFu, minimum, maximum));
}

void SetFloatVar(float& var, const char* name, const char* value, float minimum, float maximum) {
    if (!value) return ShowFloatValue(name, var);
    const size_t length = std::strlen(value);
    // Unlike the integer setters, "-" is not a toggle here: it reads as the number 0. The clamp
    // below applies to every form.
    if (IsExactly(value, "!"))
        var = std::fabs(var) <= 0.5f ? 1.0f : 0.0f;
    else if (IsExactly(value, "++"))
        var += 1.0f;
    else if (IsExactly(value, "--"))
        var -= 1.0f;
    else if (std::strstr(value, "+=") && length > 2)
        var += ReadLeadingFloat(value + 2) * FrameTime.dt;
    else if (std::strstr(value, "-=") && length > 2)
        var -= ReadLeadingFloat(value + 2) * FrameTime.dt;
    else
        var = ReadLeadingFloat(value);
    if (var < minimum) var = minimum;
    if (var > maximum) var = maximum;
}

// No clamp applies, and any text other than "!", "++" or "--" goes to the evaluate hook.
void SetScriptFloatVar(float& var, const char* name, const char* value) {
    if (!value) return ShowFloatValue(name, var);
    if (IsExactly(value, "!")) {
        var = std::fabs(var) <= 0.5f ? 1.0f : 0.0f;
    } else if (IsExactly(value, "++")) {
        var += 1.0f;
    } else if (IsExactly(value, "--")) {
        var -= 1.0f;
    } else {
        float result = var;  // the target's value, read by compound forms such as "+=5"
        char error[kCommandTextSize + 64];
        // Without the hook, or on an evaluation error, the variable keeps its value because only
        // the copy `result` was written.
        if (!ConsoleHooks.evaluate) return;
        if (!ConsoleHooks.evaluate(value, result, error, sizeof error)) {
            ConsolePrint(error);
            printloge(error);
            return;
        }
        var = result;
    }
}

void SetStringVar(char* var, const char* name, const char* value, int32_t size) {
    if (!value) {
        if (EchoFlag == 1) ConsolePrintf("%s = %s", name, var);
        if (ConsoleHooks.stringShown) ConsoleHooks.stringShown(var);
        return;
    }
    // A value of `size` characters or more is not copied, and the quotes are then stripped from
    // the old text.
    if (std::strlen(value) < static_cast<size_t>(size)) std::memcpy(var, value, std::strlen(value) + 1);
    StripQuotes(var);
}

void SetRgbVar(int32_t (&rgb)[3], const char* name, const char* value) {
    if (!value) {
        // Shown even while EchoFlag is 0, and LastConsoleValue is not touched.
        ConsolePrintf("%s = %d,%d,%d", name, rgb[0], rgb[1], rgb[2]);
        return;
    }
    ReadThreeInts(value, rgb);
}

void SetPackedRgbVar(const char* name, const char* value, int32_t& var) {
    if (!value) {
        ConsolePrintf("%s = %d,%d,%d", name, (var >> 16) & 0xFF, (var >> 8) & 0xFF, var & 0xFF);
        return;
    }
    int32_t rgb[3];
    ReadThreeInts(value, rgb);
    // Packed as red, green, blue bytes: "255,128,0" gives 16744448.
    var = static_cast<int32_t>(static_cast<uint32_t>(rgb[0]) * 65536u +
                               static_cast<uint32_t>(rgb[1]) * 256u + static_cast<uint32_t>(rgb[2]));
}

void SetVec3Var(float (&vec)[3], const char* name, const char* value) {
    if (!value) {
        ConsolePrintf("%s = %1.1f,%1.1f,%1.1f", name, static_cast<double>(vec[0]),
                      static_cast<double>(vec[1]), static_cast<double>(vec[2]));
        return;
    }
    // The same defaulting as ReadThreeInts: the later components take the first value when their
    // commas are missing.
    vec[0] = vec[1] = vec[2] = ReadLeadingFloat(value);
    const char* first = std::strchr(value, ',');
    if (!first) return;
    vec[1] = ReadLeadingFloat(first + 1);
    const char* second = std::strchr(first + 1, ',');
    if (second) vec[2] = ReadLeadingFloat(second + 1);
}
