// The outgoing chat and status lines of network play: one queue for the server's state
// packets, one for the client's player packets. Main thread only.
#pragma once

#include <cstdint>

constexpr int kMessageQueueSlots = 8;
constexpr int kQueuedMessageSize = 259;
// The length field is 8 bits wide, so texts are cut to 255 characters: a longer length
// would wrap and make the slot look free.
constexpr int kQueuedMessageMaxChars = 255;

struct QueuedMessage {
    uint32_t colour;  // ARGB
    uint8_t length;   // 0: the slot is free
    char text[kQueuedMessageSize];
};
struct MessageQueue {
    QueuedMessage slots[kMessageQueueSlots];
};
extern MessageQueue ServerMessageQueue;
extern MessageQueue ClientMessageQueue;

// The first free slot takes the text; a full queue or an empty text drops it silently.
void QueueServerMessage(const char* text, uint32_t colour);
void QueueClientMessage(const char* text, uint32_t colour);
