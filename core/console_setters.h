// The typed setters and queries of console variables and numeric script variables.
//
// Each setter takes the bound value, the name (used only in the printed query line) and the
// value text; a null value text is a query, which shows the value (see each setter) and
// leaves it in LastConsoleValue. Main thread only.
#pragma once

#include "core/integer_math.h"

#include <cstdint>

// The value of the latest numeric query; the procedure runner copies it into "ax" after a
// script line that ran a console command.
extern float LastConsoleValue;

// Leading decimal numbers: optional blanks, an optional sign, digits, for floats an optional
// fraction and exponent; 0 when the text does not begin with a number (or is null).
double ReadLeadingDouble(const char* text);
float ReadLeadingFloat(const char* text);
int32_t ReadLeadingInt(const char* text);  // saturates at the int32 range

// Any "-" or "!" toggles (0 becomes 1, else 0); otherwise |number| > 0.5 gives 1.
void SetBoolVar(int32_t& var, const char* name, const char* value);
// Exactly "-" or "!" toggles; "+=n" / "-=n" add / subtract n; else the number truncated;
// then clamped to [minimum, maximum].
void SetIntVar(int32_t& var, const char* name, const char* value, int32_t minimum, int32_t maximum);
// As SetIntVar but "++" / "--" step with wrap-around in the variable's width, a number is
// stored in the low bits, and the unsigned stored value is clamped.
void SetShortVar(uint16_t& var, const char* name, const char* value, int32_t minimum, int32_t maximum);
void SetByteVar(uint8_t& var, const char* name, const char* value, int32_t minimum, int32_t maximum);
// "!" gives 1 when |value| <= 0.5 else 0; "++" / "--" step by 1; a value beginning "+=" or
// "-=" moves by (number after the operator) x the frame time in seconds; then clamped.
void SetFloatVar(float& var, const char* name, const char* value, float minimum, float maximum);
// "!", "++", "--" as SetFloatVar; anything else is evaluated as an expression. A text that
// cannot be evaluated is reported on the console and in "errors.log" and changes nothing.
void SetScriptFloatVar(float& var, const char* name, const char* value);
// Stores the value only when it is shorter than `size`; then strips one quote at each end.
// A query prints "%s = %s" and copies the text into the string variable "str_ax".
void SetStringVar(char* var, const char* name, const char* value, int32_t size);
// "r,g,b": all three take r, then g and b those after the first and second commas.
void SetRgbVar(int32_t (&rgb)[3], const char* name, const char* value);
// The same reading stored as r x 65536 + g x 256 + b (parts not masked).
void SetPackedRgbVar(const char* name, const char* value, int32_t& var);
// "x,y,z" with y and z defaulting to x.
void SetVec3Var(float (&vec)[3], const char* name, const char* value);

// The grey query line of the numeric kinds, shown only while EchoFlag is 1; the value
// becomes LastConsoleValue.
void ShowIntValue(const char* name, int32_t value);
void ShowFloatValue(const char* name, float value);
