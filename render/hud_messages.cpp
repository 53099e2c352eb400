#include "render/hud_messages.h"

#include "core/console_screen.h"

void addmessage(const char* text, uint32_t) { ConsolePrint(text); }
