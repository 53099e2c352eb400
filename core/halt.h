// The engine's one fatal path and its beep for recoverable errors.
#pragma once

// printf-style. An empty text requests an orderly quit and returns; any other text logs
// "ABNORMAL_HALT: %s", tells the user in a box captioned "Kestrovar Termination" and ends
// the process with status 1 without running exit handlers. Callable from any thread.
void AbnormalHalt(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ErrorBeep();
