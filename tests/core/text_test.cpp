/*
 * Tests the byte-string helpers from core/text.h: bounded copies with cutting, lower-casing or
 * trimming, case-insensitive equality, prefix and substring checks, character classes and the
 * plain-word check. Most tests run a table of cases through several helpers at once, so each row
 * pins how the helpers agree and differ on the same input. Every output buffer is filled with a
 * marker byte beforehand, so a test can see that a helper wrote nothing at or past the size it was
 * given.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/text.h"

namespace {

// Every output buffer starts filled with this byte, so a test sees what a helper wrote
// and what it left alone.
constexpr char kUntouched = '#';
// Larger than any size a table passes (at most 8), so bytes[size] still lies inside the buffer and
// can be checked for kUntouched.
constexpr size_t kBufferSize = 16;

// A fresh Buffer for each call keeps one helper's output from hiding another's.
struct Buffer {
    char bytes[kBufferSize];
    Buffer() { std::memset(bytes, kUntouched, sizeof bytes); }
};

// The byte `c` as the C locale lower-cases it: 'A'..'Z' only.
char AsciiLower(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

// The size counts the terminator: size 4 holds "AbC" plus NUL, "AbCd" is cut to "AbC", and size 1
// leaves room only for the terminator. A null text copies as an empty string, and bytes above 0x7F
// pass through unchanged.
TEST(Text, BoundedCopiesCutAndTerminate) {
    struct Case {
        const char* text;
        size_t size;
        const char* cut;    // what CopyCut writes
        const char* lower;  // what CopyLower writes
    };
    const Case cases[] = {
        {nullptr, 8, "", ""},
        {"", 8, "", ""},
        {"AbC", 8, "AbC", "abc"},
        {"AbC", 4, "AbC", "abc"},  // exact fit
        {"AbCd", 4, "AbC", "abc"},  // cut
        {"AbC", 1, "", ""},
        {"A\xC4\xFF" "B", 8, "A\xC4\xFF" "B", "a\xC4\xFF" "b"},
    };
    for (const Case& c : cases) {
        const std::string label = c.text ? c.text : "(null)";
        Buffer cut, lower;
        CopyCut(cut.bytes, c.size, c.text);
        CopyLower(lower.bytes, c.size, c.text);
        EXPECT_STREQ(cut.bytes, c.cut) << label << " size " << c.size;
        EXPECT_STREQ(lower.bytes, c.lower) << label << " size " << c.size;
        // The byte at index size must stay untouched, so every write, the terminator included,
        // stays within the first size bytes.
        EXPECT_EQ(cut.bytes[c.size], kUntouched) << label;
        EXPECT_EQ(lower.bytes[c.size], kUntouched) << label;
    }
    // With size 0 none of the three copies may write anything, not even a terminator.
    Buffer none;
    CopyCut(none.bytes, 0, "abc");
    CopyLower(none.bytes, 0, "abc");
    CopySpan(none.bytes, 0, "abc", "abc" + 3);
    EXPECT_EQ(none.bytes[0], kUntouched);
}

// CopySpan copies [begin, end) as it is, while the trimming variants strip their own characters
// from both ends before cutting. Take "  abcdefgh  " at size 8: the plain copy keeps the first 7
// bytes, "  abcde"; the trimmed text "abcdefgh" is cut to "abcdefg". In "\t a \t" a tab at each
// end stops the space-only trim, and '\n' and '\r' are trimmed by neither.
TEST(Text, SpanCopiesTrimTheirOwnBlanks) {
    struct Case {
        const char* span;  // the whole text is the span
        size_t size;
        const char* plain;   // CopySpan
        const char* spaces;  // CopySpanTrimSpaces: ' ' only
        const char* blanks;  // CopySpanTrimBlanks: ' ' and '\t'
    };
    const Case cases[] = {
        {"", 8, "", "", ""},
        {"ab", 8, "ab", "ab", "ab"},
        {"  a b  ", 8, "  a b  ", "a b", "a b"},
        {"\t a \t", 8, "\t a \t", "\t a \t", "a"},
        {" \n a\r ", 8, " \n a\r ", "\n a\r", "\n a\r"},
        {"    ", 8, "    ", "", ""},
        {"abcdefg", 8, "abcdefg", "abcdefg", "abcdefg"},  // exact fit
        {"  abcdefgh  ", 8, "  abcde", "abcdefg", "abcdefg"},  // trimmed, then cut
    };
    for (const Case& c : cases) {
        const char* end = c.span + std::strlen(c.span);
        Buffer plain, spaces, blanks;
        CopySpan(plain.bytes, c.size, c.span, end);
        CopySpanTrimSpaces(spaces.bytes, c.size, c.span, end);
        CopySpanTrimBlanks(blanks.bytes, c.size, c.span, end);
        EXPECT_STREQ(plain.bytes, c.plain) << '"' << c.span << '"';
        EXPECT_STREQ(spaces.bytes, c.spaces) << '"' << c.span << '"';
        EXPECT_STREQ(blanks.bytes, c.blanks) << '"' << c.span << '"';
        // Only the plain copy's byte at index size is checked for being left alone.
        EXPECT_EQ(plain.bytes[c.size], kUntouched);
    }
    // A span is bytes, not a string: it may stop mid-text and carry a NUL.
    const char text[] = "ab\0cd";
    Buffer span;
    // The span is the 4 bytes "b\0cd": the embedded NUL is copied rather than ending the copy, and
    // the 5-byte compare also checks the terminator added after it.
    CopySpan(span.bytes, sizeof span.bytes, text + 1, text + 5);
    EXPECT_EQ(std::memcmp(span.bytes, "b\0cd\0", 5), 0);
}

// Every nonzero byte value goes through LowerCase and CopyLower and must come out as AsciiLower
// gives it, so only 'A'..'Z' change.
TEST(Text, LowerCaseFoldsOnlyAsciiLettersOfEveryByte) {
    std::string all;
    // Byte 0 is left out because it would end the C string early.
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    std::string want;
    for (unsigned char c : all) want += AsciiLower(c);

    // 255 bytes plus the terminator.
    char text[256];
    std::memcpy(text, all.c_str(), all.size() + 1);
    LowerCase(text);
    EXPECT_EQ(std::string(text), want);

    char copy[300];
    CopyLower(copy, sizeof copy, all.c_str());
    EXPECT_EQ(std::string(copy), want);

    // The std::string overload works over the whole length, so letters after an embedded NUL are
    // lowered too.
    std::string withNul("AB\0CD", 5);
    LowerCase(withNul);
    EXPECT_EQ(withNul, std::string("ab\0cd", 5));

    char empty[] = "";
    LowerCase(empty);
    EXPECT_STREQ(empty, "");
    // A null pointer only has to be accepted and returned from.
    LowerCase(static_cast<char*>(nullptr));
}

// EqualNoCase is checked in both argument orders, so each row also requires symmetry. A null a
// counts as empty. An empty b is a prefix of every string and contained in it, yet equals only an
// empty string. 0xC4 and 0xE4 differ only by 0x20, as 'A' and 'a' do, but they are not folded.
TEST(Text, Comparisons) {
    struct Case {
        const char* a;
        const char* b;
        bool equalNoCase;
        bool aStartsWithB;
        bool aContainsB;
    };
    const Case cases[] = {
        {"Sector", "sECTOR", true, false, false},
        {"sector", "sector", true, true, true},
        {"sector", "sec", false, true, true},
        {"sec", "sector", false, false, false},
        {"sector", "", false, true, true},
        {"", "", true, true, true},
        {nullptr, "", true, true, true},
        {"a.fire", "a.", false, true, true},
        {"hall:door", "door", false, false, true},
        {"\xC4", "\xE4", false, false, false},  // no folding past ASCII
        {"ab\xC4", "AB\xC4", true, false, false},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.a ? c.a : "(null)") + " / " + c.b;
        EXPECT_EQ(EqualNoCase(c.a, c.b), c.equalNoCase) << label;
        EXPECT_EQ(EqualNoCase(c.b, c.a), c.equalNoCase) << label;
        EXPECT_EQ(StartsWith(c.a, c.b), c.aStartsWithB) << label;
        EXPECT_EQ(Contains(c.a ? c.a : "", c.b), c.aContainsB) << label;
    }
}

// Only ' ' and '\t' are blank; whitespace adds '\n', '\v', '\f' and '\r'. Bytes such as 0x85 and
// 0xA0 are neither. Failures print the byte as a number because many of these bytes cannot be
// printed.
TEST(Text, CharacterClasses) {
    struct Case {
        char c;
        bool blank;
        bool whitespace;
    };
    const Case cases[] = {
        {' ', true, true},    {'\t', true, true},   {'\n', false, true}, {'\v', false, true},
        {'\f', false, true},  {'\r', false, true},  {'\0', false, false}, {'a', false, false},
        {'\x1F', false, false}, {'\x85', false, false}, {'\xA0', false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsBlank(c.c), c.blank) << int(static_cast<unsigned char>(c.c));
        EXPECT_EQ(IsWhitespace(c.c), c.whitespace) << int(static_cast<unsigned char>(c.c));
    }
}

// A null or empty text is never plain, and maxLength is inclusive: "abc" passes at 3 and "abcd"
// fails. "Shot_01-b" shows letters, digits, '_' and '-' passing, while space, '.', '\\' and a byte
// above 0x7F each fail.
TEST(Text, PlainWords) {
    struct Case {
        const char* text;
        size_t maxLength;
        bool plain;
    };
    const Case cases[] = {
        {nullptr, 15, false}, {"", 15, false},      {"a", 15, true},         {"Shot_01-b", 15, true},
        {"abc", 3, true},     {"abcd", 3, false},   {"a b", 15, false},      {"a.b", 15, false},
        {"a\\b", 15, false},  {"caf\xE9", 15, false}, {"..", 15, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPlainWord(c.text, c.maxLength), c.plain) << (c.text ? c.text : "(null)") << " max " << c.maxLength;
}

} // namespace
