#pragma once
// A sequence described as events per step, in the form a sequencer hands to its panel: SeqData
// holds the steps (StepData), each step its events (ostrel_event::SeqEvent). The panel asks for
// the number of steps, a step's beat length, the number of events at a step and each event's
// type and arguments; positions without a step answer as empty steps.
//
// Both classes share the type code 'seqd', so their casts cannot tell one from the other: a
// holder always knows which of the two it holds. Their stream records carry no steps and no
// events (the sequence travels between domains as a clone, never as a stream).
//
// Threads: a SeqData belongs to its module's domain (the engine); the panel reads a clone of
// its own in the interface domain. No locks.

#include "base/Object.h"

namespace ostrel_base {
class ArrayList;
} // namespace ostrel_base

namespace ostrel_event {
class SeqEvent;
} // namespace ostrel_event

namespace ostrel_model {

class StepData : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("seqd");
    static constexpr const char* kClassName = "StepData";
    static constexpr uint32_t kSegmentSize = 8;
    static constexpr uint32_t kEventCapacity = 4;
    static constexpr uint32_t kNumAttributes = 10;

    static StepData* create(ostrel_base::MemoryManager* mm);
    // Prints "StepData: illegal cast!" for anything whose type code is not 'seqd'.
    static StepData* cast(Object* o) { return ostrel_base::objectCast<StepData>(o); }

    uint32_t numEvents() const;
    // The event at `index`, or null past the end.
    ostrel_event::SeqEvent* getEvent(uint32_t index) const;
    // Appends and retains.
    void addEvent(ostrel_event::SeqEvent* event);

    // Further values a step carries; nothing reads them, the clone keeps them.
    uint32_t getAttribute(uint32_t i) const { return i < kNumAttributes ? attributes[i] : 0; }
    void setAttribute(uint32_t i, uint32_t v)
    {
        if (i < kNumAttributes)
            attributes[i] = v;
    }

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // The attributes and a clone of every event at the same position.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }

private:
    ostrel_base::ArrayList* events = nullptr;
    uint32_t attributes[kNumAttributes] = {};
};

class SeqData : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("seqd");
    static constexpr const char* kClassName = "SeqData";
    static constexpr uint32_t kSegmentSize = 8;
    static constexpr uint32_t kInitialSteps = 16;
    static constexpr float kBeatsPerStep = 0.25f;

    // A sequence of 16 empty steps.
    static SeqData* create(ostrel_base::MemoryManager* mm);
    // Prints "SeqData: illegal cast!" for anything whose type code is not 'seqd'.
    static SeqData* cast(Object* o) { return ostrel_base::objectCast<SeqData>(o); }

    // The highest position that holds a step, plus 1.
    uint32_t numSteps() const;
    // The step at `index`; an empty position gets a new step.
    StepData* getStep(uint32_t index);
    // A new empty step at `index`, replacing the one there.
    StepData* newStepAt(uint32_t index);
    void addEvent(ostrel_event::SeqEvent* event, uint32_t stepIndex);
    uint32_t numEventsAtStep(uint32_t stepIndex);
    // Type and arguments of one event; type 0 (arguments untouched) when there is none.
    void getEventInfo(uint32_t stepIndex, uint32_t eventIndex, uint32_t* type, float* arg1, float* arg2,
                      float* arg3);
    float beatLengthForStep(uint32_t) const { return kBeatsPerStep; }

    // Further values a sequence carries; nothing reads them, the clone keeps them.
    uint32_t getFlags() const { return flags; }
    void setFlags(uint32_t v) { flags = v; }
    uint32_t getOptions() const { return options; }
    void setOptions(uint32_t v) { options = v; }

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // The attributes and a clone of every step at the same position.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }

private:
    StepData* stepAt(uint32_t index) const;

    ostrel_base::ArrayList* steps = nullptr;
    uint32_t flags = 0;
    uint32_t options = 0;
    uint32_t reserved = 0;
    int64_t stamp = 0;
};

} // namespace ostrel_model
