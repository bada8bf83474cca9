#pragma once
// Turns one OscEvent into one OSC datagram in a buffer made once and reused for every event:
// the address, then ",f" and the value (kind 1) or ",s" and the text of argument 0 (kind 2);
// kinds 3, 4 and 5 are written as the address alone. An event whose encoding does not fit
// the capacity is refused whole with an error line: nothing is written past the buffer and
// no partial datagram is left to send.
//
// Threads: the thread of the OSC service (the dispatcher's). Writing allocates nothing.

#include "base/Object.h"

namespace ostrel_base {
class String;
}

namespace ostrel_event {

class OscEvent;

class OscEventWriter : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("oscw");
    static constexpr const char* kClassName = "OscEventWriter";
    // What the OSC service makes its writer with.
    static constexpr uint32_t kServiceCapacity = 4096;

    // A writer with a zero-filled buffer of `capacity` bytes, owned and freed with it.
    // Autoreleased.
    static OscEventWriter* create(ostrel_base::MemoryManager* mm, uint32_t capacity);
    static OscEventWriter* cast(Object* o) { return ostrel_base::objectCast<OscEventWriter>(o); }

    const uint8_t* getBuffer() const { return buffer; }
    uint32_t getCapacity() const { return capacity; }

    // --- operations the writer adds after those of Object, in this order ---
    // True when the event's datagram is the first getLength() bytes of the buffer; false (and
    // length 0) for an event of kind 0, without an address, without its text, or too long.
    virtual bool writeEvent(OscEvent* event);
    // Each appends at the length; false, writing nothing, when it would not fit.
    virtual bool writeString(ostrel_base::String* s);
    virtual bool writeFloat(float value);
    // ",f" for kind 1, ",s" for kind 2 (each padded to four bytes); nothing for other kinds.
    virtual bool writeTypeTags(uint32_t kind);
    virtual void reset() { length = 0; }
    virtual uint32_t getLength() { return length; }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;

private:
    bool writeChars(const char* text, uint32_t n);

    uint8_t* buffer = nullptr;
    ostrel_base::MemoryManager* bufferManager = nullptr;
    uint32_t ownsBuffer = 0;
    uint32_t capacity = 0;
    uint32_t length = 0;
};

} // namespace ostrel_event
