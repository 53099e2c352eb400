/*
 * Copies outgoing texts into the two fixed-slot queues. A slot whose length is 0 is free, and the
 * first free slot takes the text.
 */
#include "script/message_queues.h"

#include <cstring>

MessageQueue ServerMessageQueue;
MessageQueue ClientMessageQueue;

namespace {

void Queue(MessageQueue& queue, const char* text, uint32_t colour) {
    if (!text) return;
    size_t length = std::strlen(text);
    // A 300-character text keeps its first 255 characters; with the terminator that fits the
    // 259-byte slot.
    if (length > static_cast<size_t>(kQueuedMessageMaxChars)) length = kQueuedMessageMaxChars;
    // An empty text is dropped because a stored length of 0 would mark the slot free.
    if (length == 0) return;
    for (QueuedMessage& slot : queue.slots) {
        if (slot.length != 0) continue;
        slot.colour = colour;
        slot.length = static_cast<uint8_t>(length);
        std::memcpy(slot.text, text, length);
        slot.text[length] = '\0';
        return;
    }
}

} // namespace

void QueueServerMessage(const char* text, uint32_t colour) { Queue(ServerMessageQueue, text, colour); }
void QueueClientMessage(const char* text, uint32_t colour) { Queue(ClientMessageQueue, text, colour); }
