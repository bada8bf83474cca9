#pragma once
// Turns one received UDP datagram into OscEvents: an OSC message yields one event, a bundle
// one event per element in order (the caller moves on with nextBundleElement). What is read:
// type tags ",f" and ",d" (kind 1), ",ff" (kind 3), ",m" (kind 5, a MidiEvent) and any other
// list of 'f', 'i' and 's' (kind 4: the numbers in a ParamValueArray, the texts dropped).
//
// Every size comes from the network, so every read is bounded: a primitive read that would
// pass the end of the datagram (or of the bundle element being read) reads nothing, marks
// the reader failed and the event is not made (status kStatusMalformed). checkDatagram walks
// a whole datagram first, so the OSC service can drop a damaged one before anything of it is
// delivered.
//
// Threads: the thread of the OSC service (the dispatcher's). The events are made from the
// reader's memory manager; parsing happens in place in the caller's buffer, which must stay
// unchanged while the reader uses it.

#include "base/Object.h"

namespace ostrel_base {
class String;
}

namespace ostrel_event {

class OscEvent;

class OscEventReader : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("oscr");
    static constexpr const char* kClassName = "OscEventReader";

    // readEvent's status.
    static constexpr uint32_t kStatusOk = 0;        // an event, or a message that yields none
    static constexpr uint32_t kStatusNoData = 1;    // no data, or nothing left
    static constexpr uint32_t kStatusNotOsc = 2;    // neither '/' nor '#', or no address
    static constexpr uint32_t kStatusMalformed = 3; // a size, string or argument runs past the end
    // Bundles inside bundles deeper than this are refused by checkDatagram.
    static constexpr uint32_t kMaxBundleDepth = 8;
    static constexpr uint32_t kNoElement = 0xFFFFFFFFu;

    // Autoreleased.
    static OscEventReader* create(ostrel_base::MemoryManager* mm);
    static OscEventReader* cast(Object* o) { return ostrel_base::objectCast<OscEventReader>(o); }

    // Null when `bytes` is a well-formed OSC packet (message or bundle, each string
    // terminated and padded inside its bounds, each bundle element of a size that is a
    // multiple of 4 and fits its bundle, each argument of a known tag present, bundles nested
    // at most kMaxBundleDepth); otherwise a short description of the first fault, for a log
    // line. Reads only inside the `length` bytes and allocates nothing.
    static const char* checkDatagram(const uint8_t* bytes, uint32_t length);

    // A new datagram (not owned), read from the reset state.
    void setData(const uint8_t* bytes, uint32_t length);
    uint32_t isInBundle() const { return inBundle; }
    // Moves to the next element of the bundle being read; false when there is none (or its
    // size does not fit the datagram, which also marks the reader failed).
    bool nextBundleElement();
    // A primitive read ran past its bounds since the last reset.
    bool hasFailed() const { return failed; }
    uint32_t getPosition() const { return position; }

    // --- operations the reader adds after those of Object, in this order ---
    // Not in a bundle, element start 0, no element, position 0, not failed.
    virtual void reset();
    // A new String of the padded string at the position, or null (failed) when it has no
    // terminator or padding inside the bounds.
    virtual ostrel_base::String* readString();
    virtual float readFloat();
    virtual double readDouble();
    virtual int32_t readInt();
    virtual uint32_t readUInt();
    virtual int64_t readLong();
    // The next OscEvent (autoreleased), or null with the reason in *status.
    virtual OscEvent* readEvent(uint32_t* status);

    uint32_t getTypeCode() const override { return kTypeCode; }

private:
    // The padded string at the position, in place: its start and length; false (failed) when
    // it does not fit the bounds.
    bool readChars(const char** text, uint32_t* length);
    // `n` bytes at the position, or null (failed) when they pass the bounds.
    const uint8_t* take(uint32_t n);
    bool enterBundle();
    OscEvent* readMessage(uint32_t* status);
    OscEvent* readList(ostrel_base::String* address, const char* tags, uint32_t tagCount);

    const uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t inBundle = 0;
    uint32_t elementStart = 0;
    uint32_t elementSize = kNoElement;
    uint32_t position = 0;
    // Reads stop here: the end of the element being read, or of the datagram.
    uint32_t limit = 0;
    bool failed = false;
};

} // namespace ostrel_event
