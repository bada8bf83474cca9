#pragma once
// The module that hosts one installed plug-in unit, instrument or effect, in a stack. Every
// unit of the dispatcher's scan is a module type of its own: its type identifier is the unit's
// reference string, its ports are a MIDI input and audio inputs and outputs per bus, and the
// unit's parameters appear as module parameters with id = the unit's parameter id + 10000,
// whose values live in the unit (read and written there, never stored in presets).
//
// The unit (ostrel_plat::HostedUnit, LV2 here) is opened and started on the main thread by the
// plug-in helper (preProdUISetup, request 1022), with a maximum block length that covers every
// buffer size the engine allows, so a buffer-size change needs no call to the unit. It is
// rendered on the engine's thread: the cycle's MIDI from "MIDI In", translated per event into
// the unit's MIDI at the sample offset of its control frame; the musical time of the render
// context as time positions at frame 0 and at every change of transport, tempo or position;
// the inputs by the module's input-channel mode; the outputs written every cycle (silence
// where the unit writes nothing); output that is NaN or infinite silenced and logged at most
// once a minute per module. While "Bypass" is on the unit is neither fed nor rendered (what it
// would hear then must not come back as its echo afterwards, and a bypassed heavy plug-in costs
// nothing): the notes it held when bypass came get their note-offs once, and its state stands
// still until bypass ends. The unit's processing delay (its latency port) is read at set-up and
// again after every cycle in which the unit changed it: held to 0 .. 10 s (a warning names what
// was reported), logged, and published to the panel (property 1105, seconds).
//
// A module whose unit is missing (a project from another machine) reads back with the
// placeholder definition "Ostl_Blank", keeps what it read and writes it back unchanged; it
// renders silence. A unit that needs a feature the host lacks, or that fails to start, leaves
// the module without a unit (property 1083 answers 0), renders silence and tells the user once.
//
// Threads: definition built by the dispatcher; preProdUISetup on the main thread; the
// post-set-up in the dispatcher; render, MIDI, parameter access and events on the engine's
// thread, where nothing allocates from the general heap, locks or prints.

#include "model/framework/StandardModule.h"
#include "plat/lv2/HostedUnit.h"
#include "plat/lv2/Lv2Unit.h"

#include <array>
#include <cstdint>
#include <string>

namespace ostrel_base {
class ArrayList;
class Event;
class HashMap;
}

namespace ostrel_event {
class AuPresetMessage;
class FileMessage;
class MidiEvent;
}


namespace ostrel_model {
class AudioUnitMeta;
class AuPresetMeta;
class ModuleIoConfig;
}

namespace ostrel_module {

// A unit opened again at a new sample rate: asked for on the render thread, opened on the main
// thread, taken over by the render thread between two cycles (GenericAuModule.cpp).
struct AuUnitReopen;

// One MIDI message for a unit.
struct AuMidiMessage {
    uint8_t bytes[3] = {0, 0, 0};
    uint8_t length = 0;
};

class GenericAuModule : public ostrel_model::StandardModule, public ostrel_plat::HostedUnitListener {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("aumd");
    static constexpr const char* kClassName = "GenericAuModule";
    // Header plus six words: auMeta, preset map, presetStateEnabled, staticPresetMode,
    // staticPresetMeta, inputChannelMode.
    static constexpr uint32_t kSegmentSize = 8 + 24;

    // --- the definition ---
    static constexpr const char* kName = "Audio Unit";
    static constexpr const char* kProtoName = "GenericAuProto";
    static constexpr const char* kCtlrClassName = "ZCGenericAuCtlr";
    static constexpr uint32_t kMidiInPort = 191;
    static constexpr uint32_t kAudioInPort = 1000;
    static constexpr uint32_t kAudioOutPort = 1064;
    static constexpr uint32_t kDummyParam = 309;
    static constexpr uint32_t kFactoryUserParam = 190;
    static constexpr uint32_t kPresetTagParam = 189;
    // Stored indices, the same for every type of this class.
    static constexpr int32_t kBypassOffset = 1;
    static constexpr int32_t kFactoryUserOffset = 2;
    static constexpr int32_t kPresetTagOffset = 3;
    static constexpr int32_t kMidiSrcOffset = 4;
    // Unit parameters: module id = unit id + this, flags 0x140C (not stored, listed, 8).
    static constexpr uint32_t kUnitParamBase = 10000;
    static constexpr uint32_t kUnitParamFlags = 5132;

    // --- properties ---
    static constexpr uint32_t kPropAudioUnitRef = 1004;
    static constexpr uint32_t kPropAuMeta = 1008;
    static constexpr uint32_t kPropClassInfo = 1032;
    static constexpr uint32_t kPropOutputBusCount = 1038;
    static constexpr uint32_t kPropHasUnit = 1083;
    static constexpr uint32_t kPropLatency = 1105;
    static constexpr uint32_t kPropInputChannelMode = 1515;
    static constexpr uint32_t kPropPresetStateEnabled = 1602;
    static constexpr uint32_t kPropUnitParamsChanged = 9009;
    // --- events ---
    // To the plug-in helper on the main thread: open the unit again at a new sample rate (a
    // PointerWrapper of the module's AuUnitReopen); answered with kReopenUnitDone.
    static constexpr uint32_t kReopenUnitEvent = 9025;
    static constexpr uint32_t kReopenUnitDone = 9026;
    static constexpr uint32_t kPanicEvent = 7007;
    static constexpr uint32_t kClockResetEvent = 7008;

    // The engine's largest buffer: every unit is started for blocks up to this long.
    static constexpr uint32_t kMaxBlockLength = 8192;
    // NaN or infinity from a unit is logged at most once per this many seconds.
    static constexpr double kNonFiniteLogSeconds = 60.0;

    // How a module's unit is opened (main thread): `key` names it (for an LV2 plug-in its URI),
    // `current` is the instance it replaces at a new sample rate (null at first). Null, with the
    // reason in `failure`, when it cannot be opened.
    using UnitOpenFn = ostrel_plat::HostedUnit* (*)(const std::string& key,
                                                    const ostrel_plat::Lv2OpenSettings& settings,
                                                    ostrel_plat::HostedUnit* current, std::string* failure);

    // --- what the dispatcher installs ---
    // The plug-in identifier (LV2 URI) behind a reference string; null for none.
    using UnitLookup = const char* (*)(const void* context, const char* refStr);
    static void setUnitLookup(UnitLookup lookup, const void* context);
    // Forgets the lookup when it is the one installed with `context`.
    static void clearUnitLookup(const void* context);
    // The search path units are opened from ("" for LV2_PATH or the default folders).
    static void setUnitSearchPath(const char* path);

    static GenericAuModule* create(ostrel_base::MemoryManager* mm);
    static GenericAuModule* cast(Object* o) { return ostrel_base::objectCast<GenericAuModule>(o); }
    // The type's definition: display name "Audio Unit", short name `name`, type identifier
    // `refStr`; ports and parameters by the configuration (none: one stereo input and output).
    static ostrel_model::ModuleMeta* buildModuleMeta(ostrel_base::MemoryManager* mm, const char* name,
                                                     const char* refStr, ostrel_model::ModuleIoConfig* config);
    static void defineParams(ostrel_base::MemoryManager* mm, ostrel_model::ModuleMeta* meta,
                             ostrel_model::ModuleIoConfig* config);
    static ostrel_model::ModuleMeta* createModuleMetaForAu(ostrel_base::MemoryManager* mm,
                                                           ostrel_model::AudioUnitMeta* unitMeta);
    ostrel_model::ModuleMeta* createCustomModuleMeta(ostrel_model::ModuleIoConfig* config,
                                                     ostrel_base::String* refStr) override;
    // The channel configurations the unit of `unitMeta` can run with, from a probe instance
    // opened and closed here (set-up threads): one list entry per layout, none when the unit
    // cannot be opened.
    static ostrel_base::ArrayList* buildIoConfigList(ostrel_base::MemoryManager* mm,
                                                     ostrel_model::AudioUnitMeta* unitMeta);
    // The unit's configurations, built once from auMeta and kept.
    ostrel_base::ArrayList* getIoConfigList() override;
    // A module as the catalogue holds one: the stream audit's default instance.
    static Object* createStoredDefault(ostrel_base::MemoryManager* mm);

    // The unit's MIDI messages for one event: at most `capacity` into `out`; their count. Notes
    // outside 0..127 give nothing; data values are kept inside 0..127.
    static uint32_t translateMidiEvent(const ostrel_event::MidiEvent* event, AuMidiMessage* out, uint32_t capacity);

    // --- fields ---
    void setAuMeta(ostrel_model::AudioUnitMeta* meta);
    ostrel_model::AudioUnitMeta* getAuMeta() const { return auMeta; }
    ostrel_plat::HostedUnit* getUnit() const { return unit; }
    uint32_t getInputChannelMode() const { return inputChannelMode; }
    void setInputChannelMode(uint32_t mode) { inputChannelMode = mode; }
    uint32_t getInputBusCount() const { return inputBusCount; }
    uint32_t getOutputBusCount() const { return outputBusCount; }
    int32_t getMaxInputChannels() const { return maxInputChannels; }
    int32_t getMaxOutputChannels() const { return maxOutputChannels; }
    uint32_t getPresetStateEnabled() const { return presetStateEnabled; }
    uint32_t getStaticPresetMode() const { return staticPresetMode; }
    // Notes sent to the unit and not yet ended.
    uint32_t heldNoteCount() const;
    uint64_t getNonFiniteCycles() const { return nonFiniteCycles; }
    // An instrument or generator (no input to pass on when bypassed).
    bool isInstrumentOrGenerator() const;
    // An effect with a unit that sits linked in its stack's audio chain.
    bool isChainLinkedEffect() const;
    bool isBlank();
    // Set once the post-set-up added the unit parameters to the definition; the dispatcher
    // takes it, registers the definition again and delivers it anew.
    bool takeMetaUpdated();
    uint32_t getUnitPresetChanged() const { return unitPresetChanged; }
    uint32_t getUnitParamsChanged() const { return unitParamsChanged; }

    // --- Object and lifecycle ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    using StandardModule::init;
    void initSelf() override;
    void deInit() override;
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void copyFrom(Module* other) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    // --- set-up ---
    void preProdSetup(ostrel_model::EngineContext* context) override;
    // Main thread: opens and starts the unit.
    void preProdUISetup() override;
    // Dispatcher: unit parameters into the definition (once per type), latency.
    void postPreProdSetup() override;
    void initProdData() override;
    // A new buffer size needs nothing of the unit; a new sample rate has the unit opened again
    // at that rate on the main thread (kReopenUnitEvent), while the module renders silence.
    void reinitializeBuffers(ostrel_model::EngineContext* context) override;
    // Main thread (the plug-in helper): opens and starts the unit a reopen request asks for.
    static void serveUnitReopen(void* request);
    // A request nobody can serve: the module is told it failed.
    static void refuseUnitReopen(void* request);
    // The module's reopen request while one is on its way or answered (tests serve it).
    void* pendingUnitReopen() const;
    double getLatency() override { return latency; }
    // A newly added instrument or generator takes its stack's MIDI and plays into its audio; a
    // newly added effect links itself into the stack's audio chain at its place (and is marked
    // chain-linked) and starts bypassed in every module preset but the current one.
    void autoConnect() override;
    // A chain-linked effect joins its neighbours before it is deleted or moved, and links
    // itself in again at its new place after a move.
    void willBeDeleted() override;
    void moduleWillMove() override;
    void moduleWasMoved() override;
    // The unit goes to the main thread to be closed (event 9016 to the dispatcher, which hands
    // it to the plug-in helper); the module has no unit afterwards.
    void postProdTeardown() override;
    static constexpr uint32_t kShutdownUnitEvent = 9016;

    // --- parameters: ids from 10000 are the unit's ---
    ostrel_model::ParamValue getParamById(uint32_t paramId) override;
    ostrel_model::ParamValue getParamByIdForPreset(uint32_t paramId, int32_t presetNum) override;
    // A unit parameter's value is the unit's, not a preset's (the two answers above).
    bool readsParamFromPreset(uint32_t paramId) const override { return paramId < kUnitParamBase; }
    float getFloatParam(uint32_t paramId) override;
    void setFloatParam(uint32_t paramId, float value) override;
    void setParamValue(uint32_t paramId, const ostrel_model::ParamValue& value) override;
    void setParamById(uint32_t paramId, uint32_t index, const ostrel_model::ParamValue& value, uint32_t notify,
                      uint64_t source, uint32_t flags) override;
    // Counts the unit parameter writes that reached the unit (tests read it).
    uint64_t getUnitParamWrites() const { return unitParamWrites; }

    // --- properties and events ---
    using StandardModule::setProperty;
    Object* getProperty(uint32_t propertyId, Object* args) override;
    void setProperty(uint32_t propertyId, Object* value, Object* args) override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;

    // --- what the unit tells (HostedUnitListener) ---
    // Someone other than this module set a unit parameter: the interface hears of it (9009).
    void unitParameterChanged(uint32_t id, float value) override;
    // A state was restored into the unit: unitPresetChanged, unless the module did it itself.
    void unitStateChanged() override;
    void setIgnoreNextPresetNotice() { ignoreNextPresetNotice = 1; }

    // --- the unit's presets (GenericAuModulePresets.cpp) ---
    // Each module preset (its "PresetTag") may have a unit state of its own in presetStateMap.
    // Everything that touches the unit goes to the plug-in helper on the main thread as an
    // AuPresetMessage through the hub; the render thread only posts and keeps rendering, and a
    // state applied reaches the unit between two cycles. Files are read and written on the
    // dispatcher's thread (loading, saving, the replies).
    static constexpr uint32_t kPropFactoryPresets = 1026;
    static constexpr uint32_t kPropUserPresetFile = 1033;
    static constexpr uint32_t kPropPresetName = 1034;
    static constexpr uint32_t kPropFactoryPreset = 1035;
    static constexpr uint32_t kPropExportPreset = 1036;
    // The module waits for a unit state to be applied on the main thread and renders nothing.
    static constexpr uint32_t kStateWaitingForUnit = 6;
    static constexpr int32_t kMaxPresetTag = 1000;

    void setCurrPreset(int32_t presetNum, uint32_t copy, ostrel_base::MemoryManager* mm) override;
    // A list of AuPresetMeta, one per factory preset in order; null when the unit has none.
    ostrel_base::ArrayList* getFactoryPresets();
    void setAuFactoryPreset(ostrel_model::AuPresetMeta* meta);
    void setAuUserPresetFromFile(ostrel_base::String* path);
    void exportAuUserPreset(ostrel_model::AuPresetMeta* meta);
    void setCurrAuPresetMeta(ostrel_model::AuPresetMeta* meta);
    // "maker-unit-name-stack-module-tag.aupreset", every part made safe for a file name.
    ostrel_base::String* presetFileName(ostrel_model::AuPresetMeta* meta, int32_t tag);
    ostrel_model::AuPresetMeta* createAuMetaForCurrentPreset();
    void setAuClassInfoViaMRL();
    void saveAllAuPresetsToMediaFolder(ostrel_event::FileMessage* message);
    void saveAuPresetToMediaFolderViaMRL(ostrel_event::FileMessage* message);
    void loadAuPresetsFromMediaFolder(const char* projectPath);
    int32_t firstFreePresetTag();
    ostrel_model::AuPresetMeta* presetMetaForTag(int32_t tag);
    ostrel_base::HashMap* getPresetStateMap() const { return presetStateMap; }
    void setPresetStateEnabled(uint32_t on) { presetStateEnabled = on; }
    void setStaticPresetMode(uint32_t mode) { staticPresetMode = mode; }
    uint32_t getHasCurrentPresetMeta() const { return hasCurrentPresetMeta; }

    // --- the editor window (GenericAuModuleEditor.cpp) ---
    static constexpr uint32_t kShowEditorEvent = 1702;
    static constexpr uint32_t kCloseEditorEvent = 1708;
    static constexpr uint32_t kInitEditWindow = 9011;
    static constexpr uint32_t kInitEditWindowDone = 9012;
    static constexpr uint32_t kShowEditWindow = 9001;
    static constexpr uint32_t kShowEditWindowDone = 9013;
    static constexpr uint32_t kShutdownUnitAndEditWindow = 9014;
    static constexpr uint32_t kCloseEditWindow = 9023;
    // Opens or raises the window; refused while a request is on its way (editBridgeBusy).
    void showEditWindow();
    void closeEditWindow();
    ostrel_base::Object* getEditBridge() const { return editBridge; }
    uint32_t getEditBridgeBusy() const { return editBridgeBusy; }

    // --- rendering (engine thread) ---
    void render(ostrel_model::RenderContext* context) override;
    void sendMidiEventToAu(const ostrel_event::MidiEvent* event, uint32_t sampleOffset);
    // All notes off on all 16 channels, after a note-off for every note still held.
    void panic();

protected:
    // Which unit the module hosts (main thread): by default the LV2 plug-in the dispatcher's
    // lookup gives for the reference string. False when there is none.
    virtual bool unitToOpen(std::string* key, UnitOpenFn* open);
    // After the unit was opened and started on the main thread.
    virtual void unitOpened() {}
    // The render thread, right after the unit's cycle began and before the cycle's MIDI: what a
    // subclass sends the unit at frame 0.
    virtual void unitCycleBegan(uint32_t frames) { (void)frames; }
    // --- for renders of their own (render thread) ---
    // Property 9009 published when the unit's parameters changed since the last cycle.
    void publishUnitParamsChanged();
    // Takes a unit opened again at a new rate; true when the unit can render this cycle.
    bool unitReadyFor(ostrel_model::RenderContext* context);
    // A note-on or note-off the unit hears, counted for the panic.
    void noteHeard(const ostrel_event::MidiEvent* event);
    void clearUnitPresetChanged() { unitPresetChanged = 0; }
    int32_t presetTagNow() { return currentPresetTag(); }

private:
    void initOwnFields();
    // --- presets (GenericAuModulePresets.cpp) ---
    bool handlePresetEvent(ostrel_base::Event* event);
    bool handleEditorEvent(ostrel_base::Event* event);
    // Teardown: the window goes with a 9014 (the unit itself goes by 9016).
    void teardownEditWindow();
    void presetReply(ostrel_event::AuPresetMessage* message);
    void fileWillBeSaved(ostrel_event::FileMessage* message);
    void fileWasSaved(ostrel_event::FileMessage* message);
    int32_t currentPresetTag();
    void storePresetMeta(int32_t tag, ostrel_model::AuPresetMeta* meta);
    // A request for the helper (through the hub) with `meta` and the unit; null outside a domain.
    ostrel_event::AuPresetMessage* presetRequest(uint32_t type, ostrel_model::AuPresetMeta* meta);
    void postToHub(ostrel_base::Event* event);
    // The file of `meta` in the "AUPresets" folder of the project at `projectPath`.
    std::string presetTargetPath(const char* projectPath, ostrel_model::AuPresetMeta* meta);
    void setUnitParam(uint32_t unitId, float value);
    bool readUnitParam(uint32_t unitId, float* value);
    void setupAuParams(ostrel_model::ModuleMeta* meta);
    void readBusChannelProps();
    void trackNote(const ostrel_event::MidiEvent* event);
    // Bypassed: the unit gets no audio, no MIDI and no render. Notes it still holds are ended
    // once, in one render on silent input, the first cycle it can take them.
    void renderBypassed(ostrel_model::RenderContext* context, uint32_t frames);
    // The unit's render of the cycle, with the NaN report and the unit's log lines.
    void runUnit(uint32_t frames);
    // Takes the unit's reported latency (seconds): held to 0 .. 10 s, logged (a warning when
    // held) and published as property 1105 at the next cycle. Set-up threads and the render
    // thread, once per change; the log goes through the domain's ring.
    void takeLatency(double reported);
    void feedInputs(ostrel_model::RenderContext* context, uint32_t frames);
    void writeOutputs(ostrel_model::RenderContext* context, uint32_t frames);
    void silenceOutputs(ostrel_model::RenderContext* context, uint32_t fromPort);
    void bypassOutputs(ostrel_model::RenderContext* context, uint32_t frames);
    void sendTimeIfChanged(ostrel_model::RenderContext* context, uint32_t frames);
    // Takes `fresh` (null for none) as the unit, with what the cycle asks of it every time.
    void attachUnit(ostrel_plat::HostedUnit* fresh);
    void closeUnit();
    // A message from this module to the dispatcher carrying `pointer`; null outside a domain.
    ostrel_base::Event* hubMessage(uint32_t type, void* pointer);
    void sendUnitToMainThread(ostrel_plat::HostedUnit* old);
    bool takeReopenedUnit(ostrel_model::RenderContext* context);

    ostrel_model::AudioUnitMeta* auMeta = nullptr;
    ostrel_base::HashMap* presetStateMap = nullptr;
    Object* staticPresetMeta = nullptr;
    // The latency in seconds as the unit last reported it, and as the module holds it (0 .. 10 s).
    double reportedLatency = 0.0;
    double latency = 0.0;
    uint32_t latencyUnpublished = 0;
    ostrel_plat::HostedUnit* unit = nullptr;
    // The unit's sample rate (0 without one) and whether it takes time positions and MIDI,
    // read when it is attached.
    double unitRate = 0.0;
    bool unitTakesTime = false;
    bool unitTakesMidi = false;
    uint32_t presetStateEnabled = 1;
    uint32_t staticPresetMode = 1;
    uint32_t unitParamsChanged = 0;
    uint32_t notifyUnitParamsChanged = 0;
    uint32_t firstPresetPending = 0;
    uint32_t unitPresetChanged = 0;
    uint32_t ignoreNextPresetNotice = 0;
    uint32_t hasCurrentPresetMeta = 0;
    // The tags whose state a preset switch sent the helper to capture and that have not come
    // back yet. A preset entered while its own capture is out waits for it (applyOnCapture):
    // applied at once, it would bring back the state it had before the hand's last changes.
    std::array<int32_t, 8> capturesOut{};
    uint32_t capturesOutCount = 0;
    int32_t applyOnCapture = -1;
    bool captureOut(int32_t tag) const;
    void postPresetApply(ostrel_model::AuPresetMeta* entering);
    void switchCaptureCameBack(int32_t tag);
    ostrel_base::Object* editBridge = nullptr;
    uint32_t editBridgeBusy = 0;
    uint32_t metaUpdated = 0;
    ostrel_base::ArrayList* ioConfigList = nullptr;
    AuUnitReopen* reopen = nullptr;
    uint32_t inputChannelMode = 0;
    uint32_t inputBusCount = 0;
    uint32_t outputBusCount = 1;
    int32_t maxInputChannels = 0;
    int32_t maxOutputChannels = 0;
    uint32_t unitWarned = 0;
    // Set on the main thread when the unit could not be opened; told to the user by the
    // dispatcher's post-set-up (the main thread must not post into the dispatcher's domain).
    uint32_t warningPending = 0;
    char warningText[256] = {};
    // The unit's reference string, kept with the unit description (set-up threads read it
    // without allocating).
    char refText[64] = {};
    // Held notes by channel and note, counted (a key may be struck twice before it is let go).
    uint8_t heldNotes[16][128] = {};
    // The musical time last handed to the unit.
    bool timeSent = false;
    bool lastPlaying = false;
    float lastTempo = 0.0f;
    double nextBeat = 0.0;
    uint64_t nonFiniteCycles = 0;
    double lastNonFiniteLog = -1.0e30;
    double renderedSeconds = 0.0;
    uint64_t unitParamWrites = 0;
};

} // namespace ostrel_module
