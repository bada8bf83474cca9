#pragma once
// The registry through which ports find each other. A patchbay holds the modules of its scope
// by module number, its own ports (device and bus ports, whose module number is the patchbay's
// level), one silent buffer per media type for unconnected inputs, and the map that routes
// MIDI from a device to the ports bound to that device. Patchbays form a chain through their
// parent: the engine's master patchbay (level -1) has none, a session's (-2) has the master,
// a group loaded on its own (-3) has none. A lookup that misses here goes up the chain.
//
// Threads: engine domain only. Registration, map building and buffer set-up run while the
// engine holds its model lock (or between cycles). The per-cycle calls (preRender,
// postRender, queueMidiMessage, findPort, getZeroBuffer, lookupModule) take no lock and
// allocate nothing but the event clones, which come from the events' own pool; they reuse
// one key object for map lookups instead of making one per call.

#include "base/Object.h"
#include "event/MidiEvent.h"
#include "model/framework/PortPatchbay.h"

#include <atomic>
#include <cstdint>

namespace ostrel_base {
class ArrayList;
class HashMap;
class Long;
class String;
}


namespace ostrel_plat {
class UserDefaults;
}

namespace ostrel_model {

class EngineContext;
class MediaBuffer;
class MidiEndpoint;
class Module;
class Port;
class RenderContext;
struct MidiSyncMessage;

// What the patchbay needs of a port that reads a MIDI device: the device's input endpoint.
// The MIDI direct port implements it next to Port.
class MidiDirectSource {
public:
    virtual ~MidiDirectSource() = default;
    // The endpoint the port reads, or null while it reads none.
    virtual MidiEndpoint* getMidiInputEndpoint() = 0;
    // One synchronisation message of the endpoint, for the cycle being rendered; a port that
    // keeps none ignores it.
    virtual void addSyncMessage(const MidiSyncMessage& /*message*/) {}
};

class Patchbay : public ostrel_base::Object, public PortPatchbay {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("PchB");
    static constexpr const char* kClassName = "Patchbay";

    // Levels: also the module number of the patchbay's own ports.
    static constexpr int32_t kLevelMaster = -1;
    static constexpr int32_t kLevelSession = -2;
    static constexpr int32_t kLevelGroup = -3;

    // Every creator asks for this many buckets in the module map.
    static constexpr uint32_t kModuleBuckets = 111;
    static constexpr uint32_t kMidiMapBuckets = 29;
    // Media types 0 .. 6; outputs sit 7 slots after inputs.
    static constexpr uint32_t kMediaTypes = 7;
    static constexpr uint32_t kPortSlots = 2 * kMediaTypes;
    static constexpr uint32_t kSlotCapacity = 8;
    static constexpr uint32_t kRenderListCapacity = 64;
    static constexpr uint32_t kMidiListCapacity = 16;
    static constexpr uint32_t kAudioZeroChannels = 2;
    static constexpr uint32_t kPortListCapacity = 64;
    // Properties the engine forwards: the device of a port of the set-up changed (6005,
    // the set-up's business, ignored here) and the device of a running MIDI port (6006).
    static constexpr uint32_t kPropSetupDeviceName = 6005;
    static constexpr uint32_t kPropMidiDeviceName = 6006;
    // The listed parameter of each port: a port reference, flags 192.
    static constexpr uint32_t kPortParamFlags = 192;
    // Flags of a listed MIDI device port that has no endpoint.
    static constexpr uint32_t kFlagOffline = 4;

    // A patchbay at `level` under `parent` (not retained), with `engineContext` (retained),
    // autoreleased. Call setupZeroedPortsAndBuffers right after.
    static Patchbay* create(ostrel_base::MemoryManager* mm, uint32_t moduleBuckets, EngineContext* engineContext,
                            Patchbay* parent, int32_t level);
    static Patchbay* cast(Object* o) { return objectCast<Patchbay>(o); }

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Makes the tables and lists of a new patchbay (create calls it).
    void setupPatchbay(uint32_t moduleBuckets, EngineContext* engineContext, Patchbay* parent, int32_t level);
    // Releases everything held; the parent is not held.
    void deInit() override;
    // The port table, render list, module map, lookup key, zero buffers, MIDI map and the
    // endpoint maps.
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;
    using Object::setProperty;
    // 6006 (value the device name String or null, key a PortRefObject naming the device
    // side) rebinds a MIDI direct port; 6005 is accepted and ignored; any other goes to
    // Object's.
    void setProperty(uint32_t propertyId, Object* value, Object* key);

    // --- the cycle (the engine calls these on the master patchbay) ---
    // The cycle-start step of every port in the render list, in order.
    virtual void preRender(RenderContext* renderContext);
    // The cycle-end step of every port in the render list.
    virtual void postRender(RenderContext* renderContext);

    // --- engine context and buffers ---
    void setEngineContext(EngineContext* context);
    EngineContext* getEngineContext() const { return engineContext; }
    // Re-creates the zero buffers and every port's buffers for the sizes of `context`.
    void reinitializeBuffers(EngineContext* context);
    // Releases the old zero buffers and makes new ones from the engine context.
    void setupZeroedPortsAndBuffers();

    // --- modules ---
    // Registers `module` under its number; one already there is replaced.
    void addModule(Module* module);
    void removeModule(Module* module);
    // The module with `number` here or in the nearest parent that has one; else null.
    Module* lookupModule(int32_t number);

    // --- chain ---
    Patchbay* getParent() const { return parent; }
    void setParent(Patchbay* p) { parent = p; }
    int32_t getLevel() const { return level; }
    void setLevel(int32_t l) { level = l; }
    // This patchbay or the nearest parent at `l`; else null.
    Patchbay* findByLevel(int32_t l);

    // --- ports ---
    // Registers `port` under its type, direction and index (replacing one already there, with
    // a warning) and appends it to the render list.
    void addPort(Port* port);
    // This patchbay's own port; null (with an error line) when the slot has no list.
    Port* getPort(uint32_t type, uint32_t direction, uint32_t index);
    // The slot's list of ports at their indices; null when none was made.
    ostrel_base::ArrayList* getPortList(uint32_t type, uint32_t direction);
    // The first port of the slot whose definition has `subType`; else null.
    Port* getPortBySubType(uint32_t type, uint32_t subType, uint32_t direction);
    ostrel_base::ArrayList* getPortRenderList() const { return portRenderList; }
    // The port behind `key`: patchbay ports by level, module ports through the module map,
    // each along the parent chain.
    Port* findPort(const PortKey& key) override;
    // The silent buffer of types 0, 1, 2 and 4; null for any other type. Never write to it.
    MediaBuffer* getZeroBuffer(uint32_t type) override;
    // The busy-port list is made again before the next walk.
    void portCycleStepsChanged() override { busyPortsStale.store(true, std::memory_order_release); }
    // How many ports the cycle's walks take now (the busy ones; every port while the list
    // cannot be made); for tests.
    uint32_t countPortsWalked();

    // --- MIDI from devices ---
    // The engine replaces these after every MIDI set-up change (retained).
    void setMidiInputEndpointMap(ostrel_base::HashMap* map);
    void setMidiOutputEndpointMap(ostrel_base::HashMap* map);
    ostrel_base::HashMap* getMidiInputEndpointMap() const { return midiInputEndpointMap; }
    ostrel_base::HashMap* getMidiOutputEndpointMap() const { return midiOutputEndpointMap; }
    // Rebuilds the map from endpoint reference number to the MIDI output ports of this
    // patchbay that read that endpoint.
    void buildMidiDirectPortMap();
    // The ports that read endpoint `refNum`; null when none.
    ostrel_base::ArrayList* getMidiDirectPorts(uint32_t refNum);
    // Adds a copy of `event` to control frame `frame` of every port reading `refNum` (the
    // frame is clamped to the buffer by the buffer itself).
    void queueMidiMessage(ostrel_event::MidiEvent* event, uint32_t refNum, uint32_t frame,
                          RenderContext* renderContext);
    // The same for a new event (the input drain's): every reader but the last gets a copy, the
    // last the event itself; the events and frames the readers hold are those of the copying
    // form, one clone fewer.
    void queueMidiMessage(ostrel_event::FreshMidiEvent event, uint32_t refNum, uint32_t frame,
                          RenderContext* renderContext)
    {
        queueMidiMessage(static_cast<ostrel_event::FreshMidiEvent&&>(event), getMidiDirectPorts(refNum), refNum,
                         frame, renderContext);
    }
    // The same with the readers of `refNum` already looked up (getMidiDirectPorts): a drain
    // that hands on many events of one endpoint looks them up once.
    void queueMidiMessage(ostrel_event::FreshMidiEvent event, ostrel_base::ArrayList* readers, uint32_t refNum,
                          uint32_t frame, RenderContext* renderContext);
    // Hands a synchronisation message of endpoint `refNum` to every port reading it.
    void queueMidiSync(const MidiSyncMessage& message, uint32_t refNum);

    // Binds `port` (a MIDI direct port; others are ignored) to the endpoint named
    // `deviceName` of its direction: a patchbay output reads the input endpoint of that name
    // (the direct-port map is rebuilt), a patchbay input sends to the output endpoint of that
    // name, which receives the user's "StaggerMidi" setting. Null clears the endpoint; a name
    // no endpoint has changes nothing.
    void updateMidiDirectPortDeviceName(Port* port, ostrel_base::String* deviceName);
    // Where "StaggerMidi" is read; the application's own defaults when none was set (not
    // owned: the defaults outlive the engine).
    void setUserDefaults(const ostrel_plat::UserDefaults* defaults) { userDefaults = defaults; }

    // --- lists for the interface ---
    // Refills the definition and parameter lists of both modes: device MIDI ports, device
    // audio ports, clock buses, then CV, MIDI and audio buses, each from this patchbay and
    // then each parent, patchbay ports only.
    void createPortLists();
    ostrel_base::ArrayList* getInputPortMetaList() const { return inputPortMetas; }
    ostrel_base::ArrayList* getOutputPortMetaList() const { return outputPortMetas; }
    ostrel_base::ArrayList* getInputParamList() const { return inputParams; }
    ostrel_base::ArrayList* getOutputParamList() const { return outputParams; }
    // New lists (autoreleased) of the listed definitions of `type`.
    ostrel_base::ArrayList* getInputPortMetasOfType(uint32_t type);
    ostrel_base::ArrayList* getOutputPortMetasOfType(uint32_t type);

private:
    static uint32_t slotOf(uint32_t type, uint32_t direction) { return direction ? type + kMediaTypes : type; }
    ostrel_base::ArrayList* slotList(uint32_t type, uint32_t direction);
    Module* lookupOwnModule(int32_t number);
    void releaseZeroBuffers();
    // Makes the busy-port list again when a port said its steps changed; true while the
    // list stands for the render list.
    bool refreshBusyPorts();
    void fillPortLists(uint32_t mode);
    void listPorts(uint32_t mode, uint32_t type, bool buses);
    void listPort(Port* port, uint32_t mode, uint32_t type);
    ostrel_base::ArrayList* metasOfType(ostrel_base::ArrayList* metas, uint32_t type);
    int32_t staggerSetting() const;

    EngineContext* engineContext = nullptr;
    Patchbay* parent = nullptr;
    int32_t level = 0;
    ostrel_base::ArrayList* portTable = nullptr;
    ostrel_base::ArrayList* portRenderList = nullptr;
    // The ports of the render list whose cycle steps do something (see Port::quietInCycle), in
    // render-list order: the walks take only these, as most of the master patchbay's buses and
    // device ports sit unconnected and unmetered. A list of the patchbay's own memory manager,
    // like the render list, so refilling it on the render thread never takes general-heap
    // memory; while it cannot be made (a null port) the walks take the whole render list.
    ostrel_base::ArrayList* busyPorts = nullptr;
    bool busyPortsValid = false;
    std::atomic<bool> busyPortsStale{true};
    ostrel_base::HashMap* moduleMap = nullptr;
    ostrel_base::Long* lookupKey = nullptr;
    MediaBuffer* zeroClock = nullptr;
    MediaBuffer* zeroAudio = nullptr;
    MediaBuffer* zeroCv = nullptr;
    MediaBuffer* zeroMidi = nullptr;
    ostrel_base::HashMap* midiInputEndpointMap = nullptr;
    ostrel_base::HashMap* midiOutputEndpointMap = nullptr;
    ostrel_base::HashMap* midiDirectPortMap = nullptr;
    ostrel_base::ArrayList* inputPortMetas = nullptr;
    ostrel_base::ArrayList* outputPortMetas = nullptr;
    ostrel_base::ArrayList* inputParams = nullptr;
    ostrel_base::ArrayList* outputParams = nullptr;
    const ostrel_plat::UserDefaults* userDefaults = nullptr;
};

} // namespace ostrel_model
