/*
 * Implements the byte-wise text helpers over caller-owned buffers. The bounded copies cut to size
 * - 1 bytes and terminate, the trimming copies narrow [begin, end) before handing it to CopySpan,
 * and all case folding goes through LowerByte.
 */
#include "core/text.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// std::tolower takes the byte as unsigned char: a plain char >= 0x80 is negative, which
// tolower does not accept.
char LowerByte(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

} // namespace

// snprintf does the cut and the terminator in one call, and writes nothing when size is 0.
void CopyCut(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

void CopyLower(char* out, size_t size, const char* text) {
    if (size == 0) return;
    size_t i = 0;
    // Stops at the text's NUL or once size - 1 bytes are written; a null text leaves just the
    // terminator.
    for (; text && text[i] && i + 1 < size; ++i) out[i] = LowerByte(text[i]);
    out[i] = '\0';
}

void CopySpan(char* out, size_t size, const char* begin, const char* end) {
    if (size == 0) return;
    size_t length = static_cast<size_t>(end - begin);
    // Keeps room for the terminator: a 10-byte span copied into a size of 4 copies 3 bytes.
    if (length > size - 1) length = size - 1;
    if (length > 0) std::memcpy(out, begin, length);
    out[length] = '\0';
}

void CopySpanTrimSpaces(char* out, size_t size, const char* begin, const char* end) {
    while (begin < end && *begin == ' ') ++begin;
    while (end > begin && end[-1] == ' ') --end;
    // An all-space span has been narrowed to begin == end by now and copies as an empty string.
    CopySpan(out, size, begin, end);
}

void CopySpanTrimBlanks(char* out, size_t size, const char* begin, const char* end) {
    while (begin < end && IsBlank(*begin)) ++begin;
    while (end > begin && IsBlank(end[-1])) --end;
    CopySpan(out, size, begin, end);
}

void LowerCase(char* text) {
    for (; text && *text; ++text) *text = LowerByte(*text);
}

void LowerCase(std::string& text) {
    for (char& c : text) c = LowerByte(c);
}

bool EqualNoCase(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    for (; *a && *b; ++a, ++b)
        if (LowerByte(*a) != LowerByte(*b)) return false;
    // Equal only when both ended together: "ab" against "abc" stops with a at its NUL and b at
    // 'c', so the result is false.
    return *a == *b;
}

bool StartsWith(const char* text, const char* prefix) {
    if (!text) text = "";
    if (!prefix) prefix = "";
    // Compares strlen(prefix) bytes, so an empty prefix compares none and matches.
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part ? part : "") != std::string::npos;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsPlainWord(const char* text, size_t maxLength) {
    if (!text) return false;
    size_t length = 0;
    for (const char* p = text; *p; ++p, ++length) {
        const char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    }
    // The length is checked after the scan, so both an empty text and one longer than maxLength
    // fail.
    return length >= 1 && length <= maxLength;
}
