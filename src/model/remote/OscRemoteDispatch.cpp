/*
 * Collects incoming OSC events together with the address each came from, and passes them on in
 * batches. handleOscEvent filters by port, queueOscEvent stores an event in the base's list and
 * its sender in pendingSenders, and update flushes both while the dispatch is enabled. The two
 * lists are matched by index, so they must grow and empty together.
 */
#include "model/remote/OscRemoteDispatch.h"

#include "base/ArrayList.h"
#include "base/StandardEvents.h"
#include "event/OscEvent.h"
#include "model/remote/IpPortAddr.h"
#include "model/remote/OscCtlrSpec.h"

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::OscEvent;

OscRemoteDispatch* OscRemoteDispatch::make(MemoryManager* mm, OscCtlrSpec* spec, uint32_t broadcast,
                                           HashMap* sources, HashMap* destinations)
{
    auto* dispatch = Object::construct<OscRemoteDispatch>(mm);
    if (!dispatch)
        return nullptr;
    dispatch->setup(spec, sources, destinations, broadcast);
    dispatch->log("OscRemoteDispatch.initSelf\n");
    return dispatch;
}

void OscRemoteDispatch::handleOscEvent(Event* event, Object* argument)
{
    auto* osc = dynamic_cast<OscEvent*>(event);
    if (osc && controllerSpec && osc->getPort() == controllerSpec->getOscPortNum())
        queueOscEvent(argument, event);
}

void OscRemoteDispatch::deInit()
{
    if (pendingSenders)
        pendingSenders->releaseAll();
    releaseAndClear(pendingSenders);
    RemoteDispatch::deInit();
}

// The count before and after tells whether the base took the event; a sender is added only for one
// that was taken, or the indexes of the two lists would drift apart.
void OscRemoteDispatch::queueOscEvent(Object* sourceAddr, Event* event)
{
    const uint32_t before = getNumPendingOscEvents();
    RemoteDispatch::queueOscEvent(sourceAddr, event);
    if (getNumPendingOscEvents() == before)
        return;
    if (!pendingSenders)
        pendingSenders = ArrayList::create(MM(), 0, kOscPendingCapacity);
    IpPortAddr* peer = IpPortAddr::cast(sourceAddr);
    Object* kept = peer ? peer->clone() : IpPortAddr::create(MM(), 0, 0);
    pendingSenders->add(kept);
}

void OscRemoteDispatch::flushOscEvents()
{
    const uint32_t n = getNumPendingOscEvents();
    if (!pendingSenders || pendingSenders->size() != n) {
        // Not in step (never expected): the events go without their senders.
        RemoteDispatch::flushOscEvents();
        if (pendingSenders)
            pendingSenders->releaseAll();
        return;
    }
    if (n == 1) {
        // The sender goes in the message's argument slot and the event in its value slot, which is
        // how OscRemoteManager reads them.
        sendToManagers(makeMessage(kRmOscEvent, pendingSenders->get(0),
                                   pendingOscEvents->get(0)->clone()));
    } else if (n > 1) {
        // With batches of ten, 23 events go out as 10, 10 and 3; the last, short one is sent after
        // the loop.
        ArrayList* batch = nullptr;
        ArrayList* senders = nullptr;
        for (uint32_t i = 0; i < n; ++i) {
            if (!batch) {
                batch = ArrayList::create(MM(), kOscBatchSize);
                senders = ArrayList::create(MM(), kOscBatchSize);
            }
            // The messages carry clones of the events, as the pending list is emptied below.
            batch->add(pendingOscEvents->get(i)->clone());
            senders->add(pendingSenders->get(i));
            if (batch->size() == kOscBatchSize) {
                sendToManagers(makeMessage(kRmOscEvents, senders, batch));
                batch = senders = nullptr;
            }
        }
        if (batch)
            sendToManagers(makeMessage(kRmOscEvents, senders, batch));
    }
    pendingOscEvents->releaseAll();
    pendingSenders->releaseAll();
}

void OscRemoteDispatch::update(RenderContext*)
{
    if (isEnabled())
        flushOscEvents();
}

} // namespace ostrel_model
