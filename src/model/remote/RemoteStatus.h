#pragma once
// What a knob box is working on, as its status window shows it: the stack and module
// numbers, the remote page and section (negative when the page has no sections), and for each
// knob of the page its parameter id, value index and current value. The knob manager makes a
// new one whenever it publishes (property 8005); the window only reads it.
//
// Threads: made in the engine; other domains get clones.

#include "base/Object.h"
#include "base/ParamValue.h"

namespace ostrel_base {
class ParamValueArray;
}

namespace ostrel_model {

class RemoteStatus : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("rsta");
    static constexpr const char* kClassName = "RemoteStatus";
    // Header, the knobs reference and five words.
    static constexpr uint32_t kSegmentSize = 8 + 24;
    static constexpr uint32_t kKnobCapacity = 24;
    static constexpr uint32_t kValuesPerKnob = 3;

    static RemoteStatus* create(ostrel_base::MemoryManager* mm) { return ostrel_base::create<RemoteStatus>(mm); }

    uint32_t getGroupNum() const { return groupNum; }
    void setGroupNum(uint32_t n) { groupNum = n; }
    uint32_t getModuleNum() const { return moduleNum; }
    void setModuleNum(uint32_t n) { moduleNum = n; }
    uint32_t getPage() const { return page; }
    void setPage(uint32_t p) { page = p; }
    int32_t getSection() const { return section; }
    void setSection(int32_t s) { section = s; }
    uint32_t getReserved() const { return reserved; }

    // Appends one knob's three values.
    void addKnob(int32_t paramId, int32_t index, const ostrel_base::ParamValue& value);
    void clearKnobs();
    uint32_t getNumKnobs() const;
    // Knob `i`; past the stored knobs parameter -1, index 0 and an integer 0.
    void getKnob(uint32_t i, int32_t* paramId, int32_t* index, ostrel_base::ParamValue* value) const;

    // --- Object ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    RemoteStatus* clone() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

private:
    uint32_t groupNum = 0;
    uint32_t moduleNum = 0;
    uint32_t page = 0;
    int32_t section = 0;
    uint32_t reserved = 0;
    ostrel_base::ParamValueArray* knobs = nullptr;
};

} // namespace ostrel_model
