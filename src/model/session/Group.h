#pragma once
// A stack: the ordered modules that render together, framed by one stack-input module
// (GroupIn) and one stack-output module (GroupOut), with the group presets and their
// playlist and assignments, a timeline, and the recording and render state. A group belongs
// to a session, or stands alone while it is built, imported or exported.
//
// One class, one file per concern (named in the sections below): structure, module list and
// streaming (Group.cpp, GroupModules.cpp, GroupStream.cpp, GroupSetup.cpp), presets, playlist
// and assignments (GroupPresets*.cpp), rendering, recording, clips and track delay
// (GroupRender*.cpp, GroupRecording.cpp, GroupAuParams.cpp), remote records and the groove
// (GroupRemote.cpp), event handling (GroupEvents.cpp) and export (GroupExport.cpp).
//
// Threads: an entity of the engine domain; every operation runs on that domain's thread (or
// on the dispatcher's before the group is handed to the engine). render and what it calls
// run on the render thread: no general-heap allocation, no blocking, no printing.

#include "model/framework/CadmoModelObject.h"
#include "model/framework/ModuleGroup.h"
#include "model/session/GroupIn.h"
#include "model/session/GroupOut.h"
#include "model/session/TimelineOwner.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
class HashMap;
class Integer;
class String;
} // namespace ostrel_base

namespace ostrel_model {

class EngineContext;
class GrooveMapper;
class Module;
class Port;
class PresetDetail;
class RenderContext;
class Timeline;

class Group : public CadmoModelObject,
              public ModuleGroup,
              public TimelineOwner,
              public ostrel_module::GroupInHost,
              public ostrel_module::GroupOutHost {
public:
    static constexpr uint32_t kTypeCode = 0x67727020u; // "grp "
    static constexpr const char* kClassName = "Group";
    static constexpr const char* kShortName = "Grp";
    // Entity type of every group's id.
    static constexpr uint16_t kEntityType = 3;
    // Bytes of the group's own segment: the header and 21 four-byte items (84 bytes of
    // items). Reporting less than is written would mis-frame every object after the group.
    static constexpr uint32_t kSegmentSize = 8 + 84;

    // groupType values.
    static constexpr int32_t kClockGroup = 1;
    static constexpr int32_t kStandardGroup = 2;
    static constexpr int32_t kAuxGroup1 = 3;
    static constexpr int32_t kAuxGroup2 = 4;

    static Group* cast(Object* o) { return ostrel_base::objectCast<Group>(o); }

    // ===== structure, module list and streaming (Group.cpp, GroupModules.cpp, GroupStream.cpp,
    // GroupSetup.cpp) =====
    // --- sizes, property ids, event codes ---
    static constexpr uint32_t kModuleCapacity = 16;
    static constexpr uint32_t kPresetCapacity = 16;
    static constexpr uint32_t kRemoteInfoCapacity = 8;
    static constexpr uint32_t kAssnMapBuckets = 65;
    static constexpr uint32_t kAuParamCapacity = 16;
    static constexpr uint32_t kAddMsgListCapacity = 64;
    // A module class no longer built; a file holding one loses it on reading.
    static constexpr uint32_t kDroppedModuleTypeCode = 0x70707473u; // "ppts"
    static constexpr uint32_t kGroupInTypeCode = ostrel_base::fourCC("gin ");
    static constexpr uint32_t kGroupOutTypeCode = ostrel_base::fourCC("gout");
    static constexpr int32_t kSearchUp = 1;
    static constexpr int32_t kSearchDown = 2;
    // The audio output reference: its changes are relayed to every module.
    static constexpr uint32_t kRelayedPortRefParam = 193;
    static constexpr uint32_t kPropPresetList = 2001;
    static constexpr uint32_t kPropGroupInEid = 2002;
    static constexpr uint32_t kPropGroupOutEid = 2003;
    static constexpr uint32_t kPropCurrPreset = 2004;
    static constexpr uint32_t kPropPresetDetail = 2005;
    static constexpr uint32_t kPropGroupType = 2006;
    static constexpr uint32_t kPropNextPreset = 2007;
    static constexpr uint32_t kPropIsFirstGroup = 2008;
    static constexpr uint32_t kPropTrackEdits = 2009;
    static constexpr uint32_t kPropBypass = 2010;
    static constexpr uint32_t kPropResetOnPresetChange = 2012;
    static constexpr uint32_t kPropModuleAdded = 2013;
    static constexpr uint32_t kPropModuleMoved = 2014;
    static constexpr uint32_t kPropModuleRemoved = 2015;
    static constexpr uint32_t kPropMixerParam = 2016;
    static constexpr uint32_t kPropAudioRecEnable = 2019;
    static constexpr uint32_t kPropMidiRecEnable = 2020;
    static constexpr uint32_t kPropSyncMode = 2021;
    static constexpr uint32_t kPropPlayCount = 2022;
    static constexpr uint32_t kPropPlaylistTotal = 2023;
    static constexpr uint32_t kPropLoopFlags = 2024;
    static constexpr uint32_t kPropLoopCount = 2025;
    static constexpr uint32_t kPropAuWindowWidth = 2026;
    static constexpr uint32_t kPropAuWindowHeight = 2027;
    static constexpr uint32_t kPropAssignType = 2028;
    static constexpr uint32_t kPropAssignBase = 2029;
    static constexpr uint32_t kPropAssignChannel = 2030;
    static constexpr uint32_t kPropAutoAssign = 2032;
    static constexpr uint32_t kPropPlayState = 2033;
    static constexpr uint32_t kPropNoEffect = 2034;
    static constexpr uint32_t kPropExitLoopRequest = 2035;
    static constexpr uint32_t kPropExitLoop = 2036;
    static constexpr uint32_t kGroupEnableTrack = 2037;
    static constexpr uint32_t kPropArrangeMode = 3302;
    static constexpr uint32_t kPropGroove = 3303;
    static constexpr uint32_t kPropOutputSolo = 4008;
    static constexpr uint32_t kSoloParamId = 113;
    static constexpr uint32_t kAddModuleCommand = 1007;
    static constexpr uint32_t kFirstRenderSetup = 1118;
    static constexpr uint32_t kOlGroupAddNewModule = 1508;
    static constexpr uint32_t kOlSetupForRendering = 1511;
    static constexpr uint32_t kOlBuildAllUiUpdates = 1512;

    // A new group from `mm` (the creating domain's), registered there as an entity of type 3,
    // with the defaults and the name (retained); autoreleased.
    static Group* create(ostrel_base::MemoryManager* mm, ostrel_base::String* name);

    // --- Object and entity operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    using CadmoModelObject::init;
    // The model object's init, then initSelf: every init path (creation, reading) starts from
    // the defaults.
    void init(uint32_t autorelease) override;
    void deInit() override;
    // A new group of the same name with clones of the modules, deep copies of the presets and
    // the timeline.
    Object* clone() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    // After the whole file was read: every module places its stored preset values by its
    // definition (the module's own fileWasLoaded, so a group's modules must not also be sent
    // the file-was-loaded event), then every module is given one preset per group preset and
    // the port references that could name a dropped module are cleared. Run it once.
    void fileWasLoaded(ostrel_base::MemoryManager* mm);
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return CadmoModelObject::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;
    using CadmoModelObject::setProperty;
    void setProperty(uint32_t propertyId, Object* value, Object* args) override;
    Object* getProperty(uint32_t propertyId, Object* args) override;
    // Every module first, then the group.
    void removeFromDomain() override;
    // Also the timeline's owner handler.
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    int32_t handleOfflineEvent(ostrel_base::Event* event) override;

    // --- ModuleGroup and TimelineOwner ---
    ostrel_base::Object* getEngine() override;
    ModuleSession* getSession() override { return session; }
    CadmoModelObject* asModelObject() override { return this; }
    ostrel_module::GroupOutHost* asGroupOutHost() override { return this; }
    ostrel_base::EntityId getGroupEntityId() override { return getEntityId(); }
    int32_t indexOfModule(Module* module) override;
    uint32_t getGroupPresetCount() override { return getNumPresets(); }
    Port* searchForPort(Module* source, const char* portName, uint32_t mediaType, uint32_t subType,
                        uint32_t direction, uint32_t searchDirection) override;
    Port* searchForPortByEid(const ostrel_base::EntityId& sourceEid, Port* otherPort, uint32_t subType,
                             uint32_t searchDirection) override;
    void portRefParamChanged(uint32_t paramId) override;
    // The group pass report: from the boundary reference, with module boundaries (mode 1) and
    // a preset change waiting, the beat counter becomes 0 and the change is taken at the start
    // of the next render pass (every module of this pass rendered with the old preset). From
    // any other module, or with nothing waiting, nothing happens. Render thread.
    void reportPatternStart(Module* module, int32_t step, double beat) override;
    uint32_t getPatternStartReported() const { return patternStartReported; }
    ostrel_base::EntityId timelineOwnerId() override { return getEntityId(); }
    const char* timelineOwnerName() override;
    bool hasPresetId(int32_t presetId) override;

    // --- the group's own operations, in this order ---
    virtual void initSelf();
    // Takes the settings of `source`'s modules into this group's modules of the same type,
    // and its preset list and preset settings.
    virtual void copyFrom(Group* source);
    virtual void deleteAllModules();
    virtual void shutdownAllModules();
    // Every module's references to entity ids, mapped through `entityMap` (old to new ids).
    virtual void remapEids(ostrel_base::Domain* domain, int32_t scope, ostrel_base::HashMap* entityMap);
    virtual void forwardEventToAllModules(ostrel_base::Event* event);
    virtual void preProdSetup(EngineContext* context);
    // preProdSetup, told whether the memory of the calling thread's domain granted every
    // allocation it made (false: the group must not be handed to an engine).
    bool prepareForProduction(EngineContext* context);
    virtual void setEngineContext(RenderContext* context);
    virtual void preProdUISetup();
    virtual void postPreProdSetup();
    virtual void reinitializeBuffers(EngineContext* context);

    // --- module list ---
    // Inserts at `index` (appends for -1) and links the module to this group.
    void addModule(Module* module, int32_t index);
    // The add-module command (1007): `index` negative means before the last module.
    void addModuleByCommand(Module* module, int32_t index, ostrel_base::Event* command);
    void deleteModule(const ostrel_base::EntityId& eid, uint32_t notify);
    // Before an undoable delete: a copy of the module as it stands (presets, patterns, port
    // references) goes to the dispatcher (1117) with its place in the group, kept there under
    // `refNum`. False when it could not be made.
    bool parkModuleCopy(const ostrel_base::EntityId& eid, uint64_t refNum);
    void shutdownModule(const ostrel_base::EntityId& eid);
    void moveModule(const ostrel_base::EntityId& eid, int32_t from, int32_t to);
    Module* getModuleByNum(int32_t moduleNum);
    Module* getModuleByName(const char* name);
    int32_t getIndexForModule(int32_t moduleNum);
    Module* getLastModule();
    uint32_t getNumModules();
    Module* getModuleAt(uint32_t index);
    ostrel_base::ArrayList* getModules() const { return modules; }
    Port* searchForPortById(Module* source, uint32_t mediaType, uint32_t subType, uint32_t direction,
                            uint32_t searchDirection);
    void setupPresetBoundaryReference();
    Module* getBoundaryModule() const { return boundaryModule; }
    int32_t getBoundaryMode() const { return boundaryMode; }

    // --- accessors ---
    // Also finds, once, whether the session is a model object (whose patchbay the group's
    // modules then use every cycle).
    void setSession(ModuleSession* value);
    int32_t getGroupType() const override { return groupType; }
    void setGroupType(int32_t value) { groupType = value; }
    bool isAuxGroup() const override { return groupType == kAuxGroup1 || groupType == kAuxGroup2; }
    // The group's place among its session's groups, and how many of a type the session
    // holds (what the input module wires by); -1 and 0 without a session that knows.
    int32_t getSessionGroupIndex() override;
    int32_t getSessionGroupCount(int32_t type) override;
    // Property 3302's effect, asked by the output module.
    void setArrangeMode(int32_t mode) override;
    // The output module's solo changed: the session works out which channels it mutes.
    void updateSoloStatus() override;
    Module* getGroupIn() const { return groupIn; }
    Module* getGroupOut() const { return groupOut; }
    RenderContext* getEngineContext() const { return engineContext; }
    int32_t getSyncMode() const { return syncMode; }
    uint32_t getNumPresets();
    int32_t getCurrentPresetIndex() const { return currPresetNum; }
    int32_t getNextPresetNum() const { return nextPresetNum; }
    int32_t getNextPresetId() const { return nextPresetId; }
    ostrel_base::ArrayList* getPresetDetailList() const { return presetDetailList; }
    Timeline* getTimeline() const { return timeline; }
    int32_t getGroupNumFromEid() { return int32_t(getEntityId().id); }
    void setSessionChanged();
    uint32_t isPortRefEnabled() { return 1; }
    int32_t getBypass() const { return bypass; }
    int32_t getArrangeMode() const { return arrangeMode; }
    float getGroove() const { return groove; }

    // --- render set-up (offline work on the named domain's thread) ---
    void OLH_SetupForRendering(ostrel_base::Domain* domain, ostrel_base::ArrayList* messageList,
                               const ostrel_base::EntityId& uiTargetId, RenderContext* context, uint32_t data);
    void OLH_buildAllUiUpdateMessages(ostrel_base::Domain* domain, ostrel_base::ArrayList* messageList,
                                      const ostrel_base::EntityId& uiTargetId);
    ostrel_base::Event* olh_buildGroupAddedMsgForUi(ostrel_base::Domain* domain,
                                                    const ostrel_base::EntityId& uiTargetId);
    void olh_addPropertyMessages(ostrel_base::Domain* domain, ostrel_base::ArrayList* messageList,
                                 const ostrel_base::EntityId& uiTargetId);

    // --- event handling (GroupEvents.cpp) ---
    // handleEvent walks one table of event types in a fixed order (the first row that takes
    // the event handles it; the rest go to the model object's handler). The clock, timeline
    // and MIDI rows run on the render thread: they only note what the next render applies.
    static constexpr uint32_t kUndoEvent = 7590;
    static constexpr uint32_t kRedoEvent = 7591;
    // Engine events the group follows while it renders, subscribed by initProductionData.
    static constexpr uint32_t kEngineEventTypes[] = {7001, 7002, 7004, 7005, 7008, 7006, 7007, 7021, 7022};
    // Subscribes to the engine's clock and transport events (when the engine context names an
    // engine) and to the session's solo, or makes the groove mapper without a session; enters
    // the assignments; every module runs its initProdData.
    void initProductionData();
    // Ends the subscriptions initProductionData made.
    void deInitProductionData();
    // 7590 (undo) and 7591 (redo): published from the group to itself; other types ignored.
    void sendUndoRedo(uint32_t type);
    // What the timeline rows note for the next render.
    int32_t getPendingPresetEnd() const { return pendingPresetEnd; }
    int32_t getForcePresetSwitch() const { return forcePresetSwitch; }

private:
    // The table's rows (GroupEvents.cpp): each reaches the group's private state.
    struct EventRows;
    friend struct EventRows;
    // The module of this group the wrapper points at, or null; the pointer is only compared.
    Module* heldModule(Object* wrapper);
    void forwardToActiveModules(ostrel_base::Event* event, Module* except);
    // Both recordings follow the engine context's transport flag.
    void followTransport();
    void modelUpdateDone(bool group);
    // The ModelEditedMessage answer to a module or preset move, published and posted.
    // The moved thing's id (a module's) rides as the message's model id; none for a preset.
    void answerMove(const ostrel_base::EntityId& requester, int64_t value, uint32_t type, int32_t from, int32_t to,
                    const ostrel_base::EntityId& moved = ostrel_base::EntityId{});

    void releaseOwned();
    void releaseModules();
    Module* firstModuleOfType(ostrel_base::String* refStr);
    // Takes the list (retained) and numbers its presets by position.
    void replacePresetList(ostrel_base::ArrayList* list);
    // Takes the timeline (retained) and makes this group its owner.
    void replaceTimeline(Timeline* tl);
    // The module of that number and its index, or null and -1.
    Module* findModule(int32_t moduleNum, int32_t* index);
    // The 1204 module-deleted message and the 1036 model-update-done message, published.
    void publishModuleDeleted(Module* module);
    // The first module that declares itself a sequencer becomes the reference (mode 1).
    bool findSequencerReference();
    // Where a port search from index `from` begins and which way it walks; false when the
    // direction finds nothing.
    bool searchStart(int32_t from, uint32_t searchDirection, int32_t* first, int32_t* step);
    // Takes the module out of the list (kept alive across), unlinks it, recomputes the
    // boundary module and publishes 2015.
    void removeModuleFromList(Module* module);
    // Finds the stack-input and stack-output modules by their type codes.
    void findGroupInOut();
    // After reading: presets numbered, every id set and unique, the current number in range.
    void fixupPresetsAfterRead();
    void clearDroppedPortRefs();
    void ensureModulePresetCounts();
    // Appends the stream's modules; null entries, other objects and the dropped class are left
    // out (true when a module of that class was met).
    bool takeReadModules(ostrel_base::ArrayList* readModules);
    void takeReadPresets(ostrel_base::ArrayList* readPresets);
    bool presetIdUsedBefore(int32_t presetId, uint32_t index);
    // The group's place among its session's groups; -1 while the session cannot tell.
    int32_t sessionIndex();
    ostrel_base::EntityId sessionId();
    void publish(uint32_t propertyId, Object* value);
    // Property 4003's value: grey while bypassed, else a copy of the colour, else null.
    Object* colourIn(ostrel_base::MemoryManager* mm);
    void applyBypass(int32_t value);
    void applyArrangeMode(int32_t value, bool fromTrackEnable);
    Object* trackEditsList();
    bool isGroupRow(uint32_t propertyId);
    // Properties 2022, 2024, 2025 on the preset at `index`, then published.
    void setPresetFigure(uint32_t propertyId, int32_t index, int32_t value);
    // 1508 on the dispatcher's thread: the module's set-up with the interface messages.
    int32_t olhAddNewModule(ostrel_base::Domain* domain, ostrel_base::ArrayList* messages,
                            ostrel_base::ArrayList* args);
    void postAddNewModule(Module* module, int32_t index, ostrel_base::Event* command);

public:
    // --- end of structure ---

    // ===== presets, playlist and assignments (GroupPresets*.cpp) =====
    // Files: GroupPresets.cpp (switching and the list), GroupPlaylist.cpp (the playlist),
    // GroupAssignments.cpp (MIDI and key assignments, MIDI learn).

    // Published with a copy of a duplicated preset and its index.
    static constexpr uint32_t kPropPresetDuplicated = 2017;
    // A program change of this number asks the playlist to leave its loop.
    static constexpr uint32_t kExitLoopProgram = 127;
    // The stack-output module's "Next Preset Num" parameter.
    static constexpr uint32_t kNextPresetNumParam = 251;
    // Preset signal to the stack-output module: the preset changed now.
    static constexpr int32_t kPresetSignalChangedNow = -3;
    // Play states of a preset the leave-loop request moves between.
    static constexpr int32_t kPlayStateLooping = 2;
    static constexpr int32_t kPlayStateLeaving = 3;
    // arrangeMode of a group that plays its playlist.
    static constexpr int32_t kPlaylistArrangeMode = 3;

    // --- switching (GroupPresets.cpp) ---
    // Makes `num` current in the group and every module (property 2004's set).
    void setPreset(int32_t num);
    // Property 2007: at once, or at the next switch point while the transport runs and the
    // sync mode is not 0.
    void setNextPresetNum(int32_t num);
    // What assignments and the next-preset event use: through the stack-output module's
    // "Next Preset Num" parameter when there is one, else property 2007.
    void setNextPresetNumParam(int32_t num);
    // The playlist's and the timeline's request: at control frame `offset` of this buffer,
    // or at once for 0.
    void setPresetAtOffset(int32_t num, int32_t offset);
    void setSyncMode(int32_t mode) { syncMode = mode; }
    int32_t getBeatCounter() const { return beatCounter; }
    int32_t getPendingFrame() const { return pendingFrame; }

    // --- the list (GroupPresets.cpp) ---
    // The record at `index`; null for an index outside the list.
    PresetDetail* getPresetDetail(int32_t index) const;
    PresetDetail* getCurrentPresetDetail() const { return getPresetDetail(currPresetNum); }
    // The current preset's name; an empty string without a current preset.
    const char* getCurrentPresetName() const;
    PresetDetail* findPresetById(int32_t presetId) const;
    // The index of the preset with the id; 0, logged, when there is none.
    int32_t getPresetNumForPresetId(int32_t presetId);
    // Property 2005: replaces the record at `index`, carrying the assignments over; an index
    // outside the list is refused.
    void setPresetDetail(int32_t index, PresetDetail* record);
    // Event 1106: appends a copy of the current preset; the current preset stays.
    void snapshotPreset();
    // Event 1115: appends a copy of the current preset and makes it current.
    void dupPreset();
    // A surface's "keep this as a new preset": the current preset duplicated (the copy becomes
    // current), the interface told of the copy (2017) and the current number (2004), the
    // session marked changed.
    void updatePresetAndSetSessionChanged();
    // Event 1114: false (nothing deleted) for the last preset.
    bool deleteCurrPreset();
    // The answer to a 1114 request: a PresetMessage from the group to `requester`.
    void answerPresetDeleted(const ostrel_base::EntityId& requester, uint32_t requestValue);
    // Every module moves its preset the same way; the preset playing keeps playing under its
    // new number. A move outside the list is refused.
    void movePreset(int32_t from, int32_t to);
    // `name` with "-<n>" made unique among the group's preset names; a new String.
    ostrel_base::String* makeUniquePresetName(ostrel_base::String* name);
    // Properties 2022, 2024 and 2025 on the preset at `index`; each recomputes the total.
    void setPresetPlayCount(int32_t index, int32_t count);
    void setPresetLoopFlags(int32_t index, int32_t flags);
    void setPresetLoopCount(int32_t index, int32_t count);
    // Property 2035: the current preset's play state 2 (looping) becomes 3 (leaving).
    void leaveLoop();
    // Property 2036.
    void setExitLoop(int32_t value);
    int32_t getExitLoop() const { return exitLoop; }
    // Properties 2028, 2029, 2030 and 2032: store and renumber the assignments.
    void setAssignmentSetting(uint32_t propertyId, int32_t value);
    // Property 2033's value: the current preset's play state, 0 without one.
    int32_t getCurrentPlayState() const;

    // --- playlist (GroupPlaylist.cpp; the advance runs on the render thread) ---
    void playlistCalcTotal();
    // -1 on error, 0 moved, 1 at the end of the list.
    int32_t playlistMoveToNextPreset();
    void playlistAdvance(double beats);
    void playlistReset();
    void playlistLocate(double beat);
    int32_t getPlaylistTotal() const { return playlistTotal; }
    int32_t getPlaylistIndex() const { return playlistIndex; }
    double getPlaylistTime() const { return playlistTime; }
    int32_t getPlaylistLoopsLeft() const { return playlistLoopsLeft; }

    // --- assignments (GroupAssignments.cpp) ---
    void autoRenumberPresetControllerAssignments();
    void setupMidiAssn(PresetDetail* preset);
    void removeMidiAssn(PresetDetail* preset);
    void updateMidiAssn(PresetDetail* oldPreset, PresetDetail* newPreset);
    void setupKeyAssn(PresetDetail* preset);
    void removeKeyAssn(PresetDetail* preset);
    void updateKeyAssn(PresetDetail* oldPreset, PresetDetail* newPreset);
    // Production start: every assigned preset entered in the maps.
    void setupPresetAssignments();
    // Event 9008 (a StandardMessage whose value object holds the key code).
    void handlePresetKeyEvent(ostrel_base::Event* event);
    void handlePresetKey(int32_t keyCode);
    // Events 4001, 4006, 4009: MIDI learn first, then exit loop (program 127), then the
    // assignment lookup. Anything but a MidiEvent is passed over.
    void handlePresetMidiEvent(ostrel_base::Event* event);
    // True when a waiting learn request took the (MIDI) event.
    bool handleMidiLearn(ostrel_base::Event* event);
    // Event 3009: kept (retained) until a note or program change is learnt.
    void setLastCommand(ostrel_base::Event* command);
    ostrel_base::Event* getLastCommand() const { return lastCommand; }
    // The preset the MIDI assignment map holds under `key`, or null.
    PresetDetail* presetForMidiKey(uint32_t key);
    PresetDetail* presetForKeyCode(int32_t keyCode);

private:
    // setPreset, then the counter stopped and the stack-output module told: a switch that
    // happens now rather than at a switch point.
    void switchPresetNow(int32_t num);
    void resetAllModules();
    // Publications that build their value only when someone listens (the render thread
    // reaches some of them).
    void publishPresetInt(uint32_t propertyId, int32_t value);
    void publishPresetRecord(uint32_t propertyId, int32_t index, PresetDetail* record);
    // A copy of the current preset appended to the list under a unique name and a new id;
    // null when there is no current preset.
    PresetDetail* appendPresetCopy();
    // Every record's number set to its position, after the list changed order or length.
    void renumberPresets();
    bool presetNamed(const char* text) const;
    int32_t getPlayCountForPresetAtIndex(int32_t index);
    // The loop start for the loop end at `endIndex`, searching back from endIndex - 1 (index
    // 0 when the search runs out); -1 when another loop end comes first.
    int32_t findLoopStart(int32_t endIndex);
    int32_t playlistCalcTotalForRange(int32_t from, int32_t to);
    // The reusable lookup key holding `value` (made when missing): lookups on the render
    // thread allocate nothing.
    ostrel_base::Integer* lookupKey(int32_t value);
    void setKeySubscription(int32_t keyCode, bool on);

public:
    // --- end of presets ---

    // ===== rendering, recording, clips and track delay (GroupRender*.cpp) =====
    // Files: GroupRender.cpp (the render pass, the pending changes, the interface tick, track
    // delay, the automation report), GroupRecording.cpp (arming, transport changes, record
    // buffers, the clips of the current preset).

    // What rendering and recording ask of the session beyond ModuleSession; the session class
    // implements it (and MasterClockSource for the master clock). A group whose session does
    // not, or a group on its own, renders without timeline arrangement, records without a
    // folder and keeps its track delay to itself.
    class RenderSession {
    public:
        // The session's arrangement (its timeline) is switched on.
        virtual bool isArrangementEnabled() = 0;
        // The folder recordings go to (not retained for the caller), or null.
        virtual ostrel_base::String* getRecordingPath() = 0;
        virtual uint32_t getTakeNumber() = 0;
        // Recomputes every group's track delay from the session's base delay.
        virtual void updateAllTrackDelays() = 0;
        // The group's position in the session's list, -1 when it is not there.
        virtual int32_t groupIndexOf(Group* group) = 0;
        // How many of the session's groups are of `groupType`.
        virtual int32_t countGroupsOfType(int32_t groupType) = 0;
        // Recomputes which channels the soloed ones mute, over all groups.
        virtual void updateSoloStatus() = 0;

    protected:
        ~RenderSession() = default;
    };

    // Preset signal to the stack-output module: a change was due but no boundary fell in
    // this cycle.
    static constexpr int32_t kPresetSignalNoBoundary = -2;
    // arrangeMode of a group that follows the session's timeline.
    static constexpr int32_t kTimelineArrangeMode = 1;
    // Clock events the switch point and the recording follow.
    static constexpr int32_t kClockBarEvent = 7005;
    static constexpr uint32_t kClockStartEvent = 7001;
    static constexpr uint32_t kClockStopEvent = 7002;
    static constexpr uint32_t kRecordStartedEvent = 7021;
    static constexpr uint32_t kRecordEndedEvent = 7022;
    // Record buffers coming back from the dispatcher (audio, MIDI).
    static constexpr uint32_t kAudioBufferEmptied = 8008;
    static constexpr uint32_t kMidiBufferEmptied = 8013;
    static constexpr uint32_t kEmptyClipCapacity = 128;
    // The automation report: offline command, the list's capacity, the answer.
    static constexpr uint32_t kOlGenRtaReport = 1513;
    static constexpr uint32_t kRtaReportCapacity = 16;
    static constexpr uint32_t kRtaReportMessage = 9018;

    // --- the render pass (GroupRender.cpp; render thread) ---
    // Once per buffer: bypass, beat count, position from the master clock, the switch point,
    // then every active module in stack order, split at the pending control frame when there
    // is one. The context leaves as it came (frame counts, offsets and time stamp).
    void render(RenderContext* context);
    // The session's interface tick: every module, then the stack-output module, publishes its
    // batched parameter changes.
    void interfaceTick();
    // In a session whose arrangement is on, with arrangeMode 1 and a stack-output module.
    bool isTimelineArrangementActive();
    // The one-time start of rendering (1118): timeline and playlist at 0, the pending changes
    // applied, the record targets set or cleared as armed.
    void startFirstRender();
    // Tells the stack-output module a preset signal (a boundary frame, -2 or -3).
    void signalPresetToOutput(int32_t signal);
    // What events note for the next render.
    void setLastClockEvent(int32_t type) { lastClockEvent = type; }
    int32_t getLastClockEvent() const { return lastClockEvent; }
    void setCvOffset(int32_t frames) { cvOffset = frames; }
    int32_t getCvOffset() const { return cvOffset; }
    void setPendingLocateBeat(double beat) { pendingLocateBeat = beat; }
    double getPendingLocateBeat() const { return pendingLocateBeat; }
    void setPendingTrackEnable(int32_t value) { pendingTrackEnable = value; }
    int32_t getPendingTrackEnable() const { return pendingTrackEnable; }
    void setPendingPresetEnd(int32_t value) { pendingPresetEnd = value; }
    void setForcePresetSwitch(int32_t value) { forcePresetSwitch = value; }
    int32_t getBypassChanged() const { return bypassChanged; }
    int32_t getFirstRenderDone() const { return firstRenderDone; }

    // --- track delay (GroupRender.cpp) ---
    // moduleDelayMs := the modules' latencies (seconds) summed in milliseconds; answers
    // moduleDelayMs - userDelayMs.
    float getTotalTrackDelayMs();
    // The output module's delay := trunc(max(0, base - module + user) ms x rate / 1000).
    void setSessionBaseDelayMs(float base);
    // In a session every group's delay is recomputed; alone the group takes base 0.
    void setUserTrackDelayMs(float ms) override;
    float getUserDelayMs() const { return userDelayMs; }
    float getModuleDelayMs() const { return moduleDelayMs; }
    float getSessionBaseDelayMs() const { return sessionBaseDelayMs; }

    // --- the automation report (offline) ---
    // Every module's report, in stack order, sent as message 9018 to `target` through `domain`.
    void olh_genRtaReport(ostrel_base::Domain* domain, const ostrel_base::EntityId& target);

    // --- recording (GroupRecording.cpp) ---
    // Properties 2019 and 2020: stored, published, the record target set or cleared.
    void armAudioRecording(int32_t value);
    void armMidiRecording(int32_t value);
    int32_t getAudioRecEnable() const { return audioRecEnable; }
    int32_t getMidiRecEnable() const { return midiRecEnable; }
    // Clock start, stop, record started and ended: recording starts or stops to match.
    void transportChanged(uint32_t eventType);
    void updateAudioRecording(uint32_t running);
    void updateMidiRecording(uint32_t running);
    // The group's name, "-" and its place in the session (1 alone), sanitized; a new String.
    ostrel_base::String* getRecName();
    // The session's recording folder, or null.
    ostrel_base::String* getRecPath();
    // A record command 8008 or 8013 brings a buffer back to the output module's port.
    void returnRecordBuffer(ostrel_base::Event* command);

    // --- clips of the current preset (GroupRecording.cpp) ---
    // The preset takes `newClip` (play state 2); `outModule` gets the old clip to record
    // into, or a new empty one when the old is out for export or missing.
    void swapMidiClip(class MidiClip* newClip, Module* outModule);
    void swapAudioClip(class AudioClip* newClip, Module* outModule);
    // The output module's form: the preset keeps `finished`; answers the clip recording goes
    // on into (autoreleased), or null without a current preset.
    MidiClip* swapMidiClip(MidiClip* finished) override;
    // The current preset's MIDI clip retained, its length set and marked out for export.
    MidiClip* extractMidiClipForPresetWRetain() override;
    void setCurrentPlayState(int32_t state);

    // --- what the meters and the output module read (GroupRender.cpp) ---
    // The output module's MIDI activity word; 0 without the module.
    uint32_t getOutputMidiActivityState();
    // The output module's level parameter (437 fader, 209 pan, 228 aux level) at `index`; 0
    // without the module.
    float getOutputLevel(uint32_t paramId, uint32_t index);
    // The input module's clock offset in beats; 0 without the module or engine context.
    double getInputClockOffsetBeats();
    // The master clock's beat per control frame (its clock output), or null.
    class MediaBuffer* getMasterClockBeats() override;

private:
    RenderSession* renderSession();
    bool renderBypassed(RenderContext* context);
    bool countBeat(RenderContext* context);
    void updatePosition(RenderContext* context);
    double masterClockBeat(RenderContext* context, bool* found);
    void checkSwitchPoint(bool boundary);
    // A pattern start reported in the last pass: the waiting change is taken now.
    void takePatternStartChange();
    void takePresetChange();
    void renderModules(RenderContext* context);
    void renderSplit(RenderContext* context, int32_t frame);
    void setModuleWindows(RenderContext* context);
    void locatePending(int32_t frame);
    void applyPendingChanges();
    void setOutputDelay(float delayMs);
    Port* recordPort(uint32_t mediaType);
    void enableAudioRecording();
    void disableAudioRecording();
    void enableMidiRecording();
    void disableMidiRecording();
    bool recordingWanted(uint32_t running, int32_t armed);
    uint32_t sessionTakeNumber();
    double currentBeat();
    MidiClip* handOverMidiClip(MidiClip* newClip);

public:
    // --- plug-in host parameter map (GroupAuParams.cpp) ---
    // A plug-in host sees one flat list of numbered parameters; entry 0 is empty, so host
    // numbers start at 1. Built on the dispatcher after a stack is loaded; read and written
    // on the thread the group lives on.
    // Empties the map, appends the empty entry, then every module appends its own entries in
    // stack order.
    void buildAuParamMap();
    // The number of host parameters: the map's length minus the empty entry.
    uint32_t getAuParamCount();
    // The entry for host parameter `number`, or null beyond the map.
    class AuParamMeta* getAuParamEntry(uint32_t number);
    // The module value behind host parameter `number`: an integer converted, a float as it
    // is; 0 without an entry, a definition or the module.
    float getAuParamValue(uint32_t number);
    // Stores `value` into the module parameter behind `number`: a float as it is, an integer
    // truncated towards zero. Nothing is stored without an entry, a definition or the module.
    void setAuParamValue(uint32_t number, float value);

private:
    // The entry's module and definition when both exist; null (logged as `caller`) otherwise.
    Module* auParamTarget(uint32_t number, const char* caller, class ParamMeta** meta, uint32_t* index);

public:
    // --- end of rendering ---

    // ===== remote records and groove (GroupRemote.cpp) =====
    // Records are filed under the remote manager's number (remoteInfos index).
    // The record for `manager`, made (with the manager's page size) when there is none.
    class GroupRemoteInfo* createGroupRemoteInfo(class RemoteManager* manager);
    // A new record for `manager` that the group does not keep; autoreleased.
    GroupRemoteInfo* newGroupRemoteInfo(RemoteManager* manager);
    // The kept record, or null.
    GroupRemoteInfo* getGroupRemoteInfo(RemoteManager* manager);
    void setRemoteValue(RemoteManager* manager, int32_t value);
    // Marks the manager's record (made when there is none) active or not: the manager sets
    // it when it selects the group and clears it when it leaves.
    void setRemoteManagerActive(RemoteManager* manager, uint32_t active);
    // The module now selected, or null when the selection did not move. `scaled` maps 0..1
    // onto the module list; otherwise `value` is the index.
    Module* selectModuleByValue(RemoteManager* manager, uint32_t scaled, float value);
    Module* selectPrevModule(RemoteManager* manager);
    Module* selectNextModule(RemoteManager* manager);
    Module* getSelectedModule(RemoteManager* manager);

    // A group on its own owns a groove mapper with its groove value as the amount.
    void createGrooveMapper();
    // The groove value handed to the mapper (when there is one), which recomputes its table.
    void updateGrooveMapper();
    void dropGrooveMapper();
    GrooveMapper* getGrooveMapper() const { return grooveMapper; }

private:
    // The module at the new index, after the record and the manager heard of it; null (and
    // nothing changed) when the index stays or lies outside the module list.
    Module* moveSelection(RemoteManager* manager, int32_t index);

public:
    // --- end of remote records ---

    // ===== export (GroupExport.cpp; offline, on the thread of the domain given) =====
    // Writes the group as a stack file at `path`: the magic zpt1, a FileHeader of kind 200, a
    // StackInfo (name, author, `description`, tags, the tempo it was made at), then the group
    // with everything it references. 1016 goes to the group and its modules before, 1017 after.
    // The file is written beside the target and renamed over it once complete, so a failed
    // export leaves the user's file as it was; it then answers false and sends no 1017.
    bool exportGroup(ostrel_base::Domain* domain, ostrel_base::String* path, ostrel_base::String* description);
    // The offline row 1507: the payload list [path, description]; answers exportGroup's success.
    int32_t olhExportGroup(ostrel_base::Domain* domain, ostrel_base::Event* event);
    // MIDI clip swaps that met a save in progress (render thread): each finished clip waits
    // for its preset and goes in with the first render after the save. A later clip for the
    // same preset replaces the held one, as a swap would. Retained; not streamed.
    static constexpr uint32_t kHeldClipSwaps = 4;
    void applyHeldClipSwaps();
    void holdClipSwap(PresetDetail* preset, MidiClip* clip);
    MidiClip* heldMidiClips[kHeldClipSwaps] = {};
    PresetDetail* heldClipPresets[kHeldClipSwaps] = {};
    uint32_t heldClipSwaps = 0;
    // --- end of export ---

    // Built through create, clone or a stream reader; the object helpers construct it.
    Group() = default;

private:
    // Fields in declaration order; a new object's memory is zeroed, so what initSelf does not
    // set starts at 0.
    double playlistTime = 0.0;
    double playlistEntryStart = 0.0;
    int32_t playlistIndex = 0;
    int32_t playlistLoopsLeft = 0;
    int32_t playlistLoopEndIndex = 0;
    int32_t playlistTotal = 0;
    int32_t exitLoop = 0;
    ModuleSession* session = nullptr; // owner, not retained
    CadmoModelObject* sessionObject = nullptr; // the session as a model object, or null
    // The session's render interface, found once when the session is set: reaching it through
    // the multiple-inheritance path on every render of every group costs a search each time.
    RenderSession* sessionRender = nullptr;
    ostrel_base::ArrayList* modules = nullptr;
    RenderContext* engineContext = nullptr; // retained
    Module* groupIn = nullptr;              // also in modules
    Module* groupOut = nullptr;             // also in modules
    Module* boundaryModule = nullptr;
    int32_t arrangeMode = 0;
    int32_t nextPresetNum = 0;
    int32_t currPresetNum = 0;
    ostrel_base::ArrayList* presetDetailList = nullptr;
    int32_t nextPresetId = 2;
    int32_t pendingTrackEnable = -1;
    int32_t pendingPresetEnd = 0;
    int32_t forcePresetSwitch = 0;
    double pendingLocateBeat = -1.0;
    int32_t pendingFrame = -1;
    int32_t cvOffset = 0;
    int32_t lastClockEvent = 0;
    int32_t beatCounter = -1;
    int32_t syncMode = 2;
    int32_t boundaryMode = 0;
    uint32_t patternStartReported = 0;
    int32_t autoAssign = 0;
    int32_t assignType = 2;
    int32_t assignBase = 1;
    int32_t assignChannel = 0;
    int32_t groupType = kStandardGroup;
    int32_t bypass = 0;
    int32_t bypassChanged = 0;
    int32_t streamedInt1 = 0;
    int32_t audioRecEnable = 0;
    int32_t midiRecEnable = 0;
    float groove = 0.0f;
    GrooveMapper* grooveMapper = nullptr; // retained; only without a session
    float moduleDelayMs = 0.0f;
    float userDelayMs = 0.0f;
    float sessionBaseDelayMs = 0.0f;
    int32_t firstRenderDone = 0;
    Timeline* timeline = nullptr; // retained
    int32_t resetOnPresetChange = 1;
    ostrel_base::ArrayList* remoteInfos = nullptr;
    ostrel_base::Integer* assnKey = nullptr;
    ostrel_base::HashMap* midiAssnMap = nullptr;
    ostrel_base::HashMap* keyAssnMap = nullptr;
    ostrel_base::Event* lastCommand = nullptr; // retained: the last 3009 received
    ostrel_base::ArrayList* auParamMap = nullptr;
    int32_t auWindowWidth = 0;
    int32_t auWindowHeight = 0;
    // Set by reading a stream that held a module of the dropped class; fileWasLoaded clears
    // the port references that could name it. Not streamed.
    int32_t droppedModuleRefs = 0;
};

} // namespace ostrel_model
