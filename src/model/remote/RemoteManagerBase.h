#pragma once
// The logic side of one running control surface, an entity of an engine domain: it follows
// the session's groups and modules (the group's and module's remote records switched on and
// off as the selection moves), queues MIDI for the surface (one 7552 to the dispatch a cycle)
// and events for the model, and offers the actions every surface shares: transport, record,
// clock reset, real-time automation recording, MIDI panic, playlist loop exit, undo, redo and
// the engine's master volumes, mutes and record switches. Surface kinds derive from it.
//
// Modules keep a pointer to the manager in their record for it without a reference: a manager
// leaving (shutdown, or its engine ending) first clears itself from every module record of its
// session.
//
// An event code nothing here knows is logged once per code and dropped.
//
// Threads: the engine's render thread (events and serviceCycle). Nothing here blocks or
// allocates from the general heap; objects come from the engine's memory manager.

#include "model/device/RemoteManager.h"

namespace ostrel_base {
class ArrayList;
class Event;
class Message;
class StandardMessage;
} // namespace ostrel_base

namespace ostrel_model {

class ControllerSpec;
class Group;
class IpPortAddr;
class Module;
class Session;

class RemoteManagerBase : public RemoteManager {
public:
    static constexpr uint32_t kQueueCapacity = 64;
    // Master volume range and steps (a control value of 127 is 110.0).
    static constexpr float kMaxVolume = 110.0f;
    static constexpr float kVolumePerStep = 0.86614174f;
    static constexpr float kRelativeStep = 0.5f;

    // Events.
    static constexpr uint32_t kRmSetIndex = 7525;
    static constexpr uint32_t kRmNavOscAddr = 7549;
    static constexpr uint32_t kRmEditOscAddr = 7550;
    static constexpr uint32_t kRmSendMidi = 7552;
    static constexpr uint32_t kRmDisabled = 7560;
    static constexpr uint32_t kRmResetNavigation = 7562;
    static constexpr uint32_t kRmNewSpec = 7565;
    static constexpr uint32_t kRmEnabled = 7580;
    static constexpr uint32_t kRmSetWantsMidi = 7581;
    static constexpr uint32_t kRmCurrGroupIndex = 7609;
    static constexpr uint32_t kRmMakeGroupActive = 7612;
    static constexpr uint32_t kRmSetCurrManager = 7613;
    static constexpr uint32_t kRmMidiList = 4015;
    static constexpr uint32_t kToggleRtaRecording = 7017;
    static constexpr uint32_t kModuleTrigger = 7026;
    static constexpr uint32_t kClockStart = 7001;
    static constexpr uint32_t kClockStop = 7002;
    static constexpr uint32_t kClockReset = 7003;
    static constexpr uint32_t kClockPanic = 7007;
    static constexpr uint32_t kUndo = 7590;
    static constexpr uint32_t kRedo = 7591;
    // Master clock parameters.
    static constexpr uint32_t kClockRunState = 150;
    static constexpr uint32_t kClockRecord = 707;
    static constexpr uint32_t kExtSyncStatus = 422;
    // Engine and group properties.
    static constexpr uint32_t kMainVolume = 6105;
    static constexpr uint32_t kAltVolume = 6106;
    static constexpr uint32_t kMainMute = 6107;
    static constexpr uint32_t kAltMute = 6108;
    static constexpr uint32_t kMainRec = 6112;
    static constexpr uint32_t kAltRec = 6113;
    static constexpr uint32_t kMixerMasterVolume = 3303;
    static constexpr uint32_t kGroupExitPlaylistLoop = 2036;
    static constexpr uint32_t kGroupAnnounce = 2018;

    // Registers the entity in the domain of MM(), takes the spec (retained) and enables.
    void setup(ControllerSpec* spec, uint32_t ownerIndex);

    // --- RemoteManagerInterface and RemoteManager ---
    // update, then the queued MIDI and events.
    void serviceCycle(RenderContext* context) override;
    // Leaves every module record, the session and group, removes the entity, disables.
    void shutdown() override;
    uint32_t isEnabled() override { return enabled; }
    ControllerSpecInterface* getControllerSpec() override;
    uint32_t getPageSize() override { return pageSize; }
    uint32_t getButtonPageSize() override { return buttonPageSize; }
    uint32_t isKnobSurface() override { return 0; }
    uint32_t isGridSurface() override { return 0; }
    uint32_t acceptsUpdates() override { return enabled; }
    ostrel_base::String* getSpecName() override;
    void pageChanged(uint32_t) override {}
    void sectionChanged(uint32_t) override {}
    void updateKnob(uint32_t, const ostrel_base::ParamValue&, uint32_t, float) override {}
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;

    // --- operations surface kinds override ---
    virtual void update(RenderContext*) {}
    virtual void sendMidiIfNeeded();
    virtual void sendEventsIfNeeded();
    // Surface MIDI (a list of MidiEvents, message 4015): handed to the current module's
    // wrapped-MIDI entry; dropped with no module selected.
    virtual void handleWrappedMidiEvent(ostrel_base::Object* events);
    virtual void handleGroupAdded(const ostrel_base::EntityId&) {}
    virtual void handleGroupRemoved(const ostrel_base::EntityId& eid);
    virtual void handleGroupMoved(const ostrel_base::EntityId&) {}
    virtual void handleModuleAdded(const ostrel_base::EntityId&) {}
    virtual void handleModuleMoved(const ostrel_base::EntityId&) {}
    virtual void handleModuleRemoved(const ostrel_base::EntityId&) {}
    virtual uint32_t wantsEngineEvents() { return 0; }
    virtual void handleEngineEvent(ostrel_base::Event*) {}
    virtual void addSession(Session* session);
    virtual void removeSession(Session* session);
    virtual void resetSurface() {}
    virtual void resetNavigation();
    virtual void setCurrGroup(Group* group, uint32_t index);
    virtual Module* getCurrModule() { return currModule; }
    virtual void selectModule(Module* module) { setCurrModule(module, -1); }
    virtual void setCurrModule(Module* module, int32_t index);
    virtual void refreshFeedback() {}
    virtual void sendFeedback() {}
    virtual void publishStatus() {}
    virtual void setWantsMidi(uint32_t type, uint32_t flag);
    virtual void setMixerMasterVolume(float value);

    // --- state ---
    void setEnabled(uint32_t flag);
    ControllerSpec* getSpec() const { return controllerSpec; }
    uint32_t getManagerIndex() const { return managerIndex; }
    const ostrel_base::EntityId& getDispatchEid() const { return dispatchEid; }
    uint32_t getOwnerIndex() const { return ownerIndex; }
    uint32_t getOutChannel() const { return outChannel; }
    void setPageSize(uint32_t n) { pageSize = n; }
    void setButtonPageSize(uint32_t n) { buttonPageSize = n; }
    Session* getCurrSession() const { return currSession; }
    Group* getCurrGroup() const { return currGroup; }
    uint32_t getCurrGroupIndex() const { return currGroupIndex; }
    uint32_t getMidiQueueSize() const;
    // Appends (retains) to the queue sent at the end of the cycle.
    void queueMidi(ostrel_event::MidiEvent* event);
    void queueEvent(ostrel_base::Event* event);
    // Through the domain at once.
    void postEvent(ostrel_base::Event* event);
    void notifyDispatchCurrGroupIndex(uint32_t index);
    void makeCurrentManager();

    // --- shared actions ---
    void toggleTransport();
    void toggleRecord();
    void resetClock();
    uint32_t isTransportRunning();
    void toggleRtaRecording();
    void triggerModule();
    void midiPanic();
    void exitCurrPlaylistLoop();
    void undo();
    void redo();
    void handleMainVolume(float value, uint32_t relative);
    void handleAltVolume(float value, uint32_t relative);
    void handleMixerMasterVolume(float value, uint32_t relative, uint32_t property);
    void toggleMainMute();
    void toggleAltMute();
    void toggleMainRec();
    void toggleAltRec();
    void toggleEngineProperty(uint32_t property);
    // The new master volume for control value `value` (0..127) from `current`.
    static float masterVolumeFor(float current, float value, uint32_t relative);

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;

protected:
    ostrel_base::StandardMessage* messageToDispatch(uint32_t code, ostrel_base::Object* arg,
                                                    ostrel_base::Object* value);
    Module* masterClock() const;
    void sendToEntity(const ostrel_base::EntityId& target, uint32_t code);
    void subscribeToSession(const ostrel_base::EntityId& eid);
    void unsubscribeFromSession(const ostrel_base::EntityId& eid);
    void subscribeToGroup(const ostrel_base::EntityId& eid);
    void unsubscribeFromGroup(const ostrel_base::EntityId& eid);
    // Every module record of the session lets go of this manager.
    void leaveModuleRecords();
    void handlePropertyChange(ostrel_base::Event* event);

    uint32_t enabled = 0;
    uint32_t deviceOwned = 0;
    uint32_t managerIndex = 0;
    ostrel_base::ArrayList* midiQueue = nullptr;
    ostrel_base::ArrayList* eventQueue = nullptr;
    uint32_t outChannel = 0;
    uint32_t midiQueued = 0;
    uint32_t eventsQueued = 0;
    IpPortAddr* navOscAddr = nullptr;
    IpPortAddr* editOscAddr = nullptr;
    ControllerSpec* controllerSpec = nullptr;
    ostrel_base::EntityId dispatchEid{};
    uint32_t ownerIndex = 0;
    uint32_t pageSize = kDefaultPageSize;
    uint32_t buttonPageSize = 0;
    Session* currSession = nullptr;
    Group* currGroup = nullptr;
    uint32_t currGroupIndex = 0;
    Module* currModule = nullptr;

private:
    // Codes no class handled, each logged once: a surface sending one nobody knows would
    // otherwise log every cycle.
    static constexpr uint32_t kMaxReportedCodes = 32;
    uint32_t reportedCodes[kMaxReportedCodes]{};
    uint32_t numReportedCodes = 0;
};

} // namespace ostrel_model
