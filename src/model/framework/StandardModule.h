#pragma once
// The base of every concrete module type. It binds a module to its type's definition (a
// ModuleMeta) and keeps what every module has: the presets and the current one, the ports by
// kind and by id, the parameter details with their MIDI and OSC assignments, the parameter
// changes waiting to be published to the interface, the remote-control records and the
// generate-and-evolve settings, and its own segment of the object stream.
//
// One class, one file per concern: StandardModule.cpp (fields, stream, copying, moving between
// domains, set-up), StandardModuleParams.cpp (the parameter write path, defaults, randomize),
// StandardModulePresets.cpp (switching, snapshots, deleting and moving presets),
// StandardModulePublish.cpp (pending changes, their publication and reflection to
// controllers), StandardModuleHooks.cpp (hooks that are empty in the base), and one file per
// concern named in the sections below (production set-up, render hooks, port references,
// learn, event handling, remote pages, generate and evolve).
//
// Threads: a module lives in one domain at a time and only that domain's thread touches it;
// no field is locked. It is built and read in the dispatcher, moved to the engine with
// setDomain, and rendered there. On the engine's thread setParamById, the by-offset access,
// queueParamChange and sendPendingParamChanges take memory only from the domain's manager
// (pending arrays, published messages) and never block.

#include "model/framework/MediaBuffer.h"
#include "model/framework/Module.h"
#include "model/framework/Port.h"
#include "model/framework/Preset.h"

#include <cstdint>

namespace ostrel_base {
class Integer;
}

namespace ostrel_event {
class MidiEvent;
class ModelEditedMessage;
class OscEvent;
class PropertyChangedMessage;
class PropertyCommand;
}

namespace ostrel_model {

class ParamDetail;
class ParamMeta;
class Preset;

// What a session offers beyond ModuleSession when it has a master clock module: the clock
// that startMasterClock and notifyMasterClock address. A session class implements both.
class MasterClockSource {
public:
    // The session's master clock module, or null.
    virtual ostrel_base::Entity* getMasterClock() = 0;

protected:
    ~MasterClockSource() = default;
};

class StandardModule : public Module {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("smod");
    static constexpr const char* kClassName = "StandardModule";

    // The segment: marker and reported size (header + 26 four-byte items).
    static constexpr uint32_t kSegmentMarker = 1010101010u;
    static constexpr uint32_t kSegmentSize = 112;

    // --- initial sizes ---
    static constexpr uint32_t kPresetCapacity = 64;
    static constexpr uint32_t kMapBuckets = 33;
    static constexpr uint32_t kPortsByIdBuckets = 11;
    static constexpr uint32_t kPendingCapacity = 32;
    static constexpr uint32_t kPortListCount = 14;
    static constexpr uint32_t kPortListCapacity = 8;
    static constexpr uint32_t kRenderListCapacity = 32;
    static constexpr uint32_t kRemoteInfoCapacity = 8;
    static constexpr uint32_t kSpareListCapacity = 8;
    static constexpr uint32_t kDirectionStride = 7;
    static constexpr uint32_t kDefaultEvolveTriggers = 7;
    static constexpr uint32_t kDefaultGenCellLength = 3;

    // --- parameters every module or the framework knows ---
    static constexpr uint32_t kBypassParamId = 109;
    static constexpr uint32_t kBypassFlags = 0x100008;
    static constexpr uint32_t kRndModeParamId = 370;

    // --- setParamById's flags argument ---
    static constexpr uint32_t kFromController = 0x1;
    static constexpr uint32_t kFromAutomation = 0x2;

    // --- publication ---
    // Property under which batches of changed values go to the interface.
    static constexpr uint32_t kPropParamChanges = 1001;
    // A pending array takes no new entries once it holds this many values.
    static constexpr uint32_t kPendingArrayLimit = 4000;
    // Values per change entry: id, index, value, source.
    static constexpr uint32_t kEntryValues = 4;
    // The index that tells subscribers a whole array changed.
    static constexpr uint32_t kWholeArrayIndex = 0xFFFFFFFFu;
    // Assignment type of a MIDI control change (parameter details).
    static constexpr uint32_t kAssignMidiCc = 3;

    // --- commands to the master clock ---
    static constexpr uint32_t kStartClockCommand = 7001;
    static constexpr uint32_t kNotifyClockCommand = 7012;

    // --- the definition used for a type nobody registered ---
    static constexpr const char* kBlankRefStr = "Ostl_Blank";
    static constexpr const char* kBlankName = "000 Unknown";
    static constexpr const char* kBlankShortName = "Unknown";
    static constexpr const char* kBlankProtoName = "BlankProto";
    static constexpr const char* kBlankCtlrClassName = "ZCBlankCtlr";
    static constexpr uint32_t kBlankPortCapacity = 4;

    // Accepts every standard module class; anything else prints "StandardModule: illegal cast!".
    static StandardModule* cast(Object* o);
    // A new blank definition from `mm`, finalized, autoreleased.
    static ModuleMeta* createBlankModuleMeta(ostrel_base::MemoryManager* mm);

    // --- definition helpers for module types ---
    static ParamMeta* defineIntParam(ModuleMeta* meta, uint32_t* counter, uint32_t paramId, const char* name,
                                     uint32_t flags, uint32_t arraySize, int32_t min, int32_t max, int32_t dflt);
    static ParamMeta* defineFloatParam(ModuleMeta* meta, uint32_t* counter, uint32_t paramId, const char* name,
                                       uint32_t flags, uint32_t arraySize, float min, float max, float dflt);
    // Bypass (109, flags 0x100008, integer 0..1, default 0).
    static void addCommonParams(ModuleMeta* meta);
    // What a module of a type needs when it is made rather than read: its definition and type
    // identifier, the spare presets, preset 0 current, and the name when one is given; then
    // the type's own start (setUpNewInstance).
    void setUpAsNewModule(ModuleMeta* meta, const char* name);
    // What a type holds from the start that a stream would otherwise bring (the sampler's
    // first zone record, say). Runs on the module's own thread when the module is made, never
    // when it is read, so a stream keeps exactly what it carries. Nothing by default.
    virtual void setUpNewInstance() {}

    // ===== Object and lifecycle =====
    uint32_t getTypeCode() const override { return kTypeCode; }
    using Module::init;
    // Module's init, then initSelf.
    void init(uint32_t autorelease) override;
    void deInit() override;
    // Module types implement clone; the base logs and answers null.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;
    void clearMemoryManager() override;
    // Module's move, then the new domain's definition for refStr (the blank one when it has
    // none) for the module, both spare presets and every preset.
    void setDomain(Object* domain) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Module::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    // ===== the class's own virtual operations =====
    // 1 for the session's master clock; every other module answers 0.
    virtual uint32_t isMasterClock() { return 0; }
    // Every field to its initial value (maps, lists and the lookup key made anew).
    virtual void initSelf();
    // After a whole file was read: the custom definition of the I/O configuration, spare
    // presets and presets re-bound to the effective definition, holes in the preset list
    // filled with copies of the first preset.
    virtual void fileWasLoaded(ostrel_base::MemoryManager* mm);
    // One port per port definition of the effective definition (a BusPort for a bus-port
    // definition), added with addPort.
    virtual void createPorts(EngineContext* context);
    virtual void setHasUiSetup(uint32_t flag) { uiSetup = flag; }
    virtual uint32_t moduleIsStatic() { return 0; }
    virtual void printPresets();
    virtual ParamValue getParamByIdForPreset(uint32_t paramId, int32_t presetNum);
    // Whether getParamById and getParamByIdForPreset answer this plain stored parameter with
    // what the presets hold (the standard module's own answer). A subclass that answers a
    // parameter itself (a value that lives outside the presets) overrides both and says no
    // here for it: a preset switch then compares that parameter by the module's answers, and
    // reads every other one straight from the two presets.
    virtual bool readsParamFromPreset(uint32_t) const { return true; }
    virtual ParamValue getIndexedParamByIdForPreset(uint32_t paramId, uint32_t index, int32_t presetNum);
    virtual void setParamByIdForPreset(uint32_t paramId, int32_t presetNum, const ParamValue& value);
    virtual void setIndexedParamByIdForPreset(uint32_t paramId, uint32_t index, int32_t presetNum,
                                              const ParamValue& value);
    virtual void setParamForAllIndexes(uint32_t paramId, const ParamValue& value);
    // Every preset stores the value by offset (at index for an indexed parameter); silent.
    void setParamForAllPresets(ParamMeta* meta, int32_t offset, uint32_t index, const ParamValue& value);
    virtual void setIndexedParamToDefault(uint32_t paramId, uint32_t index);
    virtual void setAllParamsToDefault();
    virtual void setIntParamByOffset(int32_t offset, int32_t value);
    virtual void setIndexedIntParamByOffset(int32_t offset, uint32_t index, int32_t value);
    virtual void setFloatParamByOffset(int32_t offset, float value);
    virtual void setIndexedFloatParamByOffset(int32_t offset, uint32_t index, float value);
    // Parameter 370's mode 1..4 gives the amounts 0.15, 0.3, 0.6 and 1.0; anything else 0.
    virtual void randomizeBySetting();
    // Each randomizable (id, index) changes with probability amount x its randomize percent.
    virtual void randomize(float amount);
    // The reads by stored index (a parameter's offset in the preset layout, from its
    // ParamMeta) for render code: inline, never virtual, and read from the current preset's
    // slot at the time of the call, so an offset found once at set-up stays right across
    // preset changes, switches and re-binding to the same definition. A plain value reads
    // its slot (integer 0 outside the slots or without a preset); an indexed read gives
    // element `index` of the slot's array, else what the preset answers (the parameter's
    // default past the array's end; integer 0 and an error line when the slot has no array).
    ParamValue getParamByOffset(int32_t offset) const
    {
        return currPreset ? currPreset->valueAtOffset(offset) : ParamValue();
    }
    ParamValue getIndexedParamByOffset(int32_t offset, uint32_t index)
    {
        ParamValue v;
        if (currPreset && currPreset->readIndexedAtOffset(offset, index, &v))
            return v;
        return currPreset ? currPreset->getIndexedParamByOffset(offset, index) : ParamValue();
    }
    // The array of an array parameter's slot, for a loop over its elements in one cycle (its
    // count bounds the indexes it answers; past it getIndexedParamByOffset gives the default);
    // null when the slot holds none. Not to be kept across cycles: a preset change or a store
    // that makes the array replaces it.
    ostrel_base::ParamValueArray* getParamValueArrayByOffset(int32_t offset) const
    {
        return currPreset ? currPreset->arrayAtOffset(offset) : nullptr;
    }
    int32_t getIntParamByOffset(int32_t offset) const { return getParamByOffset(offset).getInt(); }
    float getFloatParamByOffset(int32_t offset) const { return getParamByOffset(offset).getFloat(); }
    int32_t getIndexedIntParamByOffset(int32_t offset, uint32_t index)
    {
        return getIndexedParamByOffset(offset, index).getInt();
    }
    float getIndexedFloatParamByOffset(int32_t offset, uint32_t index)
    {
        return getIndexedParamByOffset(offset, index).getFloat();
    }
    virtual void copyAllParamsToAllPresets(uint32_t includePortRefs);
    virtual void copyParamToAllPresets(uint32_t paramId, uint32_t index);
    virtual void setParamToDefault(uint32_t paramId, uint32_t index);
    virtual void setAllIndexesChanged(uint32_t paramId);
    virtual void setIndexedParamChanged(uint32_t paramId, uint32_t count);
    // The indexes of an array parameter whose values differ from preset `prevNum`'s, queued.
    // A switch between two presets of the module's own definition reads the arrays by offset
    // instead (queueChangedIndexesByOffset, the same comparison); this one is the general path.
    virtual void queueChangedIndexes(uint32_t paramId, ParamMeta* meta, int32_t prevNum);
    // Copies a port-reference parameter's references, with their reverse references, into
    // every preset (StandardModulePortRefs.cpp).
    virtual void copyPortRefParamToAllPresets(uint32_t paramId);
    // The range reflection and remote control map values into; module types may narrow it.
    virtual void getParamRangeAsFloat(uint32_t paramId, int32_t index, ParamMeta* meta, float* min, float* max);
    // A value's position in its range, clamped to [0, 1]; 0 for equal bounds or other kinds.
    virtual float getCCValueForParamValue(uint32_t paramId, uint32_t index, const ParamValue& value);
    // Before the full-parameters message is made; empty here.
    virtual void addAllParamsChangedExtras(ostrel_base::Domain* offlineDomain, ostrel_base::ParamValueArray* array);
    // Records a controller's change into the current preset's automation track when the
    // engine is recording; the render concern supplies the recording state.
    virtual void recordRtaParam(uint32_t paramId, uint32_t index, const ParamValue& value);
    virtual uint32_t isRtaRecordable(uint32_t paramId);

    // ===== overrides of the module protocol =====
    void copyFrom(Module* other) override;
    void setModuleMeta(ModuleMeta* meta) override;
    ModuleMeta* getModuleMeta() override { return customModuleMeta ? customModuleMeta : moduleMeta; }
    ModuleMeta* getBaseModuleMeta() override { return moduleMeta; }
    ModuleMeta* getCustomModuleMeta() override { return customModuleMeta; }
    void setCustomModuleMeta(ModuleMeta* meta) override;
    void preProdSetup(EngineContext* context) override;
    void prodSetupHook() override {}
    void preProdUISetup() override {}
    void postPreProdSetup() override {}
    void reinitializeBuffers(EngineContext* context) override;
    uint32_t hasUiSetup() override { return uiSetup; }
    void postProdTeardown() override {}
    void willBeDeleted() override;
    // Deletion, while the module is still connected: its MIDI outputs let go of the last
    // cycle's events (their readers had them), the module ends the notes it sent and did not
    // end (endSentNotes), and every port a MIDI output feeds takes that output's buffer to read
    // in the next cycle, whatever it is connected to by then (Port::takePartingMidi): a deleted
    // module is neither rendered nor connected again, so this is how its note-offs get out.
    // Once per module; willBeDeleted runs it, and a module that rewires its neighbours on
    // deletion runs it before that.
    void handOverSentNotes();
    ostrel_base::ArrayList* getAllModRefStr() override;
    void deInitProductionData() override {}
    EngineContext* getEngineContextVirtual() override { return engineContext; }
    void remapEids(ostrel_base::Domain* domain, int32_t scope, ostrel_base::HashMap* entityMap) override;

    // --- parameter access ---
    ParamValue getParamById(uint32_t paramId) override;
    void setIntParam(uint32_t paramId, int32_t value) override;
    void setIndexedIntParam(uint32_t paramId, uint32_t index, int32_t value) override;
    void setFloatParam(uint32_t paramId, float value) override;
    void setIndexedFloatParam(uint32_t paramId, uint32_t index, float value) override;
    // The parameter's definition is looked up once for all the values; a parameter with hooks
    // takes setIndexedFloatParam for each. A class that overrides setParamById overrides this
    // too (with Module's, one setIndexedFloatParam a value), so its writes keep passing there.
    void setIndexedFloatParams(uint32_t paramId, const uint32_t* indexes, const float* values,
                               uint32_t count) override;
    ParamValue getIndexedParamById(uint32_t paramId, uint32_t index) override;
    void setParamValue(uint32_t paramId, const ParamValue& value) override;
    void setIndexedParamValue(uint32_t paramId, uint32_t index, const ParamValue& value) override;
    // The one write path with effect: hooks 0x20 (before) and 0x8 (after, with the old value)
    // when notify is set, automation recording of controller changes on parameters flagged
    // 0x4, every preset written for 0x8000, and the change queued for publication.
    void setParamById(uint32_t paramId, uint32_t index, const ParamValue& value, uint32_t notify, uint64_t source,
                      uint32_t flags) override;
    void setIndexedParamWithFlags(uint32_t paramId, uint32_t index, const ParamValue& value, uint32_t notify,
                                  uint64_t source) override;
    ParamValue randomParamValue(uint32_t paramId, uint32_t index, ostrel_base::RandomNumber* generator) override;
    int32_t getIntParam(uint32_t paramId) override;
    int32_t getIndexedIntParam(uint32_t paramId, uint32_t index) override;
    float getFloatParam(uint32_t paramId) override;
    float getIndexedFloatParam(uint32_t paramId, uint32_t index) override;
    ostrel_base::ParamValueArray* getParamValueArray(uint32_t paramId) override;
    // roundf(min + (max - min) x value) for integers, the plain mapping for floats, then a
    // controller write; the session is marked changed.
    void setParamFromNormalized(uint32_t paramId, uint32_t index, float value) override;

    // --- publication ---
    uint32_t getNumParams() override;
    void setAllParamsChanged() override;
    void queueParamChange(uint32_t paramId, uint32_t index, const ParamValue& value, uint64_t source) override;
    void olh_addAllPropertiesForUi(ostrel_base::Domain* offlineDomain, const ostrel_base::EntityId& target,
                                   ostrel_base::ArrayList* list) override;
    float normalizedToParamValue(uint32_t paramId, uint32_t index, float normalized) override;
    void sendPendingParamChanges() override;

    // --- presets ---
    void releaseAllPresets() override;
    void createAuxPresets() override;
    ostrel_base::String* getRefStr() override { return refStr; }
    void setRefStr(ostrel_base::String* s) override;
    void ensurePresetCount(uint32_t count) override;
    void snapshotPreset(int32_t newNum) override;
    void snapshotPresetAndSelect(int32_t newNum) override;
    void selectPreset(int32_t presetNum) override;
    void setCurrPresetInOwnPool(int32_t presetNum, uint32_t copy) override;
    void setCurrPreset(int32_t presetNum, uint32_t copy, ostrel_base::MemoryManager* mm) override;
    void setCurrPresetNum(int32_t presetNum) override { currPresetNum = presetNum; }
    // Refuses the current entry (the module would keep a released preset as current).
    void deletePreset(int32_t presetNum) override;
    void movePreset(int32_t from, int32_t to) override;
    void presetWasSet(int32_t presetNum) override;
    void resetPreset(int32_t presetNum) override;
    void resetAllPresets() override;
    // Generator reset: evolve triggers 7, counters 0.
    void reset() override;
    void setNeedsConn(uint32_t flag) override { needsConn = flag; }
    uint32_t getNeedsConn() override { return needsConn; }
    void setModuleWord64(uint64_t word) override { moduleWord64 = word; }
    uint64_t getModuleWord64() override { return moduleWord64; }
    uint32_t getModuleWord() override { return moduleWord; }
    void setModuleWord(uint32_t word) override { moduleWord = word; }
    void setEngineContext(EngineContext* context) override;
    void setTrackEnabled(uint32_t enabled) override { trackEnabled = enabled; }

    // --- ports ---
    // Final and inline: modules ask for their ports on every cycle, and a port of the table
    // (see portTable) is found with no call; anything else takes the lists (logged as before).
    Port* getPort(uint32_t mediaType, uint32_t direction, uint32_t index) final
    {
        if (Port* const* entry = portTableEntry(mediaType, direction, index))
            return *entry;
        return getPortFromLists(mediaType, direction, index);
    }

    // --- hooks whose base behaviour is empty or a plain answer ---
    uint32_t getPortParamId(Port* port) override;
    void reservedPortHook() override;
    void portWasDisconnected(Port* ownPort, Port* otherPort) override;
    void portRefParamConnected(uint32_t paramId) override;
    uint32_t forceAutoconnect() override;
    void moduleWillMove() override;
    void moduleWasMoved() override;
    void didAutoConnect(uint32_t connected) override;

    // ===== concerns, one file each =====
    // Each concern's own helpers are declared in its section; a section is edited only with
    // its file.

    // --- production set-up (StandardModuleProduction.cpp) ---
    void initProdData() override;
    void olh_setupForRendering(ostrel_base::Domain* domain, ostrel_base::ArrayList* messageList, const ostrel_base::EntityId& uiEntityId, EngineContext* context, int32_t presetNum, int32_t presetCount, int32_t moduleIndex, uint32_t reserved, uint32_t forceConnect, ostrel_base::ArrayList* extraEvents) override;
    void olh_buildAllUiUpdateMessages(ostrel_base::MemoryManager* mm, ostrel_base::ArrayList* messageList, const ostrel_base::EntityId& uiEntityId) override;
protected:
    // The new-module notification (when the module is in a group), then the module's own
    // interface messages, appended to `messageList`.
    void appendUiMessages(ostrel_base::Domain* domain, ostrel_base::ArrayList* messageList,
                          const ostrel_base::EntityId& uiEntityId);
    ostrel_event::ModelEditedMessage* makeModuleAddedMsg(ostrel_base::Domain* domain,
                                                         const ostrel_base::EntityId& uiEntityId);
    // Each event of the list, addressed to the module, through handleEvent.
    void handleExtraEvents(ostrel_base::ArrayList* extraEvents);

public:

    // --- render hooks, frame events, MIDI output (StandardModuleRender.cpp) ---
    void olh_getRtaReport(ostrel_base::Domain* offlineDomain, ostrel_base::ArrayList* list) override;
    // As getPort: a port of the table hands out its read directly, remembered while nothing
    // it depends on changes (Port::readBuffer).
    MediaBuffer* getPortBuffer(RenderContext* context, uint32_t mediaType, uint32_t direction, uint32_t index) final
    {
        if (Port* const* entry = portTableEntry(mediaType, direction, index))
            return *entry ? (*entry)->readBuffer(context) : nullptr;
        return getPortBufferFromLists(context, mediaType, direction, index);
    }
    void setPortBufferWindows(RenderContext* context) override;
    void afterPortBufferWindows(RenderContext* context) override;
    void addFrameEvent(ostrel_base::Event* event, uint32_t frame) override;
    int32_t dispatchFrameEvents(uint32_t frame) override;
    int32_t handleFrameEvent(ostrel_base::Event* event) override;
    void preRender(RenderContext* context) override;
    void render(RenderContext* context) override;
    void postRender(RenderContext* context) override;
    // True when a render now would leave the outputs silent and change no state: nothing
    // sounds or waits to, and no input came this cycle. A caller that renders the module on
    // its own (the engine's preview player) may then skip the render. False unless the module
    // can tell. Render thread.
    virtual bool isIdle(RenderContext* context)
    {
        (void)context;
        return false;
    }
    // Render thread; nothing here takes memory from the general heap, locks or does I/O
    // except the log lines of a damaged port list. Ports are found by (media type 0..6,
    // direction 0 in / 1 out, index among the ports of that kind), never by search.
    // The count of the (type, direction) list; 0 when it has none or the kind is out of range.
    uint32_t getNumPorts(uint32_t mediaType, uint32_t direction);
    // After preRender's port step: the current preset plays its automation tracks into the
    // module when the context's playback switch is on.
    virtual void playAutomation(RenderContext* context);
    // Appends `event` (retained) to the chain of `frame` of a MIDI buffer; refuses an event
    // already linked anywhere (the double add is logged). True when it was added.
    static bool addMidiOutputEv(MediaBuffer* frameSlots, uint32_t frame, ostrel_event::MidiEvent* event);
    // The same for a new event (MidiEvent::make...): the buffer takes over its reference, so
    // the event never enters the autorelease pool. Refused, it is released.
    static bool addMidiOutputEv(MediaBuffer* frameSlots, uint32_t frame, ostrel_event::FreshMidiEvent event)
    {
        return frameSlots && event && frameSlots->addMidiEvent(frame, static_cast<ostrel_event::FreshMidiEvent&&>(event));
    }
    // For each control frame of the context's slice, a copy of every event of the source
    // frame's chain, in chain order, appended to the same frame of `destination`. The copies
    // come from the module's own (engine) memory manager: the same source events may go on
    // to several destinations. A buffer copied into itself is refused.
    void addMidiOutputEvents(RenderContext* context, MediaBuffer* source, MediaBuffer* destination);
    // One empty list per control frame of a buffer (the context's control buffer size),
    // replacing any lists made before. Set-up, not render.
    void buildFrameEventLists(EngineContext* context);
    void releaseFrameEventLists();
    ostrel_base::ArrayList* getFrameEventLists() const { return frameEventLists; }
    // Forwarders to the current preset's automation tracks (events 7018, 7019 and 7026);
    // nothing without a current preset. Toggling all marks the automation report changed.
    virtual void deleteAutomationTrack(uint32_t paramId, uint32_t index);
    virtual void toggleAutomationTrack(uint32_t paramId, uint32_t index);
    virtual void toggleAllAutomation();
    // A new generator from the module's manager, retained, seeded with the host time (or
    // with `seed`, so tests can replay a sequence).
    void initRandomNumberGenerator();
    void initRandomNumberGeneratorWithSeed(uint32_t seed);
    // Plug-in parameter export: appends one AuParamMeta (module number, the list's count
    // before the append as host parameter number, index, definition) to `list`; the array
    // form does so for indexes 0 .. count - 1. A parameter the module does not define is
    // refused with a logged error and the list stays as it was.
    void addParamToAuParamMap(uint32_t paramId, uint32_t index, ostrel_base::ArrayList* list);
    void addArrayParamToAuParamMap(uint32_t paramId, uint32_t count, ostrel_base::ArrayList* list);
    // --- end of render hooks ---

    // --- port-reference parameters and connections (StandardModulePortRefs.cpp) ---
    void addPortRefParam(uint32_t paramId, const ParamValue& portRef) override;
    // The reference an added one would replace: the current preset's first of a parameter that
    // takes a single connection; an empty value otherwise (the added one goes beside the others).
    ParamValue replacedPortRef(uint32_t paramId);
    void disconnectPortRef(uint32_t paramId, const ParamValue& portRef) override;
    void disconnectAllPortRefs(uint32_t paramId) override;
    void clearPortRefsForAllPresets() override;
    void portWasConnected(Port* ownPort, Port* otherPort) override;
    void copyPortRefsToAllPresets() override;
    void refreshPortRefParams() override;
    void connectPortRefParam(uint32_t paramId) override;
    void removeAllConnections() override;
    // A port reference is stored at both ends, preset by preset: a module's input refers to
    // the output feeding it and that output's parameter refers back (the reverse reference).
    // The reverse side is written synchronously, so both modules live in one domain.
    // Definitions: value kind 2, flags 0xC0 (+ extraFlags), one element, maximum and default 0.
    static ParamMeta* definePortRefParam(ModuleMeta* meta, uint32_t* counter, const char* name, uint32_t paramId,
                                         int32_t minimum);
    static ParamMeta* definePortRefParamWithFlags(ModuleMeta* meta, uint32_t* counter, const char* name,
                                                  uint32_t paramId, int32_t minimum, uint32_t extraFlags);
    virtual uint32_t portHasSoleConnection(uint32_t portId);
    // `stop` cannot be answered through the by-value argument: groups ask stopsPortSearch.
    Port* findPortBySubType(uint32_t mediaType, uint32_t subType, uint32_t direction, uint32_t stop) override;
    Port* findConnectedPortBySubType(Port* otherPort, uint32_t subType) override;
    // Non-zero: the group's port search ends at this module without a port.
    virtual uint32_t stopsPortSearch(uint32_t mediaType, uint32_t subType, uint32_t direction);
    // Every entry emptied, keeping the first entry's type, direction and index; a first entry
    // that named a port comes out naming the master patchbay's port of that index.
    virtual void clearPortRefParam(Preset* preset, uint32_t paramId);
    virtual void addPortRefParamById(uint32_t paramId, const ParamValue& portRef);
    virtual void addPortRefParamForAllPresets(ParamMeta* meta, uint32_t paramId, const ParamValue& portRef);
    virtual void addPortRefParamForPreset(uint32_t paramId, const ParamValue& portRef, int32_t presetNum,
                                          uint32_t makeReverse);
    virtual void removePortRefParam(uint32_t paramId, const ParamValue& portRef);
    virtual void removePortRefParamForAllPresets(uint32_t paramId, const ParamValue& portRef, uint32_t makeReverse);
    virtual void removePortRefParamForPreset(uint32_t paramId, const ParamValue& portRef, int32_t presetNum,
                                             uint32_t makeReverse);
    virtual void removeAllPortRefs(uint32_t paramId);
    virtual void removeAllPortRefsForAllPresets(ParamMeta* meta, uint32_t paramId);
    virtual void removeAllPortRefsForPreset(uint32_t paramId, int32_t presetNum);
    // Every port's connections and stored references, through the domain's log.
    virtual void printConnections();
    // Automatic wiring inside the group (module types' autoConnect and move hooks).
    Port* setPortRefParamToGroupPort(uint32_t paramId, uint32_t mediaType, uint32_t subType, uint32_t direction,
                                     uint32_t searchDirection);
    Port* setPortRefParamToPatchbayPort(uint32_t paramId, uint32_t mediaType, uint32_t direction, uint32_t index);
    // The same for a device port of the master patchbay (a MIDI device), which may come only
    // after the module is set up: the reference is stored whether or not the port is there
    // yet, and connects once it is (connectPatchbayPortRefs). The port, or null while absent.
    Port* setPortRefParamToDevicePort(uint32_t paramId, uint32_t mediaType, uint32_t direction, uint32_t index);
    // Connects the current preset's references to master patchbay ports of `mediaType` that
    // are stored but not connected (a device port that was missing when they were connected
    // and is there now). Only what the references name is connected; the references stay as
    // they are. The number of parameters reconnected.
    uint32_t connectPatchbayPortRefs(uint32_t mediaType);
    // Inserts the module between the nearest output above and what it feeds below.
    void linkPortRefParams(uint32_t idA, uint32_t idB, uint32_t mediaType, uint32_t subType);
    // Takes the module out: its two neighbours are joined directly.
    void linkPortsById(uint32_t portIdA, uint32_t portIdB);

private:
    // The module the key names, through the patchbay chain; null (no error) without one.
    Module* lookupTargetModule(int32_t moduleNumber);
    // The reference the other end stores for a connection of own parameter `paramId`; false
    // (logged) when the module has no port of that id.
    bool reverseRefFor(uint32_t paramId, const ParamValue& portRef, ParamValue* reverse);
    // Publication and the after-set hook when `presetNum` is the current preset.
    void portRefArrayChanged(uint32_t paramId, int32_t presetNum);

public:
    // --- end of port references ---

    // --- MIDI and OSC learn, the parameter-detail map (StandardModuleLearn.cpp) ---
    void handleOscAssn(uint32_t paramId, uint32_t index, float value) override;
    void learnMidiAssignForParam(ostrel_event::MidiEvent* event, uint32_t paramId, uint32_t index) override;
    void learnOscAssignForParam(ostrel_event::OscEvent* event, uint32_t paramId, uint32_t index) override;
    // The detail of (id, index); made and filed when absent and `create` is set.
    ParamDetail* getParamDetail(uint32_t paramId, uint32_t index, uint32_t create);
    // Subscribes every assignment of the detail map (production set-up).
    void setupParamMidiOscAssign();
    void setupParamMidiAssn(ParamDetail* detail);
    void unsetupParamMidiAssn(ParamDetail* detail);
    void setupParamOscAssn(ParamDetail* detail);
    void unsetupParamOscAssn(ParamDetail* detail);
    void clearAssignMaps();
    virtual void UNlearnMidiAssignForParam(ostrel_event::PropertyCommand* command);
    virtual void unlearnOscAssignForParam(ostrel_event::PropertyCommand* command);
    void publishParamDetail(ParamDetail* detail);
    virtual void handleMidiCC(ostrel_event::MidiEvent* event);
    virtual void handleMidiNote(ostrel_event::MidiEvent* event);
    virtual void handleMidiNoteAssn(uint32_t paramId, uint32_t index);
    virtual void handleOscEvent(ostrel_event::OscEvent* event);
    // Property 1108: the detail replaces the one of (paramId, index), subscriptions follow.
    void replaceParamDetailForParam(uint32_t paramId, uint32_t index, ParamDetail* detail);
    void setParamDetailForParam(uint32_t paramId, uint32_t index, ParamDetail* detail);
    void setParamDetailForParam(uint32_t paramId, ParamDetail* detail);
    ParamDetail* createParamDetailForParam(ParamMeta* meta, uint32_t index);
    ParamDetail* getOrCreateParamDetail(uint32_t paramId, uint32_t create);
    // The module's subscriptions to its own domain: any event type with its two qualifiers,
    // and OSC (event 4500, qualifier 0 and the address's hash).
    void subscribeToEvent(uint32_t eventType, uint32_t qualifier1, uint32_t qualifier2);
    void unsubscribeFromEvent(uint32_t eventType, uint32_t qualifier1, uint32_t qualifier2);
    void subscribeToOscEvent(ostrel_base::String* address);
    void unsubscribeFromOscEvent(ostrel_base::String* address);
    // The live assignments by event key (read by tests and diagnostics).
    ostrel_base::HashMap* getMidiAssignMap() const { return midiAssignMap; }
    ostrel_base::HashMap* getOscAssignMap() const { return oscAssignMap; }
    // --- end of learn ---

    // --- event handling and properties (StandardModuleEvents.cpp) ---
    // Property ids the standard module answers itself.
    static constexpr uint32_t kPropParamMetas = 1002;
    static constexpr uint32_t kPropPortMetas = 1006;
    static constexpr uint32_t kModuleSize = 1019;
    static constexpr uint32_t kPropModuleError = 1024;
    static constexpr uint32_t kModuleMinimized = 1031;
    static constexpr uint32_t kPropSupportedEvoTrans = 1045;
    static constexpr uint32_t kPropEvolveTransX = 1046;   // + dimension, indexed by step
    static constexpr uint32_t kPropEvolveProbX = 1049;    // + dimension, indexed by step
    static constexpr uint32_t kPropEvolveListX = 1052;    // + dimension
    static constexpr uint32_t kPropEvolvePeriodX = 1055;  // + dimension
    static constexpr uint32_t kPropEvolveEnabled = 1058;
    static constexpr uint32_t kPropGeneratorAlgName = 1066;
    static constexpr uint32_t kGeneratorSupportedAlgs = 1067;
    static constexpr uint32_t kPropGeneratorAlgIndex = 1068;
    static constexpr uint32_t kModuleParamDetailMap = 1102;
    static constexpr uint32_t kPropReplaceParamDetail = 1108;
    static constexpr uint32_t kPropAllParamsChanged = 7002;
    // The period every dimension takes when auto-evolve is switched on with none set.
    static constexpr uint32_t kDefaultEvolvePeriod = 100;
    // Probability (percent) of an evolve step nobody set.
    static constexpr int32_t kDefaultEvolveProb = 100;
    static constexpr uint32_t kSupportedEvoTransCapacity = 128;

    // Serves the module's event codes; codes it does not serve are dropped silently.
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    // Undo (1043) or redo (1044) of the port-reference command stored under the proxy's undo
    // reference number.
    virtual void handleProxyCommand(ostrel_base::Event* command);
    // Module export (1505) needs the project file; until it exists every event answers 0.
    int32_t handleOfflineEvent(ostrel_base::Event* event) override;
    using CadmoModelObject::setProperty;
    // Answers are new autoreleased objects, or null.
    Object* getProperty(uint32_t propertyId, Object* args) override;
    virtual Object* getIndexedProperty(uint32_t propertyId, int32_t index, Object* args);
    void setProperty(uint32_t propertyId, Object* value, Object* args) override;
    virtual void setIndexedProperty(uint32_t propertyId, int32_t index, Object* value, Object* args);
    // Stores `pair` (a ParamValuePair) as step `index` of the dimension's evolve list; nothing
    // is stored when the dimension has no list.
    void setEvolveSettingsProp(uint32_t dimension, int32_t index, Object* pair);
    // 1715: the settings of another module of the same type (applyModuleSettings).
    virtual void loadModuleSettings(ostrel_base::Event* command);

private:
    void handleParamCommand(ostrel_base::Event* event);
    void handlePortRefCommand(ostrel_base::Event* event);
    void handlePropertyCommand(ostrel_base::Event* event);
    void handleLearnCommand(ostrel_base::Event* event);
    void handleAutomationMessage(ostrel_base::Event* event);
    void answerProperty(ostrel_event::PropertyCommand* command);
    void setPropertyAndPublish(ostrel_event::PropertyCommand* command);
    void postToDomain(ostrel_base::Event* event);
    Object* getEvolveProperty(uint32_t propertyId, int32_t index);
    bool setEvolveProperty(uint32_t propertyId, int32_t index, Object* value);
    void setEvolveStep(uint32_t dimension, int32_t index, int32_t value, bool probability);
    void setEvolveEnabled(uint32_t enabled);
    Object* checkedParamDetailMap();

public:
    // --- module settings (StandardModuleSettings.cpp) ---
    // Loading settings (command 1715, through loadModuleSettings above) takes another module
    // of the same type, read from a module-settings file, and copies what the user set on it:
    // parameter values, comment, MIDI and OSC assignments. Sample-playing types ask the
    // dispatcher to read audio files (message 1726) and prepare their samples for a save.
    // Runs on the thread of the module's domain, from event delivery; never on the render path.

    // Message 1726, both the request to the dispatcher's hub entity and the answer back.
    static constexpr uint32_t kReadAudioFile = 1726;
    // Positions in the request's value array (value 0 a float, the others integers). The
    // dispatcher reads the request by these positions and leaves value 0 as its reader set it.
    static constexpr uint32_t kReadAudioSampleRate = 0;
    static constexpr uint32_t kReadAudioBufferKind = 1;
    static constexpr uint32_t kReadAudioBufferIndex = 2;
    static constexpr uint32_t kReadAudioLoadAction = 3;
    static constexpr uint32_t kReadAudioMinFrames = 4;
    static constexpr uint32_t kReadAudioSpare = 5;
    static constexpr uint32_t kReadAudioBufferFraction = 6;
    static constexpr uint32_t kReadAudioValueCount = 7;
    // Parameters flagged with any of these bits keep their values when settings are loaded
    // (status, display, action and transport values describe the moment, not a setting).
    static constexpr uint32_t kSettingsSkipFlags = 0x1 | 0x10 | 0x20000 | 0x80000;

    // What loadModuleSettings does: `command` (a ModelEditCommand) carries the loaded module.
    // Another type, or no module, is refused with a user error and changes nothing; else the
    // values, the comment and the detail map with its assignments are taken over.
    void applyModuleSettings(ostrel_base::Event* command);

    // A 1726 message taken apart. Objects are the message's own (valid while it lives).
    struct AudioFileRead {
        float sampleRate = 0.0f;
        int32_t bufferKind = 0;
        int32_t bufferIndex = 0;
        int32_t loadAction = 0;
        int32_t minFrames = 0;
        int32_t spare = 0;
        int32_t bufferFraction = 0;
        ostrel_base::ParamValueArray* values = nullptr;
        ostrel_base::ArrayList* paths = nullptr;
        // Relative sample paths are resolved against it; null when the module had none.
        ostrel_base::String* projectPath = nullptr;
        // The request's existing buffer, or the answer's new one; null when there is none.
        class MediaBufferAudio* buffer = nullptr;
    };
    // Reads a 1726 message in the layout requestAudioFileRead builds; false (out untouched
    // beyond what was read) for another type or class, or a payload of another shape.
    static bool readAudioFileMessage(ostrel_base::Event* message, AudioFileRead* out);

    // For every parameter of the type, except those flagged kSettingsSkipFlags, unstored ones
    // (nothing to copy; writing one would fire its action) and port references (they name
    // this module's own connections), `other`'s current value or values, written with notify.
    virtual void copyParamsFromModule(StandardModule* other);
    // `other`'s comment, when it has one, becomes this module's and is published.
    virtual void loadPropertiesFromModule(StandardModule* other);
    // The detail map becomes a clone of `other`'s and its assignments are subscribed anew.
    void loadParamDetailsFromModule(StandardModule* other);
    // True when `other` may give this module its settings: the same class type code and the
    // same base type identifier (the reference string up to any ':'; classes that host
    // several types share one type code).
    bool acceptsSettingsFrom(StandardModule* other);
    // Sends 1726 to the dispatcher's hub entity: a list of the value array (positions above),
    // `paths` (path Strings) and a copy of the project path when the module has one; the second
    // payload is `existingBuffer` (may be null).
    void requestAudioFileRead(uint32_t bufferIndex, uint32_t loadAction, ostrel_base::ArrayList* paths,
                              uint32_t minFrames, uint32_t spare, float sampleRate, uint32_t bufferFraction,
                              uint32_t bufferKind, class MediaBufferAudio* existingBuffer);
    // On "file will be saved" (1016, a FileMessage): with the message's copy flag the sample is
    // copied into the new project's media folder and its stored path answered (null when the
    // copy failed or the sample already lies in the previous project's folder); without it the
    // absolute path of a sample stored relative to the previous project, or null when the
    // project did not move. The caller keeps the message's path name as its project path.
    ostrel_base::String* prepareSampleFileForSave(ostrel_base::String* samplePath, ostrel_base::Event* fileMessage,
                                                  ostrel_base::String* previousProjectPath);
    // --- end of module settings ---

    // --- end of event handling ---

    // --- remote pages (StandardModuleRemote.cpp) ---
    void getPageAndSection(RemoteManager* manager, int32_t* page, int32_t* section) override;
    ostrel_base::String* getKnobPageInfo(RemoteManager* manager, uint32_t* sectioned, int32_t* section) override;
    ostrel_base::String* getParamInfoForRemoteKnob(RemoteManager* manager, uint32_t knob, uint32_t* paramId, uint32_t* index, uint32_t* valueKind) override;
    ostrel_base::String* getParamInfoForRemoteButton(RemoteManager* manager, uint32_t button, uint32_t* paramId, uint32_t* index, uint32_t* valueKind) override;
    void setRemoteManagerActive(RemoteManager* manager, uint32_t active) override;
    ModuleRemoteInfo* getModuleRemoteInfo(RemoteManager* manager) override;
    void selectPage(RemoteManager* manager, uint32_t autoScale, float value) override;
    void selectPrevPage(RemoteManager* manager) override;
    void selectNextPage(RemoteManager* manager) override;
    void selectSection(RemoteManager* manager, uint32_t autoScale, float value) override;
    void selectPrevSection(RemoteManager* manager) override;
    void selectNextSection(RemoteManager* manager) override;
    void setParamForRemote(RemoteManager* manager, uint32_t knob, uint32_t valueKind, float value) override;
    void setButtonParamForRemote(RemoteManager* manager, uint32_t button, int32_t value) override;
    float getRemoteValue(uint32_t paramId, uint32_t index, const ParamValue& value) override;
    // Room the default page builder gives its list of knob pages.
    static constexpr uint32_t kPageListCapacity = 48;
    // Pad colours of the classic grid colour set the helpers below paint with.
    static constexpr uint32_t kGridColorLit = 62;
    static constexpr uint32_t kGridColorBlackKey = 28;
    static constexpr uint32_t kGridColorFine = 15;
    // The record for `manager`, made (with the manager's pages) when it has none.
    virtual ModuleRemoteInfo* createModuleRemoteInfo(RemoteManager* manager);
    // The default pages: one knob per value of every mappable parameter, `pageSize` knobs a
    // page, the last page padded; no button pages. Module types lay out their own.
    virtual void createPageRemotes(uint32_t pageSize, uint32_t buttonPageSize, ostrel_base::ArrayList** knobList,
                                   ostrel_base::ArrayList** buttonList);
    // Sections of `page` for selectSection; 1 here, module types answer more.
    virtual uint32_t getNumSectionsForPage(uint32_t pageSize, class PageRemote* page);
    // The record for `manager`, or null; never makes one.
    ModuleRemoteInfo* findModuleRemoteInfo(RemoteManager* manager);

    // --- value updates to the managers controlling the module ---
    // Every complete pending change to every active record whose manager accepts updates:
    // a pad grid through gr_ParamChanged, a knob box through updateRemoteForParamChange.
    // Called with the pending changes before they are published.
    void updatePendingRemotes();
    // Shows the value on the knob of the manager's current page that holds (paramId, index).
    virtual void updateRemoteForParamChange(RemoteManager* manager, uint32_t paramId, uint32_t index,
                                            const ParamValue& value);
    // Every active record: a pad grid gets gridPropertyChanged, a knob box knobBoxPropertyChanged.
    virtual void updateRemotesForPropChng(uint32_t propertyId, int32_t value);
    // Every active record: an enabled pad grid gets gridValueChanged, a knob box
    // knobBoxValueChanged, then the record keeps the value as its last grid value.
    void updateRemotesForValue(int32_t value) override;
    // A sequencer's new current step: every active record whose manager is an enabled pad
    // grid gets gr_UpdateNewStep with the record's last step and `step`, then the record keeps
    // `step`. Render thread: no allocation, no lock.
    void updateRemotesForStep(int32_t step);
    // Hooks of module types that draw on pad grids or knob boxes; empty here.
    virtual void gr_ParamChanged(RemoteManager* manager, uint32_t paramId, uint32_t index, const ParamValue& value);
    virtual void gridPropertyChanged(RemoteManager* manager, uint32_t propertyId, int32_t value);
    virtual void knobBoxPropertyChanged(RemoteManager* manager, uint32_t propertyId, int32_t value);
    virtual void gridValueChanged(RemoteManager* manager, uint32_t lastValue, int32_t value);
    virtual void knobBoxValueChanged(RemoteManager* manager, uint32_t lastValue, int32_t value);

    // --- pad-grid keyboard (8 x 8, rows from the top, two rows an octave: white keys on the
    // lower, black keys on the upper) ---
    // 1 and the column and row of `semitone` (0 to 12) in `octave` (0 to 3; octave 4 has
    // only its semitone 0, the top pad); 0, outputs untouched, for a key off the grid.
    uint32_t gr_KeyboardColAndRowFor(uint32_t octave, uint32_t semitone, int32_t* column, int32_t* row);
    // The semitone a pad plays, -1 for none. On a pad the eighth white key of every octave
    // plays 12; as a cell only the top row's (row 1) does.
    static int32_t gr_keyNoteForPad(uint32_t row, uint32_t column);
    static int32_t gr_keyNoteForCell(uint32_t row, uint32_t column);
    // Row and column of `semitone` in the octave shown at `octaveRow`; returns the row.
    static int32_t gr_keyCellForNote(uint32_t semitone, int32_t* row, int32_t* column, int32_t octaveRow);
    static uint32_t gr_keyColor(uint32_t column, uint32_t row);
    static int32_t gr_octaveForRow(int32_t row);

    // --- pad colours (8 x 8 colour arrays stored row by row) ---
    virtual void setGridColumn(uint32_t* grid, const uint32_t* columnColours, uint32_t column);
    static void copyGridColumn(uint32_t* grid, const uint32_t* columnColours, uint32_t column);
    // A lit bar around `row` (mode 1 three entries, mode 2 five, mode 3 all).
    void getColColorsForTrumpet(uint32_t* colours, uint32_t count, uint32_t row, uint32_t mode);
    // Eight entries showing the eighth-step fraction of 8 x value.
    void getColColorsForFineAdjValue(uint32_t* colours, uint32_t count, float value);
    static void clearGridColors(uint32_t* colours, uint32_t count);
    // --- end of remote pages ---

    // --- generate and evolve (StandardModuleEvolve.cpp) ---
    // The module kind's key into the generator library; null here.
    virtual ostrel_base::String* getGeneratorKey();
    // Copies of the names of the algorithms listed for `key` (property 1067), or null.
    ostrel_base::ArrayList* getSupportedAlgNames(ostrel_base::String* key);
    // Selects entry `index` of the module kind's list; an index past the end keeps the selection.
    void lookupGeneratorAlgByIndex(uint32_t index);
    void lookupGeneratorAlgByName(ostrel_base::String* name);
    // Property 1045's hook: appends the module type's transformation numbers; empty here.
    virtual void addSupportedEvoTrans(ostrel_base::ParamValueArray* array);
    // The hub's answer to a module's file export (a StandardMessage: the path, an Integer
    // status, 0 when the file was written); exportFileDone logs it here.
    static constexpr uint32_t kExportFileDone = 8022;
    virtual void exportFileDone(ostrel_base::String* path, int32_t status);
    // Generic transformation numbers every module understands.
    static constexpr uint32_t kTransSetParam = 12001;
    static constexpr uint32_t kTransSetAllIndexes = 12002;
    static constexpr uint32_t kTransSetParamToo = 12003;
    static constexpr uint32_t kTransSetAllIndexesToo = 12005;
    static constexpr uint32_t kTransRandomizeFew = 12006;
    static constexpr uint32_t kTransRandomizeAll = 12009;
    // Pending evolve triggers of X, Y, Z in evolveTriggerFlags: this bit shifted by the dimension.
    static constexpr uint32_t kEvolveTriggerX = 8;
    // Evolve periods from this value on count bars (period - 99 of them); below it, beats.
    static constexpr uint32_t kFirstBarPeriod = 100;
    // Steps an evolve call applies per dimension unless the engine context lifts the limit.
    static constexpr uint32_t kEvolveStepLimit = 3;
    static constexpr uint32_t kEvolveListCapacity = 16;

    // Replaces (retaining) the current algorithm; the name and index stay as they are.
    void setCurrentGeneratorAlg(class GeneratorAlg* alg);
    class GeneratorAlg* getCurrentGeneratorAlg() const;
    ostrel_base::String* getCurrentGeneratorAlgName() const { return generatorAlgName; }
    uint32_t getGeneratorAlgIndex() const { return generatorAlgIndex; }
    void setGenCellLength(uint32_t length);
    uint32_t getGenCellLength() const { return genCellLength; }
    // Runs every step of the current algorithm its repeat count of times, each try applied
    // when a draw from the module's generator is not above the step's probability.
    virtual void generateNow();
    // Applies one transformation: 12001 to 12009 here (set a parameter, set every index of
    // one, randomize); module types add their own numbers. `args` may be null.
    virtual void performTransformation(uint32_t number, ostrel_base::ParamValueArray* args);
    // Makes the missing evolve lists; when none existed, the module type's default steps.
    void initEvolveLists();
    virtual void initDefaultEvolveSteps();
    // Appends (number, probability percent) to dimension 0 (X), 1 (Y) or any other (Z).
    void addEvolveParam(int32_t dimension, uint32_t number, uint32_t probability);
    // One draw for the whole call, then `count` passes over the first pairs of the
    // dimension's list (at most three unless the engine context lifts the limit): each pair
    // whose probability is not below the draw is applied. Runs on the render path: it
    // allocates only what the transformations take from the domain's manager.
    virtual void evolve(int32_t dimension, uint32_t count);
    virtual void DEvolve(int32_t dimension, uint32_t count);
    // Once per render cycle while auto-evolve is on: counts new beats and bars and marks the
    // dimensions whose period is reached.
    virtual void evolveTick(RenderContext* context);
    // For each control frame: at the new-beat frame every pending dimension evolves once, in
    // the order X, Y, Z.
    virtual void evolveTriggerCheck(RenderContext* context, uint32_t frame);
    // An evolve parameter of dimension 0, 1 or 2 set to `value`: a value of 1 and above evolves
    // `value` passes once while the dimension is armed (its bit 1, 2 or 4 of the flag word) and
    // disarms it; 0 arms it again; below 0 only logs (DEvolve). Answers whether it evolved.
    bool evolveFromParam(int32_t dimension, int32_t value);
    bool isEvolveArmed(int32_t dimension) const;

    // --- generator cells: a short random cell at the start of a step array, repeated ---
    // Transformation numbers of the cell operations (the pattern modules handle them).
    static constexpr uint32_t kTransParamCell = 12017;
    static constexpr uint32_t kTransCellLength = 12018;
    static constexpr uint32_t kTransCellLengthOdd = 12019;
    static constexpr uint32_t kTransCellLengthEven = 12020;
    static constexpr uint32_t kTransRepeatCell = 12021;
    static constexpr uint32_t kTransRandomCells = 12022;
    // Parity asked of drawCellLength.
    static constexpr int32_t kCellAnyLength = 0;
    static constexpr int32_t kCellOddLength = 1;
    static constexpr int32_t kCellEvenLength = 2;
    // A cell length drawn in lo .. hi: lo + the nearest integer to r x (hi - lo), limited to
    // `rangeLength`, then made odd or even (one more; lo when that passes hi). Not stored.
    int32_t drawCellLength(int32_t lo, int32_t hi, int32_t rangeLength, int32_t parity);
    // The steps a cell operation may write of array parameter `paramId`: the definition's
    // array size (1 for a plain parameter); a copy to a step at or past it is left out.
    virtual int32_t cellStepLimit(uint32_t paramId);
    // Values of steps src .. src + length - 1 copied to dest .., in increasing order.
    virtual void copySteps(int32_t src, int32_t length, int32_t dest, uint32_t paramId);
    // Tiles the cell (the `length` steps from src) at the absolute steps min(length,
    // destLength), then every `length` on, below destLength; the last piece is cut short.
    void copyStepsToLength(int32_t src, int32_t length, int32_t destLength, uint32_t paramId);
    // From step cellLength on, below destLength: pieces of random length 1 .. cellLength, each
    // a prefix of the cell at src; the ForParams form copies each piece for every parameter
    // id of the list, in list order.
    void copyRandomCellsToLength(int32_t src, int32_t cellLength, int32_t destLength, uint32_t paramId);
    void copyRandomCellsForParams(int32_t src, int32_t cellLength, int32_t destLength,
                                  ostrel_base::ParamValueArray* paramIds);

private:
    // The shared loop of the two random-cell copies: one parameter, or every one of a list.
    void copyRandomCells(int32_t src, int32_t cellLength, int32_t destLength, uint32_t paramId,
                         ostrel_base::ParamValueArray* paramIds);
    float cellRandom();
    // The algorithm list of the module's kind in the library of the module's domain, or null.
    ostrel_base::ArrayList* generatorAlgList();
    void selectGeneratorAlg(class GeneratorAlg* alg, uint32_t index);
    // Counts one unit (beat or bar) for each dimension whose period counts in that unit.
    void countEvolveUnit(bool bars);

public:
    // --- end of generate and evolve ---

    // --- composite modules (defined in CompositeMod.cpp) ---
    // How the model finds the dispatcher's prototype module of a type identifier: the
    // dispatcher, which owns the prototype map, installs this at start-up. Without it no
    // prototype is found.
    using ProtoModuleLookup = Module* (*)(ostrel_base::Domain* domain, ostrel_base::String* refStr);
    static void setProtoModuleLookup(ProtoModuleLookup lookup);
    static ProtoModuleLookup getProtoModuleLookup();
    // Makes the sub-modules of a composite module: new (empty) sub-module containers, then,
    // in the dispatcher's domain only, a clone of the type's composite definition and one
    // clone of the prototype per sub-module entry, with the entry's sub id, set up for
    // production. An entry whose type has no prototype is skipped with a log line.
    void createSubModules(EngineContext* context);
    // The sub-modules in creation order, and by sub id (an Integer); null before creation.
    ostrel_base::ArrayList* getSubModules() const { return subModules; }
    ostrel_base::HashMap* getSubModulesById() const { return subModulesById; }
    // --- end of composite modules ---

    // ===== non-virtual operations =====
    void startMasterClock();
    void notifyMasterClock();
    // Files the port under its definition's port id and in the list of its kind, and rebuilds
    // the port table and id table from the lists: ports come in only this way (the lists
    // getPortLists hands out are read, never changed, by everyone else).
    void addPort(Port* port);
    // Inline over the id table (see portIdTable); the map when the table could not hold every id.
    Port* getPortById(uint32_t portId)
    {
        if (!portIdTableComplete)
            return getPortByIdFromMap(portId);
        for (uint32_t i = portIdHash(portId);; i = (i + 1) & (kPortIdSlots - 1)) {
            const PortIdEntry& e = portIdTable[i];
            if (!e.port || e.id == portId)
                return e.port;
        }
    }
    ostrel_base::ArrayList* getPortLists() const { return portLists; }
    // The ports walked before and after each render. Before: the ports whose cycle-start step
    // has work (needsCycleStart); after: those whose needsPostRender is true. Rebuilt whenever
    // a port's metering or recording changes; a connection made or dropped updates the first
    // list for that port (portWasConnected and portWasDisconnected, which every override must
    // pass on to this class).
    void buildPortRenderLists();
    // True when the port's cycle-start step does more than forget that its buffer was read
    // (which only an input summing two or more connections looks at again): a MIDI output, a
    // metered port, a summing input, or a port class of its own.
    static bool needsCycleStart(Port* port);
    ostrel_base::ArrayList* getPreRenderPorts() const { return preRenderPorts; }
    ostrel_base::ArrayList* getPostRenderPorts() const { return postRenderPorts; }

    EngineContext* getEngineContext() const { return engineContext; }
    ostrel_base::String* getProjectPath() const { return projectPath; }
    void setProjectPath(ostrel_base::String* path);
    Object* getCompModMeta() const { return compModMeta; }
    void setCompModMeta(Object* meta);
    uint32_t getModuleError() const { return moduleError; }
    void setModuleError(uint32_t code) { moduleError = code; }
    uint32_t isTrackEnabled() const { return trackEnabled; }
    uint32_t getPortRefsLinked() const { return portRefsLinked; }
    void setPortRefsLinked(uint32_t flag) { portRefsLinked = flag; }
    void clearPortRefsLinked() { portRefsLinked = 0; }
    ostrel_base::RandomNumber* getRandomNumberGenerator() const { return randomGenerator; }
    // Replaces the generator (retained); module types seed theirs from the host time.
    void setRandomNumberGenerator(ostrel_base::RandomNumber* generator);
    uint32_t getModuleSize() const { return moduleSize; }
    void setModuleSize(uint32_t size) { moduleSize = size; }
    uint32_t getMinimized() const { return minimized; }
    void setMinimized(uint32_t flag) { minimized = flag; }
    uint32_t getEvolveEnabled() const { return evolveEnabled; }
    uint32_t getEvolveTriggerFlags() const { return evolveTriggerFlags; }
    uint32_t getEvolvePeriod(uint32_t dimension) const { return dimension < 3 ? evolvePeriod[dimension] : 0; }
    uint32_t getEvolveCount(uint32_t dimension) const { return dimension < 3 ? evolveCount[dimension] : 0; }
    ostrel_base::ArrayList* getEvolveParams(uint32_t dimension) const
    {
        return dimension < 3 ? evolveParams[dimension] : nullptr;
    }
    ostrel_base::String* getGeneratorAlgName() const { return generatorAlgName; }
    ostrel_base::HashMap* getLinkedRemotes() const { return linkedRemotes; }

    // --- presets ---
    Preset* getCurrPreset() const { return currPreset; }
    int32_t getCurrPresetNum() const { return currPresetNum; }
    int32_t getPrevPresetNum() const { return prevPresetNum; }
    ostrel_base::ArrayList* getPresets() const { return presets; }
    uint32_t getNumPresets() const;
    // The preset at `presetNum`, or null (beyond the list or an empty entry).
    Preset* getPreset(int32_t presetNum) const;
    Preset* getAuxPreset1() const { return auxPreset1; }
    Preset* getAuxPreset2() const { return auxPreset2; }
    uint32_t getChangesPending() const { return changesPending; }

    // --- parameter details and publication ---
    ostrel_base::HashMap* getParamDetailMap() const { return paramDetailMap; }
    // The detail of (id, index): a plain parameter's entry, or entry `index` of an indexed
    // parameter's list; null when there is none.
    ParamDetail* findParamDetail(uint32_t paramId, uint32_t index);
    // The pending arrays (read by tests and the interface tick's diagnostics).
    ostrel_base::ArrayList* getPendingChanges() const { return pendingChanges; }
    uint32_t getPendingBatchSize() const { return pendingBatchSize; }
    // Property 3001 for 1001 from the module to itself holding one entry per value of every
    // parameter not flagged 0x400, made with the offline domain's manager.
    ostrel_event::PropertyChangedMessage* olh_getAllParamsChangedMsg(ostrel_base::Domain* offlineDomain);
    // Appends one entry per index of the parameter's current array to `array`.
    void olh_setIndexedParamChanged(ostrel_base::ParamValueArray* array, uint32_t paramId);
    // Appends one change entry to `array`.
    static void appendParamChange(ostrel_base::ParamValueArray* array, uint32_t paramId, uint32_t index,
                                  const ParamValue& value, uint64_t source);
    static float clampFloat(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

protected:
    StandardModule() = default;

    // The note-offs, at frame 0 of the module's MIDI outputs, of every note it sent and has
    // not ended, its records of them emptied (see handOverSentNotes). Nothing here.
    virtual void endSentNotes(RenderContext*) {}

    // A module type's clone: a new module of the same class made by the caller, then
    // copyFrom. Kept here so the types do not repeat it.
    template <class T>
    T* cloneAs(ostrel_base::MemoryManager* mm)
    {
        T* copy = Object::construct<T>(mm);
        if (!copy)
            return nullptr;
        copy->initAutoreleased();
        copy->copyFrom(this);
        return copy;
    }

private:
    // presetWasSet's parts: the walk over the whole list (a definition without its table of
    // stored parameters), one plain parameter compared through the module's answers, and an
    // array compared by offset (false when either preset lacks the array: the general path
    // then answers, logging it).
    void queueAllDifferences(ModuleMeta* moduleDef);
    void queueParamDifference(uint32_t paramId);
    bool queueChangedIndexesByOffset(uint32_t paramId, ParamMeta* meta, Preset* prev);
    // --- ports ---
    // The table slot of (type, direction, index) when the table holds it, else null (an
    // entry may hold null: a hole in the list, as the list reads).
    Port* const* portTableEntry(uint32_t mediaType, uint32_t direction, uint32_t index) const
    {
        if (mediaType >= kDirectionStride || direction > Port::kDirOutput)
            return nullptr;
        const uint32_t slot = mediaType + kDirectionStride * direction;
        return index < portSlotCount[slot] ? &portTable[portSlotStart[slot] + index] : nullptr;
    }
    Port* getPortFromLists(uint32_t mediaType, uint32_t direction, uint32_t index);
    MediaBuffer* getPortBufferFromLists(RenderContext* context, uint32_t mediaType, uint32_t direction,
                                        uint32_t index);
    Port* getPortByIdFromMap(uint32_t portId);
    // The log line of a render walk's damaged entry (`before`: the walk before the render).
    [[gnu::cold]] [[gnu::noinline]] void reportDamagedRenderEntry(bool before, uint32_t index, Object* entry);
    // A connection of `port` came or went: its place in the pre-render walk follows.
    void portConnectionsChanged(Port* port);
    // Files `port` under `portId` in the id table (set-up).
    void notePortId(uint32_t portId, Port* port);
    static uint32_t portIdHash(uint32_t portId) { return (portId * 0x9E3779B1u) >> (32 - kPortIdBits); }
    // Both tables anew from portLists (set-up, never the render thread).
    void rebuildPortTables();
    void clearPortTables();

    // --- structure ---
    static ModuleMeta* lookupModuleMeta(ostrel_base::Domain* domain, ostrel_base::String* refStr);
    ModuleMeta* resolveModuleMeta(ostrel_base::Domain* domain, ostrel_base::String* ref, bool reading);
    void releaseFields();
    void readSegmentTail(ostrel_base::ObjectInputStream* in);
    void bindPresetsToMeta(ModuleMeta* meta);
    void fillPresetHoles();
    void selectReadPreset();
    template <class T>
    static T* checkedRef(Object* obj, const char* what, StandardModule* self);

    // --- parameters ---
    ParamMeta* paramMetaOrLog(uint32_t paramId);
    // setParamById with its hooks, automation recording and log lines (`meta` may be null).
    void setParamByIdWithHooks(ModuleMeta* moduleDef, ParamMeta* meta, uint32_t paramId, uint32_t index,
                               const ParamValue& value, uint32_t notify, uint64_t source, uint32_t flags);
    // `moduleDef`: the definition `meta` was found in (the module's, as setParamById saw it).
    void storeValue(ModuleMeta* moduleDef, ParamMeta* meta, int32_t offset, uint32_t index, const ParamValue& value,
                    uint32_t paramId);
    void storeIntoEveryPreset(ParamMeta* meta, int32_t offset, uint32_t index, const ParamValue& value);

    // --- presets ---
    void storePresetAt(int32_t presetNum, Preset* preset);
    Preset* makePreset(ostrel_base::MemoryManager* mm);
    void queueIfDifferent(uint32_t paramId, uint32_t index, const ParamValue& now, const ParamValue& before,
                          bool force);

    // --- publication ---
    ostrel_base::ParamValueArray* newPendingArray();
    // The search of every pending array for the entry of (id, index), replaced when found.
    bool replacePending(uint32_t paramId, uint32_t index, const ParamValue& value, uint64_t source);
    // queueParamChange past the hint: the marker's drop, the search, or a new entry.
    [[gnu::noinline]] void queueNewParamChange(uint32_t paramId, uint32_t index, const ParamValue& value,
                                               uint64_t source);
    // The entry of (id, index) where its hint says, replaced; false when it is not there.
    bool replaceAtHint(uint32_t paramId, uint32_t index, const ParamValue& value, uint64_t source);
    // Where the pending entry of a recent (id, index) was last seen: array number and value
    // position. Only a place to look first; replacePending checks the entry there.
    struct PendingHint {
        uint32_t paramId = 0;
        uint32_t index = 0;
        uint32_t array = 0;
        uint32_t at = 0;
        bool valid = false;
    };
    static constexpr uint32_t kPendingHints = 16;
    PendingHint& pendingHintFor(uint32_t paramId, uint32_t index);
    void notePendingAt(uint32_t paramId, uint32_t index, uint32_t array, uint32_t at);
    void dropPendingEntries(uint32_t paramId);
    // Reflects the entries of `array` from entry `first` on.
    void reflectChanges(EngineContext* context, ostrel_base::ParamValueArray* array, uint32_t first, bool midi);
    // The entries before array `array`'s entry `at`, counted over the whole pending list.
    uint32_t pendingOrdinal(uint32_t array, uint32_t at);
    // The first entry of array `array` that remote pages and reflections have not seen.
    uint32_t firstUnofferedIn(uint32_t array);
    // An entry already offered to remote pages and reflections is removed (true) so that its
    // new value is appended and offered again.
    bool takeBackOffered(uint32_t array, uint32_t at);
    // Whether an active remote page or a MIDI or OSC assignment follows the module's values.
    bool followedByControllers();
    // Gives remote pages and reflections every entry they have not seen yet.
    void offerPendingChanges();
    void sendClockCommand(uint32_t type);

    ModuleMeta* moduleMeta = nullptr;
    ModuleMeta* customModuleMeta = nullptr;
    ostrel_base::String* refStr = nullptr;
    EngineContext* engineContext = nullptr;
    Preset* auxPreset1 = nullptr;
    Preset* auxPreset2 = nullptr;
    int32_t currPresetNum = 0;
    int32_t prevPresetNum = 0;
    ostrel_base::ArrayList* presets = nullptr;
    Preset* currPreset = nullptr;
    uint32_t changesPending = 1;
    ostrel_base::HashMap* paramDetailMap = nullptr;
    ostrel_base::HashMap* midiAssignMap = nullptr;
    ostrel_base::ArrayList* pendingChanges = nullptr;
    // How many entries at the head of pendingChanges remote pages and reflections have been
    // given: kept while no panel subscribes, so each change reaches them once.
    uint32_t offeredEntries = 0;
    PendingHint pendingHints[kPendingHints] = {};
    uint32_t pendingBatchSize = 1;
    uint32_t needsConn = 1;
    bool sentNotesHandedOver = false;
    ostrel_base::ArrayList* portLists = nullptr;
    ostrel_base::HashMap* portsById = nullptr;
    ostrel_base::Integer* lookupKey = nullptr;
    ostrel_base::ArrayList* preRenderPorts = nullptr;
    ostrel_base::ArrayList* postRenderPorts = nullptr;
    // The port table: the ports of portLists in slot order (slot type + 7 * direction, then
    // index, holes included), unretained (the lists hold them), with where each slot's run
    // starts and its length. A slot whose run does not fit keeps length 0 and is read from
    // the lists.
    static constexpr uint32_t kPortTableSize = 48;
    Port* portTable[kPortTableSize] = {};
    uint8_t portSlotStart[kPortListCount] = {};
    uint8_t portSlotCount[kPortListCount] = {};
    // The id table: open addressing over the definitions' port ids (the last port filed under
    // an id wins, as in portsById); complete only while it holds every id at most 3/4 full.
    static constexpr uint32_t kPortIdBits = 6;
    static constexpr uint32_t kPortIdSlots = 1u << kPortIdBits;
    struct PortIdEntry {
        uint32_t id = 0;
        Port* port = nullptr;
    };
    PortIdEntry portIdTable[kPortIdSlots] = {};
    bool portIdTableComplete = false;
    uint32_t uiSetup = 0;
    ostrel_base::String* projectPath = nullptr;
    ostrel_base::RandomNumber* randomGenerator = nullptr;
    ostrel_base::ArrayList* remoteInfos = nullptr;
    ostrel_base::HashMap* linkedRemotes = nullptr;
    Object* compModMeta = nullptr;
    ostrel_base::ArrayList* subModules = nullptr;
    ostrel_base::HashMap* subModulesById = nullptr;
    uint32_t moduleSize = 1;
    uint32_t moduleError = 0;
    uint32_t minimized = 0;
    ostrel_base::ArrayList* frameEventLists = nullptr;
    uint32_t trackEnabled = 0;
    uint32_t portRefsLinked = 0;
    ostrel_base::String* generatorAlgName = nullptr;
    uint32_t generatorAlgIndex = 0;
    Object* generatorAlg = nullptr;
    uint32_t genCellLength = kDefaultGenCellLength;
    ostrel_base::ArrayList* evolveParams[3] = {nullptr, nullptr, nullptr};
    uint32_t evolveTriggerFlags = kDefaultEvolveTriggers;
    uint32_t evolvePeriod[3] = {0, 0, 0};
    uint32_t evolveCount[3] = {0, 0, 0};
    uint32_t evolveEnabled = 0;
    uint64_t moduleWord64 = 0;
    ostrel_base::HashMap* oscAssignMap = nullptr;
    uint32_t moduleWord = 1;
    // The list initSelf makes that nothing else uses; kept so the module's memory matches
    // what every module has always carried.
    ostrel_base::ArrayList* spareList = nullptr;
};

} // namespace ostrel_model
