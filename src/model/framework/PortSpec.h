#pragma once
// One entry of the master patchbay's set-up: a port definition with the device it stands for.
// A MIDI entry names a MIDI device, an audio entry a channel pair of an audio device, a bus
// entry one internal bus (no device). The direction of the definition is also the entry's
// mode: 0 a device input, 1 a device output, 2 a bus.
//
// Threads: the dispatcher builds and stores the set-up, the engine reads its copy, the
// patchbay set-up dialog edits a copy of its own; each copy stays on its domain's thread.

#include "model/framework/PortMeta.h"

namespace ostrel_base {
class PortRefObject;
}

namespace ostrel_model {

class PortSpec : public PortMeta {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("prts");
    static constexpr const char* kClassName = "PortSpec";
    // Header, visible, device name reference, second flag word, first channel, enabled.
    static constexpr uint32_t kSegmentSize = 8 + 20;

    // PortMeta's defaults; visible 1, no device, second flag word 1, first channel 0,
    // endpoint reference number 0, enabled 1. Autoreleased.
    static PortSpec* create(MemoryManager* mm);
    // Null stays null quietly; anything but a PortSpec prints "ERR: PortSpec: illegal cast!"
    // and yields null.
    static PortSpec* cast(Object* o);
    // The same check without a message, for readers that log what they skip themselves.
    static PortSpec* quietCast(Object* o)
    {
        return o && o->getTypeCode() == kTypeCode ? static_cast<PortSpec*>(o) : nullptr;
    }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    // Every PortMeta field, the device name (cloned) and the four stored words; the endpoint
    // reference number is not copied (it names an endpoint of this run only).
    PortSpec* clone() override;
    PortSpec* cloneWithMemoryManager(MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // "PortSpec[]".
    void print() override;

    // Stream form: PortMeta's, then one segment: visible, device name reference, second flag
    // word, first channel, enabled. The device name is written before the entry. The endpoint
    // reference number is not stored and reads as 0.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return PortMeta::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    // A new key object (media type, direction, index, aux id), autoreleased.
    ostrel_base::PortRefObject* createPortRef();

    void setVisible(uint32_t v) { visible = v; }
    uint32_t getVisible() const { return visible; }
    // Retains the new name and releases the old one; null clears.
    void setDeviceName(String* s);
    String* getDeviceName() const { return deviceName; }
    const char* getDeviceNameCStr() const;
    void setSecondFlags(uint32_t v) { secondFlags = v; }
    uint32_t getSecondFlags() const { return secondFlags; }
    void setFirstChannel(uint32_t v) { firstChannel = v; }
    uint32_t getFirstChannel() const { return firstChannel; }
    void setEndpointRefNum(uint32_t v) { endpointRefNum = v; }
    uint32_t getEndpointRefNum() const { return endpointRefNum; }
    void setEnabled(uint32_t v) { enabled = v; }
    uint32_t isEnabled() const { return enabled; }

private:
    void setOwnDefaults();

    uint32_t visible = 1;
    String* deviceName = nullptr;
    uint32_t secondFlags = 1;
    uint32_t firstChannel = 0;
    uint32_t endpointRefNum = 0;
    uint32_t enabled = 1;
};

} // namespace ostrel_model
