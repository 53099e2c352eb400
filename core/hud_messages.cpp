/*
 * Queues HUD notices in four fixed slots, oldest first: addmessage stamps each one to expire 3000
 * ms later on the frame clock, copies at most 255 characters and echoes the text on the console;
 * the addmessage command sends its text here in white.
 */
#include "core/hud_messages.h"

#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/console_command.h"
#include "core/console_screen.h"
#include "core/frame_time.h"

HudMessageList HudMessages;

namespace {

void CmdAddMessage(const char*, const char* value) {
    char text[kHudMessageSize];
    std::snprintf(text, sizeof text, "%s", value ? value : "");
    StripQuotes(text);
    addmessage(text, 0xFFFFFFFFu);
}

} // namespace

void RegisterHudCommands() { RegisterConsoleCommand("addmessage", CmdAddMessage); }

void addmessage(const char* text, uint32_t colour) {
    if (!text) return;
    HudMessageList& list = HudMessages;
    // When all four slots are full, slots 1..3 slide down over slot 0 and the new message takes
    // slot 3.
    if (list.count >= kHudMessageSlots) {
        std::memmove(&list.messages[0], &list.messages[1], sizeof(HudMessage) * (kHudMessageSlots - 1));
        list.count = kHudMessageSlots - 1;
    }
    HudMessage& m = list.messages[list.count];
    m.expiry = FrameTime.gameMs + kHudMessageMs;
    m.colour = colour;
    std::snprintf(m.text, sizeof m.text, "%s", text);
    ++list.count;
    ConsolePrint(text);
}

void AddGreyMessage(const char* text) { addmessage(text, kGreyMessageColour); }
