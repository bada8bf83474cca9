#pragma once
// A named generator algorithm: the menu text a pattern module offers ("Acid01", "RndFew"),
// an optional description, and its steps (EvoTrans), applied in order when the module
// generates. A module keeps a clone of the algorithm it selected, so later changes of the
// library never reach it.
//
// Threads: built on the dispatcher's thread with the library, then only read; a module's copy
// is read on the engine's thread while it generates, which neither allocates nor locks.

#include "base/Object.h"

namespace ostrel_base {
class ArrayList;
class String;
}

namespace ostrel_model {

class EvoTrans;

class GeneratorAlg : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("galg");
    static constexpr const char* kClassName = "GeneratorAlg";
    // Bytes of the segment: the header, name and description references, the word, the
    // reference to the step list.
    static constexpr uint32_t kSegmentSize = 8 + 16;
    static constexpr uint32_t kStepCapacity = 16;

    // A new algorithm, autoreleased, with an empty step list; either text may be null.
    static GeneratorAlg* create(ostrel_base::MemoryManager* mm, const char* name, const char* description);
    static GeneratorAlg* cast(Object* o) { return ostrel_base::objectCast<GeneratorAlg>(o); }

    // A null text clears the field.
    void setName(const char* text);
    void setDescription(const char* text);
    ostrel_base::String* getName() const { return name; }
    ostrel_base::String* getDescription() const { return description; }
    // A word nothing reads; kept and streamed with the algorithm.
    int32_t getWord() const { return word; }
    void setWord(int32_t value) { word = value; }

    uint32_t getNumSteps() const;
    // Step `i`, or null past the end or where the entry is not a step.
    EvoTrans* getStep(uint32_t i) const;
    void addStep(EvoTrans* step);
    // Replaces step `i` (retaining); an index past the end extends the list.
    void setStep(uint32_t i, EvoTrans* step);
    ostrel_base::ArrayList* getSteps() const { return steps; }

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // Both texts and the step list cloned, the word copied.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;
    // Stream form: one segment after the Object level (name, description, word, step list);
    // the name, the description and the step list are written first.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

private:
    ostrel_base::ArrayList* stepsToWrite();
    // A step list read from a file keeps only its steps; anything else is logged and left out.
    ostrel_base::ArrayList* checkedSteps(ostrel_base::ArrayList* list);

    ostrel_base::String* name = nullptr;
    ostrel_base::String* description = nullptr;
    int32_t word = 0;
    ostrel_base::ArrayList* steps = nullptr;
};

} // namespace ostrel_model
