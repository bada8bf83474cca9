#pragma once
// The device side of one running control surface, an entity of the dispatcher (domain 1):
// it binds the MIDI endpoints its spec names (through the dispatcher's maps by display name),
// asks the dispatcher for an OSC server on the spec's port, filters the surface's MIDI by
// endpoint and channel, queues output on its MIDI output endpoint and sends it at the next
// flush, batches received OSC events to its managers, and keeps the managers that signed in
// from the engines. Surface kinds derive from it and interpret the input.
//
// Manager messages: an index with no manager is reported once (one line per index until a
// manager registers); an event code nothing here knows is reported once per code and dropped.
//
// Threads: the dispatcher's thread only; managers are reached by events.

#include "model/device/RemoteInterfaces.h"

#include <unordered_map>

namespace ostrel_base {
class ArrayList;
class Command;
class Integer;
class Message;
class StandardMessage;
} // namespace ostrel_base

namespace ostrel_model {

class ControllerSpec;
class IpPortAddr;
class MidiEndpoint;
class MidiOutputEndpoint;
class MidiEventMeta;

class RemoteDispatch : public RemoteDispatchInterface {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("remd");
    static constexpr const char* kClassName = "RemoteDispatch";
    static constexpr uint16_t kEntityType = 6;
    static constexpr uint32_t kManagerCapacity = 16;
    static constexpr uint32_t kOscBatchSize = 10;
    static constexpr uint32_t kOscPendingCapacity = 64;
    static constexpr uint32_t kEnumBuckets = 63;
    static constexpr uint32_t kMaxReportedCodes = 32;

    // Event codes between dispatch and managers.
    static constexpr uint32_t kRmSetIndex = 7525;
    static constexpr uint32_t kRmDisabled = 7560;
    static constexpr uint32_t kRmEnabled = 7580;
    static constexpr uint32_t kRmNewSpec = 7565;
    static constexpr uint32_t kRmOscEvent = 4503;
    static constexpr uint32_t kRmOscEvents = 4506;
    static constexpr uint32_t kRmMidiList = 4015;
    static constexpr uint32_t kRmToggleTransport = 7546;
    static constexpr uint32_t kRmToggleClockParam = 7588;
    static constexpr uint32_t kRmToggleRta = 7567;
    static constexpr uint32_t kRmTriggerModule = 7592;
    static constexpr uint32_t kRmUnusedAction = 7593;
    static constexpr uint32_t kRmExitPlaylistLoop = 7589;
    static constexpr uint32_t kRmUndo = 7590;
    static constexpr uint32_t kRmRedo = 7591;
    static constexpr uint32_t kRmSendMidi = 7552;
    static constexpr uint32_t kRmCurrGroupIndex = 7609;
    static constexpr uint32_t kRmGroupValue = 7610;
    static constexpr uint32_t kRmMakeGroupActive = 7612;
    static constexpr uint32_t kRmSetCurrManager = 7613;
    static constexpr uint32_t kRtaRecording = 7023;
    static constexpr uint32_t kRtaPlaying = 7024;
    static constexpr uint32_t kRtaOff = 7025;

    // A dispatch for `spec` (retained), bound through the maps, in the domain of `mm`;
    // autoreleased. Surface kinds construct their own class and call setup.
    static RemoteDispatch* create(ostrel_base::MemoryManager* mm, ControllerSpec* spec, ostrel_base::HashMap* sources,
                                  ostrel_base::HashMap* destinations, uint32_t broadcast);
    static RemoteDispatch* cast(Object* o) { return dynamic_cast<RemoteDispatch*>(o); }
    // Registers the entity, takes the spec and binds its I/O.
    void setup(ControllerSpec* spec, ostrel_base::HashMap* sources, ostrel_base::HashMap* destinations,
               uint32_t broadcast);

    // --- RemoteDispatchInterface ---
    void setupInputsAndOutputs(ostrel_base::HashMap* sources, ostrel_base::HashMap* destinations,
                               ostrel_base::Object* ref1, ostrel_base::Object* ref2) override;
    uint32_t usesSpec(ControllerSpecInterface* spec) override;
    void prepareForNewControllerSpec(ControllerSpecInterface* spec) override;
    void setControllerSpec(ControllerSpecInterface* spec) override;
    ControllerSpecInterface* getControllerSpec() override;
    ostrel_base::String* getSpecName() override;
    void shutdown() override;
    void disable() override { setEnabled(0); }
    uint32_t isEnabled() override { return enabled; }
    // `argument` is the sender's IpPortAddr (or null). Nothing in the base.
    void handleOscEvent(ostrel_base::Event* event, ostrel_base::Object* argument) override;
    uint32_t acceptsMidiEvent(ostrel_base::Object* source, ostrel_event::MidiEvent* event) override;
    void handleMidiEvent(ostrel_base::Object* source, ostrel_event::MidiEvent* event) override;
    // Once per dispatcher cycle: update, then the OSC batch and the MIDI flush.
    void serviceCycle(RenderContext* context) override;
    void registerRemoteManager(ostrel_base::EntityRef* manager) override;
    void unregisterRemoteManagerForDom(uint32_t domainId) override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;

    // --- operations surface kinds override ---
    virtual void update(RenderContext*) {}
    virtual void resetController() {}
    virtual void newRemoteManagerRegistered(uint32_t) {}
    virtual void managersChanged() {}
    virtual void setCurrGroupValue(int32_t) {}
    virtual void queueMidiEvent(ostrel_event::MidiEvent* event);
    virtual void queueMidiEvents(ostrel_base::ArrayList* list);
    virtual void queueMidiBytes(uint32_t length, const uint8_t* bytes);
    // Keeps an OSC event (with an address) for the next flushOscEvents.
    virtual void queueOscEvent(ostrel_base::Object* sourceAddr, ostrel_base::Event* event);
    virtual void flush();
    virtual void flushOscEvents();
    virtual void setCurrManagerByEid(const ostrel_base::EntityId& eid);

    // --- shared actions: one event to the current manager ---
    void toggleTransport();
    void toggleClockParam();
    void toggleRtaRecording();
    void triggerModule();
    void sendUnusedAction();
    void exitPlaylistLoop();
    void performUndo();
    void performRedo();

    // --- state ---
    void setEnabled(uint32_t flag);
    ControllerSpec* getSpec() const { return controllerSpec; }
    MidiEndpoint* getMidiInput() const { return midiIn; }
    MidiEndpoint* getMidiInput2() const { return midiIn2; }
    MidiOutputEndpoint* getMidiOutput() const { return midiOut; }
    uint32_t getOutChannel() const { return outChannel < 0 ? 0 : uint32_t(outChannel); }
    uint32_t getNumManagers() const;
    ostrel_base::EntityRef* getManagerAt(uint32_t index) const;
    ostrel_base::EntityRef* getCurrManager() const { return getManagerAt(currManagerIndex); }
    uint32_t getCurrManagerIndex() const { return currManagerIndex; }
    int32_t findManagerIndex(const ostrel_base::EntityId& eid) const;
    int32_t getCurrGroupIndex() const { return currGroupIndex; }
    uint32_t getRtaState() const { return rtaState; }
    uint32_t getBroadcastToAll() const { return broadcastToAll; }
    uint32_t isOutputDirty() const { return outputDirty; }
    uint64_t getLastFlushTime() const { return lastFlushTime; }
    uint32_t getNumPendingOscEvents() const;

    // --- to managers ---
    void sendMsgToRemoteManager(uint32_t index, ostrel_base::Message* message);
    void sendCmdToRemoteManager(uint32_t index, ostrel_base::Command* command);
    // To manager 0, or a clone to each when broadcasting.
    void sendToManagers(ostrel_base::Message* message);
    void sendEventToManager(uint32_t index, uint32_t code);
    void sendEventToManager(uint32_t index, uint32_t code, ostrel_base::Object* arg, ostrel_base::Object* object);
    void sendMidiListToManager(uint32_t index, ostrel_base::ArrayList* list);
    void sendOnBytes(MidiEventMeta* meta);
    void sendOffBytes(MidiEventMeta* meta);

    // --- pick-up after a page change ---
    uint32_t valueForEnumIsLive(uint32_t enumNum, uint32_t page, float value);
    void releaseValueForEnum(uint32_t enumNum, uint32_t page);
    void releaseValuesForEnums(uint32_t first, uint32_t last, uint32_t page);

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;

protected:
    ostrel_base::StandardMessage* makeMessage(uint32_t code, ostrel_base::Object* arg, ostrel_base::Object* object);
    void forwardToManagers(ostrel_base::Event* event);
    void sendBytesOf(ostrel_base::String* bytes);

    uint32_t enabled = 0;
    uint64_t lastFlushTime = 0;
    MidiEndpoint* midiIn = nullptr;
    MidiEndpoint* midiIn2 = nullptr;
    uint32_t inChannel = 0;
    uint32_t in2Channel = 0;
    MidiOutputEndpoint* midiOut = nullptr;
    int32_t outChannel = 0;
    // Pick-up state of a control on a page (key page + control x 10).
    struct EnumState {
        uint32_t state = 0; // 0 live, 1 released, 2 waiting
        float lastLive = 0;
        float previous = 0;
    };
    std::unordered_map<uint32_t, EnumState> enumStates;
    uint32_t outputDirty = 0;
    IpPortAddr* navOscAddr = nullptr;
    IpPortAddr* editOscAddr = nullptr;
    ostrel_base::Object* subclassObject = nullptr;
    ostrel_base::ArrayList* pendingOscEvents = nullptr;
    ControllerSpec* controllerSpec = nullptr;
    uint32_t broadcastToAll = 0;
    uint32_t currManagerIndex = 0;
    ostrel_base::ArrayList* managers = nullptr;
    int32_t currGroupIndex = -1;
    uint32_t rtaState = 0;
    // The OSC port this dispatch holds a server on (0: none).
    uint32_t oscServerPort = 0;

private:
    void bindEndpoints(ostrel_base::HashMap* sources, ostrel_base::HashMap* destinations);
    void setEndpoint(MidiEndpoint*& slot, ostrel_base::HashMap* map, ostrel_base::String* name);
    void setOutput(ostrel_base::HashMap* map, ostrel_base::String* name);
    void leaveOscServer();
    bool firstReportOfIndex(uint32_t index);
    bool firstReportOfCode(uint32_t code);

    // Indexes 0..63 reported without a manager since the last registration.
    uint64_t reportedIndexes = 0;
    uint32_t reportedCodes[kMaxReportedCodes]{};
    uint32_t numReportedCodes = 0;
};

} // namespace ostrel_model
