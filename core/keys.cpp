/*
 * Builds the key-name table at compile time from a sparse list, leaving every unlisted row empty,
 * and maps between names, scan codes and virtual keys. Rows 0..127 are set-1 scan codes and go
 * through the platform map, while codes above 127 pass through unchanged in both directions.
 */
#include "core/keys.h"

#include <cstring>

#include "platform/platform.h"

uint8_t KeyState[256];

namespace {

struct KeyNameEntry {
    int index;
    const char* name;
};

// The names that are not empty; "Midle" and "Whell" are the names players' bindings use.
constexpr KeyNameEntry kNamedKeys[] = {
    {0, "..."},     {1, "Esc"},     {2, "1"},      {3, "2"},       {4, "3"},       {5, "4"},
    {6, "5"},       {7, "6"},       {8, "7"},      {9, "8"},       {10, "9"},      {11, "0"},
    {12, "-"},      {13, "="},      {14, "BSpace"}, {15, "Tab"},   {16, "Q"},      {17, "W"},
    {18, "E"},      {19, "R"},      {20, "T"},     {21, "Y"},      {22, "U"},      {23, "I"},
    {24, "O"},      {25, "P"},      {26, "["},     {27, "]"},      {28, "Enter"},  {29, "Ctrl"},
    {30, "A"},      {31, "S"},      {32, "D"},     {33, "F"},      {34, "G"},      {35, "H"},
    {36, "J"},      {37, "K"},      {38, "L"},     {39, ";"},      {40, "'"},      {41, "~"},
    {42, "Shift"},  {43, "\\"},     {44, "Z"},     {45, "X"},      {46, "C"},      {47, "V"},
    {48, "B"},      {49, "N"},      {50, "M"},     {51, ","},      {52, "."},      {53, "/"},
    {54, "Shift"},  {55, "*"},      {56, "Alt"},   {57, "Space"},  {58, "CLock"},  {59, "F1"},
    {60, "F2"},     {61, "F3"},     {62, "F4"},    {63, "F5"},     {64, "F6"},     {65, "F7"},
    {66, "F8"},     {67, "F9"},     {68, "F10"},   {69, "NLock"},  {70, "SLock"},  {71, "Home"},
    {72, "Up"},     {73, "PgUp"},   {74, "-"},     {75, "Left"},   {76, "Midle"},  {77, "Right"},
    {78, "+"},      {79, "End"},    {80, "Down"},  {81, "PgDn"},   {82, "Ins"},    {83, "Del"},
    {87, "F11"},    {88, "F12"},    {124, "_Mouse1"}, {125, "_Mouse2"}, {126, "_Mouse3"},
    {127, "<?>"},   {128, "Mouse1"}, {129, "Mouse2"}, {130, "Mouse3"}, {131, "Mouse4"},
    {136, "WhellUp"}, {137, "WhellDn"},
};

struct KeyNameTable {
    char names[256][kKeyNameSize];
};

// Copies each name into its row, at most 23 characters, so the zero-filled table keeps a NUL in
// every row; rows absent from the list stay empty strings.
constexpr KeyNameTable BuildKeyNames() {
    KeyNameTable table{};
    for (const KeyNameEntry& entry : kNamedKeys)
        for (int i = 0; entry.name[i] && i < kKeyNameSize - 1; ++i) table.names[entry.index][i] = entry.name[i];
    return table;
}

constexpr KeyNameTable kKeyNameTable = BuildKeyNames();

} // namespace

// A reference to the compile-time table, so callers index it by code without a copy.
const char (&KeyNames)[256][kKeyNameSize] = kKeyNameTable.names;

int32_t KeyCodeFromName(const char* quotedName) {
    if (!quotedName) return 0;
    size_t length = std::strlen(quotedName);
    // Length 3 is the shortest quoted name, one character between the quotes; the first and last
    // characters are dropped without checking that they are quotes.
    if (length < 3) return 0;
    const char* name = quotedName + 1;
    size_t nameLength = length - 2;
    for (int32_t i = 0; i < 256; ++i) {
        // Comparing lengths first makes the match exact, and empty rows never match because
        // nameLength is at least 1. Rows 42 and 54 are both Shift, so that name always resolves
        // through row 42.
        if (std::strlen(KeyNames[i]) != nameLength || std::strncmp(KeyNames[i], name, nameLength) != 0) continue;
        return i > 127 ? i : platform::VirtualKeyFromScanCode1(i);
    }
    return 0;
}

int32_t ScanCodeToVirtualKey(int32_t code) {
    return code > 127 ? code : platform::VirtualKeyFromScanCode1(code);
}

int32_t VirtualKeyToScanCode(int32_t code) {
    return code > 127 ? code : platform::ScanCode1FromVirtualKey(code);
}

