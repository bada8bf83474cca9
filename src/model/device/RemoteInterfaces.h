#pragma once
// What the application domain base (CadmoDomain) needs of the control surfaces (the real
// classes come with the control-surface subsystem): a controller
// description, the remote dispatch that drives a surface from the dispatcher, and the
// remote manager that serves it from an engine. The real classes derive from these
// (`ControllerSpec` from ControllerSpecInterface, `RemoteDispatch` from
// RemoteDispatchInterface, `RemoteManager` from RemoteManagerInterface); the interfaces add no
// data and no stream segment, so they change neither type codes nor stream forms.
//
// Threads: every operation runs on the thread of the domain that holds the object (the
// dispatcher's for descriptions and dispatches, the engine's render thread for managers). The
// per-cycle operations (serviceCycle, acceptsMidiEvent, handleMidiEvent) must neither block
// nor allocate from the general heap when they run in the engine.

#include "base/Entity.h"

#include <cstdint>

namespace ostrel_base {
class EntityRef;
class Event;
class HashMap;
class String;
} // namespace ostrel_base

namespace ostrel_event {
class MidiEvent;
} // namespace ostrel_event

namespace ostrel_model {

class RemoteDispatchInterface;
class RemoteManagerInterface;
class RenderContext;

// A control surface's stored set-up ('ctls', base Object).
class ControllerSpecInterface : public ostrel_base::Object {
public:
    // A new spec of the same class with copies of every field (autoreleased, like every
    // clone). The domain clones a spec before it makes a dispatch or a manager from it.
    ControllerSpecInterface* clone() override = 0;

    // The set-up name, the key by which domains find a spec; may be null.
    virtual ostrel_base::String* getName() = 0;
    // The set-up's identity: two descriptions are the same set-up when their uuids are equal.
    virtual ostrel_base::String* getUuid() = 0;
    // The OSC port the surface listens on; ports of 1000 and below mean none.
    virtual uint32_t getOscPort() = 0;
    // Prepares the controller description (or its clone) before it makes a dispatch or a manager; empty here.
    virtual void setupForRemoteControl();
    // A new dispatch driving this controller description's surface (autoreleased), or null when the controller description
    // cannot make one. `sources` and `destinations` map MIDI endpoint names to endpoints.
    virtual RemoteDispatchInterface* createRemoteDispatch(uint32_t mode, ostrel_base::HashMap* sources,
                                                          ostrel_base::HashMap* destinations,
                                                          ostrel_base::Object* ref1, ostrel_base::Object* ref2) = 0;
    // A new remote manager for an engine domain, from `mm` (autoreleased), or null: the
    // base answers null.
    virtual RemoteManagerInterface* createRemoteManager(ostrel_base::MemoryManager* mm, uint32_t mode,
                                                        ostrel_base::Object* ref1, ostrel_base::Object* ref2);
};

// A control surface's device input and output in the dispatcher ('remd', base Entity).
class RemoteDispatchInterface : public ostrel_base::Entity {
public:
    // Binds the surface's MIDI ports by name (and opens its OSC ports).
    virtual void setupInputsAndOutputs(ostrel_base::HashMap* sources, ostrel_base::HashMap* destinations,
                                       ostrel_base::Object* ref1, ostrel_base::Object* ref2) = 0;
    // Brings the device up to date after its inputs and outputs were set; empty here.
    virtual void refreshController();
    // 1 when `spec` has this dispatch's uuid.
    virtual uint32_t usesSpec(ControllerSpecInterface* spec) = 0;
    // Closes what the old spec opened before `spec` replaces it.
    virtual void prepareForNewControllerSpec(ControllerSpecInterface* spec) = 0;
    // Takes (retains) the controller description and tells the managers.
    virtual void setControllerSpec(ControllerSpecInterface* spec) = 0;
    virtual ControllerSpecInterface* getControllerSpec() = 0;
    // The name of the dispatch's spec, or null.
    virtual ostrel_base::String* getSpecName() = 0;
    // Unregisters and disables.
    virtual void shutdown() = 0;
    virtual void disable() = 0;
    virtual uint32_t isEnabled() = 0;
    virtual void handleOscEvent(ostrel_base::Event* event, ostrel_base::Object* argument) = 0;
    // Non-zero when `event` came from one of the dispatch's inputs on its channel. `source`
    // is the MIDI source endpoint the event was read from.
    virtual uint32_t acceptsMidiEvent(ostrel_base::Object* source, ostrel_event::MidiEvent* event) = 0;
    virtual void handleMidiEvent(ostrel_base::Object* source, ostrel_event::MidiEvent* event) = 0;
    // Once per dispatcher cycle (without a render context).
    virtual void serviceCycle(RenderContext* context) = 0;
    // An engine's remote manager for this surface signed in (`manager` names its entity);
    // empty here.
    virtual void registerRemoteManager(ostrel_base::EntityRef* manager);
    // The engine domain `domainId` is gone: forget the managers that signed in from it;
    // empty here.
    virtual void unregisterRemoteManagerForDom(uint32_t domainId);
};

// A control surface as an engine domain serves it ('rmgr', base Entity).
class RemoteManagerInterface : public ostrel_base::Entity {
public:
    // Once per render cycle, on the render thread.
    virtual void serviceCycle(RenderContext* context) = 0;
    // Leaves its current group, unregisters and disables.
    virtual void shutdown() = 0;
    virtual uint32_t isEnabled() = 0;
    virtual ControllerSpecInterface* getControllerSpec() = 0;
    // 1 when the surface shows learned controller values: the engine then offers it every
    // changed value of a parameter with a learned controller, once per cycle. The base
    // answers 0 and ignores what it is offered.
    virtual uint32_t reflectsLearnedValues();
    // Sends the offered parameter message back to the surface (render thread: no blocking,
    // no general heap).
    virtual void reflectLearnedValue(ostrel_base::Object* message);
};

} // namespace ostrel_model
