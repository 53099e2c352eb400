// The engine's one fatal path and its beep for recoverable errors.
#pragma once

// printf-style. An empty text requests an orderly quit and returns; any other text logs
// "ABNORMAL_HALT: %s", tells the user in a box captioned "Kestrovar Termination" and ends
// the process with status 1 without running exit handlers. Callable from any thread. A fatal
// halt runs once: a halt raised inside it (a fault in its own steps) ends the process at once
// with the first text, and one from another thread waits for that end.
void AbnormalHalt(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ErrorBeep();

// What a halt does above the core, registered once by the program at start-up. Either may
// be null (a unit test without the program): the halt then only logs and ends.
struct HaltHooks {
    void (*silence)() = nullptr;       // first, on every halt: stop the sound
    void (*requestQuit)() = nullptr;   // the empty text: ask the program to tear down
    void (*tearDown)() = nullptr;      // a fatal text: release devices, worker and engine
};
// Returns the hooks it replaces, so a caller that swaps them for a while can put them back.
HaltHooks SetHaltHooks(const HaltHooks& hooks);
