#include "script/expression_eval.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "script/script_vars.h"

namespace {

constexpr size_t kExpressionLineMax = 127;

} // namespace

bool EvaluateConsoleExpression(const char* text, float& result, char* error, size_t errorSize) {
    if (!text) text = "";
    if (std::strlen(text) > kExpressionLineMax) {
        std::snprintf(error, errorSize, "Expression too long: %s", text);
        return false;
    }
    char trimmed[kExpressionLineMax + 1];
    const char* begin = text;
    while (*begin == ' ') ++begin;
    size_t length = std::strlen(begin);
    while (length > 0 && begin[length - 1] == ' ') --length;
    std::memcpy(trimmed, begin, length);
    trimmed[length] = '\0';

    const char* numberText = trimmed[0] == '+' ? trimmed + 1 : trimmed;
    const char first = numberText[numberText[0] == '-' ? 1 : 0];
    const bool looksNumeric = std::isdigit(static_cast<unsigned char>(first)) || first == '.';
    float number = 0.0f;
    const auto read = std::from_chars(numberText, trimmed + length, number, std::chars_format::general);
    if (looksNumeric && read.ec == std::errc() && read.ptr == trimmed + length) {
        result = number;
        return true;
    }
    for (size_t i = 0; i < length; ++i)
        trimmed[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(trimmed[i])));
    if (const int32_t index = GetVarIndex(trimmed); index != 0) {
        result = ScriptFloatVars.values[index];
        return true;
    }
    std::snprintf(error, errorSize, "Can't evaluate: %s", text);
    return false;
}
