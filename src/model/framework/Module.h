#pragma once
// The abstract base of every module. Between the model object and the standard module it
// adds the link to the group that holds the module, the module's I/O configuration (the bus
// layout a module created with a custom configuration was given), the module number, the
// helpers that build and parse the type identifiers of such modules ("<base>:<number>"), and
// the whole module protocol: every operation by which groups, the engine, the patchbay, the
// control-surface managers and the interface talk to a module. Operations the standard
// module implements are pure here; hooks have the neutral default every module type
// inherits unless it overrides it.
//
// Threads: a module belongs to the domain of its group and only that domain's thread touches
// it (the dispatcher's thread too, while the engine holds its model lock for an offline
// command); it takes no lock. The olh_ operations run in the engine's offline domain. The
// render hooks run on the engine's render thread and must not allocate from the general heap,
// lock or log through standard I/O; the defaults here do none of that.

#include "base/ParamValue.h"
#include "model/framework/CadmoModelObject.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
class Domain;
class Event;
class HashMap;
class MemoryManager;
class ParamValueArray;
class RandomNumber;
class String;
}

namespace ostrel_event {
class MidiEvent;
class OscEvent;
}

namespace ostrel_node {
class SynthNode;
}

namespace ostrel_model {

class EngineContext;
class GridRemote;
class MediaBuffer;
class ModuleGroup;
class ModuleIoConfig;
class ModuleMeta;
class ModuleRemoteInfo;
class Port;
class RemoteManager;
class RenderContext;

using ostrel_base::ParamValue;

class Module : public CadmoModelObject {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mod ");
    static constexpr const char* kClassName = "Module";

    // Modules are entities of this type; the fourth part of the id is the module number.
    static constexpr uint16_t kEntityType = 2;
    // Bytes of the module's own segment: the header and the I/O configuration reference.
    static constexpr uint32_t kSegmentSize = 8 + 4;
    // The separator between a base type identifier and the module number.
    static constexpr const char* kCustomRefSeparator = ":";
    // getRefStrModId's answer for an identifier that names no module.
    static constexpr int32_t kNoModId = -1;
    // Pad-grid defaults: the unlit pad of the classic colour set, and the 8 x 8 grid whose
    // rows are 8 cells apart.
    static constexpr uint32_t kUnlitPadColor = 12;
    static constexpr uint32_t kGridRowStride = 8;
    static constexpr uint32_t kGridRows = 8;

    // Accepts every module class; anything else prints "Module: illegal cast!".
    static Module* cast(Object* o);

    // --- type identifiers of modules with a custom I/O configuration ---
    // A new String: `refStr`, ":" and `modId` in decimal. Null without a base identifier.
    static ostrel_base::String* makeCustomRefStr(ostrel_base::MemoryManager* mm, ostrel_base::String* refStr,
                                                 int32_t modId);
    // True when the identifier contains ":".
    static bool isCustomRefStr(ostrel_base::String* refStr);
    // A new String (from the identifier's memory manager) with the text before the first
    // ":"; null when there is none.
    static ostrel_base::String* getBaseRefStr(ostrel_base::String* refStr);
    // The decimal number right after the first ":"; kNoModId when there is no ":" or no
    // number follows it.
    static int32_t getRefStrModId(ostrel_base::String* refStr);

    // --- initialisation ---
    // Registers the module in its domain as an entity of type 2 under `scope` (negative: the
    // domain's current scope); the domain gives it the next free module number.
    void initInScope(int32_t scope);
    // Every init path (creation, stream reading): the model object's defaults, then no group
    // and no I/O configuration.
    using CadmoModelObject::init;
    void init(uint32_t autorelease) override;

    // --- non-virtual operations ---
    // The module number: the fourth part of the entity id.
    uint16_t getModId() const { return getEntityId().id; }
    void setPatchbay(Object* patchbay) { CadmoModelObject::setPatchbay(patchbay); }
    // The module's own patchbay when it has one; else, in a group, the patchbay the group
    // answers (its session's or its own); else null.
    Object* getPatchbay() const;
    // The group link is not retained: the group sets it when it takes the module in and
    // clears it when it lets the module go.
    // The group decides the patchbay an unconnected input reads silence from.
    void setGroup(ModuleGroup* value);
    ModuleGroup* getGroup() const { return group; }
    // Marks the session of the module's group changed; nothing outside a group or session.
    void setSessionChanged();

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;
    // Stream form: the model object's segments, then one segment holding the reference to the
    // I/O configuration, which is written before the module. A reference to anything but an
    // I/O configuration is dropped with a log line.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return CadmoModelObject::streamSize() + Module::localStreamSize(); }
    uint32_t totalStreamSize() override;

    // ===== the module protocol, in slot order =====

    // 1. Takes the other module's I/O configuration (the same object, retained).
    virtual void copyFrom(Module* other);

    // 2. Definition access.
    virtual void setModuleMeta(ModuleMeta* meta) = 0;
    // The effective definition: the custom one when set, else the base one.
    virtual ModuleMeta* getModuleMeta() = 0;
    virtual ModuleMeta* getBaseModuleMeta() = 0;
    virtual ModuleMeta* getCustomModuleMeta() = 0;
    virtual void setCustomModuleMeta(ModuleMeta* meta) = 0;

    // 3. A definition whose ports follow the configuration, registered under `refStr`; only
    // hosted plug-in modules make one, so the default answers null.
    virtual ModuleMeta* createCustomModuleMeta(ModuleIoConfig* config, ostrel_base::String* refStr);

    // 4. Type queries, all 0 here. A group takes its first sequencer as its preset-boundary
    // reference; the performance controller its first performance module.
    virtual uint32_t isSequencer();
    virtual uint32_t isNoteSequencer();
    virtual uint32_t isPerformanceModule();
    // 1 for a module a performance controller takes as its current one when it selects the
    // module's group (the first answering 1 wins); 0 here.
    virtual uint32_t isPreferredRemoteModule();

    // 5. Production set-up.
    virtual void preProdSetup(EngineContext* context) = 0;
    virtual void prodSetupHook() = 0;
    virtual void preProdUISetup() = 0;
    virtual void postPreProdSetup() = 0;

    // 6. The module's processing delay in seconds (what a plug-in module publishes as its
    //    latency property), summed by the group, in milliseconds, for its track delay.
    virtual double getLatency();

    // 7.
    virtual void reinitializeBuffers(EngineContext* context) = 0;
    virtual uint32_t hasUiSetup() = 0;
    virtual void postProdTeardown() = 0;

    // 8. For a module the group shuts down without deleting: its connections go and its
    // production flag is cleared.
    virtual void shutdown();
    // 9. For a module about to be deleted: the production flag is cleared.
    virtual void willBeDeleted();

    // 10.
    virtual ostrel_base::ArrayList* getAllModRefStr() = 0;
    virtual void initProdData() = 0;
    virtual void olh_setupForRendering(ostrel_base::Domain* domain, ostrel_base::ArrayList* messageList,
                                       const ostrel_base::EntityId& uiEntityId, EngineContext* context,
                                       int32_t presetNum, int32_t presetCount, int32_t moduleIndex,
                                       uint32_t reserved, uint32_t forceConnect,
                                       ostrel_base::ArrayList* extraEvents) = 0;
    virtual void olh_buildAllUiUpdateMessages(ostrel_base::MemoryManager* mm, ostrel_base::ArrayList* messageList,
                                              const ostrel_base::EntityId& uiEntityId) = 0;
    virtual void deInitProductionData() = 0;
    virtual EngineContext* getEngineContextVirtual() = 0;

    // 11. Told of every module deleted from the session; a module that follows another one
    // (a modulation target) lets go of it here.
    virtual void moduleWasDeleted(Module* deleted);

    // 12. Empty hooks no module type overrides.
    virtual void reservedHook1();
    virtual void reservedHook2();
    virtual void reservedHook3();

    // 13. Remote-page queries.
    virtual void getPageAndSection(RemoteManager* manager, int32_t* page, int32_t* section) = 0;
    virtual ostrel_base::String* getKnobPageInfo(RemoteManager* manager, uint32_t* sectioned, int32_t* section) = 0;
    virtual ostrel_base::String* getParamInfoForRemoteKnob(RemoteManager* manager, uint32_t knob, uint32_t* paramId,
                                                           uint32_t* index, uint32_t* valueKind) = 0;
    virtual ostrel_base::String* getParamInfoForRemoteButton(RemoteManager* manager, uint32_t button,
                                                             uint32_t* paramId, uint32_t* index,
                                                             uint32_t* valueKind) = 0;

    // 14. Control-surface hooks, called by the pad-grid, knob and performance controller
    // managers and overridden by the sequencer and instrument types. Colour outputs of the
    // gr_ hooks take the calling manager's unlit colour, those of the lpad hooks the fixed
    // code 12. Hooks whose role their callers give carry their slot number in the name.
    virtual void updateRemotesForValue(int32_t value);
    virtual uint32_t gridCapability(GridRemote* manager);
    virtual void gr_addSlaveLinkage(GridRemote* manager, Object* first, Object* second);
    virtual ostrel_base::ArrayList* gr_getSlaveLinkages(GridRemote* manager);
    virtual void gr_RackNavAway(GridRemote* manager);
    virtual void gr_RackNavTo(GridRemote* manager);
    virtual void gr_HandleRemoteMidiEvent(GridRemote* manager, ostrel_event::MidiEvent* event);
    virtual uint32_t gr_AcceptsRemoteMidi(GridRemote* manager);
    virtual uint32_t hasGridPages(GridRemote* manager);
    // Fills the pad colours of the page shown, 8 a row (row-major, row 0 at the top).
    virtual void gr_UpdateFullGrid(GridRemote* manager, uint32_t* colours, uint32_t columns, uint32_t rows);
    virtual void gr_UpdateFullGrid_EditMenu(GridRemote* manager, uint32_t* colours, uint32_t columns,
                                            uint32_t rows);
    // The grid edit menu: 1 when the module has one (the sequencers); `openEditMenu` shows it
    // on remote page `page` and answers 1; a press on it while shown. All 0 here.
    virtual uint32_t supportsEditMenu(GridRemote* manager);
    virtual uint32_t openEditMenu(GridRemote* manager, uint32_t page);
    virtual uint32_t handleEditMenuGridButton(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                              uint32_t* colour, uint32_t* style);
    virtual void getPageButtonColors(GridRemote* manager, uint32_t* colours, uint32_t count);
    virtual uint32_t gr_GetPartColors(GridRemote* manager, uint32_t* first, uint32_t* second);
    virtual uint32_t getSectionButtonColors(GridRemote* manager, uint32_t* first, uint32_t* second);
    virtual uint32_t incrPart(GridRemote* manager, uint32_t* first, uint32_t* second);
    virtual uint32_t decrPart(GridRemote* manager, uint32_t* first, uint32_t* second);
    virtual int32_t getSection(GridRemote* manager);
    virtual uint32_t incrSection(GridRemote* manager, uint32_t* first, uint32_t* second);
    virtual uint32_t decrSection(GridRemote* manager, uint32_t* first, uint32_t* second);
    virtual uint32_t gridHook20(GridRemote* manager, uint32_t* colour);
    virtual uint32_t gr_HandleGridPress(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                        uint32_t* colour, uint32_t* style);
    // Forwards to gr_HandleGridPress with the same arguments.
    virtual uint32_t gr_HandleGridButton(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                         uint32_t* colour, uint32_t* style);
    // A press from a velocity-sensitive pad (velocity 0..1). Forwards to gr_HandleGridButton
    // without the velocity; a module that plays the pads (the on-screen keyboard) takes it.
    virtual uint32_t gr_HandleGridButtonWithVelocity(GridRemote* manager, float velocity, uint32_t row,
                                                     uint32_t column, uint32_t pressed, uint32_t* colour,
                                                     uint32_t* style);
    virtual uint32_t handleSceneBtn(GridRemote* manager, uint32_t index, uint32_t pressed, uint32_t* colour,
                                    uint32_t* style);
    // A rack-edit encoder of the controller turned (three values as the controller sends
    // them). Nothing here.
    virtual void gr_HandleGridEncoder(GridRemote* manager, uint32_t first, uint32_t second, uint32_t third);
    // A column control (fader or encoder) of the controller moved: `value` 0 to 127, or, with
    // `relative`, an increment (below 65 up, else down).
    virtual void gr_HandleColumnControl(GridRemote* manager, uint32_t column, uint32_t value, uint32_t relative);
    // 1: the manager times held pads of this module for fine adjust.
    virtual uint32_t gr_UsesFineAdjust(GridRemote* manager);
    // 1: fine adjust may turn on now (asked when a pad was held long enough).
    virtual uint32_t gr_FineAdjustAvailable(GridRemote* manager);
    virtual uint32_t gridHook27(GridRemote* manager);
    virtual uint32_t gridHook28(GridRemote* manager);
    // A sequencer's current step moved from `lastStep` to `step`: the pad grid redraws the
    // two columns. Empty here; the sequencers' pad-grid pages draw.
    virtual void gr_UpdateNewStep(GridRemote* manager, int32_t lastStep, int32_t step);
    virtual ostrel_base::String* gr_getModeName(GridRemote* manager);
    virtual uint32_t gridHook31(GridRemote* manager);
    virtual void lpadRackNavAway(GridRemote* manager);
    virtual void lpadRackNavTo(GridRemote* manager);
    virtual uint32_t lpadHook34(GridRemote* manager);
    // Cell r * 8 + c of every row below `rows` and column below `columns` := 12 (at most
    // 8 x 8: a column past the eighth would run into the next row).
    virtual void lpadHook35(uint32_t* cells, uint32_t rows, uint32_t columns);
    virtual void lpadHook36(uint32_t* colours, uint32_t count);
    virtual void lpadHook37(GridRemote* manager);
    virtual void lpadHook38(GridRemote* manager);
    virtual uint32_t lpadIncrPart(uint32_t* first, uint32_t* second);
    virtual uint32_t lpadDecrPart(uint32_t* first, uint32_t* second);
    virtual uint32_t lpadIncrSection(uint32_t* first, uint32_t* second);
    virtual uint32_t lpadDecrSection(uint32_t* first, uint32_t* second);
    virtual void lpadHook43(uint32_t* colour);
    virtual uint32_t lpadHook44(GridRemote* manager);
    virtual uint32_t lpadHook45(GridRemote* manager);
    virtual void lpadHook46(GridRemote* manager);

    // 15. Parameter access. Every write with effect goes through setParamById.
    virtual ParamValue getParamById(uint32_t paramId) = 0;
    virtual void setIntParam(uint32_t paramId, int32_t value) = 0;
    virtual void setIndexedIntParam(uint32_t paramId, uint32_t index, int32_t value) = 0;
    virtual void setFloatParam(uint32_t paramId, float value) = 0;
    virtual void setIndexedFloatParam(uint32_t paramId, uint32_t index, float value) = 0;
    // values[i] into index indexes[i] of parameter `paramId`, in order, each as
    // setIndexedFloatParam writes it (a meter's levels, one per channel). Here one call each.
    virtual void setIndexedFloatParams(uint32_t paramId, const uint32_t* indexes, const float* values,
                                       uint32_t count);
    virtual ParamValue getIndexedParamById(uint32_t paramId, uint32_t index) = 0;
    virtual void setParamValue(uint32_t paramId, const ParamValue& value) = 0;
    virtual void setIndexedParamValue(uint32_t paramId, uint32_t index, const ParamValue& value) = 0;
    virtual void setParamById(uint32_t paramId, uint32_t index, const ParamValue& value, uint32_t notify,
                              uint64_t source, uint32_t flags) = 0;
    virtual void setIndexedParamWithFlags(uint32_t paramId, uint32_t index, const ParamValue& value,
                                          uint32_t notify, uint64_t source) = 0;
    virtual ParamValue randomParamValue(uint32_t paramId, uint32_t index, ostrel_base::RandomNumber* generator) = 0;
    virtual int32_t getIntParam(uint32_t paramId) = 0;
    virtual int32_t getIndexedIntParam(uint32_t paramId, uint32_t index) = 0;
    virtual float getFloatParam(uint32_t paramId) = 0;
    virtual float getIndexedFloatParam(uint32_t paramId, uint32_t index) = 0;
    virtual void addPortRefParam(uint32_t paramId, const ParamValue& portRef) = 0;
    virtual void disconnectPortRef(uint32_t paramId, const ParamValue& portRef) = 0;
    virtual ostrel_base::ParamValueArray* getParamValueArray(uint32_t paramId) = 0;
    virtual void disconnectAllPortRefs(uint32_t paramId) = 0;
    virtual void clearPortRefsForAllPresets() = 0;
    virtual uint32_t getPortParamId(Port* port) = 0;
    virtual void reservedPortHook() = 0;
    virtual void portWasConnected(Port* ownPort, Port* otherPort) = 0;
    virtual void portWasDisconnected(Port* ownPort, Port* otherPort) = 0;

    // 16. Before a parameter with the pre-change flag changes.
    virtual void paramWillBeSet(uint32_t paramId, uint32_t index, const ParamValue& value);
    // 17. After a parameter changed: module types update their nodes and state here.
    virtual void paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue,
                             const ParamValue& newValue);
    // 18. The note sequencer follows its sequence length here.
    virtual void seqSizeChanged(int32_t oldSize, int32_t newSize);

    // 19. Change publication.
    virtual uint32_t getNumParams() = 0;
    virtual void setAllParamsChanged() = 0;
    virtual void queueParamChange(uint32_t paramId, uint32_t index, const ParamValue& value, uint64_t source) = 0;
    virtual void olh_addAllPropertiesForUi(ostrel_base::Domain* offlineDomain, const ostrel_base::EntityId& target,
                                           ostrel_base::ArrayList* list) = 0;
    virtual float normalizedToParamValue(uint32_t paramId, uint32_t index, float normalized) = 0;
    virtual void olh_getRtaReport(ostrel_base::Domain* offlineDomain, ostrel_base::ArrayList* list) = 0;
    virtual void handleOscAssn(uint32_t paramId, uint32_t index, float value) = 0;

    // 20. Empty hooks with one argument; the group forwards to them but nothing calls those.
    virtual void reservedHook4(int32_t value);
    virtual void reservedHook5(int32_t value);

    // 21. A new String "ModId<number>\n" (the key ends with a line feed): the key under which
    // a plug-in host keeps the module's extra data.
    virtual ostrel_base::String* createExtraDataKey();

    // 22. Appends the parameters the module exposes to a plug-in host; none by default.
    virtual void addAuParams(ostrel_base::ArrayList* paramList);

    // 23. Run by the dispatcher after it renumbered a pasted or duplicated module.
    virtual void didRenewEids();

    // 24. A fresh module number in `scope`, the old and new ids recorded in `entityMap`
    // (EntityRef to EntityRef) for remapEids of the modules concerned.
    virtual void renewEid(int32_t scope, ostrel_base::HashMap* entityMap);
    // 25. Lets stored port references follow renumbered modules; nothing to remap here.
    virtual void remapEids(ostrel_base::Domain* domain, int32_t scope, ostrel_base::HashMap* entityMap);

    // 26. Voice callbacks of the sampler module types.
    virtual void prepareNote(ostrel_node::SynthNode* voice, ostrel_event::MidiEvent* noteEvent);
    virtual void noteOffVoice(ostrel_node::SynthNode* voice, ostrel_event::MidiEvent* noteEvent);
    virtual void voiceReleased(ostrel_node::SynthNode* voice, int32_t a, int32_t b, int32_t c, int32_t d);

    // 27. Port access.
    virtual Port* getPort(uint32_t mediaType, uint32_t direction, uint32_t index) = 0;
    virtual MediaBuffer* getPortBuffer(RenderContext* context, uint32_t mediaType, uint32_t direction,
                                       uint32_t index) = 0;
    virtual void setPortBufferWindows(RenderContext* context) = 0;
    virtual void afterPortBufferWindows(RenderContext* context) = 0;

    // 28. Wires the module's ports inside its group; module types override it.
    virtual void autoConnect();
    // 29. Port searches by sub-type; a module without ports finds none.
    virtual Port* findConnectedPortBySubType(Port* otherPort, uint32_t subType);
    virtual Port* findPortBySubType(uint32_t mediaType, uint32_t subType, uint32_t direction, uint32_t stop);

    // 30. New presets after the module was given a custom definition.
    virtual void recreatePresets();

    // 31. Presets.
    virtual void releaseAllPresets() = 0;
    virtual void createAuxPresets() = 0;
    virtual ostrel_base::String* getRefStr() = 0;
    virtual void setRefStr(ostrel_base::String* refStr) = 0;
    virtual void learnMidiAssignForParam(ostrel_event::MidiEvent* event, uint32_t paramId, uint32_t index) = 0;
    virtual void learnOscAssignForParam(ostrel_event::OscEvent* event, uint32_t paramId, uint32_t index) = 0;
    virtual void copyPortRefsToAllPresets() = 0;
    virtual void ensurePresetCount(uint32_t count) = 0;
    virtual void snapshotPreset(int32_t newNum) = 0;
    virtual void snapshotPresetAndSelect(int32_t newNum) = 0;
    virtual void selectPreset(int32_t presetNum) = 0;
    virtual void setCurrPresetInOwnPool(int32_t presetNum, uint32_t copy) = 0;
    virtual void setCurrPreset(int32_t presetNum, uint32_t copy, ostrel_base::MemoryManager* mm) = 0;
    virtual void setCurrPresetNum(int32_t presetNum) = 0;
    virtual void deletePreset(int32_t presetNum) = 0;
    virtual void movePreset(int32_t from, int32_t to) = 0;

    // 32. Around a preset switch.
    virtual void presetWillBeSet(int32_t presetNum);
    virtual void presetWasSet(int32_t presetNum);

    // 33.
    virtual void resetPreset(int32_t presetNum) = 0;
    virtual void resetAllPresets() = 0;
    virtual void reset() = 0;
    // A clock module moves its position to `beat`; every other module ignores it.
    virtual void locateToBeat(double beat);
    virtual void refreshPortRefParams() = 0;
    virtual void connectPortRefParam(uint32_t paramId) = 0;
    virtual void removeAllConnections() = 0;
    virtual void portRefParamConnected(uint32_t paramId) = 0;
    virtual void setModuleWord64(uint64_t word) = 0;
    virtual uint64_t getModuleWord64() = 0;
    virtual void addFrameEvent(ostrel_base::Event* event, uint32_t frame) = 0;
    virtual int32_t dispatchFrameEvents(uint32_t frame) = 0;
    virtual int32_t handleFrameEvent(ostrel_base::Event* event) = 0;
    virtual void setNeedsConn(uint32_t flag) = 0;
    virtual uint32_t getNeedsConn() = 0;
    virtual uint32_t forceAutoconnect() = 0;
    virtual void moduleWillMove() = 0;
    virtual void moduleWasMoved() = 0;
    virtual uint32_t getModuleWord() = 0;
    virtual void setModuleWord(uint32_t word) = 0;
    virtual void setParamFromNormalized(uint32_t paramId, uint32_t index, float value) = 0;
    virtual void setRemoteManagerActive(RemoteManager* manager, uint32_t active) = 0;
    // MIDI from a control surface, handed on by the manager that has this module selected:
    // `events` is the list of MidiEvents the surface's dispatch forwarded. Module types that
    // take surface MIDI directly override it; the others ignore it.
    virtual void handleWrappedMidiEvent(RemoteManager* manager, ostrel_base::Object* events)
    {
        (void)manager;
        (void)events;
    }
    virtual ModuleRemoteInfo* getModuleRemoteInfo(RemoteManager* manager) = 0;
    virtual void selectPage(RemoteManager* manager, uint32_t autoScale, float value) = 0;
    virtual void selectPrevPage(RemoteManager* manager) = 0;
    virtual void selectNextPage(RemoteManager* manager) = 0;
    virtual void selectSection(RemoteManager* manager, uint32_t autoScale, float value) = 0;
    virtual void selectPrevSection(RemoteManager* manager) = 0;
    virtual void selectNextSection(RemoteManager* manager) = 0;
    virtual void setParamForRemote(RemoteManager* manager, uint32_t knob, uint32_t valueKind, float value) = 0;
    virtual void setButtonParamForRemote(RemoteManager* manager, uint32_t button, int32_t value) = 0;
    virtual float getRemoteValue(uint32_t paramId, uint32_t index, const ParamValue& value) = 0;

    // 34. The I/O configurations the module can run with; only hosted plug-in modules have
    // a list, so the default answers null.
    virtual ostrel_base::ArrayList* getIoConfigList();
    // 35. Retains the new configuration and releases the old one.
    virtual void setIoConfig(ModuleIoConfig* config);
    virtual ModuleIoConfig* getIoConfig();

    // 36. Clock hooks of the groove clock and sequencer types; the group forwards to them but
    // nothing calls those.
    virtual void clockHookWithBeat(double beat);
    virtual void clockHook();

    // 37. Rendering.
    virtual void setEngineContext(EngineContext* context) = 0;
    virtual void preRender(RenderContext* context) = 0;
    virtual void render(RenderContext* context) = 0;
    virtual void postRender(RenderContext* context) = 0;
    virtual void sendPendingParamChanges() = 0;
    virtual void didAutoConnect(uint32_t connected) = 0;
    virtual void setTrackEnabled(uint32_t enabled) = 0;

protected:
    Module() = default;

private:
    // The manager's unlit colour; the classic one when no manager is given.
    static uint32_t unlitColorOf(GridRemote* manager);
    static uint32_t setBoth(uint32_t* first, uint32_t* second, uint32_t colour);

    ModuleIoConfig* ioConfig = nullptr;
    ModuleGroup* group = nullptr;
};

} // namespace ostrel_model
