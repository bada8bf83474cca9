#pragma once
// The application's domain class: what the interface domain (9), the dispatcher
// (1) and the engines (2, 20..59) share beyond `Domain`: the registry of module types
// (`ModuleMeta` by type identifier), library objects by integer key, the file-format and
// build versions and the stream magics, the user preferences, the per-cycle platform pool,
// the control surfaces (controller specs with their remote dispatches in the dispatcher,
// remote managers in an engine) and the forwarding to the MIDI input ring.
//
// readControllerSpecs fills the controller-spec list from the set-up files through a reader
// the control-surface folder installs (installAllLayers); addControllerSpec adds one more.
//
// Platform pool: Linux has no per-cycle object-runtime autorelease pool; the domain's own
// autorelease pool (drained every cycle by `Domain::drainAutoreleasePool`) does its work.
// createObjCPool only records that the domain asked for one, and beginCycle / endCycle do
// nothing (shared/platform.md).
//
// Threads: every operation runs on the domain's own thread and takes no lock; the library key
// is shared by every look-up, so getLibrary is not reentrant. The MIDI-ring forwarding keeps
// the ring's rules: pushMidiInput, getMidiInputWriteSlot and commitMidiInputWrite are the
// producer's (the MIDI back-end's thread: no allocation, no lock, no log), the others the
// owning domain's. serviceRemoteControllers and routeMidiToRemoteDispatches run in the
// engine's render cycle: they neither allocate nor log.

#include "base/Domain.h"
#include "base/EntityId.h"
#include "model/device/MidiInputQueue.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
class Event;
class HashMap;
class Integer;
class String;
} // namespace ostrel_base

namespace ostrel_event {
class MidiEvent;
} // namespace ostrel_event

namespace ostrel_plat {
class MidiClient;
class SyncTimeBase;
} // namespace ostrel_plat

namespace ostrel_model {

class ControllerSpecInterface;
class ModuleMeta;
class RemoteDispatchInterface;
class RemoteManagerInterface;
class RenderContext;
class UserPrefs;

class CadmoDomain : public ostrel_base::Domain {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("zdom");
    static constexpr const char* kClassName = "CadmoDomain";

    static constexpr uint32_t kFileFormatVersion = 40000;
    static constexpr float kBuildVersion = 207.0f;
    static constexpr uint32_t kBinaryStreamMagicV2 = ostrel_base::fourCC("zpb2");
    static constexpr uint32_t kTextStreamMagic = ostrel_base::fourCC("zpt1");
    static constexpr uint32_t kModuleMetaBuckets = 133;
    static constexpr uint32_t kLibraryBuckets = 17;
    static constexpr uint32_t kRemoteListCapacity = 16;
    static constexpr uint32_t kOscPortListCapacity = 16;
    // OSC ports of this number and below are no OSC port.
    static constexpr uint32_t kHighestNonOscPort = 1000;
    // The dispatcher's domain entity: every domain's hub.
    static constexpr ostrel_base::EntityId kHubEid{1, 0, 1, 1};
    static constexpr uint32_t kDispatcherDomainId = 1;

    // Properties.
    static constexpr uint32_t kPropModuleMeta = 6002;  // get: a clone of the registered meta
    static constexpr uint32_t kPropConsumed6027 = 6027; // set: consumed without effect
    static constexpr uint32_t kPropConsumed6028 = 6028; // set: consumed without effect
    // Messages to the hub: one OSC event to send (4504), a list of them (4505).
    static constexpr uint32_t kMsgSendOscEvent = 4504;
    static constexpr uint32_t kMsgTransmitOscEvents = 4505;

    // A new domain on the general heap (not from a pool) holding `mm` as its memory
    // manager, initialised with the id and flags (Domain's flags). Ended with `destroy`.
    static CadmoDomain* create(ostrel_base::MemoryManager* mm, uint32_t domainId, uint32_t flags);
    // The domain as a CadmoDomain, or null when it is a plain Domain (or null).
    static CadmoDomain* of(ostrel_base::Object* domain);

    // --- Domain, Entity and Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Domain's init, then the fields: empty maps and lists, versions, log level 2.
    void initDomain(uint32_t domainId, uint32_t flags) override;
    // Releases the library map, the library key and whichever remote lists are still held,
    // then Domain's deInit.
    void deInit() override;
    // Releases the user preferences, the module metas, the platform pool and the three
    // remote lists, then Domain's. Runs before the memory of another domain is torn down:
    // preferences and metas may come from it.
    void releaseForeignObjects() override;
    // Domain's, then the user preferences, the module-meta map, the library map and key.
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // 6002 with a type identifier: a clone of its meta, or null. Others: Entity's.
    ostrel_base::Object* getProperty(uint32_t propertyId, ostrel_base::Object* args) override;
    // 6027 and 6028 are consumed; others go to Entity's.
    void setProperty(uint32_t propertyId, ostrel_base::Object* value, ostrel_base::Object* args) override;
    using ostrel_base::Entity::setProperty;

    // --- operations the subclasses override, in their virtual-table order ---
    virtual float getTotalSampleMemMB(); // 0.0
    virtual float getAvailableSampleMemMB(); // 0.0
    virtual void shutdownRemoteDispatchers();
    virtual void shutdownRemoteManagers();
    // Disables the first dispatch whose spec has that name (it stays in the list); an error
    // line when none has.
    virtual void deleteRemoteController(ostrel_base::String* name);
    // The dispatch using the spec's uuid takes the spec (created 0, neither list grows);
    // otherwise the spec and a new dispatch are appended (created 1).
    virtual void updateRemoteDispatchWithNewCtlrSpec(ControllerSpecInterface* spec, uint32_t mode, uint32_t* created,
                                                     ostrel_base::HashMap* sources, ostrel_base::HashMap* destinations,
                                                     ostrel_base::Object* ref1, ostrel_base::Object* ref2);
    // A model object (the entity `target`) finished its set-up in the engine: the engine tells
    // the entity's subscribers (event 1036), so that the interface lays out again. Any other
    // domain logs an error line.
    virtual void notifyModelUpdateDone(const ostrel_base::EntityId& target);
    // A new autoreleased list of Integers: the OSC port of every enabled dispatch whose spec
    // has one above 1000, in dispatch order, duplicates kept.
    virtual ostrel_base::ArrayList* buildAllActiveOscPortNumbersList();
    virtual void sendMessageToAllEngines(ostrel_base::Event* event); // nothing here
    // Sends an OSC event out through the server of its port: the hub does it itself; any
    // other domain hands clones of the event and the argument to the hub in a 4504 message.
    void sendOscEvent(ostrel_base::Event* event, ostrel_base::Object* argument);
    // The hub's sending; an error line in every other domain.
    virtual void basicSendOscEvent(ostrel_base::Event* event, ostrel_base::Object* argument);
    virtual void publishLocalEvent(ostrel_base::Event* event); // nothing here
    // The engine's real-time-automation step for the cycle, run by the master clock's render;
    // sets *changed when the reported state changed. Nothing here.
    virtual void renderRta(uint32_t* changed);
    // The audio output's frame clock, which the master clock's sync clock runs on; null when
    // the domain drives no audio output (here).
    virtual ostrel_plat::SyncTimeBase* getOutputTimeBase() { return nullptr; }

    // --- versions (40000 and 207.0 after init) and formats (no domain needed) ---
    uint32_t getFileFormatVersion() const { return fileFormatVersion; }
    float getBuildVersion() const { return buildVersion; }
    static uint32_t getBinaryStreamMagicV2() { return kBinaryStreamMagicV2; }
    static uint32_t getTextStreamMagic() { return kTextStreamMagic; }
    static void getHubEid(ostrel_base::EntityId* out)
    {
        if (out)
            *out = kHubEid;
    }

    // --- user preferences ---
    UserPrefs* getUserPrefs() const { return userPrefs; }
    // Retains the new object and releases the held one.
    void setUserPrefs(UserPrefs* prefs);

    // --- module-meta registry ---
    // Stores the meta under a copy of its type identifier; a meta registered under an equal
    // identifier before is replaced, with a warning: two definitions claim one type. A meta
    // without identifier is refused. `update`: the type's definition changed on purpose (a
    // plug-in module's unit added its parameters, a module got an I/O layout of its own) and
    // this one replaces the earlier without a warning.
    // This and the lookup are defined beside ModuleMeta (framework/ModuleMetaRegistry.cpp).
    void registerModuleMeta(ModuleMeta* meta, bool update = false);
    // The meta registered under the identifier; null for a null identifier (the map is not
    // touched) or an unknown one.
    ModuleMeta* lookupModuleMetaByRef(ostrel_base::String* refStr);
    ostrel_base::HashMap* getModuleMetaMap() const { return moduleMetas; }

    // --- libraries ---
    // The object under the key, or null; looks up with the one reusable key object.
    ostrel_base::Object* getLibrary(uint32_t key);
    // Stores the object under a new Integer key, replacing any object under that key; a null
    // object removes the entry.
    void setLibraryByKey(uint32_t key, ostrel_base::Object* library);
    ostrel_base::HashMap* getLibraryMap() const { return libraries; }

    // --- per-cycle platform pool (nothing to do on Linux, see above) ---
    void createObjCPool(uint32_t flag);
    uint32_t hasObjCPool() const { return objCPool; }
    void beginCycle() {}
    void endCycle() {}

    // --- remote controllers ---
    // Reads every controller set-up file into `list` (retained entries); answers the count.
    using ControllerSpecReader = uint32_t (*)(ostrel_base::MemoryManager* mm, ostrel_base::ArrayList* list);
    static void setControllerSpecReader(ControllerSpecReader reader);
    // Empties the controller-spec list and fills it from the set-up files (nothing without a
    // reader installed).
    void readControllerSpecs();
    // Appends (retains) a spec to the controller-spec list.
    void addControllerSpec(ControllerSpecInterface* spec);
    // The hub's OSC server on `port` with `client` (a dispatch) added: 1 when it runs. The
    // base has no servers: 0. releaseOscServer takes the client off; the last one ends it.
    virtual uint32_t setupOscServer(uint32_t port, ostrel_base::Object* client);
    virtual void releaseOscServer(uint32_t port, ostrel_base::Object* client);
    // Empties the controller-spec list.
    void clearControllerSpecs();
    ostrel_base::ArrayList* getControllerSpecs() const { return ctlrSpecs; }
    ostrel_base::ArrayList* getRemoteDispatches() const { return remoteDispatches; }
    // Null until setupRemoteManagers made it.
    ostrel_base::ArrayList* getRemoteManagers() const { return remoteManagers; }
    uint32_t getRemoteControllersSetUp() const { return remoteControllersSetUp; }
    void setRemoteControllersSetUp(uint32_t flag) { remoteControllersSetUp = flag; }

    // A new dispatch, in spec order, from a set-up clone of every controller spec.
    void setupRemoteControllers(uint32_t mode, ostrel_base::HashMap* sources, ostrel_base::HashMap* destinations,
                                ostrel_base::Object* ref1, ostrel_base::Object* ref2);
    // Every dispatch re-binds its MIDI ports by name and refreshes its device.
    void updateRemoteControllers(uint32_t mode, ostrel_base::HashMap* sources, ostrel_base::HashMap* destinations,
                                 ostrel_base::Object* ref1, ostrel_base::Object* ref2);
    // A new manager, in spec order, from a set-up clone of every controller spec (the list is
    // made on the first call).
    void setupRemoteManagers(uint32_t mode, ostrel_base::Object* ref1, ostrel_base::Object* ref2);
    // Once per cycle: every manager when the domain has a manager list, else every dispatch.
    void serviceRemoteControllers(RenderContext* context);
    void sendEventToRemoteDispatches(ostrel_base::Event* event);
    void sendOscEventToRemoteDispatches(ostrel_base::Event* event, ostrel_base::Object* argument);
    // Every dispatch that accepts the event (from that source) handles it.
    void routeMidiToRemoteDispatches(ostrel_base::Object* source, ostrel_event::MidiEvent* event);
    // The first dispatch whose controller spec has that name, or null.
    RemoteDispatchInterface* findRemoteDispatchForSpecName(ostrel_base::String* name);

    // --- the MIDI input ring, forwarded to MidiInputQueue; null queue: nothing ---
    static void initMidiInput(MidiInputQueue* queue);
    static uint32_t pushMidiInput(MidiInputQueue* queue, const MidiPacketListView& list, uint64_t readRef,
                                  int32_t sourceId);
    static MidiInputSlot* popMidiInput(MidiInputQueue* queue);
    static MidiInputSlot* peekMidiInput(MidiInputQueue* queue, uint32_t n);
    static int32_t skipMidiInput(MidiInputQueue* queue, uint32_t n);
    static MidiInputSlot* getMidiInputWriteSlot(MidiInputQueue* queue);
    static int32_t commitMidiInputWrite(MidiInputQueue* queue);
    // The events of one packet appended to `list`, made from this domain's memory manager;
    // returns the number of cut-short messages dropped.
    uint32_t parseMidiPacket(const MidiPacket& packet, ostrel_base::ArrayList* list);
    // Connects (or disconnects) every source endpoint of `sources` to the input port `port` of
    // `client`, a line per endpoint and an error line for each refusal (no client or port:
    // every endpoint is refused).
    void connectMidiSourceMap(ostrel_plat::MidiClient* client, uint32_t port, ostrel_base::HashMap* sources,
                              bool connect);
    // Drains the ring with this domain's memory manager, reporting drops in its log.
    uint32_t drainMidiInput(MidiInputQueue* queue, ostrel_base::ArrayList* events, MidiEndpointLookup* lookup,
                            MidiInputHandler* handler);

protected:
    CadmoDomain() = default;
    friend class ostrel_base::Object;

    // Entry `i` of the lists, or null for a hole or an index past the end.
    ControllerSpecInterface* ctlrSpecAt(uint32_t i) const;
    RemoteDispatchInterface* dispatchAt(uint32_t i) const;
    RemoteManagerInterface* managerAt(uint32_t i) const;

    uint32_t fileFormatVersion = 0;
    float buildVersion = 0.0f;
    UserPrefs* userPrefs = nullptr;
    uint32_t objCPool = 0;
    ostrel_base::HashMap* moduleMetas = nullptr;
    ostrel_base::Integer* libraryKey = nullptr;
    ostrel_base::HashMap* libraries = nullptr;
    ostrel_base::ArrayList* ctlrSpecs = nullptr;
    ostrel_base::ArrayList* remoteDispatches = nullptr;
    ostrel_base::ArrayList* remoteManagers = nullptr;
    uint32_t remoteControllersSetUp = 0;
};

} // namespace ostrel_model
