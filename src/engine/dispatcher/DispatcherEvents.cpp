// The events the dispatcher handles, as one table: rows keyed by type code first, then the
// rows keyed by the event's class. The first row that matches handles the event. An event of
// no row gets the inherited handling (the domain's remote log lines and notification removal,
// then the entity's property requests, else one "no event handler" line).
//
// A row checks the class of every payload it reads; one of the wrong class costs one log line
// and the row does nothing more. The small rows live here; the AU helper's round trips, the
// control surfaces, the sample buffers and the domain-state rows have files of their own.

#include "engine/dispatcher/Dispatcher.h"
#include "engine/dispatcher/DispatcherEventRows.h"

#include "base/AtomicQueue.h"
#include "base/Command.h"
#include "base/DomainConnection.h"
#include "base/Event.h"
#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/Message.h"
#include "base/NotificationManager.h"
#include "base/StandardEvents.h"
#include "event/ModelEditedMessage.h"
#include "event/OscEvent.h"
#include "event/PropertyChangedMessage.h"
#include "model/device/EngineContext.h"
#include "model/device/RemoteInterfaces.h"
#include "model/remote/UdpTool.h"
#include "model/files/UserPrefs.h"

namespace ostrel_model {

using namespace ostrel_base;

// --- what the rows share ---

namespace event_rows {

EntityId sourceOf(Event* event)
{
    if (auto* command = dynamic_cast<Command*>(event))
        return command->getSource();
    if (auto* message = dynamic_cast<Message*>(event))
        return message->getSource();
    return EntityId{};
}

bool setSource(Event* event, const EntityId& source)
{
    if (auto* command = dynamic_cast<Command*>(event)) {
        command->setSource(source);
        return true;
    }
    if (auto* message = dynamic_cast<Message*>(event)) {
        message->setSource(source);
        return true;
    }
    return false;
}

bool setTarget(Event* event, const EntityId& target)
{
    if (auto* command = dynamic_cast<Command*>(event)) {
        command->setTarget(target);
        return true;
    }
    if (auto* message = dynamic_cast<Message*>(event)) {
        message->setTarget(target);
        return true;
    }
    return false;
}

Object* firstPayload(Event* event)
{
    if (auto* command = dynamic_cast<StandardCommand*>(event))
        return command->getArgObject();
    if (auto* message = dynamic_cast<StandardMessage*>(event))
        return message->getArgObject();
    return nullptr;
}

Object* secondPayload(Event* event)
{
    if (auto* command = dynamic_cast<StandardCommand*>(event))
        return command->getValueObject();
    if (auto* message = dynamic_cast<StandardMessage*>(event))
        return message->getValueObject();
    return nullptr;
}

bool setFirstPayload(Event* event, Object* object)
{
    if (auto* command = dynamic_cast<StandardCommand*>(event)) {
        command->setArgObject(object);
        return true;
    }
    if (auto* message = dynamic_cast<StandardMessage*>(event)) {
        message->setArgObject(object);
        return true;
    }
    return false;
}

void reportWrongPayload(Dispatcher& d, Event* event, Slot slot, const char* wanted)
{
    Object* found = slot == Slot::kFirst ? firstPayload(event) : secondPayload(event);
    const EntityId source = sourceOf(event);
    d.logError("Dispatcher, event %d from %d.%d.%d.%d: the %s payload is %s, not a %s; dropped\n",
               int(event->getType()), int(source.domain), int(source.scope), int(source.type), int(source.id),
               slot == Slot::kFirst ? "first" : "second", found ? "of another class" : "missing", wanted);
}

void letGoOfHelperReply(Dispatcher& d, Event* event)
{
    if (d.isHandlingAuReply())
        event->release();
}

void returnToSender(Dispatcher& d, Event* event)
{
    const EntityId sender = sourceOf(event);
    if (setTarget(event, sender) && setSource(event, CadmoDomain::kHubEid))
        d.postEvent(event);
    else
        d.logError("Dispatcher, event %d has no sender to return to; dropped\n", int(event->getType()));
    letGoOfHelperReply(d, event);
}

void toInterface(Dispatcher& d, Event* event)
{
    if (setTarget(event, kInterfaceEid) && setSource(event, CadmoDomain::kHubEid))
        d.postEvent(event);
    else
        d.logError("Dispatcher, event %d cannot be addressed to the interface; dropped\n", int(event->getType()));
    letGoOfHelperReply(d, event);
}

void passToInterface(Dispatcher& d, Event* event)
{
    if (setTarget(event, kInterfaceEid))
        d.postEvent(event);
    else
        d.logError("Dispatcher, event %d cannot be addressed to the interface; dropped\n", int(event->getType()));
}

// The queue carries the event raw, so the dispatcher keeps it alive with a reference of its
// own until the answer comes back.
bool toAuHelper(Dispatcher& d, Event* event, const char* name)
{
    AtomicQueue* queue = d.getAuHelperSendQueue();
    if (!queue) {
        d.logError("Dispatcher : %s, no AU helper queue; the request is dropped\n", name);
        return false;
    }
    event->retain();
    if (queue->addRaw(event) != AtomicQueue::kOk) {
        event->release();
        d.logError("Dispatcher : %s, the AU helper queue is full; the request is dropped\n", name);
        return false;
    }
    return true;
}

} // namespace event_rows

using namespace event_rows;

namespace {

constexpr uint32_t kRmRcsMidiLearn = 7563;
constexpr uint32_t kRmRcsOscLearn = 7564;
constexpr uint32_t kDispatcherEventsShutdown = 8502;
constexpr uint32_t kShutdownDone = 8503;
constexpr uint32_t kReportDomainState = 8505;
constexpr uint32_t kEngineReady = 7544;
constexpr uint32_t kRmUpdateRunningCtlrSpec = 7565;
constexpr uint32_t kVersionCheck = 110;

constexpr uint32_t kStateRunning = 3;
constexpr uint32_t kStateDeleted = 5;

bool isEngineDomain(uint32_t id) { return id == kEngineDomainId || isExtraEngineId(id); }

void nothing(Dispatcher&, Event*) {}

void reportDomainState(Dispatcher& d, Event* event)
{
    const EntityId source = sourceOf(event);
    auto* state = dynamic_cast<Integer*>(secondPayload(event));
    if (!state) {
        d.logError("Dispatcher got kReportDomainState without a state, domId: %d\n", int(source.domain));
        return;
    }
    const uint32_t domainId = source.domain;
    const uint32_t value = uint32_t(state->getValue());
    d.log("Dispatcher got kReportDomainState, domId: %d state: %d\n", int(domainId), int(value));
    d.setDomainState(domainId, value);

    if (value == kStateRunning && isEngineDomain(domainId)) {
        if (!d.getRemoteControllersSetUp())
            d.setupRemoteControllers(domainId == kEngineDomainId ? 0 : 1);
        d.log("Dispatcher.updateControllersForNewEngine, dom: %d\n", int(domainId));
        d.postEvent(StandardMessage::create(d.MM(), kEngineReady, CadmoDomain::kHubEid, source, nullptr, nullptr));
    } else if (value == kStateDeleted && isExtraEngineId(domainId)) {
        d.log("Dispatcher.updateControllersForDeletedEngine, domId: %d\n", int(domainId));
        ArrayList* dispatches = d.getRemoteDispatches();
        for (uint32_t i = 0; dispatches && i < dispatches->size(); ++i)
            if (auto* dispatch = dynamic_cast<RemoteDispatchInterface*>(dispatches->get(i)))
                dispatch->unregisterRemoteManagerForDom(domainId);
    }
}

// A request without a list withdraws the dialog's learning: nothing is learnt any more, and an
// OSC server opened for it is let go.
void midiLearn(Dispatcher& d, Event* event)
{
    if (!firstPayload(event)) {
        d.log("Dispatcher, MIDI learn withdrawn\n");
        d.setRcsMidiLearnCmd(nullptr);
        return;
    }
    d.log("Dispatcher kRmRcsMidiLearn\n");
    d.setRcsMidiLearnCmd(event);
}

void oscLearn(Dispatcher& d, Event* event)
{
    if (!firstPayload(event)) {
        d.log("Dispatcher, OSC learn withdrawn\n");
        d.setRcsOscLearnCmd(nullptr);
        return;
    }
    d.log("Dispatcher kRmRcsOscLearn\n");
    d.setRcsOscLearnCmd(event);
}

void shutdown(Dispatcher& d, Event* event)
{
    d.log("Dispatcher : kShutdown, is RWD: %d\n", 0);
    toAuHelper(d, event, "kShutdown");
}

void shutdownDone(Dispatcher& d, Event* event)
{
    d.log("Dispatcher : kShutdownDone\n");
    // The reference taken when the request went to the helper; an 8503 from anywhere else
    // carries none of ours.
    letGoOfHelperReply(d, event);
    d.sendEventToTarget(Command::create(d.MM(), CadmoDomain::kHubEid, kInterfaceEid, kShutdownDone, 0));
}

void updateRunningCtlrSpec(Dispatcher& d, Event* event)
{
    d.log("Dispatcher kRmUpdateRunningCtlrSpec\n");
    d.updateRunningCtlrSpec(event);
}

// --- subscriptions and changes other domains publish through the hub ---

void subscribeToProperty(Dispatcher& d, Event* event)
{
    auto* command = dynamic_cast<PropertySubscribeCommand*>(event);
    if (!command) {
        d.logError("Dispatcher, event 3002 is not a PropertySubscribeCommand; dropped\n");
        return;
    }
    d.subscribeToProperty(command->getSubscriber(), command->getPublisher(), command->getPropertyId());
}

// The subscribing domain's last subscriber of the property is gone.
void unsubscribeFromProperty(Dispatcher& d, Event* event)
{
    auto* command = dynamic_cast<PropertySubscribeCommand*>(event);
    if (!command) {
        d.logError("Dispatcher, event 3013 is not a PropertySubscribeCommand; dropped\n");
        return;
    }
    d.unsubscribeFromProperty(command->getSubscriber(), command->getPublisher(), command->getPropertyId());
}

void subscribeToParam(Dispatcher& d, Event* event)
{
    auto* command = dynamic_cast<ParamSubscribeCommand*>(event);
    if (!command) {
        d.logError("Dispatcher, event 2002 is not a ParamSubscribeCommand; dropped\n");
        return;
    }
    d.subscribeToParam(command->getSubscriber(), command->getPublisher(), command->getParamId(),
                       command->getIndex());
}

// A change of another domain's entity goes on to whoever subscribed to it at the hub.
void propertyChanged(Dispatcher& d, Event* event)
{
    auto* message = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
    if (!message) {
        d.logError("Dispatcher, event 3001 is not a PropertyChangedMessage; dropped\n");
        return;
    }
    d.notifyPropertyChanged(message->getSource(), message->getPropertyId(), message->getIndex(),
                            message->getArgObject(), message->getValueObject());
}

// --- settings and notices ---

void enableCustomIoConfigs(Dispatcher& d, Event*)
{
    d.log("Dispatcher enableCustomIoConfigs\n");
    d.enableCustomIoConfigs();
}

// A trace would collect here; nothing is collected yet.
void collectTrace(Dispatcher& d, Event*) { d.log("Dispatcher COLLECT TRACE\n"); }

void traceDone(Dispatcher& d, Event*) { d.log("Dispatcher TRACE DONE\n"); }

void reWirePanelStartup(Dispatcher& d, Event*) { d.log("Dispatcher, got rewire panel startup\n"); }

// Only the recording settings follow the interface's preferences here.
void prefsUpdated(Dispatcher& d, Event* event)
{
    d.log("Dispatcher, prefs updated\n");
    auto* prefs = payloadAs<UserPrefs>(d, event, Slot::kSecond);
    if (!prefs)
        return;
    UserPrefs* own = d.getUserPrefs();
    if (!own) {
        d.logError("Dispatcher, prefs updated, the dispatcher has no preferences to update\n");
        return;
    }
    own->setRecordDepth(prefs->getRecordDepth());
    own->setRecordFormat(prefs->getRecordFormat());
}

void renderContextUpdated(Dispatcher& d, Event* event)
{
    d.log("Dispatcher renderCtxUpdated, current: %p\n", static_cast<void*>(d.getEngineContext()));
    if (auto* context = payloadAs<EngineContext>(d, event, Slot::kSecond))
        d.setEngineContext(context);
}

// The interface checks at start-up that it and the dispatcher speak the same file format; it
// gets the dispatcher's version back whatever it sent.
void versionCheck(Dispatcher& d, Event* event)
{
    const uint32_t ours = d.getFileFormatVersion();
    Object* payload = secondPayload(event);
    if (!payload) {
        d.logError("Dispatch, NULL version num!, msg: %p\n", static_cast<void*>(event));
    } else if (auto* theirs = payloadAs<Integer>(d, event, Slot::kSecond)) {
        d.log("Dispatch, checking versions, from MainCtlr: %d vs: %d\n", int(theirs->getValue()), int(ours));
        if (uint32_t(theirs->getValue()) != ours)
            d.logError("Dispatch, invalid version num from MainCtlr: %d vs: %d\n", int(theirs->getValue()),
                       int(ours));
    }
    // The answer goes out in every case: the caller waits for it to learn our version.
    d.postEvent(StandardMessage::create(d.MM(), kVersionCheck, CadmoDomain::kHubEid, sourceOf(event), nullptr,
                                        Integer::create(d.MM(), int32_t(ours))));
}

// --- the OSC servers' messages, and OSC to send for other domains ---

void udpReceiveError(Dispatcher& d, Event* event)
{
    auto* code = dynamic_cast<Integer*>(secondPayload(event));
    d.logWarning("Dispatch UDP receive error, errCode: %d\n", code ? int(code->getValue()) : 0);
}

void udpStopped(Dispatcher& d, Event* event)
{
    auto* code = dynamic_cast<Integer*>(secondPayload(event));
    d.log("Dispatch kUdpDidStopWithError, errCode: %d\n", code ? int(code->getValue()) : 0);
}

void oscReceived(Dispatcher& d, Event* event)
{
    auto* osc = payloadAs<ostrel_event::OscEvent>(d, event, Slot::kSecond);
    if (!osc)
        return;
    if (d.getRcsOscLearnCmd())
        d.handleOscLearn(osc);
    else
        d.sendOscEventToRemoteDispatches(osc, firstPayload(event));
}

// Another domain's OSC event: sent through the server of its port (an error line without one).
void sendOsc(Dispatcher& d, Event* event)
{
    d.basicSendOscEvent(Event::cast(firstPayload(event)), secondPayload(event));
}

void transmitOsc(Dispatcher& d, Event* event)
{
    if (auto* events = payloadAs<ArrayList>(d, event, Slot::kSecond))
        d.transmitOscEvents(events);
}

// --- the table ---

struct EventRow {
    uint32_t type;
    void (*handle)(Dispatcher& d, Event* event);
    // Set for the rows keyed by the event's class; those come after every code row.
    bool (*isOfClass)(Event* event) = nullptr;
};

template <class T>
bool isA(Event* event)
{
    return dynamic_cast<T*>(event) != nullptr;
}

const EventRow kEventRows[] = {
    {111, nothing},
    {PropertySubscribeCommand::kEventType, subscribeToProperty},
    {PropertySubscribeCommand::kUnsubscribeEventType, unsubscribeFromProperty},
    {ParamSubscribeCommand::kEventType, subscribeToParam},
    {ostrel_event::PropertyChangedMessage::kPropertyChanged, propertyChanged},
    {8015, enableCustomIoConfigs},
    {114, collectTrace},
    {112, collectTrace},
    {113, traceDone},
    {kReportDomainState, reportDomainState},
    {8506, event_rows::setDomainSibling},
    {8507, event_rows::shutdownSiblingDomains},
    {8510, connectToDomainAsPrimary},
    {9019, ctlrSetupRequestDialog},
    {9021, ctlrSetupDialogDidShow},
    {9022, ctlrSetupDialogDidClose},
    {kRmRcsMidiLearn, midiLearn},
    {kRmRcsOscLearn, oscLearn},
    {kRmUpdateRunningCtlrSpec, updateRunningCtlrSpec},
    {7545, remoteManagerSignin},
    {7561, event_rows::deleteRemoteController},
    {7610, currentGroupIndex},
    {7612, currentGroupIndex},
    {7023, rtaState},
    {7024, rtaState},
    {7025, rtaState},
    {kDispatcherEventsShutdown, shutdown},
    {kShutdownDone, shutdownDone},
    {3010, prefsUpdated},
    {8513, renderContextUpdated},
    // The OSC servers' notices (9502, 9504 and 9505 are theirs; a receive error is worth a line).
    {9501, nothing},
    {UdpTool::kUdpSendError, nothing},
    {9503, nothing},
    {UdpTool::kUdpReceiveError, udpReceiveError},
    {UdpTool::kUdpDidStart, nothing},
    {UdpTool::kOscEventReceived, oscReceived},
    {UdpTool::kUdpDidStopWithError, udpStopped},
    {CadmoDomain::kMsgTransmitOscEvents, transmitOsc},
    {CadmoDomain::kMsgSendOscEvent, sendOsc},
    {7020, rtaParamChanged},
    {9011, initAuEditWindow},
    {9012, helperReplyToSender},
    {9001, showAuEditWindow},
    {9013, helperReplyToSender},
    {9014, shutdownAuAndEditWindow},
    {9023, closeAuEditWindow},
    {9024, closeEditWindowDone},
    {9015, helperReplyReleased},
    {9016, shutdownAu},
    {9017, shutdownAuDone},
    {9025, reopenAu},
    {9026, helperReplyReleased},
    {9027, resetAu},
    {9028, helperReplyReleased},
    {9029, loadDlsBank},
    {1027, setAuPresetFromClassInfo},
    // The module hears that its state is in (it renders again).
    {1028, helperReplyToSender},
    {1023, setAuPresetFromFile},
    {1024, helperReplyToSender},
    {1025, saveAuPresetToMediaFolder},
    {1026, saveAuPresetToMediaFolderDone},
    {1029, exportAuUserPreset},
    {1030, exportAuUserPresetDone},
    {1039, helperReplyToInterface},
    {1038, fileSaveDone},
    {1731, allocNgSampleBuffer},
    {1740, allocLoopMultiplyBuffer},
    {1721, getAudioWaveSegment},
    {1723, getDisplayWaveform},
    {1742, runSliceAnalysis},
    {Dispatcher::kSendAuSynthTrees, &Dispatcher::handleSendAuSynthTrees},
    {Dispatcher::kSendAuEffectTrees, &Dispatcher::handleSendAuEffectTrees},
    {1002, addSessionToInterface},
    {1102, addGroupToInterface},
    {1010, onToInterface},
    {1202, onToInterface},
    {1205, nothing},
    {8501, nothing},
    {8504, reWirePanelStartup},
    // Recordings, sample memory and sample files (DispatcherRecording.cpp,
    // DispatcherSampleMemory.cpp, DispatcherTempFiles.cpp).
    {1725, &Dispatcher::handleAutoSaveRecording},
    {1726, &Dispatcher::handleReadAudioFile},
    {1729, &Dispatcher::handleCopyBufferSeg},
    {1747, &Dispatcher::handleUsedSampleRam},
    {1732, &Dispatcher::handleFreeNgSampleBuffer},
    {1749, &Dispatcher::handleRemoveFromSampleRamReport},
    // A sample an engine module stopped playing, as the second payload: it ends with the event
    // here, so its memory is freed off the render thread.
    {1799, nothing},
    {1750, &Dispatcher::handleDeleteTmpFiles},
    // The wavetable oscillator's files and builds (DispatcherWaveTables.cpp).
    {1761, readWaveTable},
    {1762, writeWaveTable},
    {1763, buildWaveTable},
    {8005, &Dispatcher::handleStartRecording},
    {8007, &Dispatcher::handleRecBuffer},
    {8006, &Dispatcher::handleStopRecording},
    {8010, &Dispatcher::handleStartMidiRecording},
    {8012, &Dispatcher::handleRecMidiBuffer},
    {8011, &Dispatcher::handleStopMidiRecording},
    {8021, &Dispatcher::handleExportMidiClip},
    {kVersionCheck, versionCheck},
    // Rows keyed by class: whatever code such an event has, unless a code row took it above.
    {0, nothing, isA<ostrel_event::ModelEditedMessage>},
    {0, &Dispatcher::handleOfflineCommand, &Dispatcher::isOfflineCommand},
    {0, &Dispatcher::handleModelEditCommand, &Dispatcher::isModelEditCommand},
};

const EventRow* findRow(Event* event)
{
    const uint32_t type = event->getType();
    for (const EventRow& row : kEventRows)
        if (row.isOfClass ? row.isOfClass(event) : row.type == type)
            return &row;
    return nullptr;
}

} // namespace

void Dispatcher::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (event) {
        if (const EventRow* row = findRow(event))
            row->handle(*this, event);
        else
            CadmoDomain::handleEvent(event, result1, result2);
    }
    if (result1)
        *result1 = 0;
    if (result2)
        *result2 = 0;
}

void Dispatcher::enableCustomIoConfigs() { customIoConfigsEnabled = 1; }

uint32_t Dispatcher::getCustomIoConfigsEnabled() const { return customIoConfigsEnabled; }

} // namespace ostrel_model
