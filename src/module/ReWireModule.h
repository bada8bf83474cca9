#pragma once
// The module that stood for a ReWire device hosted inside a stack: the device's name and its
// index among the devices the library reported. The application opens no ReWire device and
// offers no module type for one (it is neither in the catalogue nor among the module types),
// so a ReWireModule only exists where a stored project holds one. It then reads as a silent
// module that forgets its device: the device it named is not there to be opened.
//
// It renders silence: with "Bypass" set it zeroes its first audio output for the cycle, and
// otherwise writes nothing into its ports.
//
// Threads: like every module, touched only by the thread of the domain it lives in; read in
// the dispatcher and rendered in the engine. render neither allocates, locks nor logs.

#include "model/framework/StandardModule.h"

#include <cstdint>

namespace ostrel_base {
class String;
}

namespace ostrel_module {

class ReWireModule : public ostrel_model::StandardModule {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("rwmm");
    static constexpr const char* kClassName = "ReWireModule";
    // The name the panel of such a module shows.
    static constexpr const char* kName = "Rewire Device";

    // A new module without a device, registered as a module of the current domain's current
    // scope, autoreleased. Its definition is whatever the caller sets.
    static ReWireModule* create(ostrel_base::MemoryManager* mm);
    // As a stored project holds one: created, named kName, with the blank definition, its
    // presets and preset 0 current (the class table's default instance).
    static Object* createStoredDefault(ostrel_base::MemoryManager* mm);
    // Anything else prints "ReWireModule: illegal cast!".
    static ReWireModule* cast(Object* o) { return ostrel_base::objectCast<ReWireModule>(o); }

    ostrel_base::String* getDeviceName() const { return deviceName; }
    // Retains the new name and releases the one held.
    void setDeviceName(ostrel_base::String* name);
    uint32_t getDeviceIndex() const { return deviceIndex; }
    void setDeviceIndex(uint32_t index) { deviceIndex = index; }

    // --- Object and lifecycle ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    using StandardModule::init;
    // The standard module's init, then no device.
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // A new module in the given manager with the source's state, a clone of the device name
    // and the same index.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;
    // The standard module's part; the device is forgotten (name null, index 0). The module
    // writes no segment of its own, so a record with or without one reads alike.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;

    void render(ostrel_model::RenderContext* context) override;

private:
    void clearDevice();
    bool isBypassed();

    ostrel_base::String* deviceName = nullptr;
    uint32_t deviceIndex = 0;
};

} // namespace ostrel_module
