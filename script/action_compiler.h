// The action language: one compiled instruction per line of an action or game-action
// section, and the saved-variable collection at the end of an action block.
//
// A compiled line keeps the keyword's opcode, up to four operands read from its text (a
// number and, when the operand names one, a variable index), the negation bits of the
// operands in its second cache word (bits 4-7; bits 0-3 mark saved variables) and the
// operand text itself. Angles stay in degrees and times in seconds as written: the runners
// convert them. Main thread only.
#pragma once

#include <cstdint>

#include "script/actions.h"

// Opcodes that the compile and link side read; the full keyword table is in the compiler.
constexpr uint32_t kActOpLoop = 182;
constexpr uint32_t kActOpCommand = 190;
constexpr uint32_t kActOpCall = 191;
constexpr uint32_t kActOpMove = 1117;
constexpr uint32_t kActOpRotate = 1118;
constexpr uint32_t kActOpVectorR = 1116;
constexpr uint32_t kActOpCenter = 1125;
constexpr uint32_t kActOpExport = 1126;
constexpr uint32_t kActOpEnumExports = 1127;
constexpr uint32_t kActOpEnumStart = 1128;
constexpr uint32_t kActOpTime = 1200;
constexpr uint32_t kActOpPause = 1202;
constexpr uint32_t kActOpSetBasis = 1222;

// Bits of a line's second cache word.
constexpr uint32_t kActOperandSaved = 0x1;    // << k: operand k's variable is kept per thread
constexpr uint32_t kActOperandNegated = 0x10; // << k: operand k was written with a leading "-"

// Operand texts of this many characters or more are not stored.
constexpr int kActionTextLimit = 126;

// Compiles one line of an action or game-action section into `out` (`rest` null when the
// line has none). A word that is no keyword halts with "Error in Action line: %s %s".
void CompileActionLine(const char* word, const char* rest, ScriptInstruction& out);
// The opcode of an action-language keyword, 0 when the word is none.
uint32_t ActionKeywordOpcode(const char* word);
// Collects the distinct variables the action's lines use as operands (at most 32) and marks
// their first uses; called when the action block closes.
void CollectActionSavedVars(Action& action);
