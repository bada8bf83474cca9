#pragma once
// A custom panel: its controls (ControlSpec) in panel order, a size value and a reserved
// word, both kept, streamed and cloned. The CustomPanel module owns one; the panel
// controller edits a clone and hands it back.
//
// Threads: as ControlSpec: the domain that holds it, no lock, allocation only from that
// domain's memory manager.

#include "base/Object.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_model {

class ControlSpec;

class PanelSpec : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("pnls");
    static constexpr const char* kClassName = "PanelSpec";
    // Bytes of the segment: the header, the list reference, the size value, the reserved word.
    static constexpr uint32_t kSegmentSize = 8 + 12;
    static constexpr uint32_t kListCapacity = 16;
    // The size value of a panel read from a stream before its segment is read.
    static constexpr float kDefaultSizeValue = 200.0f;

    // A new autoreleased panel without controls.
    static PanelSpec* create(ostrel_base::MemoryManager* mm, float sizeValue);
    static PanelSpec* cast(Object* o) { return ostrel_base::objectCast<PanelSpec>(o); }

    uint32_t getNumControlSpecs() const;
    // The control at `index`, or null past the end.
    ControlSpec* getControlSpecAt(uint32_t index) const;
    // Appends and retains.
    void addControlSpec(ControlSpec* control);
    void removeControlSpec(ControlSpec* control);
    // The first control whose tag is `tag`, or null; its index, or -1.
    ControlSpec* getControlSpecForTag(uint32_t tag) const;
    int32_t indexOfControlSpecForTag(uint32_t tag) const;

    float getSizeValue() const { return sizeValue; }
    void setSizeValue(float v) { sizeValue = v; }
    uint32_t getReserved() const { return reserved; }
    void setReserved(uint32_t v) { reserved = v; }
    ostrel_base::ArrayList* getControlSpecs() const { return controls; }

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // The size value, the reserved word and a clone of every control, in order.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;
    // Stream form: the list first, then one segment (list, size value, reserved word).
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

private:
    ostrel_base::ArrayList* controls = nullptr; // retained
    float sizeValue = kDefaultSizeValue;
    uint32_t reserved = 0;
};

} // namespace ostrel_model
