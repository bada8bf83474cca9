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

#include "model/framework/Module.h"

#include <cstdint>

namespace ostrel_base {
class Integer;
}

namespace ostrel_event {
class MidiEvent;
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
    virtual int32_t getIntParamByOffset(int32_t offset);
    virtual int32_t getIndexedIntParamByOffset(int32_t offset, uint32_t index);
    virtual float getFloatParamByOffset(int32_t offset);
    virtual float getIndexedFloatParamByOffset(int32_t offset, uint32_t index);
    virtual ParamValue getParamByOffset(int32_t offset);
    virtual ParamValue getIndexedParamByOffset(int32_t offset, uint32_t index);
    virtual void copyAllParamsToAllPresets(uint32_t includePortRefs);
    virtual void copyParamToAllPresets(uint32_t paramId, uint32_t index);
    virtual void setParamToDefault(uint32_t paramId, uint32_t index);
    virtual void setAllIndexesChanged(uint32_t paramId);
    virtual void setIndexedParamChanged(uint32_t paramId, uint32_t count);
    virtual void queueChangedIndexes(uint32_t paramId, ParamMeta* meta, int32_t prevNum);
    // Copies a port-reference parameter's references, with their reverse references, into
    // every preset (not built yet: see StandardModulePending.cpp).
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
    Port* getPort(uint32_t mediaType, uint32_t direction, uint32_t index) override;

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

    // --- render hooks, frame events, MIDI output (StandardModuleRender.cpp) ---
    void olh_getRtaReport(ostrel_base::Domain* offlineDomain, ostrel_base::ArrayList* list) override;
    MediaBuffer* getPortBuffer(RenderContext* context, uint32_t mediaType, uint32_t direction, uint32_t index) override;
    void setPortBufferWindows(RenderContext* context) override;
    void afterPortBufferWindows(RenderContext* context) override;
    void addFrameEvent(ostrel_base::Event* event, uint32_t frame) override;
    int32_t dispatchFrameEvents(uint32_t frame) override;
    int32_t handleFrameEvent(ostrel_base::Event* event) override;
    void preRender(RenderContext* context) override;
    void render(RenderContext* context) override;
    void postRender(RenderContext* context) override;
    // --- end of render hooks ---

    // --- port-reference parameters and connections (StandardModulePortRefs.cpp) ---
    void addPortRefParam(uint32_t paramId, const ParamValue& portRef) override;
    void disconnectPortRef(uint32_t paramId, const ParamValue& portRef) override;
    void disconnectAllPortRefs(uint32_t paramId) override;
    void clearPortRefsForAllPresets() override;
    void portWasConnected(Port* ownPort, Port* otherPort) override;
    void copyPortRefsToAllPresets() override;
    void refreshPortRefParams() override;
    void connectPortRefParam(uint32_t paramId) override;
    void removeAllConnections() override;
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
    // --- end of learn ---

    // --- event handling and properties (StandardModuleEvents.cpp) ---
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
    // --- end of generate and evolve ---

    // ===== non-virtual operations =====
    void startMasterClock();
    void notifyMasterClock();
    // Files the port under its definition's port id and in the list of its kind.
    void addPort(Port* port);
    Port* getPortById(uint32_t portId);
    ostrel_base::ArrayList* getPortLists() const { return portLists; }
    // The ports walked before and after each render; every port before, none after until
    // the render concern knows which ports meter or record.
    void buildPortRenderLists();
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
    void storeValue(ParamMeta* meta, int32_t offset, uint32_t index, const ParamValue& value, uint32_t paramId);
    void storeIntoEveryPreset(ParamMeta* meta, int32_t offset, uint32_t index, const ParamValue& value);

    // --- presets ---
    void storePresetAt(int32_t presetNum, Preset* preset);
    Preset* makePreset(ostrel_base::MemoryManager* mm);
    void queueIfDifferent(uint32_t paramId, uint32_t index, const ParamValue& now, const ParamValue& before,
                          bool force);

    // --- publication ---
    ostrel_base::ParamValueArray* newPendingArray();
    bool replacePending(uint32_t paramId, uint32_t index, const ParamValue& value, uint64_t source);
    void reflectChanges(EngineContext* context, ostrel_base::ParamValueArray* array, bool midi);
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
    uint32_t pendingBatchSize = 1;
    uint32_t needsConn = 1;
    ostrel_base::ArrayList* portLists = nullptr;
    ostrel_base::HashMap* portsById = nullptr;
    ostrel_base::Integer* lookupKey = nullptr;
    ostrel_base::ArrayList* preRenderPorts = nullptr;
    ostrel_base::ArrayList* postRenderPorts = nullptr;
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
