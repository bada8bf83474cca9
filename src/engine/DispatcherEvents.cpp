// The events the dispatcher handles, as a table of rows by type code. A code without a row
// gets the inherited handling (the domain's remote log lines and notification removal, then
// the entity's property requests, else one "no event handler" line).

#include "engine/Dispatcher.h"

#include "base/AtomicQueue.h"
#include "base/Command.h"
#include "base/DomainConnection.h"
#include "base/Event.h"
#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/Message.h"
#include "base/StandardEvents.h"
#include "event/OscEvent.h"
#include "model/remote/UdpTool.h"

#include <iterator>

namespace ostrel_model {

using namespace ostrel_base;

namespace {

constexpr uint32_t kRmRcsMidiLearn = 7563;
constexpr uint32_t kRmRcsOscLearn = 7564;
constexpr uint32_t kShutdown = 8502;
constexpr uint32_t kShutdownDone = 8503;
constexpr uint32_t kReportDomainState = 8505;
constexpr uint32_t kEngineReady = 7544;
constexpr uint32_t kRmUpdateRunningCtlrSpec = 7565;

constexpr uint32_t kStateRunning = 3;
constexpr uint32_t kStateDeleted = 5;
constexpr uint32_t kEngineDomainId = 2;
constexpr uint32_t kFirstEngineId = Dispatcher::kFirstEngineId;
constexpr uint32_t kEngineIdEnd = Dispatcher::kEngineIdEnd;
constexpr EntityId kInterfaceEid{9, 0, 1, 1};

bool isEngineDomain(uint32_t id) { return id == kEngineDomainId || (id >= kFirstEngineId && id < kEngineIdEnd); }

EntityId sourceOf(Event* event)
{
    if (auto* command = dynamic_cast<Command*>(event))
        return command->getSource();
    if (auto* message = dynamic_cast<Message*>(event))
        return message->getSource();
    return EntityId{};
}

// The first payload of a StandardCommand or StandardMessage.
Object* firstPayload(Event* event)
{
    if (auto* command = dynamic_cast<StandardCommand*>(event))
        return command->getArgObject();
    if (auto* message = dynamic_cast<StandardMessage*>(event))
        return message->getArgObject();
    return nullptr;
}

// The second payload of a StandardCommand or StandardMessage.
Object* secondPayload(Event* event)
{
    if (auto* command = dynamic_cast<StandardCommand*>(event))
        return command->getValueObject();
    if (auto* message = dynamic_cast<StandardMessage*>(event))
        return message->getValueObject();
    return nullptr;
}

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
    if (DomainConnection* connection = d.getConnection(domainId))
        connection->setPeerState(value);
    else
        d.logWarning("Dispatcher kReportDomainState, no connection to domain: %d\n", int(domainId));

    if (value == kStateRunning && isEngineDomain(domainId)) {
        if (!d.getRemoteControllersSetUp())
            d.setupRemoteControllers(domainId == kEngineDomainId ? 0 : 1);
        d.log("Dispatcher.updateControllersForNewEngine, dom: %d\n", int(domainId));
        d.postEvent(StandardMessage::create(d.MM(), kEngineReady, CadmoDomain::kHubEid, source, nullptr, nullptr));
    } else if (value == kStateDeleted && domainId >= kFirstEngineId && domainId < kEngineIdEnd) {
        // The remote dispatches keep no per-engine managers yet; the line marks the change.
        d.log("Dispatcher.updateControllersForDeletedEngine, domId: %d\n", int(domainId));
    }
}

void midiLearn(Dispatcher& d, Event* event)
{
    d.log("Dispatcher kRmRcsMidiLearn\n");
    d.setRcsMidiLearnCmd(event);
}

void oscLearn(Dispatcher& d, Event* event)
{
    d.log("Dispatcher kRmRcsOscLearn\n");
    d.setRcsOscLearnCmd(event);
}

// To the AU helper: the queue carries the event raw, so the dispatcher keeps it alive with a
// reference of its own until the answer comes back.
void shutdown(Dispatcher& d, Event* event)
{
    d.log("Dispatcher : kShutdown, is RWD: %d\n", 0);
    AtomicQueue* queue = d.getAuHelperSendQueue();
    if (!queue) {
        d.logError("Dispatcher : kShutdown, no AU helper queue; the request is dropped\n");
        return;
    }
    event->retain();
    if (queue->addRaw(event) != AtomicQueue::kOk) {
        event->release();
        d.logError("Dispatcher : kShutdown, the AU helper queue is full; the request is dropped\n");
    }
}

void shutdownDone(Dispatcher& d, Event* event)
{
    d.log("Dispatcher : kShutdownDone\n");
    // The reference taken when the request went to the helper; an 8503 from anywhere else
    // carries none of ours.
    if (d.isHandlingAuReply())
        event->release();
    d.sendEventToTarget(Command::create(d.MM(), CadmoDomain::kHubEid, kInterfaceEid, kShutdownDone, 0));
}

void updateRunningCtlrSpec(Dispatcher& d, Event* event)
{
    d.log("Dispatcher kRmUpdateRunningCtlrSpec\n");
    d.updateRunningCtlrSpec(event);
}

// --- the OSC servers' messages, and OSC to send for other domains ---

void udpIgnored(Dispatcher&, Event*) {}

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
    auto* osc = dynamic_cast<ostrel_event::OscEvent*>(secondPayload(event));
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
    d.transmitOscEvents(dynamic_cast<ArrayList*>(secondPayload(event)));
}

struct EventRow {
    uint32_t type;
    void (*handle)(Dispatcher& d, Event* event);
};

// Tested in order; the first row of the event's type handles it.
const EventRow kEventRows[] = {
    {kRmRcsMidiLearn, midiLearn},
    {kRmRcsOscLearn, oscLearn},
    {kShutdown, shutdown},
    {kShutdownDone, shutdownDone},
    {kReportDomainState, reportDomainState},
    {kRmUpdateRunningCtlrSpec, updateRunningCtlrSpec},
    {UdpTool::kUdpSendError, udpIgnored},
    {UdpTool::kOscEventReceived, oscReceived},
    {UdpTool::kUdpDidStopWithError, udpStopped},
    {UdpTool::kUdpReceiveError, udpReceiveError},
    {UdpTool::kUdpDidStart, udpIgnored},
    {CadmoDomain::kMsgTransmitOscEvents, transmitOsc},
    {CadmoDomain::kMsgSendOscEvent, sendOsc},
    {Dispatcher::kSendAuSynthTrees, &Dispatcher::handleSendAuSynthTrees},
    {Dispatcher::kSendAuEffectTrees, &Dispatcher::handleSendAuEffectTrees},
};

const EventRow* findRow(uint32_t type)
{
    for (const EventRow& row : kEventRows)
        if (row.type == type)
            return &row;
    return nullptr;
}

} // namespace

void Dispatcher::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (event) {
        if (const EventRow* row = findRow(event->getType()))
            row->handle(*this, event);
        else
            CadmoDomain::handleEvent(event, result1, result2);
    }
    if (result1)
        *result1 = 0;
    if (result2)
        *result2 = 0;
}

} // namespace ostrel_model
