/*
 * Serialises an event into a reused buffer, with length as the single mark of how much of it is
 * valid. writeEvent sets length to 0, validates the event, then appends address, type tags and
 * argument in that order, each append checking the room left before it copies. The primitives
 * append where the last one stopped, so a caller using them directly calls reset first to begin a
 * datagram.
 */
#include "model/remote/OscEventWriter.h"

#include "base/Array.h"
#include "base/String.h"
#include "event/OscEvent.h"

#include <cstring>

namespace ostrel_event {

using ostrel_base::MemoryManager;
using ostrel_base::String;

OscEventWriter* OscEventWriter::create(MemoryManager* mm, uint32_t capacity)
{
    OscEventWriter* w = ostrel_base::create<OscEventWriter>(mm);
    if (!w)
        return nullptr;
    w->buffer = static_cast<uint8_t*>(ostrel_base::allocOwnedBlock(mm, capacity, &w->bufferManager));
    // A failed allocation still returns the writer: capacity stays 0, so the appends refuse and
    // writeEvent returns false.
    if (!w->buffer) {
        w->logError("OscEventWriter.create, could not allocate %u bytes\n", unsigned(capacity));
        return w;
    }
    memset(w->buffer, 0, capacity);
    w->ownsBuffer = 1;
    w->capacity = capacity;
    return w;
}

void OscEventWriter::deInit()
{
    // Freed before capacity is cleared, since the free needs the size.
    if (buffer && ownsBuffer)
        ostrel_base::freeOwnedBlock(MM(), bufferManager, capacity, buffer);
    buffer = nullptr;
    capacity = 0;
    length = 0;
    Object::deInit();
}

// length does not pass capacity, so the subtraction cannot wrap. Two characters take 4 bytes and
// four take 8. The padding is written out as zeros because the buffer may still hold bytes of the
// previous event.
bool OscEventWriter::writeChars(const char* text, uint32_t n)
{
    const uint32_t padded = (n + 4) & ~3u;
    if (padded > capacity - length)
        return false;
    memcpy(buffer + length, text, n);
    memset(buffer + length + n, 0, padded - n);
    length += padded;
    return true;
}

bool OscEventWriter::writeString(String* s)
{
    const char* text = s ? s->getChars() : "";
    return writeChars(text, uint32_t(strlen(text)));
}

// Most significant byte first, whatever the host's order: 1.0 is 0x3F800000 and goes out as 3F 80
// 00 00.
bool OscEventWriter::writeFloat(float value)
{
    if (capacity - length < 4)
        return false;
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    buffer[length] = uint8_t(bits >> 24);
    buffer[length + 1] = uint8_t(bits >> 16);
    buffer[length + 2] = uint8_t(bits >> 8);
    buffer[length + 3] = uint8_t(bits);
    length += 4;
    return true;
}

bool OscEventWriter::writeTypeTags(uint32_t kind)
{
    if (kind == kOscArgFloat)
        return writeChars(",f", 2);
    if (kind == kOscArgString)
        return writeChars(",s", 2);
    return true;
}

bool OscEventWriter::writeEvent(OscEvent* event)
{
    length = 0;
    if (!event || !buffer)
        return false;
    const uint32_t kind = event->getArgType();
    if (kind == kOscArgNone) {
        logError("OscEventWriter.writeEvent, NO ARG FORMAT!\n");
        return false;
    }
    if (!event->getAddress()) {
        logError("OscEventWriter.writeEvent, event has no address\n");
        return false;
    }
    String* text = nullptr;
    if (kind == kOscArgString) {
        text = String::cast(event->getArg(0));
        if (!text) {
            logError("OscEventWriter.writeEvent, text event without its text: %s\n", event->getAddress()->getChars());
            return false;
        }
    }
    // The address /a with the value 1.0 gives 4 + 4 + 4 = 12 bytes.
    bool fits = writeString(event->getAddress()) && writeTypeTags(kind);
    if (fits && kind == kOscArgFloat)
        fits = writeFloat(event->getValue());
    else if (fits && kind == kOscArgString)
        fits = writeString(text);
    if (!fits) {
        logError("OscEventWriter.writeEvent, event does not fit %u bytes: %.64s\n", unsigned(capacity),
                 event->getAddress()->getChars());
        length = 0;
        return false;
    }
    return true;
}

} // namespace ostrel_event
