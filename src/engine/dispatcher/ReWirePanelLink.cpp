/*
 * Moves events between the hub connection's two queues and the ReWire channel, one call per
 * direction. Reading goes from readOneMessage through readLastObject to deliver, which either
 * queues the event or releases it. Writing empties the out-queue through sendEvent and sendStream,
 * after sendLeftover has cleared what the previous tick could not send. The output stream doubles
 * as the store for that leftover, so it must not be reset while bufferHasLeftover is set.
 * connectToHub supplies the queues and attach the streams; before attach both tick calls return
 * without touching a queue.
 */
#include "engine/dispatcher/ReWirePanelLink.h"

#include "base/AtomicQueue.h"
#include "base/BinaryObjectInputStream.h"
#include "base/BinaryObjectOutputStream.h"
#include "base/Command.h"
#include "base/DomainConnection.h"
#include "base/Float.h"
#include "base/Log.h"
#include "base/NotificationManager.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/ClockMessage.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/ParamChangeCommand.h"
#include "event/ParamChangedMessage.h"
#include "event/PresetCommand.h"
#include "event/PresetMessage.h"
#include "event/PropertyChangedMessage.h"
#include "event/PropertyCommand.h"
#include "event/TrackEditCommand.h"
#include "event/TrackEditedMessage.h"
#include "model/device/CadmoDomain.h"

namespace ostrel_model {

using ostrel_base::AtomicQueue;
using ostrel_base::BinaryObjectInputStream;
using ostrel_base::BinaryObjectOutputStream;
using ostrel_base::Domain;
using ostrel_base::DomainConnection;
using ostrel_base::Event;
using ostrel_base::EventQueue;
using ostrel_base::Object;
using ostrel_base::outPrintf;
using ostrel_base::typeCodeText;
using ostrel_plat::ReWirePanelCom;

namespace {

// The event classes the interface exchanges with the device. Anything else a message may
// hold (a MIDI event, a module, a stray list) has no business in the interface domain.
constexpr uint32_t kCrossingTypeCodes[] = {
    ostrel_base::Command::kTypeCode,
    ostrel_event::PropertyChangedMessage::kTypeCode,
    ostrel_event::ModelEditCommand::kTypeCode,
    ostrel_event::ModelEditedMessage::kTypeCode,
    ostrel_event::ParamChangeCommand::kTypeCode,
    ostrel_event::ParamChangedMessage::kTypeCode,
    ostrel_base::StandardMessage::kTypeCode,
    ostrel_base::ParamSubscribeCommand::kTypeCode,
    ostrel_event::PresetCommand::kTypeCode,
    ostrel_event::PresetMessage::kTypeCode,
    ostrel_event::PropertyCommand::kTypeCode,
    ostrel_base::PropertySubscribeCommand::kTypeCode,
    ostrel_event::TrackEditCommand::kTypeCode,
    ostrel_event::ClockMessage::kTypeCode,
    ostrel_event::TrackEditedMessage::kTypeCode,
};

// Free entries of the in-queue: at most this many messages are read in one tick, so every
// event read finds room and a channel that never runs dry cannot hold the interface.
uint32_t roomIn(EventQueue* queue)
{
    if (auto* atomic = dynamic_cast<AtomicQueue*>(queue))
        return atomic->countFreeSlots();
    // Another kind of queue is not asked for its room; the capacity then serves only to bound the
    // number of messages per tick.
    return ReWirePanelLink::kQueueCapacity;
}

// The build version the device's start-up message carries as its second payload; a message
// without one cannot be the build this interface was made with.
float versionCarriedBy(Event* event)
{
    // A failed cast at either stage ends in 0.0, which checkDeviceVersion sees as a mismatch with
    // any nonzero build version.
    auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event);
    auto* version = message ? dynamic_cast<ostrel_base::Float*>(message->getValueObject()) : nullptr;
    return version ? version->getValue() : 0.0f;
}

} // namespace

ReWirePanelLink::ReWirePanelLink(CadmoDomain* interfaceDomain) : domain(interfaceDomain) {}

// Only the two streams are held by reference here. A leftover still in the output stream goes with
// it, unsent.
ReWirePanelLink::~ReWirePanelLink()
{
    ostrel_base::releaseAndClear(out);
    ostrel_base::releaseAndClear(in);
}

// Works on the domain alone and needs no link object. Routing via the hub is switched on last, so
// a failure leaves the domain's routing as it was.
bool ReWirePanelLink::connectToHub(Domain* interfaceDomain)
{
    if (!interfaceDomain)
        return false;
    auto makeQueue = [interfaceDomain] {
        AtomicQueue* queue = AtomicQueue::create(interfaceDomain->getMemoryManager(), kQueueCapacity);
        // Both ends are worked on the interface's thread: the link and the domain.
        if (queue) {
            queue->setOwnerDomain(interfaceDomain);
            queue->setPeerDomain(interfaceDomain);
        }
        return queue;
    };
    AtomicQueue* inQueue = makeQueue();
    AtomicQueue* outQueue = makeQueue();
    if (!inQueue || !outQueue || !interfaceDomain->connectOneWayToDomain(kHubDomainId, inQueue, outQueue))
        return false;
    interfaceDomain->setRouteViaHub(1);
    return true;
}

void ReWirePanelLink::attach(ReWirePanelCom* newCom, ostrel_plat::ReWirePanelHandle newHandle)
{
    // A second call replaces the channel and handle but keeps existing streams, and with them a
    // waiting leftover. A stream that could not be made earlier is tried again.
    com = newCom;
    handle = newHandle;
    ostrel_base::MemoryManager* mm = domain->getMemoryManager();
    if (!out)
        out = ostrel_base::retainedOrNull(BinaryObjectOutputStream::create(mm, kStreamBufferSize));
    if (!in) {
        in = ostrel_base::retainedOrNull(BinaryObjectInputStream::create(mm, kStreamBufferSize));
        if (in)
            in->setBuildVersion(domain->getBuildVersion());
    }
    // Becomes 1 only with a channel and both streams; a failed stream allocation leaves the panel
    // state at 0.
    reWirePanel = com && out && in ? 1 : 0;
}

// The stream's index is the count of bytes written. It counts as a leftover only while the flag is
// set, since after a normal send the old bytes also remain until the next reset.
uint32_t ReWirePanelLink::leftoverSize() const { return bufferHasLeftover && out ? out->getIndex() : 0; }

bool ReWirePanelLink::crossesPanelLink(uint32_t typeCode)
{
    // Compares exact codes, so a subclass with a type code of its own needs its own entry even if
    // its base class is listed.
    for (uint32_t code : kCrossingTypeCodes)
        if (code == typeCode)
            return true;
    return false;
}

// Asks the channel anew at each call, so a lost connection is noticed at the next tick. Before
// attach com is null and the answer is false.
bool ReWirePanelLink::connected() { return com && com->checkConnection(handle) == ReWirePanelCom::kConnected; }

EventQueue* ReWirePanelLink::hubInQueue() const
{
    // Looked up at each use instead of being stored, so the link holds no queue pointer that could
    // outlive the connection.
    DomainConnection* conn = domain ? domain->getConnection(kHubDomainId) : nullptr;
    return conn ? conn->getInQueue() : nullptr;
}

EventQueue* ReWirePanelLink::hubOutQueue() const
{
    DomainConnection* conn = domain ? domain->getConnection(kHubDomainId) : nullptr;
    return conn ? conn->getOutQueue() : nullptr;
}

// --- reading ---

void ReWirePanelLink::readEventsFromReWireConn()
{
    EventQueue* inQueue = hubInQueue();
    if (!in || !inQueue || !connected())
        return;
    // Room is counted once and goes down for every message read, even a dropped one that took no
    // slot, so it can only underestimate. With 3 free slots at most three messages are read before
    // the loop stops.
    for (uint32_t room = roomIn(inQueue);; --room) {
        if (room == 0) {
            domain->log("Z3_RWP, read, in-queue full, the rest waits for the next tick\n");
            return;
        }
        if (!readOneMessage(inQueue))
            return;
    }
}

bool ReWirePanelLink::readOneMessage(EventQueue* inQueue)
{
    const uint32_t capacity = in->getBufferLength();
    uint32_t size = 0;
    // An empty message counts as no message and ends this tick's reading, whereas the true
    // returned for a dropped message below lets the loop go on to the next one.
    if (com->read(handle, ReWirePanelCom::kChannel, in->getBuffer(), capacity, &size) !=
            ReWirePanelCom::kMessageRead ||
        size == 0)
        return false;
    // The reported size can exceed what the buffer holds, so this test must come before
    // readLastObject uses it as the end of the stream.
    if (size > capacity) {
        domain->logError("Z3_RWP, read, message larger than the buffer dropped, msgSize: %u buffer: %u\n", size,
                         capacity);
        return true;
    }
    // The reference taken by readLastObject passes to deliver, so nothing is released here.
    if (Object* last = readLastObject(size))
        deliver(last, inQueue);
    if (size >= kLargeMessageSize)
        domain->log("Z3_RWP, read, LARGE OBJECT, DONE READING msgSize: %d\n", int(size));
    return true;
}

Object* ReWirePanelLink::readLastObject(uint32_t size)
{
    // The buffer holds new bytes: what went wrong with the last message is forgotten.
    in->reset();
    in->setError(0);
    // The buffer is reused: after a 200-byte message, one of 40 bytes leaves old data from byte 40
    // on, and this limit keeps the reader out of it.
    in->setMaxIndex(size);
    Object* last = nullptr;
    // Referred objects come before the event that uses them, so the object left when reading stops
    // is the event itself.
    while (Object* obj = in->readObject())
        last = obj;
    const uint32_t error = in->getError();
    // Retained before the reset below, so the object no longer depends on the stream. With an
    // error nothing is retained, even if earlier objects read well, because the whole message is
    // dropped.
    if (last && error == 0)
        last->retain();
    in->reset(); // the reference table: the next message numbers its objects from 1 again
    if (error != 0) {
        domain->logError("Z3_RWP, read, damaged message dropped, msgSize: %u error: %u\n", size, error);
        return nullptr;
    }
    if (!last)
        domain->logError("Z3_RWP, read, message without an object dropped, msgSize: %u\n", size);
    return last;
}

// Owns one reference to the object on entry; every path either releases it or hands it to the
// queue.
void ReWirePanelLink::deliver(Object* last, EventQueue* inQueue)
{
    const uint32_t code = last->getTypeCode();
    Event* event = crossesPanelLink(code) ? dynamic_cast<Event*>(last) : nullptr;
    if (!event) {
        outPrintf("Z3_RWP, read, not an event for the interface, not delivered, tc: %s\n", typeCodeText(code).text);
        last->release();
        return;
    }
    // The order matters: a mismatch clears the flag here, and the next test then drops this same
    // start-up message and every later event. Events that arrive before a start-up message pass,
    // as the flag starts at 1.
    if (deviceVersionOk && event->getType() == kDeviceStartedEvent)
        checkDeviceVersion(event);
    if (!deviceVersionOk) {
        event->release();
        return;
    }
    // The queue takes over our reference.
    if (inQueue->add(event) == EventQueue::kFull) {
        domain->logError("Z3_RWP, read, in-queue full, event dropped, type: %d\n", int(event->getType()));
        event->release();
    }
}

void ReWirePanelLink::checkDeviceVersion(Event* event)
{
    const float ours = domain->getBuildVersion();
    const float theirs = versionCarriedBy(event);
    // An exact float comparison is meant: the versions must be identical, not just close.
    if (theirs == ours)
        return;
    domain->logError("RWP VERSION ERR!! ours: %f theirs: %f\n", double(ours), double(theirs));
    // Nothing in the link sets this back to 1, so the user is told once and delivery stays off for
    // the link's lifetime.
    deviceVersionOk = 0;
    showUserError(kVersionMismatchText);
}

void ReWirePanelLink::showUserError(const char* text)
{
    if (domain->findUiDomainId() != 0) {
        // The text goes in as an argument, not as the format, so a percent sign in it would be
        // printed as it stands.
        domain->userError("%s", text);
        return;
    }
    // The link runs in the interface domain, which has no connection to itself: the user
    // error goes to its own entity, where the interface collects the messages it shows.
    domain->logAt(ostrel_base::kLogUserError, "%s\n", text);
    ostrel_base::MemoryManager* mm = domain->getMemoryManager();
    auto* message = ostrel_base::StandardMessage::create(mm, Domain::kUserErrorEvent, domain->getEntityId(),
                                                         domain->getEntityId(), nullptr,
                                                         ostrel_base::String::create(mm, text));
    domain->sendEvent(message, domain->getDomainId());
}

// --- writing ---

void ReWirePanelLink::writeEventsToReWireConn()
{
    if (!out)
        return;
    out->setLogLevel(kOutputStreamLogLevel);
    if (!connected()) {
        outPrintf("ERR MainCtlr, bad rewire connection!\n");
        return;
    }
    // Remembered before sendLeftover clears the flag, because the refill below depends on the
    // state at the start of the tick.
    const bool leftoverAtStart = bufferHasLeftover != 0;
    if (leftoverAtStart && !sendLeftover())
        return;
    EventQueue* outQueue = hubOutQueue();
    if (!outQueue)
        return;
    // After a leftover has gone out, this tick sends only what the queue already holds.
    if (!leftoverAtStart)
        outQueue->refill();
    Object* event = nullptr;
    while (outQueue->remove(&event) != EventQueue::kEmpty) {
        // On false the event is already serialized in the output stream, so taking it off the
        // queue loses nothing; newer events stay queued behind it, which keeps the order.
        if (event && !sendEvent(event))
            return;
    }
}

// Sends the bytes already in the stream without serializing again. If they still do not fit, the
// flag stays set and writing stops for this tick.
bool ReWirePanelLink::sendLeftover()
{
    const uint32_t size = out->getIndex();
    domain->log("ZCAppCtlr RW TRY SEND leftover, size: %d\n", int(size));
    if (com->doesMessageFit(handle, ReWirePanelCom::kChannel, size) == ReWirePanelCom::kDoesNotFit) {
        domain->logError("ZCAppCtlr RW leftover doesn't fit!!\n");
        return false;
    }
    sendStream(true);
    domain->log("ZCAppCtlr RW leftover SENT!\n");
    // Cleared even when the channel refused the send: sendStream only prints that, and the event
    // is not tried again.
    bufferHasLeftover = 0;
    return true;
}

bool ReWirePanelLink::sendEvent(Object* event)
{
    // Wipes the stream, so this may run only without a leftover; writeEventsToReWireConn ensures
    // that by sending the leftover first and stopping at the first event that does not fit.
    out->reset();
    out->writeObject(event);
    const uint32_t size = out->getIndex();
    if (out->getError() != 0) {
        // Bytes of a record that did not fit the stream would reach the device as garbage.
        const auto* typed = dynamic_cast<Event*>(event);
        domain->logError("ZCAppCtlr RW event too large for the link, dropped, type: %d size: %u error: %u\n",
                         typed ? int(typed->getType()) : 0, size, out->getError());
        out->reset();
        // True means "go on", not "sent": an event too large for the stream would fail again at
        // every tick and block those behind it.
        return true;
    }
    if (com->doesMessageFit(handle, ReWirePanelCom::kChannel, size) == ReWirePanelCom::kDoesNotFit) {
        domain->log("ZCAppCtlr RW buff full, leave leftover\n");
        // Returns without a reset, because the serialized bytes are now the only copy that will be
        // sent.
        bufferHasLeftover = 1;
        return false;
    }
    sendStream(false);
    return true;
}

void ReWirePanelLink::sendStream(bool leftover)
{
    const int32_t result = com->send(handle, ReWirePanelCom::kChannel, out->getBuffer(), out->getIndex());
    if (result == ReWirePanelCom::kSent)
        return;
    if (leftover)
        outPrintf("MainCtlr, ERR, RWPComSend: %d (leftover)\n", int(result));
    else
        outPrintf("MainCtlr, ERR, RWPComSend: %d\n", int(result));
}

} // namespace ostrel_model
