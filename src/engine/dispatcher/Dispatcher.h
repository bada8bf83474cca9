#pragma once
// The hub domain (1, entity 1.0.1.1): everything that is neither real-time audio nor user
// interface. It runs on a thread of its own that wakes every 2 ms; requests reach it as events.
//
// The class is one object in several files, one per concern: construction, id allocators and
// broadcasts (Dispatcher.cpp), the thread and its cycle (DispatcherThread.cpp), events
// (DispatcherEvents.cpp), properties (DispatcherProperties.cpp), the MIDI client and
// environment (DispatcherMidi.cpp), MIDI and OSC learn (DispatcherLearn.cpp), the master
// patchbay set-up (DispatcherPatchbay.cpp), audio devices (DispatcherDevices.cpp), the plug-in
// info cache and scan (DispatcherAuCache.cpp), OSC servers (DispatcherOsc.cpp), module metas for
// the other domains (DispatcherMetas.cpp), the generator and chord libraries
// (DispatcherLibraries.cpp), the module catalogue (DispatcherCatalogue.cpp, walking the rows of
// CatalogueRows.cpp) and the stack templates (DispatcherTemplates.cpp).
//
// Threads: created and filled on the main thread before its thread starts; from then on only
// the dispatcher thread touches its objects. Other threads reach it through the event queues
// of its connections, the AU helper receive queue, the pending list (under its mutex), the
// dispatcher's MIDI input ring and the MIDI set-up-changed flag.

#include "model/device/CadmoDomain.h"
#include "model/device/MidiInputQueue.h"
#include "plat/midi/MidiClient.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace ostrel_base {
class ArrayList;
class AtomicQueue;
class Event;
class HashMap;
class Integer;
} // namespace ostrel_base

namespace ostrel_event {
class MidiEvent;
class ModelEditCommand;
class OscEvent;
class RecordCommand;
} // namespace ostrel_event

namespace ostrel_model {

class AuComponentScan;
class StatusUpdate;
class AudioUnitHelper;
class MidiEndpoint;
class Module;
class PatchbaySpec;
class EngineContext;
class Session;

class Dispatcher : public CadmoDomain, public MidiEndpointLookup {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("disp");
    static constexpr const char* kClassName = "Dispatcher";

    // ===================== construction, thread and cycle =====================
    static constexpr uint32_t kDomainId = 1;
    static constexpr uint32_t kAppRunMode = 0x20;
    static constexpr size_t kMemoryManagerBlock = 0x200000; // 2 MiB, not locked
    static constexpr float kTotalSampleMemMB = 2048.0f;
    static constexpr uint32_t kFirstEngineId = 20;
    static constexpr uint32_t kEngineIdEnd = 60;
    static constexpr uint32_t kFirstUiDomainId = 60;
    static constexpr uint32_t kUiDomainIdEnd = 100;
    static constexpr uint32_t kAuHelperQueueSize = 4096;
    static constexpr uint32_t kCycleSleepMicros = 2000;
    static constexpr float kRunLoopLimitSeconds = 0.005f;

    // Allocates the dispatcher on the general heap, stores `mm` and runs init (flags).
    static Dispatcher* create(ostrel_base::MemoryManager* mm, uint32_t runFlags);
    // What the engine's locked memory must hold free before `modules` modules reach it (a
    // session or a stack handed over): the session patchbay's share, the first cycles' events,
    // publications and meter messages, before the service step has stocked the pools.
    static size_t engineBytesForModules(size_t modules);
    static Dispatcher* cast(ostrel_base::Object* o);

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    float getTotalSampleMemMB() override { return totalSampleMemMB; }
    // Tests lower the limit to reach it with small files.
    void setTotalSampleMemMBForTest(float megabytes) { totalSampleMemMB = megabytes; }
    float getAvailableSampleMemMB() override { return totalSampleMemMB - usedSampleMemMB; }
    void sendMessageToAllEngines(ostrel_base::Event* event) override;

    // Sets the dispatcher up as a domain with the run flags of the application (what
    // create calls); not Object::init, whose argument means something else.
    void initDispatcher(uint32_t runFlags);
    void readSystemInfo();
    void readSchedulerPrefs();
    // Domain ids for engines (20..59) and interface domains (60..99); 0 when the domain
    // mutex cannot be taken.
    uint32_t nextAuEngineId();
    uint32_t nextUiDomainId();
    void setAppEngine(CadmoDomain* engine);
    // With an engine that hands opens back in order (the application's), an open from the
    // interface goes through the engine first and is read when it comes back: every save sent
    // before it has then been written, so the open reads the new file.
    void setOpensWaitForSaves(bool wait) { opensWaitForSaves = wait; }
    bool getOpensWaitForSaves() const { return opensWaitForSaves; }
    // On an open that has been through the engine.
    static constexpr uint32_t kOpenAfterSavesFlag = 0x10000;
    CadmoDomain* getAppEngine() const { return appEngine; }
    // The engine's context (sample-memory limit and availability written into it).
    void setEngineContext(EngineContext* context);
    EngineContext* getEngineContext() const { return engineContext; }
    void setAuHelperQueues(ostrel_base::AtomicQueue* send, ostrel_base::AtomicQueue* receive);
    ostrel_base::AtomicQueue* getAuHelperSendQueue() const { return auSendQueue; }
    ostrel_base::AtomicQueue* getAuHelperReceiveQueue() const { return auReceiveQueue; }
    AudioUnitHelper* getAudioUnitHelper() const { return auHelper; }
    void runNSAppLoad();
    virtual void setupRemoteControllers(uint32_t mode);
    // Any thread: appends (retains) under the pending mutex.
    void addPendingEvent(ostrel_base::Event* event);
    // One cycle of the dispatcher thread, in its fixed order (tests drive it directly).
    void runCycle();
    void processPendingEvents();
    void sendMessageToAllEngineDomains(ostrel_base::Event* event);
    void sendMessageToAllUiDomains(ostrel_base::Event* event);
    // The shut-down steps of the thread's end: remote dispatchers, MIDI, OSC.
    void shutdownOnThreadEnd();
    // Ends every OSC server (their part of the class is below, with the OSC servers).
    void shutdownAllOscServers();

    uint32_t getRunFlags() const { return runFlags; }
    float getUsedSampleMemMB() const { return usedSampleMemMB; }
    ostrel_base::HashMap* getAudioInputs() const { return audioInputs; }
    ostrel_base::HashMap* getAudioOutputs() const { return audioOutputs; }
    uint32_t getCurrentInputDeviceId() const { return currentInputDevice; }
    uint32_t getCurrentOutputDeviceId() const { return currentOutputDevice; }
    ostrel_base::ArrayList* getPendingListForTest() const { return pendingList; }
    std::mutex& getPendingMutexForTest() { return pendingMutex; }
    uint32_t getRemoteControllerMode() const { return remoteControllerMode; }
    // Any thread: appends the event under the pending mutex, taking over the caller's own
    // reference (nothing retained). The form for another thread's domain, whose reference
    // count this thread must not touch once the event is on the list: the caller holds the
    // event's only reference (retained, its own pool already drained) and lets go of it here.
    void handOverPendingEvent(ostrel_base::Event* event);
    // Cycles run so far (counted by the thread that runs them; any thread may read it).
    uint64_t getCycleCount() const { return cycleCount.load(std::memory_order_relaxed); }
    // True while an event taken off the AU helper receive queue is handled (a reply there
    // carries the reference the dispatcher took when it sent the request).
    bool isHandlingAuReply() const { return handlingAuReply; }
    // The log rings of real-time domains (the engine's render thread), drained and printed at
    // the start of every cycle. Added and removed on this thread or before it starts: the
    // engine adds its ring in the bootstrap's engine step. False when the ring is null, already
    // there (add), not there (remove), or the table is full.
    static constexpr uint32_t kMaxLogRings = 4;
    bool addLogRing(ostrel_base::LogRing* ring);
    bool removeLogRing(ostrel_base::LogRing* ring);
    void drainLogRings();

private:
    ostrel_base::LogRing* logRings[kMaxLogRings] = {};
    uint32_t logRingCount = 0;

public:

    // ===================== MIDI client, ports and environment =====================
    static constexpr const char* kMidiClientName = "Cadmora3";
    static constexpr const char* kMidiOutputPortName = "Cadmora Midi Output";
    static constexpr const char* kMidiInputPortName = "Cadmora3";
    static constexpr const char* kEngineMidiInputPortName = "Cadmora Midi Input";
    // How often a lost MIDI system (a JACK server that went away) is asked for again.
    static constexpr uint64_t kMidiReopenIntervalNs = 500ull * 1000 * 1000;
    static constexpr const char* kReWireDeviceMark = "Cadmora4RW";
    static constexpr const char* kUnknownDeviceName = "Unknown";
    static constexpr uint32_t kEndpointMapBuckets = 17;
    static constexpr uint32_t kPropMidiEnvironmentChanged = 6046;

    // The process-wide set-up-changed flag and the dispatcher's ring.
    static std::atomic<uint32_t>& midiSetupChangedFlag();
    static MidiInputQueue& dispatcherMidiRing();

    void setupMidi();
    void setupMidiClient();
    void setupMidiOutput();
    void setupMidiInput();
    void readMidiEnvironment();
    void connectMidiSources();
    void disconnectMidiInputSources();
    void clearMidiEnvironment();
    void handleMidiEnvironmentChanged();
    void processMidiInput();
    void shutdownMidi();
    // The client the environment was read from; null without MIDI (then the application runs
    // without it, said once).
    ostrel_plat::MidiClient* getMidiClient() const { return midiClient.get(); }
    // Tests hand a client of their own before setupMidi; null asks MidiClient::open.
    void setMidiClient(std::unique_ptr<ostrel_plat::MidiClient> client);
    uint32_t getMidiOutputPort() const { return midiOutputPort; }
    uint32_t getMidiInputPort() const { return midiInputPort; }
    // The engine's input port, on this domain's client. Only this domain's thread (the main
    // thread before it starts and after it has ended) calls the back-end's set-up functions,
    // the engine's port included: it is made here, connected to every source by each rebuild
    // and ended by shutdownMidi; the engine only drains the ring its receiver fills. 0 when
    // there is no client or the port was refused.
    uint32_t openEngineMidiInput(ostrel_plat::MidiInputReceiver* receiver, uint64_t readRef);
    uint32_t getEngineMidiInputPort() const { return engineMidiInputPort; }
    // True from the moment the client's MIDI system went away until it is back.
    bool isMidiClientLost() const { return midiClientLost; }
    uint32_t getMidiInputReady() const { return midiInputReady; }
    ostrel_base::HashMap* getMidiSources() const { return midiSources; }
    ostrel_base::HashMap* getMidiDestinations() const { return midiDestinations; }
    // MidiEndpointLookup: the source endpoint with this unique id, or null.
    ostrel_base::Object* lookupMidiEndpoint(int32_t uniqueId) override;

    // --- learn ---
    void setRcsMidiLearnCmd(ostrel_base::Event* command);
    void setRcsOscLearnCmd(ostrel_base::Event* command);
    ostrel_base::Event* getRcsMidiLearnCmd() const { return midiLearnCmd; }
    ostrel_base::Event* getRcsOscLearnCmd() const { return oscLearnCmd; }
    void handleMidiLearn(MidiEndpoint* source, ostrel_event::MidiEvent* event);
    // Whether the input a learn request names (a patchbay port's name) is the source `sourceName`.
    bool learnInputIs(const char* wanted, const char* sourceName);
    void handleOscLearn(ostrel_event::OscEvent* event);
    // The OSC server of the learn request's port, held while the request waits (0: none).
    uint32_t getOscLearnPort() const { return oscLearnPort; }
    void updateRunningCtlrSpec(ostrel_base::Event* message);
    // Opens (or joins) the OSC server of `command`'s port for the learning and lets go of the
    // one an earlier request held; null lets go only.
    void holdOscLearnServer(ostrel_base::Event* command);

    // --- the master patchbay set-up ---
    PatchbaySpec* getMasterPatchbaySpecHeld() const { return masterPatchbaySpec; }
    // Retains the spec as the master set-up (start-up reads or builds it).
    void setMasterPatchbaySpec(PatchbaySpec* spec);
    uint32_t updateMasterPatchbaySpec(PatchbaySpec* spec);
    bool writeMasterPatchbaySpec(PatchbaySpec* spec);
    // The set-up the patchbay window saved (property 6004 set): a copy becomes the master set-up
    // and is written to its file, so later MIDI changes write it on. A value that is no set-up
    // is dropped with a line; a failed write is told to the user (an error: it is shown at every log level) and the old file stays.
    void takeEditedPatchbaySpec(ostrel_base::Object* value);
    void addMidiPortSpec(PatchbaySpec* spec, MidiEndpoint* endpoint, uint32_t type, uint32_t direction,
                         uint32_t index);
    void addMixPortSpecs(PatchbaySpec* spec);
    uint32_t checkAudioIOPortSpecs(PatchbaySpec* spec);
    // The channel pairs of one audio device (mode 0 input, 1 output) appended to the spec's
    // pair list of that device; without a device, two channels of "Unknown".
    void createDefaultAudioIOPortSpecs(PatchbaySpec* spec, uint32_t mode, class AudioDeviceInfo* device);
    // Incoming messages the dispatcher's MIDI receiver could not queue because a single one
    // was longer than a whole packet list (process-wide, any thread).
    static uint64_t getMidiReceiverDropped();

    // ===================== module metas for the other domains =====================
    static constexpr uint32_t kPropModuleParamBlock = 6017;
    static constexpr uint32_t kMetaParamBlock = 200;
    static constexpr uint32_t kDeliveredMetaBuckets = 57;

    // Every type the module uses, to the interface entity and to the engine; forced when the
    // module carries a meta of its own.
    void deliverModuleMetasForModule(Module* module, const ostrel_base::EntityId& uiEid);
    void deliverModuleMetasForRefList(ostrel_base::ArrayList* refStrs, const ostrel_base::EntityId& uiEid,
                                      uint32_t force);
    // One type: the whole meta to the engine; to the interface once per domain (unless forced),
    // without its parameters when it has more than 200, which follow in 6017 blocks of 200.
    void deliverModuleMeta(ostrel_base::String* refStr, const ostrel_base::EntityId& uiEid, uint32_t force);
    uint32_t modMetaDeliveredForDomain(ostrel_base::String* refStr, uint32_t domainId);
    void setModMetaDeliveredForDomain(ostrel_base::String* refStr, uint32_t domainId);
    // The engine's domain entity, or the all-zero id (with an error line) without an engine.
    ostrel_base::EntityId engineEidForDelivery();
    // ===================== end of module metas =====================

    // ===================== audio devices =====================
    static constexpr uint32_t kAudioDeviceMapBuckets = 9;
    static constexpr uint32_t kHighestAudioDeviceId = 998;
    // Start-up: the input and output maps (AudioDeviceInfo by device name) from the installed
    // device lister, and the default output (the first output device found).
    void ReadAudioDevices();
    // Start-up: the current input and output ids from the "AudioInputDevice" and
    // "AudioOutputDevice" preferences, else the defaults. Fixed afterwards.
    void setAudioIODeviceIds();
    uint32_t getDefaultOutputDeviceId() const { return defaultOutputDevice; }
    uint32_t getAltDefaultOutputDeviceId() const { return altDefaultOutputDevice; }
    uint32_t getDefaultInputDeviceId() const { return defaultInputDevice; }
    // ===================== end of audio devices =====================

    // ===================== plug-in info cache and scan =====================
    // Start-up: the cache file (an empty cache, written at once, when there is none or it is
    // damaged) and the scan of the installed plug-ins into the two sorted lists.
    void readAuInfoCache();
    // The same with the scan's progress told through `status` (may be null), and the plug-ins'
    // channel-layout checking left out for this run when `skipIoChecking` is set.
    void readAuInfoCache(StatusUpdate* status, bool skipIoChecking);
    bool getSkipAuIoChecking() const { return skipAuIoChecking; }
    void readAuInfoCacheWith(StatusUpdate* status);
    ostrel_base::HashMap* basicReadAuInfoCache();
    bool writeAuInfoCache();
    void readAUComponents();
    ostrel_base::HashMap* getAuInfoCache() const { return auInfoCache; }
    ostrel_base::ArrayList* getAuInstrumentMetas() const { return auInstrumentMetas; }
    ostrel_base::ArrayList* getAuEffectMetas() const { return auEffectMetas; }
    // The LV2 plug-in behind a unit's reference string; null when none (or no scan yet).
    const char* findPluginUri(const char* refStr) const;
    // Ends the scan and the lists it holds (deInit).
    void releaseAuScan();
    // ===================== end of plug-in info cache and scan =====================

    // ===================== OSC servers =====================
    static constexpr uint32_t kOscServerBuckets = 5;
    // User default: "YES" binds the OSC servers to 127.0.0.1 alone.
    static constexpr const char* kOscBindLoopbackKey = "OscBindLoopback";
    // Starts the server of the port when it has none (published as an OSC service) and adds
    // the client; 1.
    uint32_t setupOscServer(uint32_t port, ostrel_base::Object* client) override;
    // Removes the client; the server ends with its last client.
    void releaseOscServer(uint32_t port, ostrel_base::Object* client) override;
    void shutdownOscServer(uint32_t port);
    // Each event through the server of its port (an error line for a port without one).
    void transmitOscEvents(ostrel_base::ArrayList* events);
    // The hub sends for every domain: through the server of the event's port.
    void basicSendOscEvent(ostrel_base::Event* event, ostrel_base::Object* argument) override;
    ostrel_base::HashMap* getOscServers() const { return oscServers; }
    // ===================== end of OSC servers =====================

    // ===================== generator and chord libraries =====================
    // Builds the generator library and files it as library 1 of this domain (start-up, once).
    void setupGeneratorLibrary();
    // The chord library (an ArrayList of ChordFamily), built on the first call and kept.
    ostrel_base::ArrayList* getChordLibrary();
    // Property requests by id: 6020 a copy of the chord library, 6031 a copy of the generator
    // library; other ids get the inherited answer.
    ostrel_base::Object* getProperty(uint32_t propertyId, ostrel_base::Object* args) override;
    // ===================== end of generator and chord libraries =====================

    // ===================== module catalogue =====================
    // Start-up: the generator library, the prototype session and its modules, and the
    // library trees the interface browses.
    void readLibrary();
    // The prototype module of a type identifier, or null when the catalogue has none.
    Module* getProtoModule(ostrel_base::String* refStr);

    // Library tree nodes are maps keyed by six shared Integers.
    static constexpr uint32_t kNodeName = 0;      // String: folder title or library label
    static constexpr uint32_t kNodeKind = 1;      // Integer: 1 folder, 0 module leaf
    static constexpr uint32_t kNodeRefStr = 2;    // String: the leaf's type identifier
    static constexpr uint32_t kNodeChildren = 3;  // ArrayList of child nodes (folders)
    static constexpr uint32_t kNodeAuName = 4;    // String: a plug-in leaf's unit name
    static constexpr uint32_t kNodeAuMaker = 5;   // String: a plug-in leaf's maker name
    static constexpr uint32_t kNodeKeyCount = 6;
    static constexpr uint32_t kProtoModuleBuckets = 67;
    static constexpr uint32_t kMakerMapBuckets = 63;
    static constexpr uint32_t kMakersPerChunk = 3;
    static constexpr uint32_t kLeavesPerMessage = 50;
    static constexpr uint32_t kPropAuSynthChunk = 6015;
    static constexpr uint32_t kPropAuEffectChunk = 6016;
    static constexpr uint32_t kPropProtoTrees = 6014;
    static constexpr uint32_t kPropAuSynthTrees = 6035;
    static constexpr uint32_t kPropAuEffectTrees = 6036;
    static constexpr uint32_t kSendAuSynthTrees = 1401;
    static constexpr uint32_t kSendAuEffectTrees = 1402;
    static constexpr const char* kProtoSessionName = "ProtoSession";
    static constexpr const char* kStandardRoot = "Standard";
    static constexpr const char* kAdvancedRoot = "Advanced";
    static constexpr const char* kAuSynthFolder = "AudioUnit Synth";
    static constexpr const char* kAuEffectFolder = "AudioUnit FX";

    // Catalogues one prototype: the meta takes `refStr` when given; the module takes the
    // meta, its presets, a copy of the identifier, the label as its name and preset 0; it
    // joins `group` and the prototype map, the meta the domain's registry; with a tree list
    // a leaf for it is appended there. Returns the module.
    Module* registerModule(Module* module, ModuleMeta* meta, ostrel_base::String* refStr,
                           ostrel_base::String* label, class Group* group, ostrel_base::ArrayList* treeList);
    // The tree keys (Integers 0 to 5), made by readLibrary; null before.
    ostrel_base::Integer* getNodeKey(uint32_t key) const { return key < kNodeKeyCount ? nodeKeys[key] : nullptr; }
    Session* getProtoSession() const { return protoSession; }
    ostrel_base::HashMap* getProtoModules() const { return protoModules; }
    // The Standard and Advanced roots the catalogue built.
    ostrel_base::ArrayList* getCatalogueRoots() const { return catalogueRoots; }
    // New roots "Standard" and "Advanced" with copies of the catalogue's folders, the plug-in
    // folders left empty (the interface fetches those in pieces). Autoreleased.
    ostrel_base::ArrayList* getProtoTrees();
    // Copies of the maker folders [min, max) of the folder `name` in tree `treeIndex`;
    // autoreleased, empty when min is not below max or nothing is there.
    ostrel_base::ArrayList* getAuProtoTrees(uint32_t treeIndex, const char* name, int32_t min, int32_t max);
    // The answers of properties 6015 and 6016: chunk n (an Integer) holds makers 3n to 3n+2.
    ostrel_base::ArrayList* getAuSynthChunk(ostrel_base::Object* chunk);
    ostrel_base::ArrayList* getAuEffectChunk(ostrel_base::Object* chunk);
    // Every maker folder of the Standard tree's folder `name` to `target`, in messages
    // (property `propertyId`) of at most 50 leaves each.
    void sendAuProtoTrees(const ostrel_base::EntityId& target, const char* name, uint32_t propertyId);
    // The rows of events 1401 and 1402: the plug-in folders to the event's source.
    static void handleSendAuSynthTrees(Dispatcher& d, ostrel_base::Event* event);
    static void handleSendAuEffectTrees(Dispatcher& d, ostrel_base::Event* event);
    // The rows of properties 6014, 6015 and 6016 (the argument is the chunk number).
    static ostrel_base::Object* answerProtoTrees(Dispatcher& d, ostrel_base::Object* args);
    static ostrel_base::Object* answerAuSynthChunk(Dispatcher& d, ostrel_base::Object* args);
    static ostrel_base::Object* answerAuEffectChunk(Dispatcher& d, ostrel_base::Object* args);
    // A set-property command (a copy of `value`) to the domain entity of every engine with an
    // id from 20 to 59 the dispatcher is connected to.
    void notifyAllAuEnginesOfPropertyChange(uint32_t propertyId, ostrel_base::Object* value);
    // Tests fabricate the scan's lists (retained; null clears).
    void setAuMetasForTest(ostrel_base::ArrayList* instruments, ostrel_base::ArrayList* effects);
    // ===================== end of module catalogue =====================

    // ===================== default patchbay set-up and stack templates =====================
    static constexpr int32_t kStandardStackType = 2;
    static constexpr int32_t kAuxStackType = 3;
    static constexpr uint32_t kTemplateNameBuckets = 8;

    // The master set-up, read or made on the first call and kept: the set-up file brought up
    // to date for the present devices, else (no file, or one set aside as damaged) the
    // default; written back either way. Later calls answer the kept set-up (not a copy).
    PatchbaySpec* getMasterPatchbaySpec();
    // A copy of the master set-up in `mm` with the names of the current input and output
    // devices recorded, as the interface (6004) and the engine are given it: the engine finds
    // its devices' channel pairs, so its direct ports to the device, by these names. Null
    // without a set-up.
    PatchbaySpec* copyMasterPatchbaySpecWithDevices(ostrel_base::MemoryManager* mm);
    // The set-up file's contents, or null (no file; a damaged one is moved aside).
    PatchbaySpec* readMasterPatchbaySpec();
    // Every MIDI and audio device present, the clock, CV, MIDI and audio buses, the two mix
    // buses and the current devices' channel pairs; autoreleased.
    PatchbaySpec* createDefaultPatchbaySpec();
    // The endpoint names of the map: the system's own virtual endpoints first, each part in
    // byte order; a new list, autoreleased.
    ostrel_base::ArrayList* getSortedEndpointNames(ostrel_base::HashMap* endpoints);

    // Start-up, once, after the catalogue: the four templates from the catalogue's prototypes.
    void setupStackTemplates();
    // Files the template under its group type and name.
    void addStackTemplate(class Group* group);
    // The template of that type and name, or null.
    Group* getStackTemplate(int32_t groupType, ostrel_base::String* name);
    // A new group (current scope of the caller) with the "Standard Seq" modules; autoreleased.
    Group* createStandardGroup(ostrel_base::String* name, uint32_t groupType);
    // A clone of the template of that type and name given `name`, else the standard layout;
    // autoreleased. Nothing of the template is shared with the result.
    Group* createGroupFromTemplate(ostrel_base::String* name, uint32_t groupType, ostrel_base::String* templateName);
    // ===================== end of default patchbay set-up and stack templates =====================

    // ===== event table state =====
    // The rows of the event table live in DispatcherEvents.cpp (the table itself and the
    // small rows), DispatcherRelays.cpp (the AU helper's round trips and what goes on to the
    // interface), DispatcherControllers.cpp (control surfaces and their set-up dialog),
    // DispatcherBuffers.cpp (sample buffers for the looper) and DispatcherDomainState.cpp
    // (sibling domains and connects asked for by other domains); the property rows in
    // DispatcherProperties.cpp.
    static constexpr uint32_t kMaxQueuedConnects = 8;
    static constexpr uint32_t kPropEnableScheduler = 6025;
    static constexpr uint32_t kPropSchedulerDeviceId = 6026;
    static constexpr uint32_t kPropSchedulerAutoAdjust = 6029;
    static constexpr uint32_t kPropSchedulerFineAdjust = 6030;

    // 6026 stores the value here; 6025, 6029 and 6030 go on to the engines 20..59.
    void setProperty(uint32_t propertyId, ostrel_base::Object* value, ostrel_base::Object* args) override;
    using CadmoDomain::setProperty;

    // --- sibling domains (one engine paired with one interface domain) ---
    // Records each as the other's sibling on the dispatcher's connections (a missing
    // connection is logged and the other side is still recorded).
    void setDomainSibling(uint32_t domainId, uint32_t siblingId);
    // Tears the pair down: foreign objects and pools, returned memory, the pair's connection
    // and both connections to the dispatcher, then both domains and their memory managers.
    // Neither domain's thread may be running a cycle. Nothing happens when either is missing.
    void shutdownSiblingDomains(uint32_t domainId1, uint32_t domainId2);

    // --- connects other domains ask for ---
    // A connect made while the inbound drain runs would change the connection table the drain
    // is walking, so the request waits here and connectQueuedDomains runs it after the drain,
    // in the same cycle. False (with a log line) when the queue is full or the target is null.
    bool queueConnectAsPrimary(ostrel_base::Domain* target, uint32_t service, uint32_t backdoor);
    void connectQueuedDomains();
    uint32_t getQueuedConnectCount() const { return queuedConnectCount; }

    // --- the controller set-up dialog's owner (all parts 0: none) ---
    const ostrel_base::EntityId& getCtlrSetupDialogOwner() const { return ctlrSetupDialogOwner; }
    void setCtlrSetupDialogOwner(const ostrel_base::EntityId& owner) { ctlrSetupDialogOwner = owner; }

    // --- flags and settings the rows change ---
    void enableCustomIoConfigs();
    uint32_t getCustomIoConfigsEnabled() const;
    int32_t getMidiSchedulingDeviceId() const;
    // Stores a new scheduling device id with a log line; the id already stored changes
    // nothing and logs nothing.
    void setSchedulerDeviceId(int32_t deviceId);
    // The 9016 requests the AU helper has not answered yet.
    ostrel_base::ArrayList* getPendingAuShutdowns() const;

    // --- answers of the property rows ---
    // The entry of the input map (output map) with the current input (output) device id, or null.
    class AudioDeviceInfo* getCurrAudioInputDeviceInfo();
    class AudioDeviceInfo* getCurrAudioOutputDeviceInfo();
    // A new list of clones of the output devices that have outputs, by name; autoreleased.
    ostrel_base::ArrayList* getAudioOutputDeviceList();
    // The source (destination) endpoints, own virtual endpoints first, then by name; a new
    // list of the held endpoints, autoreleased.
    ostrel_base::ArrayList* getMidiSourceEndpoints();
    ostrel_base::ArrayList* getMidiDestEndpoints();
    // The names of the stack templates of that group type, sorted; autoreleased, empty when
    // the type has none.
    ostrel_base::ArrayList* getStackTemplateNames(int32_t groupType);

private:
    struct QueuedConnect {
        ostrel_base::Domain* target;
        uint32_t service;
        uint32_t backdoor;
    };
    QueuedConnect queuedConnects[kMaxQueuedConnects] = {};
    uint32_t queuedConnectCount = 0;
    ostrel_base::EntityId ctlrSetupDialogOwner{};
    ostrel_base::ArrayList* endpointList(ostrel_base::HashMap* endpoints);
    ostrel_base::Domain* peerOfConnection(uint32_t domainId, const char* missingLine, const char* noDomainLine);
    void disconnectPair(ostrel_base::Domain* first, ostrel_base::Domain* second);
    void disconnectFromDispatcher(ostrel_base::Domain* domain);

public:
    // ===== end of event table state =====

    // ===== recording and sample memory =====
    // Files: DispatcherRecording.cpp (takes written into the project's Recordings folder while
    // the engine records), DispatcherSampleMemory.cpp (audio files read into sample buffers,
    // segments, looper buffers handed back, the sample-memory report) and
    // DispatcherTempFiles.cpp (sample buffers written to undo and auto-save files, and the
    // deletion of our own temporary files). Dispatcher thread only.
    // The state a domain reports (8505): on the domain and on its connection; when both of a
    // sibling pair have ended, their tear-down (8507) waits on the pending list.
    void setDomainState(uint32_t domainId, uint32_t state);
    using ostrel_base::Domain::setDomainState;
    static constexpr uint32_t kRecordTicksPerQuarter = 960;
    static constexpr uint32_t kCompanionFrames = 441000;
    static constexpr float kDefaultSampleFolderLimitMB = 250.0f;
    static constexpr uint32_t kMaxFilesPerRead = 1024;
    static constexpr uint32_t kAvailableSampleMem = 1748;
    static constexpr uint32_t kZoneMessage = 1727;
    // The free bytes of the volume that holds `path` (the nearest existing folder on its way
    // up is asked). Tests put their own in to play a full disk; null restores statvfs.
    using FreeSpaceQuery = uint64_t (*)(const char* path);
    void setFreeSpaceQuery(FreeSpaceQuery query);
    uint64_t freeDiskSpaceAt(const char* path);
    // True when at least 1 GiB is free there; otherwise the user is told `refusal`.
    bool hasMinFreeSpace(const char* path, const char* refusal);

    // --- recording: a take per recording key, from its start event to its stop event ---
    void startRecording(ostrel_base::Event* command);
    void recBuffer(ostrel_base::Event* command);
    void stopAudioRecording(ostrel_base::Event* command);
    void startMidiRecording(ostrel_base::Event* command);
    void recMidiBuffer(ostrel_base::Event* command);
    void stopMidiRecording(ostrel_base::Event* command);
    ostrel_base::HashMap* getAudioRecordings() const { return audioRecordings; }
    ostrel_base::HashMap* getMidiRecordings() const { return midiRecordings; }
    // The rows of 8005 to 8012.
    static void handleStartRecording(Dispatcher& d, ostrel_base::Event* event);
    static void handleRecBuffer(Dispatcher& d, ostrel_base::Event* event);
    static void handleStopRecording(Dispatcher& d, ostrel_base::Event* event);
    static void handleStartMidiRecording(Dispatcher& d, ostrel_base::Event* event);
    static void handleRecMidiBuffer(Dispatcher& d, ostrel_base::Event* event);
    static void handleStopMidiRecording(Dispatcher& d, ostrel_base::Event* event);
    // A module's export of a clip to a MIDI file (8021, MidiClipExport.h): the payload checked,
    // the file written whole or not at all, the user told of a failure, and the module
    // answered with the outcome (8022).
    void exportMidiClip(ostrel_base::Event* command);
    static void handleExportMidiClip(Dispatcher& d, ostrel_base::Event* event);

    // --- sample memory ---
    // Every listed file, one after another, into one new buffer (see DispatcherSampleMemory.cpp);
    // null when the limit would be passed or no buffer could be made. With load action 1 or 3
    // `zoneMessages` gets a new list (autoreleased) of 1727 messages for the caller to post.
    class MediaBufferAudio* readAudioFiles(ostrel_base::ArrayList* paths, ostrel_base::String* projectPath,
                                           float* sampleRate, uint32_t nextGeneration, uint32_t minLength,
                                           uint32_t loadAction, class MediaBufferAudio* existing, int32_t zoneValue,
                                           const ostrel_base::EntityId& replyTarget,
                                           ostrel_base::ArrayList** zoneMessages);
    // The file's length in frames and its channel count; 0 when it cannot be read, -1 when it
    // holds fewer frames than its header gives.
    int64_t getAudioFileLengthInFrames(const char* path, ostrel_base::String* projectPath, uint32_t* channels);
    // The file's frames into `buffer` from frame `offset`; the frames read, 0 (the user told)
    // when it cannot be opened or its reads end before its length.
    uint32_t readAudioFile2(const char* path, ostrel_base::String* projectPath, float* sampleRate,
                            class MediaBufferAudio* buffer, uint32_t offset);
    // Frames s% to e% of the buffer in a new looper buffer; null for an empty or bad range.
    class MediaBufferAudioNg* copyBufferSeg(class MediaBufferAudio* buffer, float s, float e);
    void setUsedSampleRam(const ostrel_base::EntityId& module, float megabytes);
    void removeModuleFromSampleRamReport(const ostrel_base::EntityId& module);
    // Sums the report into the used figure and tells the engines what is left (1748).
    void updateSampleRamReport();
    ostrel_base::HashMap* getSampleMemReport() const { return sampleMemReport; }
    // The rows of 1726, 1729, 1732, 1747 and 1749.
    static void handleReadAudioFile(Dispatcher& d, ostrel_base::Event* event);
    static void handleCopyBufferSeg(Dispatcher& d, ostrel_base::Event* event);
    static void handleFreeNgSampleBuffer(Dispatcher& d, ostrel_base::Event* event);
    static void handleUsedSampleRam(Dispatcher& d, ostrel_base::Event* event);
    static void handleRemoveFromSampleRamReport(Dispatcher& d, ostrel_base::Event* event);

    // --- undo and auto-save sample files, temporary files ---
    // Frames start..end of the buffer into a new file of the undo (temporary) or auto-save
    // samples folder; its path (autoreleased), or null.
    ostrel_base::String* writeZEvovBufferToFile(int32_t number, int32_t start, int32_t end,
                                                class MediaBufferAudio* buffer, uint32_t temporary);
    // Deletes each listed file that lies in our own temporary folder; any other is refused.
    void deleteTmpFiles(ostrel_base::ArrayList* paths);
    // True when `path`, with every link and ".." resolved, lies below our temporary folder.
    static bool isInOwnTemporaryFolder(const char* path);
    // <Support Files>/AutoSave Samples, made when missing; null when it cannot be.
    ostrel_base::String* getAutoSaveSamplesFolder();
    uint32_t getUndoFilesEnabled() const { return undoFilesEnabled; }
    uint32_t getAutoSaveFilesEnabled() const { return autoSaveFilesEnabled; }
    // The rows of 1725 and 1750.
    static void handleAutoSaveRecording(Dispatcher& d, ostrel_base::Event* event);
    static void handleDeleteTmpFiles(Dispatcher& d, ostrel_base::Event* event);

private:
    FreeSpaceQuery freeSpaceQuery = nullptr;
    // The open take of `key`, or null (a missing one is logged).
    ostrel_base::Object* recordingFor(ostrel_base::HashMap* map, ostrel_base::Object* key);
    // Writes the carried buffer into the take of the key; on a failed write the take is
    // closed with what it holds and the user told. The buffer goes back to the sender.
    void writeAndReturnAudio(ostrel_base::Event* command);
    void writeAndReturnMidi(ostrel_base::Event* command);
    bool createAudioTake(class ZAudioFile* file, uint32_t channels);
    void endAudioTake(ostrel_base::Object* key, const char* why);
    void endMidiTake(ostrel_base::Object* key, double beat, const char* why);
    void returnRecordBuffer(ostrel_base::Event* command, uint32_t answerType);
    // The take's project: the path itself, or the project of a "<name>.media/Recordings" path.
    class CadmoFile* projectForRecording(ostrel_base::Object* recPath);
    // The start of an audio or a MIDI take (`kind`): its command and key, its project, and room
    // on the disk; null when any is missing.
    class CadmoFile* beginTake(ostrel_base::Event* event, const char* kind, ostrel_event::RecordCommand** command,
                               ostrel_base::String** key);
    // The buffer of a 1726 request: sized, made, the existing one copied in.
    class MediaBufferAudio* makeSampleBuffer(uint64_t frames, uint32_t channels, uint32_t nextGeneration);

public:
    // ===== end of recording and sample memory =====

    // ===== reading sessions, stacks, groups and modules =====
    // Files: DispatcherReadingFiles.cpp (the three readers), DispatcherReadingStacks.cpp (stack
    // hand-overs), DispatcherReadingModules.cpp (module hand-overs), DispatcherReadingPlugins.cpp
    // (the plug-in I/O configuration choice). Everything read is built in a fresh scope and
    // moved into the receiving one; a read that fails leaves the directory, the stack-import
    // map and the open project as they were, and names the file in a user error.
    static constexpr uint32_t kMaxReadFileVersion = 400; // a project file at or above is refused
    static constexpr uint32_t kEntityMapBuckets = 103;
    static constexpr uint32_t kAskIoConfigFlag = 0x004;
    static constexpr uint32_t kChosenIoConfigFlag = 0x008;
    static constexpr uint32_t kCustomIoDialogFlag = 0x080;
    static constexpr uint32_t kIoConfigListFlag = 0x100;
    static constexpr uint32_t kPluginModuleTypeCode = ostrel_base::fourCC("aumd");

    // The project at `path`, owning the scope it was read into, with 1018 delivered; null on
    // any failure. `buildVersion` gets the header's build version (0 without a header), also
    // when the file version is refused. `dropped` (when given) gets how many values,
    // references and records the readers left out of a project that was read.
    Session* readSession(ostrel_base::String* path, float* buildVersion, uint32_t* dropped = nullptr);
    // To the interface after a project was read with items left out: value word the open's
    // value word (the waiting window's number), arg the path, value an Integer of the count.
    static constexpr uint32_t kProjectReadWithDrops = 1061;
    // The names of the project's groups (the project kept for importStacks), or null.
    ostrel_base::ArrayList* readStackList(ostrel_base::String* path);
    // The listed project's groups at `positions` (Integers), in that order, moved into the
    // receiving session's scope and sent on in one 1022. A position outside the project
    // imports nothing; an unlisted path logs "no matching session".
    void importStacks(const ostrel_base::EntityId& sessionId, ostrel_base::String* path,
                      ostrel_base::ArrayList* positions);
    // The last group of a stack file (1018 delivered), still in its read scope; null on failure.
    Group* readGroup(ostrel_base::String* path);
    void importStackFromLibrary(const ostrel_base::EntityId& sessionId, ostrel_base::String* path);
    void addDuplicatedGroup(Group* group, const ostrel_base::EntityId& sessionId);
    // Undoable deletes (a 1117 with a Session::kParkDeleted, kRestoreParked or kReleaseParked
    // flag): the engine's copy of a deleted stack or module kept under its history number, put
    // back under its old ids at its old place, or let go.
    void handleParkedDelete(ostrel_event::ModelEditCommand* cmd);
    void parkDeleted(ostrel_event::ModelEditCommand* cmd);
    void restoreParked(ostrel_event::ModelEditCommand* cmd);
    void releaseParked(int64_t refNum);
    uint32_t numParkedDeletes() const;
    // The module of a module file, named after the file, still in its read scope; or null.
    Module* readModule(ostrel_base::String* path);
    void importModule(ostrel_base::Event* command);
    void loadModuleFromPresetFile(ostrel_base::Event* command);
    void loadModuleSettings(ostrel_base::Event* command);
    // 1 when the interface must first fetch the unit's I/O configurations.
    uint32_t checkAuNeedsIoConfig(ostrel_base::Event* command, class AudioUnitMeta** meta);
    void cacheAuIoConfigListFromUI(ostrel_base::Event* command);
    void createModule(ostrel_base::Event* command);
    void addNewModule(Module* module, ostrel_base::Event* command);
    // Leaves the scope stack as it found it: the caller that pushed a scope pops it.
    void prepAndAddModule(Module* module, const ostrel_base::EntityId& parent, int32_t index, uint32_t flags,
                          ostrel_base::Object* extraEvents, uint32_t totalPresets, uint32_t currentPreset,
                          uint64_t value);
    // The operations taking `command` expect a ModelEditCommand (anything else is logged and
    // ignored), as the event rows hand them over.
    // Characters 10 to 13 of the identifier are "ExSl".
    static bool hasExSlMakerCode(ostrel_base::String* refStr);
    // Makers whose units never go through the I/O configuration check.
    static bool skipsIoCheck(uint32_t manufacturer);
    // A unit whose version rose since its configurations were cached asks again.
    static bool cachedIoConfigsStale(AudioUnitMeta* protoMeta, AudioUnitMeta* cachedMeta);
    ostrel_base::HashMap* getStackImportSessions() const { return stackImportSessions; }

private:
    // Hands a 1022 for `object` (retained by the command) to the AU helper; false when the
    // queue is missing or full (logged).
    bool sendInitEntity(const ostrel_base::EntityId& source, ostrel_base::Object* object,
                        const ostrel_base::EntityId& modelId, int32_t index, uint32_t flags,
                        ostrel_base::Object* extraEvents, uint64_t value);
    // Renew (and remap) a module read from a file into `scope`; port references cleared.
    void moveModuleIntoScope(Module* module, int32_t scope, uint32_t needsConnection);
    // Renew a group and its modules into `scope`, recording old to new ids in `map`.
    void renewGroup(Group* group, int32_t scope, ostrel_base::HashMap* map);
    // The configuration a new module is made with; false when the command went back to its
    // sender to choose one.
    bool chooseIoConfig(Module* module, ostrel_base::Event* command,
                        class ModuleIoConfig** chosen);
    void applyIoConfig(Module* module, class ModuleIoConfig* config);

public:
    // ===== end of reading sessions, stacks, groups and modules =====

    // ===== project, model-edit and offline commands =====
    // Files: DispatcherCommands.cpp (model-edit commands by type, and the objects the AU
    // helper hands back prepared), DispatcherOffline.cpp (the engine's offline work),
    // DispatcherDefaultProject.cpp (the new project). Whatever is sent to the engine leaves the
    // dispatcher's directory first: the engine owns it from then on.
    // A project that cannot be read was written by a newer build when its build is above this.
    static constexpr float kNewestReadableBuild = 207.0f;
    static constexpr uint32_t kDefaultStackGroupIndex = 1;
    static constexpr uint32_t kClockSwingParam = 144;
    static constexpr float kClockSwingValue = 50.0f;
    static constexpr const char* kMasterClockRefStr = "Ostl_GrvClk";
    static constexpr const char* kDefaultStackPref = "DefaultStack";

    // The rows of the event table for the two command classes; each takes any event and
    // ignores one of another class.
    static void handleOfflineCommand(Dispatcher& d, ostrel_base::Event* event);
    static void handleModelEditCommand(Dispatcher& d, ostrel_base::Event* event);
    // The class tests of those two rows.
    static bool isOfflineCommand(ostrel_base::Event* event);
    static bool isModelEditCommand(ostrel_base::Event* event);
    // A new project in a scope of its own (which it owns): the "Clock" group (when the
    // catalogue has a master clock) and "Stack 1"; autoreleased. Null when no scope is left.
    Session* createDefaultSession(ostrel_base::String* name);
    // ===== end of project, model-edit and offline commands =====

protected:
    Dispatcher() = default;
    friend class ostrel_base::Object;

private:
    // ----- construction, thread and cycle -----
    uint32_t nextEngineId = 0;
    uint32_t nextUiId = 0;
    std::mutex pendingMutex;
    ostrel_base::ArrayList* pendingList = nullptr;
    uint32_t runFlags = 0;
    uint32_t remoteControllerMode = 0;
    PatchbaySpec* masterPatchbaySpec = nullptr;
    Session* protoSession = nullptr;
    ostrel_base::ArrayList* catalogueRoots = nullptr;
    ostrel_base::Integer* nodeKeys[6] = {};
    ostrel_base::HashMap* protoModules = nullptr;
    ostrel_base::Integer* deliveredMetasKey = nullptr;
    ostrel_base::HashMap* stackImportSessions = nullptr;
    // History number (Long) to [copy, deleted ids, place]; made at the first undoable delete.
    ostrel_base::HashMap* parkedDeletes = nullptr;
    // Registers `entity` under `id` again; false (a new id given, logged) when it is taken.
    bool takeBackIds(ostrel_base::Entity* entity, const ostrel_base::EntityId& id);
    CadmoDomain* appEngine = nullptr;
    bool opensWaitForSaves = false;
    EngineContext* engineContext = nullptr;
    ostrel_base::HashMap* audioInputs = nullptr;
    ostrel_base::HashMap* audioOutputs = nullptr;
    uint32_t midiSchedulingEnabled = 0;
    int32_t midiSchedulingDeviceId = 0;
    uint32_t defaultInputDevice = 0;
    uint32_t defaultOutputDevice = 0;
    uint32_t altDefaultOutputDevice = 0;
    uint32_t currentInputDevice = 0;
    uint32_t currentOutputDevice = 0;
    ostrel_base::ArrayList* auInstrumentMetas = nullptr;
    ostrel_base::ArrayList* auEffectMetas = nullptr;
    uint32_t undoFilesEnabled = 1;
    uint32_t autoSaveFilesEnabled = 1;
    uint32_t customIoConfigsEnabled = 0;
    uint32_t auInfoCacheDirty = 0;
    // Set for one run at start-up (a held key or the preference): no plug-in's channel layouts
    // are checked against the cache.
    bool skipAuIoChecking = false;
    ostrel_base::HashMap* auInfoCache = nullptr;
    AudioUnitHelper* auHelper = nullptr;
    ostrel_base::HashMap* stackTemplates = nullptr;
    float totalSampleMemMB = 0.0f;
    float usedSampleMemMB = 0.0f;
    // The bit depth of the first file the current 1726 request read (0 before one was read).
    uint32_t lastReadBits = 0;
    ostrel_base::HashMap* sampleMemReport = nullptr;
    ostrel_base::HashMap* audioRecordings = nullptr;
    ostrel_base::HashMap* midiRecordings = nullptr;
    ostrel_base::Object* chordLibrary = nullptr;
    ostrel_base::AtomicQueue* auSendQueue = nullptr;
    ostrel_base::AtomicQueue* auReceiveQueue = nullptr;
    ostrel_base::ArrayList* pendingAuShutdowns = nullptr;
    ostrel_base::HashMap* oscServers = nullptr;
    ostrel_base::Integer* portKey = nullptr;
    // Ports whose server failed to start, each told to the user once until one runs there.
    std::set<uint32_t> oscFailedPorts;
    std::atomic<uint64_t> cycleCount{0};
    bool handlingAuReply = false;

    void createFields();
    void releasePendingList();
    uint32_t allocateDomainId(uint32_t& counter, uint32_t first, uint32_t end, const char* exhausted);
    uint32_t allocateLocked(uint32_t& counter, uint32_t first, uint32_t end, const char* exhausted,
                            const char* lockFailed);
    bool retarget(ostrel_base::Event* event, const ostrel_base::EntityId& target);
    void drainAuHelperQueue();

    // ----- MIDI -----
    std::unique_ptr<ostrel_plat::MidiClient> midiClient;
    uint32_t midiClientRef = 0;
    uint32_t midiOutputPort = 0;
    uint32_t midiInputPort = 0;
    uint32_t midiInputReady = 0;
    uint32_t engineMidiInputPort = 0;
    // What the engine's port was opened with, so that a client opened again (a JACK server
    // that came back) makes it again.
    ostrel_plat::MidiInputReceiver* engineMidiReceiver = nullptr;
    uint64_t engineMidiReadRef = 0;
    // The client was lost with its MIDI system: the back-end that is asked again, every
    // kMidiReopenIntervalNs from nextMidiReopenNs on, until it is back.
    bool midiClientLost = false;
    ostrel_plat::MidiClient::Backend lostMidiBackend = ostrel_plat::MidiClient::Backend::kJack;
    uint64_t nextMidiReopenNs = 0;
    ostrel_base::ArrayList* midiScratch = nullptr;
    ostrel_base::Event* midiLearnCmd = nullptr;
    ostrel_base::Event* oscLearnCmd = nullptr;
    // The port whose OSC server the pending OSC learn holds (0: none).
    uint32_t oscLearnPort = 0;
    ostrel_base::HashMap* midiSources = nullptr;
    ostrel_base::HashMap* midiDestinations = nullptr;
    ostrel_base::HashMap* virtualInputs = nullptr;
    ostrel_base::HashMap* virtualSources = nullptr;
    uint64_t reportedReceiverDrops = 0;

    // A name not yet in `map`: `base`, else "base-2", "base-3" ... (each candidate logged).
    ostrel_base::String* uniqueEndpointName(ostrel_base::HashMap* map, const char* base, const char* what);
    void addMidiSource(const ostrel_plat::MidiEndpointInfo& info, uint32_t index, uint32_t* kept);
    void addMidiDestination(const ostrel_plat::MidiEndpointInfo& info, uint32_t index);
    void connectSources(bool connect);
    // Port specs for the endpoints of `endpoints` the spec's list of that direction lacks.
    void addNewMidiPortSpecs(PatchbaySpec* spec, ostrel_base::HashMap* endpoints, uint32_t direction);
    void reportMidiReceiverDrops();
    // The input ports the sources are connected to: the dispatcher's and the engine's.
    void connectSourceMapToInputs(ostrel_base::HashMap* sources, bool connect);
    // Disconnects, from both input ports, the sources of `before` that the map no longer holds.
    void disconnectVanishedSources(const std::vector<int32_t>& before);
    // The client's MIDI system went away: tells the user, lets the client go (no endpoint
    // keeps its senders) and starts asking for the system again.
    void loseMidiClient();
    // Asks for the lost MIDI system once the interval has passed; when it is back, opens the
    // client with the dispatcher's ports and the engine's, tells the user and returns true
    // (the caller then rebuilds the environment).
    bool reopenLostMidiClient();
    void reportMidiClientCounts();
    ostrel_plat::MidiClientCounts reportedClientCounts;

    // ----- plug-in scan (owned; ended by releaseAuScan in deInit) -----
    AuComponentScan* auScan = nullptr;

    // ----- module catalogue -----
    void catalogueRow(const struct CatalogueRow& row, class Group* group, ostrel_base::ArrayList* treeList);
    // The installed units of one plug-in list as leaves in maker folders of `folder`.
    // Each unit becomes a prototype plug-in module in `group` and a leaf under its maker.
    void catalogueUnits(ostrel_base::ArrayList* units, ostrel_base::HashMap* folder, class Group* group,
                        bool synths);
    void catalogueUnit(class AudioUnitMeta* unit, class Group* group, ostrel_base::ArrayList* treeList);
};

// The process-wide dispatcher thread. StartDispatcherThread stores the dispatcher in the slot,
// clears the stop flag and starts the thread; stopDispatcherThread asks it to end after its
// cycle; joinDispatcherThread waits for it (a log line when that takes longer than a few
// seconds). All three are for one controlling thread (the main thread).
int StartDispatcherThread(Dispatcher* dispatcher);
// As StartDispatcherThread, with the stop already requested: the thread runs no cycle, only
// its end-of-thread steps (tests of that path).
int startDispatcherThreadStopped(Dispatcher* dispatcher);
int stopDispatcherThread();
void joinDispatcherThread();
// The running dispatcher, or null.
Dispatcher* runningDispatcher();

} // namespace ostrel_model
