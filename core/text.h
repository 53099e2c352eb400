// Small text helpers shared by every subsystem: bounded copies, trimming, case folding and
// character classes on the engine's fixed-size character arrays. Byte-wise: case folding
// is std::tolower in the "C" locale the engine never leaves, so it touches 'A'..'Z' alone
// and bytes >= 0x80 pass through as they are. The caller owns every buffer; sizes are in
// bytes and include the terminating NUL. A null text reads as "". Safe to call from any
// thread.
#pragma once

#include <cstddef>
#include <string>

// Copies `text` into `out` of `size` bytes, cut to size - 1 characters and terminated;
// a `size` of 0 writes nothing.
void CopyCut(char* out, size_t size, const char* text);

// CopyCut, lower-cased.
void CopyLower(char* out, size_t size, const char* text);

// Copies the bytes [begin, end) (begin <= end) into `out` of `size` bytes, cut to size - 1
// and terminated; a NUL inside the span is copied like any byte. A `size` of 0 writes
// nothing.
void CopySpan(char* out, size_t size, const char* begin, const char* end);

// CopySpan without the ' ' characters at either end of the span; tabs stay.
void CopySpanTrimSpaces(char* out, size_t size, const char* begin, const char* end);

// CopySpan without the blanks (IsBlank: ' ' and '\t') at either end of the span.
void CopySpanTrimBlanks(char* out, size_t size, const char* begin, const char* end);

// Lower-cases `text` in place up to its NUL.
void LowerCase(char* text);

// Lower-cases every byte of `text` in place.
void LowerCase(std::string& text);

// True when `a` and `b` are equal once both are lower-cased.
bool EqualNoCase(const char* a, const char* b);

// True when `text` begins with `prefix` (case matters); every text begins with "".
bool StartsWith(const char* text, const char* prefix);

// True when `part` occurs in `text` (case matters).
bool Contains(const std::string& text, const char* part);

// True for ' ' and '\t'.
bool IsBlank(char c);

// True for ' ', '\t', '\n', '\v', '\f' and '\r'.
bool IsWhitespace(char c);

// True when `text` has 1 to `maxLength` characters, each an ASCII letter, digit, '_' or
// '-': a name safe to put into a file path as it is.
bool IsPlainWord(const char* text, size_t maxLength);
