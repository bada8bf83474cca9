#pragma once
// Two small records attached to one value (parameter id and index) of a module parameter:
//
// ParamDetail says how that value is driven from outside: a learnt MIDI note or controller
// and a learnt OSC address and port. Modules keep them in their parameter-detail map and save
// them with the module.
//
// AuParamMeta is one entry of a group's list of parameters shown to a plug-in host: host
// parameter number -> module number, parameter definition and index. Memory only.
//
// Threads: both belong to the domain of the module that owns them and are touched only on
// its thread; they allocate only from that domain's memory manager (no general heap, no
// locks), so the engine may make and clone them.

#include "base/Object.h"

namespace ostrel_base {
class String;
}

namespace ostrel_model {

class ParamDetail : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("prmd");
    static constexpr const char* kClassName = "ParamDetail";

    // Assignment types.
    static constexpr uint32_t kAssignNone = 0;
    static constexpr uint32_t kAssignMidiNote = 1;
    static constexpr uint32_t kAssignMidiController = 3;
    // The MIDI event types an assignment listens to.
    static constexpr uint32_t kNoteOnEventType = 4001;
    static constexpr uint32_t kControlChangeEventType = 4006;
    // Bytes of this level's segment: the header and ten 4-byte items.
    static constexpr uint32_t kSegmentSize = 8 + 40;

    // A new autoreleased detail with the initial values. `offset` is the parameter's storage
    // offset; a parameter without a stored value passes -1 as its 32-bit pattern.
    static ParamDetail* create(ostrel_base::MemoryManager* mm, uint32_t paramId, uint32_t index, uint32_t offset);
    static ParamDetail* cast(Object* o) { return ostrel_base::objectCast<ParamDetail>(o); }

    // Object init (autoreleased) followed by resetTo: for a freshly allocated detail only,
    // as the object init puts it into the autorelease pool.
    void initWithParam(uint32_t paramId, uint32_t index, uint32_t offset);
    // Puts an existing detail back to the initial values for another parameter value.
    void resetTo(uint32_t paramId, uint32_t index, uint32_t offset);

    uint32_t getParamId() const { return paramId; }
    uint32_t getIndex() const { return index; }
    uint32_t getOffset() const { return offset; }

    void setAssignType(uint32_t type) { assignType = type; }
    uint32_t getAssignType() const { return assignType; }
    void setMidiNumber(uint32_t number) { midiNumber = number; }
    uint32_t getMidiNumber() const { return midiNumber; }
    void setChannelWord(uint32_t word) { channelWord = word; }
    uint32_t getChannelWord() const { return channelWord; }
    void setRangeMin(float value) { rangeMin = value; }
    float getRangeMin() const { return rangeMin; }
    void setRangeMax(float value) { rangeMax = value; }
    float getRangeMax() const { return rangeMax; }
    // Retains the new address and releases the old one; null clears it.
    void setOscAddress(ostrel_base::String* address);
    ostrel_base::String* getOscAddress() const { return oscAddress; }
    void setOscPort(uint32_t port) { oscPort = port; }
    uint32_t getOscPort() const { return oscPort; }

    // The event key under which an incoming MIDI event of the assignment is looked up:
    // (4001 or 4006) * 100000 + channel word * 1000 + MIDI number. 0, with an error line,
    // when nothing MIDI is assigned.
    uint32_t getEventHash();

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // A new detail with the same fields; the OSC address is copied, never shared.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    // Stream form: one segment after the Object level (kSegmentSize); the OSC address is
    // written before the detail.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

private:
    void setInitialValues();

    uint32_t paramId = 0;
    uint32_t index = 0;
    uint32_t offset = 0;
    uint32_t assignType = kAssignNone;
    uint32_t midiNumber = 1;
    uint32_t channelWord = 1;
    float rangeMin = 0.0f;
    float rangeMax = 1.0f;
    ostrel_base::String* oscAddress = nullptr;
    uint32_t oscPort = 0;
};

class ParamMeta;

class AuParamMeta : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("aprm");
    static constexpr const char* kClassName = "AuParamMeta";

    // A new autoreleased entry; retains `paramMeta` (may be null, as in a group's first,
    // empty entry).
    static AuParamMeta* create(ostrel_base::MemoryManager* mm, uint32_t moduleNumber, uint32_t hostParamNumber,
                               uint32_t index, ParamMeta* paramMeta);
    // Only an AuParamMeta: the code is shared with a preset message class, so the cast also
    // makes sure of the class itself.
    static AuParamMeta* cast(Object* o);

    // Replaces the four fields of an existing entry.
    void reset(uint32_t moduleNumber, uint32_t hostParamNumber, uint32_t index, ParamMeta* paramMeta);

    uint32_t getModId() const { return moduleNumber; }
    uint32_t getHostParamNumber() const { return hostParamNumber; }
    uint32_t getIndex() const { return index; }
    ParamMeta* getParamMeta() const { return paramMeta; }
    // Retains the new definition and releases the old one.
    void setParamMeta(ParamMeta* meta);

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;

private:
    uint32_t moduleNumber = 0;
    uint32_t hostParamNumber = 0;
    uint32_t index = 0;
    ParamMeta* paramMeta = nullptr;
};

} // namespace ostrel_model
