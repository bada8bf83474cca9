#pragma once
// One MIDI message inside the system: what the MIDI input parsers make, what modules read and
// write through their MIDI ports, and what the output endpoints and the MIDI-file writer turn
// back into bytes. Events of one control frame of a MIDI media buffer are chained through
// `next`; releasing the first event of a chain releases the rest without recursion.
//
// Data values are kept as floats: data1 is a note, controller, program or NRPN number, data2
// a normalised value (0..1, the pitch wheel -1..1). The byte writers clamp every data byte to
// 0..127 and every 14-bit value to 0..16383, so nothing but a status byte ever has its high
// bit set, whatever values a module stored.
//
// Threads: made and consumed on one domain's thread, from that domain's memory manager; the
// byte writers and the parser allocate nothing and may run on the render thread.

#include "base/Event.h"
#include "base/MemoryManager.h"
#include "base/MemoryPool2.h"
#include "base/SaturatingCast.h"

#include <cstdint>
#include <new>

namespace ostrel_base {
class Domain;
class ObjectMeta;
class String;
} // namespace ostrel_base

namespace ostrel_event {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_base::String;
using ostrel_base::Visitor;

// The pitch-wheel position of the two data bytes (each clamped to 0..127): -1 at 0x0000,
// 0 at 0x2000, 1 at 0x3FFF. Negative positions are divided by 8192 and positive ones by 8191,
// so both ends land exactly on -1 and 1.
float midiPitchWheelToFloat(uint32_t msb, uint32_t lsb);

class MidiEvent;

// A new event whose one reference its holder owns: it sits in no autorelease pool. Handed to a
// media buffer (MediaBuffer::addMidiEvent, StandardModule::addMidiOutputEv) it gives the buffer
// that reference, so the event lives exactly as long as the buffer holds it: to the start of
// the next cycle, or longer for code that retains it (note trackers, delays), as any event.
// Dropped unhanded, it is released. Events made every cycle skip the pool's entry and its
// drain this way, and the buffer's retain; `autoreleased` gives the ordinary event instead.
class FreshMidiEvent {
public:
    FreshMidiEvent() = default;
    FreshMidiEvent(FreshMidiEvent&& other) noexcept : event(other.event) { other.event = nullptr; }
    FreshMidiEvent& operator=(FreshMidiEvent&& other) noexcept;
    FreshMidiEvent(const FreshMidiEvent&) = delete;
    FreshMidiEvent& operator=(const FreshMidiEvent&) = delete;
    ~FreshMidiEvent();

    // The event (null when it could not be made or was handed on); valid while the holder, or
    // whoever it was handed to, keeps it.
    MidiEvent* get() const { return event; }
    MidiEvent* operator->() const { return event; }
    explicit operator bool() const { return event != nullptr; }
    // Hands the reference over: the caller owns it from now on.
    MidiEvent* release()
    {
        MidiEvent* out = event;
        event = nullptr;
        return out;
    }
    // The event as `create` makes it: in the autorelease pool of the running domain (an event
    // of the general heap, which has no pool, is the caller's to end).
    MidiEvent* autoreleased();

private:
    friend class MidiEvent;
    explicit FreshMidiEvent(MidiEvent* e) : event(e) {}
    MidiEvent* event = nullptr;
};

class MidiEvent : public ostrel_base::Event {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mdev");
    static constexpr const char* kClassName = "MidiEvent";
    static constexpr const char* kShortName = "MidiEvent";
    // Bytes of this level's segment: header, channel word, data1, data2, data object, time.
    static constexpr uint32_t kSegmentSize = 8 + 4 + 4 + 4 + 4 + 8;

    // Event types.
    static constexpr uint32_t kNoteOn = 4001;
    static constexpr uint32_t kNoteOff = 4002;
    static constexpr uint32_t kPitchWheel = 4003;
    static constexpr uint32_t kPolyPressure = 4004;
    static constexpr uint32_t kChannelPressure = 4005;
    static constexpr uint32_t kControlChange = 4006;
    static constexpr uint32_t kRpn = 4007;
    static constexpr uint32_t kNrpn = 4008;
    static constexpr uint32_t kProgramChange = 4009;
    static constexpr uint32_t kSysEx = 4010; // a kind name for filters; no factory makes it
    static constexpr uint32_t kMidiString = 4011;
    static constexpr uint32_t kEmpty = 4013;
    static constexpr uint32_t kSeqNote = 4020;

    static constexpr uint32_t kAllNotesOffController = 123;
    // Chains longer than this are not counted further.
    static constexpr uint32_t kMaxCountedChain = 128;
    // How far the loop checks of chainLength and isInChain look.
    static constexpr uint32_t kCheckedLinks = 7;
    // One 7-bit data value as a normalised float: slightly above 1/127, so 127 gives 1.0000006.
    static constexpr float kDataScale = 0.00787402f;

    // --- factories: from `mm`, tag -1, no data object, no next, time 0. The channel argument
    // is stored as the whole channel word. `make...` gives the event with its one reference
    // (see FreshMidiEvent), `create...` the same event autoreleased. ---
    // Inline: modules make events every cycle. The block and the fields every new event shares
    // come from makePlain; only the message's own fields are set here, in the caller.
    static FreshMidiEvent make(MemoryManager* mm, uint32_t type, uint32_t channel, float data1, float data2)
    {
        MidiEvent* event = makePlain(mm);
        if (event)
            event->setFields(type, channel, data1, data2);
        return FreshMidiEvent(event);
    }
    static FreshMidiEvent makeNoteOn(MemoryManager* mm, uint32_t channel, float note, float velocity)
    {
        return make(mm, kNoteOn, channel, note, velocity);
    }
    static FreshMidiEvent makeNoteOff(MemoryManager* mm, uint32_t channel, float note, float velocity)
    {
        return make(mm, kNoteOff, channel, note, velocity);
    }
    static FreshMidiEvent makePitchWheel(MemoryManager* mm, uint32_t channel, float value)
    {
        return make(mm, kPitchWheel, channel, 0.0f, value);
    }
    static FreshMidiEvent makePolyPressure(MemoryManager* mm, uint32_t channel, float note, float pressure)
    {
        return make(mm, kPolyPressure, channel, note, pressure);
    }
    static FreshMidiEvent makeChannelPressure(MemoryManager* mm, uint32_t channel, float pressure)
    {
        return make(mm, kChannelPressure, channel, 0.0f, pressure);
    }
    static FreshMidiEvent makeControlChange(MemoryManager* mm, uint32_t channel, uint32_t controller, float value)
    {
        return make(mm, kControlChange, channel, float(controller), value);
    }
    // Controller 123 with value 0.
    static FreshMidiEvent makeAllNotesOff(MemoryManager* mm, uint32_t channel)
    {
        return make(mm, kControlChange, channel, float(kAllNotesOffController), 0.0f);
    }
    static FreshMidiEvent makeRpn(MemoryManager* mm, uint32_t channel, float value)
    {
        return make(mm, kRpn, channel, 0.0f, value);
    }
    // data1 = msb*128 + lsb.
    static FreshMidiEvent makeNrpn(MemoryManager* mm, uint32_t channel, uint32_t msb, uint32_t lsb, float value)
    {
        return make(mm, kNrpn, channel, float(combine7Bit(msb, lsb)), value);
    }
    static FreshMidiEvent makeProgramChange(MemoryManager* mm, uint32_t channel, uint32_t program)
    {
        return make(mm, kProgramChange, channel, float(program), 0.0f);
    }
    // A copy of `source` as clone makes it (type, channel word, data values, time, a clone of
    // the data object; tag -1, no next), from `mm`; a subclass's event is cloned and handed
    // over with the clone's reference. Inline for what modules pass on every cycle: a plain
    // event without a data object (a plain event is a MidiEvent itself, so no type question).
    static FreshMidiEvent makeCopy(MidiEvent* source, MemoryManager* mm)
    {
        if (!source)
            return FreshMidiEvent();
        if (!source->plain || source->dataObject)
            return makeFullCopy(source, mm);
        MidiEvent* copy = makePlain(mm);
        if (copy) {
            copy->setFields(source->eventType, source->channelWord, source->data1, source->data2);
            copy->time = source->time;
        }
        return FreshMidiEvent(copy);
    }

    static MidiEvent* createNoteOn(MemoryManager* mm, uint32_t channel, float note, float velocity)
    {
        return makeNoteOn(mm, channel, note, velocity).autoreleased();
    }
    static MidiEvent* createNoteOff(MemoryManager* mm, uint32_t channel, float note, float velocity)
    {
        return makeNoteOff(mm, channel, note, velocity).autoreleased();
    }
    static MidiEvent* createPitchWheel(MemoryManager* mm, uint32_t channel, float value)
    {
        return makePitchWheel(mm, channel, value).autoreleased();
    }
    static MidiEvent* createPolyPressure(MemoryManager* mm, uint32_t channel, float note, float pressure)
    {
        return makePolyPressure(mm, channel, note, pressure).autoreleased();
    }
    static MidiEvent* createChannelPressure(MemoryManager* mm, uint32_t channel, float pressure)
    {
        return makeChannelPressure(mm, channel, pressure).autoreleased();
    }
    static MidiEvent* createControlChange(MemoryManager* mm, uint32_t channel, uint32_t controller, float value)
    {
        return makeControlChange(mm, channel, controller, value).autoreleased();
    }
    static MidiEvent* createAllNotesOff(MemoryManager* mm, uint32_t channel)
    {
        return makeAllNotesOff(mm, channel).autoreleased();
    }
    static MidiEvent* createRpn(MemoryManager* mm, uint32_t channel, float value)
    {
        return makeRpn(mm, channel, value).autoreleased();
    }
    static MidiEvent* createNrpn(MemoryManager* mm, uint32_t channel, uint32_t msb, uint32_t lsb, float value)
    {
        return makeNrpn(mm, channel, msb, lsb, value).autoreleased();
    }
    static MidiEvent* createProgramChange(MemoryManager* mm, uint32_t channel, uint32_t program)
    {
        return makeProgramChange(mm, channel, program).autoreleased();
    }
    // A raw byte string: `hexText` holds the bytes as hexadecimal text ("F0 7E 7F 06 01 F7"),
    // retained. Channel 0, data values 0.
    static MidiEvent* createMidiString(MemoryManager* mm, String* hexText);
    // An event for parseMidi to fill.
    static MidiEvent* createEmpty(MemoryManager* mm);
    static MidiEvent* create(MemoryManager* mm, uint32_t type, uint32_t channel, float data1, float data2)
    {
        return make(mm, type, channel, data1, data2).autoreleased();
    }

    // Accepts a MidiEvent or a MidiSeqEvent and null (yielding null); anything else prints
    // "MidiEvent: illegal cast!" and yields null.
    static MidiEvent* cast(Object* o);
    // The class record with the read factory, made from `mm` and autoreleased.
    static ostrel_base::ObjectMeta* createObjectMeta(MemoryManager* mm);

    // --- static helpers of the byte forms ---
    // The 14-bit pitch-wheel position of `value` for a wheel spanning -range..range.
    static uint32_t pitchValueTo14Bit(float value, float range);
    static uint32_t combine7Bit(uint32_t msb, uint32_t lsb) { return msb * 128 + lsb; }
    // 0-15 for a hexadecimal digit of either case, 0 for anything else.
    static uint32_t hexDigitValue(char c);
    static bool isChannelStatus(uint8_t byte) { return byte >= 0x80 && byte <= 0xEF; }
    // A data byte toward zero; not-a-number and negatives give 0.
    static uint8_t truncatedByte(float v)
    {
        if (!(v > 0.0f))
            return 0;
        if (v >= 127.0f)
            return 127;
        return uint8_t(v);
    }
    // A normalised 0..1 value as its 7-bit MIDI value, rounded half away from zero as lround
    // rounds v x 127: a float times 127 needs at most 31 significant bits, so below 127 adding
    // one half is exact in a double and truncating the sum rounds as lround does.
    static uint8_t scaledByte(float v)
    {
        const double x = double(v) * 127.0;
        if (!(x > 0.0))
            return 0;
        if (x >= 127.0)
            return 127;
        return uint8_t(x + 0.5);
    }

    // The in-place form of create, on an allocated event: inits it autoreleased.
    void setup(uint32_t type, uint32_t channel, float data1, float data2);

    // --- accessors ---
    uint32_t getChannel() const { return channelWord & 0x0F; }
    uint32_t getChannelWord() const { return channelWord; }
    void setChannel(uint32_t word) { channelWord = word; }
    float getData1() const { return data1; }
    float getNumber() const { return data1; }
    // data1 toward zero, without the undefined behaviour of converting a value out of range:
    // not-a-number gives 0, anything beyond the int range its nearest end.
    int32_t getNoteNumber() const { return ostrel_base::saturatingInt(data1); }
    int32_t getControllerNumber() const { return getNoteNumber(); }
    void setData1(float v) { data1 = v; }
    void setData1FromInt(uint32_t v) { data1 = float(v); }
    float getData2() const { return data2; }
    float getVelocity() const { return data2; }
    float getControlValue() const { return data2; }
    float getPressure() const { return data2; }
    float getPitchValue() const { return data2; }
    void setData2(float v) { data2 = v; }
    int32_t getTag() const { return tag; }
    void setTag(int32_t t) { tag = t; }
    double getTime() const { return time; }
    void setTime(double t) { time = t; }
    Object* getDataObject() const { return dataObject; }
    // Releases the object held before and retains the new one (null allowed).
    void setDataObject(Object* obj) { ostrel_base::assignRetained(dataObject, obj); }
    MidiEvent* getNext() const { return next; }
    void setNext(MidiEvent* event) { ostrel_base::assignRetained(next, event); }
    // Set while the event sits in a media buffer's frame chain (the buffer sets and clears it),
    // so the buffer can refuse to link it a second time without walking its chains. Not
    // streamed, not cloned.
    bool isInBuffer() const { return inBuffer; }
    void setInBuffer(bool value) { inBuffer = value; }
    // Links `event` after this one, handing it the reference the caller holds (no retain);
    // this event must have no next yet. The buffers' append.
    void adoptNext(MidiEvent* event) { next = event; }
    // Lets go of the reference a media buffer holds to the chain from `head`: every event of
    // the chain is marked as out of the buffer, then the head is released, which releases the
    // link it holds to the next, and so on down to the first event somebody else still keeps.
    // A plain event of the running domain's pools is ended in place (no operation calls): its
    // fields, its manager and its block say everything its deInit would look at.
    static void releaseBufferChain(MidiEvent* head);
    // releaseBufferChain for the chains of one buffer's cycle start, one after the other: the
    // running domain and its pool for events are looked up once for all of them, and the plain
    // events that die go back to that pool together (as one free each would give them back,
    // in the same order) when the release ends.
    class BufferChainRelease {
    public:
        BufferChainRelease();
        BufferChainRelease(const BufferChainRelease&) = delete;
        BufferChainRelease& operator=(const BufferChainRelease&) = delete;
        void release(MidiEvent* head)
        {
            if (head)
                releaseChainInto(head, true, running, here, run);
        }

    private:
        ostrel_base::Domain* running;
        MemoryManager* here;
        ostrel_base::FreeRun run;
    };
    // True when makeCopy would give an event no reader can tell from this one (a plain event
    // without a data object, tag -1): a module passing events on unchanged may then hand on
    // this one instead of a copy.
    bool readsAsItsCopy() const { return plain & (dataObject == nullptr) & (tag == -1); }
    bool isNoteOn() const { return eventType == kNoteOn && data2 > 0; }
    bool isNoteOff() const { return eventType == kNoteOff || (eventType == kNoteOn && data2 == 0); }

    // --- chains ---
    // Events of the chain starting here (this one included), counting at most 128. With
    // `loop` given, sets it when one of the first links leads back into the chain (a chain
    // that would never end) and logs "MidiEvent RECURSION ERROR" at level 8; the count is then
    // that of the distinct events before the loop.
    uint32_t chainLength(bool* loop = nullptr);
    // True when `event` is one of the next seven links after this one.
    bool isInChain(const MidiEvent* event) const;

    // --- MIDI bytes (MidiEventBytes.cpp). Each writer sets `*length` to the bytes written,
    // 0 first; on any error it logs at level 5 and writes nothing. ---
    // Any writable type; `deltaTimes` puts the zero delta times of a standard MIDI file
    // between the messages of an NRPN.
    void writeMidiToBuffer(uint8_t* buffer, uint32_t capacity, uint32_t* length, bool deltaTimes = false);
    // The three bytes of a note-on or note-off (nearly all the traffic an output sends) into
    // `out`, which must hold three; 0, with nothing written, for every other type.
    uint32_t writeNoteBytes(uint8_t* out) const
    {
        if (eventType != kNoteOn && eventType != kNoteOff)
            return 0;
        out[0] = uint8_t((eventType == kNoteOn ? 0x90 : 0x80) | (channelWord & 0x0F));
        out[1] = truncatedByte(data1);
        out[2] = scaledByte(data2);
        return 3;
    }
    void writePitchWheelToBuffer(uint8_t* buffer, uint32_t capacity, uint32_t* length);
    void writeNrpnToBuffer(uint8_t* buffer, uint32_t capacity, uint32_t* length, bool deltaTimes);
    void writeMidiStringToBuffer(uint8_t* buffer, uint32_t capacity, uint32_t* length);
    // Refills the event from one channel message starting with its status byte. Nothing
    // changes for null or empty input; a message that is not a complete channel message
    // prints "CadmoDomain, parse midi, error!" and leaves the event cleared with its type.
    void parseMidi(const uint8_t* bytes, uint32_t length);

    // --- Event and Object operations ---
    // Clears the type and every MIDI field, releasing the data object and the chain.
    void reset() override;
    // Reads the four fields (the data object and time default to none and 0 when the segment
    // ends before them); tag and next are not streamed and read as 0 and none.
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Event::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;
    // The event and its data object (not the chain).
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the chain iteratively, then the data object.
    void deInit() override;
    // A new event in this event's memory manager with the same type, channel word, data
    // values and time, a copy of the data object of its own, tag -1 and no next.
    MidiEvent* clone() override;
    // Same class and type; raw strings compare their data objects, the rest channel word,
    // data1 and data2. Tag, next and time are not compared.
    bool equals(Object* other) override;
    // type*100000 + channelWord*1000 + the number of a note, controller, NRPN or program.
    uint64_t hash() override;
    void print() override;

protected:
    // Zeroes the channel word, data values, tag and time and lets go of the data object and
    // the chain; the type stays.
    void clearFields();
    // Copies what a clone carries over into `copy`.
    void copyInto(MidiEvent* copy);
    // Type, channel word and data values; tag -1 and time 0.
    void setFields(uint32_t type, uint32_t channel, float d1, float d2)
    {
        eventType = type;
        channelWord = channel;
        data1 = d1;
        data2 = d2;
        tag = -1;
        time = 0.0;
    }

    uint32_t channelWord = 0;
    float data1 = 0.0f;
    float data2 = 0.0f;
    int32_t tag = 0;
    Object* dataObject = nullptr;
    MidiEvent* next = nullptr;
    double time = 0.0;
    bool inBuffer = false;
    // Made by `make` as a MidiEvent itself (not a subclass, not read from a stream): its
    // release may skip the operation table.
    bool plain = false;

private:
    friend class FreshMidiEvent;
    // A new plain event from `mm` (the general heap without one) with its one reference and
    // every field at its start value; null when the memory is not there. Inline, with the
    // manager's pool reached inline too: modules make events every cycle, and a call of its own
    // weighed about as much as setting the event's fields.
    static MidiEvent* makePlain(MemoryManager* mm);
    // makePlain without a manager: the block from the general heap.
    static MidiEvent* makePlainOnHeap();
    // The fields every new plain event shares, set on a block that has no value yet, without
    // the operation calls of the object's init (a fresh event has no chain and no data object,
    // and its owner holds its one reference).
    static MidiEvent* startPlain(void* mem, MemoryManager* mm, uint32_t blockSize);
    // makeCopy of any other event: a subclass's clone, or a copy with its own data object.
    static FreshMidiEvent makeFullCopy(MidiEvent* source, MemoryManager* mm);
    // Releases each link from `event` in turn, as long as the one before it died; with
    // `markOut` every event of the chain is marked as out of a buffer on the way.
    static void releaseChain(MidiEvent* event, bool markOut = false);
    // releaseChain's walk, with the running domain, its manager and the run the dying plain
    // events join given; the run is handed to its pool before anything else is let go.
    static void releaseChainInto(MidiEvent* event, bool markOut, ostrel_base::Domain* running, MemoryManager* here,
                                 ostrel_base::FreeRun& run);
    // The pool a FreeRun of `here`'s events gives to (null without a manager or such a pool).
    static ostrel_base::MemoryPool2* runPool(MemoryManager* here);
    // True (and the event ended) when `event`, holding its last reference, is a plain event
    // whose end is only its block going back to `here`, the running domain's manager.
    bool endInPlace(MemoryManager* here);
    // endInPlace for a chain's run: the event's block joins `run`, which gives the blocks of
    // `here`'s pool for a MidiEvent back at once. False, with nothing done, for an event
    // endInPlace would not end with that pool's free.
    bool endIntoRun(MemoryManager* here, ostrel_base::FreeRun& run);
    // Drops a reference of an event: release, or destroy for the last one of a heap event.
    static void dropReference(MidiEvent* event);
};

inline MidiEvent* MidiEvent::startPlain(void* mem, MemoryManager* mm, uint32_t blockSize)
{
    // Default-initialised: every field has its initialiser.
    MidiEvent* event = new (mem) MidiEvent;
    event->memoryManager = mm;
    event->homeMemoryManager = mm;
    event->blockSize = blockSize;
    event->typeCode = kTypeCode;
    event->refCount = 1;
    event->plain = true;
    return event;
}

inline MidiEvent* MidiEvent::makePlain(MemoryManager* mm)
{
    if (!mm)
        return makePlainOnHeap();
    constexpr uint32_t kSize = uint32_t(sizeof(MidiEvent));
    // The constructor sets every field, so the pool's clear of the block is left out.
    void* mem = mm->allocUncleared(kSize);
    return mem ? startPlain(mem, mm, ostrel_base::roundUp16(kSize)) : nullptr;
}

inline FreshMidiEvent::~FreshMidiEvent()
{
    if (event)
        MidiEvent::dropReference(event);
}

inline FreshMidiEvent& FreshMidiEvent::operator=(FreshMidiEvent&& other) noexcept
{
    if (this != &other) {
        if (event)
            MidiEvent::dropReference(event);
        event = other.event;
        other.event = nullptr;
    }
    return *this;
}

} // namespace ostrel_event
