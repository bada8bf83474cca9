#pragma once
// The "Osc Input" module: listens to one OSC address and turns what arrives there into up to
// eight control-rate CV outputs and MIDI. A message of one float drives "CV Out 1" (and
// sets output 2 to 0), of two floats outputs 1 and 2, a list of n numbers outputs 1 to n (at
// most eight; the rest is ignored); a MIDI message goes out on "MIDI Out" at frame 0 of the
// next cycle. Outputs hold their value between messages; an output once driven stays driven
// until the address changes, which sets every value to 0 and drives one output. "OSC Input
// Value" mirrors the eight values for the panel, set only when one changed. Property 1106 is
// the address; 1107 with an Integer n of 1 to 7 answers value n (counted from 0).
//
// Subscriptions are keyed by a hash of the address: a message of another address that shares
// the hash is not this module's, and goes on to the parameters that learnt OSC addresses.
//
// Threads: engine domain. Messages arrive through the engine's event handling on the render
// thread before the render of the same cycle; receiving stores at most eight floats and
// keeps at most kMaxPendingMidi MIDI messages a cycle (the rest of a flood is dropped),
// render fills the CV buffers and publishes changed values from the engine's pools.

#include "module/ModuleKit.h"

namespace ostrel_base {
class ArrayList;
class String;
} // namespace ostrel_base

namespace ostrel_event {
class OscEvent;
}

namespace ostrel_module {

class OscIn : public ModuleKit<OscIn> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("osci");
    static constexpr const char* kClassName = "OscIn";
    // Header and the address's object reference.
    static constexpr uint32_t kSegmentSize = 8 + 4;

    static constexpr const char* kRefStr = "Ostl_OscIn";
    static constexpr const char* kName = "Osc Input";
    static constexpr const char* kShortName = "OscIn";
    static constexpr const char* kProtoName = "OscInProto";
    static constexpr const char* kCtlrClassName = "ZCOscInCtlr";
    static constexpr const char* kDefaultAddress = "/Double/Click/To/Edit";

    static constexpr uint32_t kMidiOutPort = 188;
    static constexpr uint32_t kFirstCvOutPort = 351;
    static constexpr uint32_t kArgOffsetParam = 716;
    static constexpr uint32_t kInputValueParam = 715;
    static constexpr uint32_t kPropAddress = 1106;
    static constexpr uint32_t kPropValue = 1107;
    static constexpr uint32_t kOutputs = 8;
    static constexpr uint32_t kMaxPendingMidi = 64;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    // --- Object ---
    void initSelf() override;
    void deInit() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    // --- properties ---
    using StandardModule::setProperty;
    Object* getProperty(uint32_t propertyId, Object* args) override;
    Object* getIndexedProperty(uint32_t propertyId, int32_t index, Object* args) override;
    void setProperty(uint32_t propertyId, Object* value, Object* args) override;
    void setIndexedProperty(uint32_t propertyId, int32_t index, Object* value, Object* args) override;
    void olh_buildAllUiUpdateMessages(ostrel_base::MemoryManager* mm, ostrel_base::ArrayList* messageList,
                                      const ostrel_base::EntityId& uiEntityId) override;

    // --- events and rendering ---
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void initProdData() override;
    void render(ostrel_model::RenderContext* context) override;

    // Unsubscribes from the old address, subscribes to `address` (a copy is kept), values 0,
    // one output driven.
    void setAddress(ostrel_base::String* address);
    ostrel_base::String* getAddress() const { return address; }
    uint32_t getOutputCount() const { return outputCount; }
    float getValue(uint32_t i) const { return i < kOutputs ? values[i] : 0.0f; }
    uint32_t getNumPendingMidi() const;

private:
    void receive(ostrel_event::OscEvent* osc);
    void resetValues();
    void setDefaultAddress();

    ostrel_base::String* address = nullptr; // retained
    uint32_t changed = 0;
    uint32_t outputCount = 0;
    float values[kOutputs] = {};
    ostrel_base::ArrayList* pendingMidi = nullptr;
};

} // namespace ostrel_module
