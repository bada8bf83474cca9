#pragma once
// One open project: the groups (stacks) in stack order, the project's path, the master clock,
// the transport loop, the two output volumes and record enables, the take counter for
// recordings, and a few interface settings that travel with the project. The engine owns and
// renders it; the dispatcher builds it and runs its heavy work as offline commands; the
// interface sees it only through property and model-edited messages.
//
// One class, one file per concern: structure, groups, production set-up and the stream form
// (Session.cpp), properties, events and offline work (SessionEvents.cpp), the render pass and
// the interface tick (SessionRender.cpp).
//
// Threads: an entity of the engine domain, touched only on the engine's thread. The offline
// handlers (handleOfflineEvent and the olh_ operations) run on the dispatcher's thread while
// the engine keeps its model locked. render, preRender, postRender and interfaceTick run on
// the render thread: they take memory only from the engine domain's pools, never lock and
// never print.

#include "model/framework/CadmoModelObject.h"
#include "model/framework/Module.h"
#include "model/framework/ModuleSession.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"

#include <cstdint>
#include <string>

namespace ostrel_base {
class ArrayList;
class Domain;
class Event;
class String;
} // namespace ostrel_base

namespace ostrel_model {

class EngineContext;
class RenderContext;

// What the session reads of its master clock beyond the module protocol: where the clock
// stands and whether it runs. The clock module type implements it; a clock module that does
// not reads as stopped at beat 0.
class SessionClock {
public:
    virtual double getCurrentBeat() = 0;
    virtual uint32_t isRunning() = 0;

protected:
    ~SessionClock() = default;
};

class Session : public CadmoModelObject,
                public ModuleSession,
                public MasterClockSource,
                public Group::RenderSession {
public:
    static constexpr uint32_t kTypeCode = 0x73657320u; // "ses "
    static constexpr const char* kClassName = "Session";
    static constexpr const char* kShortName = "Ses";
    static constexpr uint16_t kEntityType = 4;
    // The session's own segment: the header and fourteen items, 64 bytes of them.
    static constexpr uint32_t kSegmentSize = 8 + 64;
    static constexpr uint32_t kGroupCapacity = 16;
    // The map from old to new entity ids a duplicated group is remapped through.
    static constexpr uint32_t kDuplicateMapBuckets = 103;
    // The master clock module's type code and the parameters read from it.
    static constexpr uint32_t kClockTypeCode = 0x67636C6Bu; // "gclk"
    static constexpr uint32_t kClockTempoParam = 245;
    static constexpr uint32_t kClockBeatsPerBarParam = 8;
    static constexpr double kDefaultTempo = 120.0;
    static constexpr uint32_t kDefaultBeatsPerBar = 4;
    static constexpr double kNewLoopEnd = 16.0;
    static constexpr double kReadLoopEnd = 15.0;
    static constexpr int32_t kReadTakeNumber = 100;
    static constexpr float kTickIntervalMs = 33.0f;
    // Meter values each group may add to one tick's arrays.
    static constexpr uint32_t kAudioMeterValuesPerGroup = 6;
    static constexpr uint32_t kMidiMeterValuesPerGroup = 10;
    // The dispatcher's own entity, 1.0.1.1: duplicated and added groups go there.
    static constexpr ostrel_base::EntityId kDispatcherEid{1, 0, 1, 1};

    // --- property ids ---
    static constexpr uint32_t kPropInfoObject = 3100;
    static constexpr uint32_t kPropMasterClockEid = 3101;
    static constexpr uint32_t kPropCurrentGroup = 3102;
    static constexpr uint32_t kPropMainVolume = 3103;
    static constexpr uint32_t kPropAudioInMeters = 3104;
    static constexpr uint32_t kPropAudioOutMeters = 3105;
    static constexpr uint32_t kPropMidiInMeters = 3106;
    static constexpr uint32_t kPropMidiOutMeters = 3107;
    static constexpr uint32_t kPropCopyAudio = 3108;
    static constexpr uint32_t kPropLoopEnabled = 3109;
    static constexpr uint32_t kPropLoopStart = 3110;
    static constexpr uint32_t kPropLoopEnd = 3111;
    static constexpr uint32_t kPropAltVolume = 3113;
    static constexpr uint32_t kPropChanged = 3114;
    static constexpr uint32_t kPropGroupAdded = 3115;
    static constexpr uint32_t kPropGroupMoved = 3116;
    static constexpr uint32_t kPropGroupRemoved = 3117;
    static constexpr uint32_t kPropSessionCommand = 3122;
    // Whose meters the interface shows: an Integer, a stack number (the one the rack shows) or
    // -1 for every stack (the mixer, the timeline). The other stacks' audio meters stand idle
    // and their records stay out of the meter arrays until they are shown again.
    static constexpr uint32_t kPropMeteredStacks = 3130;
    static constexpr uint32_t kPropInt3300 = 3300;
    static constexpr uint32_t kPropArrangement = 3301;
    static constexpr uint32_t kPropSolo = 4008;

    // --- event types ---
    static constexpr uint32_t kArrangementChanged = 6504;
    static constexpr uint32_t kGroupAudioInPort = 192;
    static constexpr uint32_t kGroupAudioOutPort = 193;

    static Session* cast(Object* o) { return ostrel_base::objectCast<Session>(o); }

    // A new session from `mm` (the creating domain's), registered there as an entity of type
    // 4, with the defaults and the name; autoreleased.
    static Session* create(ostrel_base::MemoryManager* mm, ostrel_base::String* name);

    // --- Object and entity operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    using CadmoModelObject::init;
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return CadmoModelObject::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;
    using CadmoModelObject::setProperty;
    void setProperty(uint32_t propertyId, Object* value, Object* args) override;
    Object* getProperty(uint32_t propertyId, Object* args) override;
    void setIntProperty(uint32_t propertyId, int32_t value) override;
    // Every group from the last to the first, then the session.
    void removeFromDomain() override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    int32_t handleOfflineEvent(ostrel_base::Event* event) override;

    // --- the session's own operations, in this order ---
    virtual void initSelf();
    // Every group shut down, from the last to the first.
    virtual void shutdown();
    virtual void shutdownAllGroups();
    virtual uint32_t hasUiSetup();
    virtual void moduleWasDeleted(Module* module);
    virtual void preProdSetup(EngineContext* context);
    // preProdSetup, told whether the memory of the calling thread's domain granted every
    // allocation it made. A refused one leaves the session unfit to play: it is marked, and
    // nothing should hand it to an engine.
    bool prepareForProduction(EngineContext* context);
    bool isSetUpRefused() const { return setUpRefused; }
    virtual void setEngineContext(RenderContext* context);
    virtual void preProdUISetup();
    virtual void postPreProdSetup();
    virtual void reinitializeBuffers(EngineContext* context);
    // Offline: keeps the context, sets every group up for rendering and collects the
    // interface messages (1002 first, 1010 last) in `messageList`. 1 on success.
    virtual int32_t olh_setupForRendering(ostrel_base::Domain* domain, ostrel_base::ArrayList* messageList,
                                          const ostrel_base::EntityId& requesterId, RenderContext* context,
                                          int64_t value);
    // The session patchbay's cycle start and end (render thread).
    virtual void preRender(RenderContext* context);
    // Once per buffer: the ready groups in stack order, then the interface tick when none was
    // skipped (render thread).
    virtual void render(RenderContext* context);
    virtual void postRender(RenderContext* context);

    // --- groups ---
    uint32_t getNumGroups() const;
    Group* getGroupAt(uint32_t index) const;
    ostrel_base::ArrayList* getGroups() const { return groups; }
    int32_t indexOfGroup(Group* group) const;
    Group* getGroupByName(const char* name) const;
    Module* getModuleByName(const char* name) const;
    // Index -1 appends; the group's session becomes this one; 3115 is published.
    void insertGroup(Group* group, int32_t index);
    // The add-group command (1007): placed by its index, or after the run of its own type.
    void addGroup(ostrel_base::Event* command);
    // The position a new group of `groupType` takes when no index is given.
    int32_t insertIndexForType(int32_t groupType) const;
    // `newIndex` is a position in the list as it stood before the move. False (nothing
    // moved) for an index outside the list.
    bool moveGroup(int32_t oldIndex, int32_t newIndex);
    void deleteGroup(const ostrel_base::EntityId& groupId, uint32_t notify);
    void shutdownGroup(const ostrel_base::EntityId& groupId);
    // Publishes 3117, clears the group's session and drops it from the list.
    void detachGroup(Group* group);
    // The copy goes to the dispatcher in a 1117 command; null (nothing sent) for an unknown id.
    Group* duplicateGroup(const ostrel_base::EntityId& groupId);
    // Before an undoable delete: a copy of the group as it stands goes to the dispatcher (1117),
    // which keeps it under `refNum` until the interface asks for it back or lets it go. The copy
    // comes from the engine's pools as a duplicate's does. False when it could not be made.
    bool parkGroupCopy(const ostrel_base::EntityId& groupId, uint64_t refNum);
    // An undoable delete's copy travels in a 1117 to the dispatcher, which keeps it under the
    // command's value (the history number); the flags tell these apart from a duplicate. The
    // interface's 1117 with kRestoreParked asks for the copy back (into the session or group the
    // model id names), with kReleaseParked lets it go.
    static constexpr uint32_t kParkDeleted = 0x10000000u;
    static constexpr uint32_t kRestoreParked = 0x20000000u;
    static constexpr uint32_t kReleaseParked = 0x40000000u;
    void initProductionData();
    // The production data of the groups the session holds now are made one group a cycle by
    // the render (stepProductionInit) instead of all at once: a project of many stacks would
    // spend the cycle it starts in on set-up. The session renders once the last group is done.
    void beginProductionInit();
    // One group's production data; true once every group of the begun set-up has its own (the
    // session renders from that cycle on). Render thread.
    bool stepProductionInit();
    bool isProductionInitPending() const { return pendingProductionGroups != nullptr; }
    // The automation reports of every group, posted to `requester` as message 9018.
    void olh_genRtaReport(ostrel_base::Domain* domain, const ostrel_base::EntityId& requester);

    // --- path ---
    ostrel_base::String* getPathName() const { return pathName; }
    void setPathName(ostrel_base::String* path);
    ostrel_base::String* getOldPathName() const { return oldPathName; }
    // A new String: the text between the last "/" and the last "."; null (logged) otherwise.
    ostrel_base::String* getBaseNameFromPathName(ostrel_base::String* path);

    // --- plain settings ---
    uint32_t getCurrentGroupIndex() const { return currentGroupIndex; }
    // The stack whose meters the interface shows, -1 for every stack (kPropMeteredStacks).
    int32_t getMeteredStacks() const { return meterOneStack ? meteredStack : -1; }
    void setCurrentGroupIndex(uint32_t index) { currentGroupIndex = index; }
    int32_t getCopyAudio() const { return copyAudioOnSave; }
    void setCopyAudio(int32_t value) { copyAudioOnSave = value; }
    uint32_t isChanged() const { return changed; }
    void setChanged(uint32_t value) { changed = value; }
    void setArrangementEnabled(uint32_t value);
    RenderContext* getRenderContext() const { return renderContext; }
    void setRenderContext(RenderContext* context);
    uint32_t getLoopEnabled() const { return loopEnabled; }
    double getLoopStart() const { return loopStart; }
    double getLoopEnd() const { return loopEnd; }
    float getMainVolume() const { return mainVolume; }
    void setMainVolume(float value) { mainVolume = value; }
    float getAltVolume() const { return altVolume; }
    void setAltVolume(float value) { altVolume = value; }
    int32_t getMainRecEnable() const { return mainRecEnable; }
    void setMainRecEnable(int32_t value);
    int32_t getAltRecEnable() const { return altRecEnable; }
    void setAltRecEnable(int32_t value) { altRecEnable = value; }
    uint32_t getSoloActive() const { return soloActive; }
    Object* getInfoObject() const { return infoObject; }
    uint32_t getProp3300() const { return prop3300; }
    float getTickElapsedMs() const { return tickElapsedMs; }

    // --- master clock ---
    Module* getMasterClock() override { return masterClock; }
    void setMasterClock(Module* clock);
    // The master clock as a standard module (its ports), found with it; null without one.
    StandardModule* getMasterClockModule() const { return masterClockModule; }
    // The first module of group 0 of the clock's type becomes the master clock.
    void findMasterClock();
    uint32_t isMasterClockRunning();
    void getTempoAndBeat(double* tempo, double* beat, uint32_t* beatsPerBar);
    double getTempo();
    uint32_t getBeatsPerBar();

    // --- takes ---
    void primeTakeIncrement();
    // Raises the take number to `highTake` (the highest take found among the project's
    // recordings) when that is larger.
    void updateTakeNumber(int32_t highTake);
    // The highest take among the recordings of the project file object `projectFile` (a
    // CadmoFile), when that is larger.
    void updateTakeNumber(Object* projectFile);

    // --- notifications ---
    // Marks the session changed; 3114 is published only on the change from unchanged.
    void setChangedWithNotify() override;
    void sendSessionCommand(int32_t value);

    // --- Group::RenderSession ---
    bool isArrangementEnabled() override { return arrangementEnabled != 0; }
    ostrel_base::String* getRecordingPath() override;
    uint32_t getTakeNumber() override;
    void updateAllTrackDelays() override;
    int32_t groupIndexOf(Group* group) override { return indexOfGroup(group); }
    int32_t countGroupsOfType(int32_t groupType) override;
    void updateSoloStatus() override;

    // --- the interface tick (SessionRender.cpp; render thread) ---
    void interfaceTick(RenderContext* context);

    // --- saving (SessionSave.cpp; the dispatcher's thread, never the render thread) ---
    // Writes the project to `path` (1016 before, 1017 after, to every group and module). The
    // new file is written beside the file it replaces (through a link, keeping the link and
    // the file's mode) and renamed over it once complete; a replaced file is first kept as a
    // verified backup zip in the AutoSave folder. A backup that cannot be made does not stop
    // the save: the user is told why, once until a backup succeeds again or the reason
    // changes. Creator and type codes are best effort. Only then does a normal save take the
    // new name and path and clear the changed flag; an auto-save changes neither and leaves
    // only its zip. Leftovers of saves killed midway are removed first. 1 on success; 0 (a
    // user error, the old file, name, path and flag as they were) on failure. Render-time
    // writes to the session wait meanwhile.
    int32_t saveSession(ostrel_base::Domain* domain, ostrel_base::String* path, uint32_t isAutosave);
    // saveSession to getAutoSavePath with isAutosave 1; 0 when there is no such path.
    int32_t autoSaveSession(ostrel_base::Domain* domain);
    // The project's next auto-save file (AutoSave/BASE-TIME-AutoSave.zmp), or the untitled
    // auto-save path without a project path; null when neither can be made. Autoreleased.
    ostrel_base::String* getAutoSavePath(ostrel_base::MemoryManager* mm);
    // The offline rows 1501 and 1517: on success the command becomes 1504 and 1 is answered.
    int32_t olhSaveSession(ostrel_base::Domain* domain, ostrel_base::Event* event);
    int32_t olhAutoSaveSession(ostrel_base::Domain* domain, ostrel_base::Event* event);

private:
    // 0, or the error number of the step that failed (the old file then stands unchanged).
    // An auto-save is zipped straight from the temporary file; *zipped says whether that
    // worked (otherwise the plain file stands, so the auto-save is not lost).
    int writeProjectFile(ostrel_base::Domain* domain, ostrel_base::MemoryManager* mm, const char* target,
                         bool keepBackup, bool isAutosave, bool* zipped);
    // "" when the backup zip was made and read back; otherwise why not, for the user.
    std::string backUpProjectFile(ostrel_base::MemoryManager* mm, const char* target);
    void removeSaveDebris(ostrel_base::MemoryManager* mm, const char* target, uint32_t isAutosave);
    void tellNoBackup(ostrel_base::Domain* domain, const char* target, const std::string& why);
    bool zipAutoSave(ostrel_base::MemoryManager* mm, const char* target, const std::string& written);
    ostrel_base::String* baseNameOf(ostrel_base::MemoryManager* mm, const char* path);
    void takePaths(ostrel_base::MemoryManager* mm, ostrel_base::String* newPath, ostrel_base::String* previous);

public:
    // --- end of saving ---

    Session() = default;

private:
    bool setUpRefused = false;
    void releaseOwned();
    void updateRecordingPath();
    Group* findGroupById(const ostrel_base::EntityId& groupId, int32_t* index) const;
    void removeGroupFromSession(Group* group);
    void publish(uint32_t propertyId, Object* value);
    void publishInt(uint32_t propertyId, int32_t value);
    void publishGroupRef(uint32_t propertyId, Group* group);
    void forwardToGroups(ostrel_base::Event* event);
    void handleMoveCommand(ostrel_base::Event* event);
    void handleGroupAdded(ostrel_base::Event* event);
    int32_t olhAddNewGroup(ostrel_base::Domain* domain, ostrel_base::Event* event);
    int32_t olhSetupSession(ostrel_base::Domain* domain, ostrel_base::Event* event);
    void notifyEngineUi();
    void incrementTakeNumber();
    // Interface tick steps.
    void sendPendingChanges();
    // One side's (inputs or outputs) level array: a stack's audio meter runs while something
    // subscribes to that side and shows that stack, and stands idle otherwise; only a meter
    // that ran through the whole tick just ended has a level to tell.
    void publishAudioMeters(uint32_t propertyId, bool inputs);
    void publishMidiMeters(uint32_t propertyId, bool inputs);
    // The interface shows this stack's meters (see kPropMeteredStacks).
    bool stackMetered(int32_t stackNum) const { return !meterOneStack || stackNum == meteredStack; }
    bool anyOutputMidiActivity();

    // Fields in declaration order; a new object's memory is zeroed.
    uint32_t changed = 0;
    uint32_t currentGroupIndex = 0;
    RenderContext* renderContext = nullptr;  // retained
    ostrel_base::String* pathName = nullptr; // retained
    ostrel_base::String* oldPathName = nullptr; // retained
    int32_t copyAudioOnSave = 0;
    ostrel_base::ArrayList* groups = nullptr; // retained
    Object* infoObject = nullptr;             // retained
    // The groups whose production data the render still makes, one a cycle (retained; null
    // when none wait), and the next of them.
    ostrel_base::ArrayList* pendingProductionGroups = nullptr;
    uint32_t nextProductionGroup = 0;
    uint32_t prop3300 = 0;
    uint32_t arrangementEnabled = 1;
    uint32_t loopEnabled = 0;
    double loopStart = 0.0;
    double loopEnd = kNewLoopEnd;
    Module* masterClock = nullptr; // in group 0, not retained
    // The master clock's transport side, found with it: the render reads it every cycle, and
    // the cast across the module's bases costs hundreds of instructions.
    SessionClock* masterSessionClock = nullptr;
    StandardModule* masterClockModule = nullptr;
    float mainVolume = 100.0f;
    float altVolume = 100.0f;
    uint32_t soloActive = 0;
    int32_t mainRecEnable = 0;
    int32_t altRecEnable = 0;
    int32_t takeNumber = 1;
    uint32_t takeIncrementPrimed = 0;
    float tickElapsedMs = 0.0f;
    // The one stack whose meters the interface shows, when it shows only one; zeroed (every
    // stack) in a new session. Set by events, read by the tick, both on the render thread.
    bool meterOneStack = false;
    int32_t meteredStack = 0;
    float tickIntervalMs = kTickIntervalMs;
    // The project's recordings folder, worked out when the path is set so that asking for it
    // (the recorders do, from event handling inside the render cycle) touches no disk and
    // builds no path. Retained; not streamed.
    ostrel_base::String* recordingPath = nullptr;
    // A hash of the project path and the reason of the last "no backup" the user was told
    // (0: none since the last backup made); not streamed.
    uint64_t noBackupTold = 0;
};

} // namespace ostrel_model
