// Session: the render pass and the interface tick, the one place where what changed while
// rendering reaches the interface (batched parameter changes and the four meter arrays).
//
// Everything here runs on the render thread: the group list is walked by index, nothing is
// logged, and the only memory taken (the meter arrays, published values) comes from the
// engine domain's pools.

#include "model/session/Session.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/ParamValueArray.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/MidiTracker.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "model/session/GroupIn.h"
#include "model/session/GroupOut.h"

namespace ostrel_model {

using ostrel_base::ParamValueArray;
using ostrel_module::GroupIn;
using ostrel_module::GroupOut;

void Session::preRender(RenderContext* context)
{
    if (Patchbay* pb = Patchbay::cast(getPatchbay()))
        pb->preRender(context);
}

void Session::postRender(RenderContext* context)
{
    if (Patchbay* pb = Patchbay::cast(getPatchbay()))
        pb->postRender(context);
}

void Session::render(RenderContext* context)
{
    if (!context)
        return;
    // Set-up left to the render goes one group a cycle; the session plays once it is done.
    if (pendingProductionGroups && !stepProductionInit())
        return;
    bool skipped = false;
    const uint32_t count = getNumGroups();
    for (uint32_t i = 0; i < count; ++i) {
        Group* g = getGroupAt(i);
        if (!g)
            continue;
        // A group still being set up renders nothing, and the interface hears nothing of a
        // buffer it did not take part in.
        if (!g->getProductionFlag()) {
            skipped = true;
            continue;
        }
        g->render(context);
    }
    if (!skipped)
        interfaceTick(context);
}

void Session::interfaceTick(RenderContext* context)
{
    tickElapsedMs += float(context->getMsPerCtlSample() * double(context->getNumCtlFrames()));
    if (tickElapsedMs < tickIntervalMs)
        return;
    sendPendingChanges();
    publishAudioMeters(kPropAudioInMeters, true);
    publishAudioMeters(kPropAudioOutMeters, false);
    publishMidiMeters(kPropMidiInMeters, true);
    if (anyOutputMidiActivity())
        publishMidiMeters(kPropMidiOutMeters, false);
    tickElapsedMs = 0.0f;
}

// The clock stack and the group the interface shows publish everything; every other group
// only its mixer channel (the stack-output module). The rest stays queued until its group is
// shown.
void Session::sendPendingChanges()
{
    if (Group* clockGroup = getGroupAt(0))
        clockGroup->interfaceTick();
    if (Group* current = getGroupAt(currentGroupIndex))
        current->interfaceTick();
    const uint32_t count = getNumGroups();
    for (uint32_t i = 1; i < count; ++i)
        if (Group* g = getGroupAt(i); g && g->getGroupOut())
            g->getGroupOut()->sendPendingParamChanges();
}

// A stack's level meter costs more than many a module, and is read only by what shows the
// session's meter arrays: with nobody subscribed, or with the interface showing other stacks,
// a meter stands idle and its stack adds nothing to the array. A meter woken at a tick has
// measured nothing yet, so it tells its level from the next tick on; by then its follower has
// followed the signal for a whole tick, and the first level on screen is the signal's. Woken,
// it tells every channel's level (see Port::setMeterIdle): a stack shown again gets its level
// afresh, not only what moved since it was hidden. New stacks start with running meters.
void Session::publishAudioMeters(uint32_t propertyId, bool inputs)
{
    ostrel_base::Domain* domain = getDomain();
    const bool wanted = domain && domain->countPropertySubscribers(getEntityId(), propertyId) > 0;
    const uint32_t count = getNumGroups();
    ParamValueArray* values = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        Group* g = getGroupAt(i);
        if (!g)
            continue;
        Port* port = nullptr;
        if (!inputs) {
            if (auto* out = dynamic_cast<GroupOut*>(g->getGroupOut()))
                port = out->getPortById(GroupOut::kPortAudioOut);
        } else if (auto* in = dynamic_cast<GroupIn*>(g->getGroupIn())) {
            port = in->getPortById(GroupIn::kAudioInPort);
        }
        if (!port)
            continue;
        const int32_t number = g->getGroupNumFromEid();
        const bool shown = wanted && stackMetered(number);
        const bool ran = !port->isMeterIdle();
        port->setMeterIdle(!shown);
        if (!shown || !ran)
            continue;
        if (!values)
            values = ParamValueArray::create(MM(), count * kAudioMeterValuesPerGroup);
        if (values)
            port->appendMeterLevels(values, uint32_t(number));
    }
    if (values && values->getCount() > 0)
        publish(propertyId, values);
}

void Session::publishMidiMeters(uint32_t propertyId, bool inputs)
{
    const uint32_t count = getNumGroups();
    ParamValueArray* values = ParamValueArray::create(MM(), count * kMidiMeterValuesPerGroup);
    if (!values)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        Group* g = getGroupAt(i);
        if (!g)
            continue;
        const int32_t number = g->getGroupNumFromEid();
        // A stack not shown keeps its activity (the tracker's changed mark) for when it is.
        if (!stackMetered(number))
            continue;
        if (!inputs) {
            if (auto* out = dynamic_cast<GroupOut*>(g->getGroupOut()))
                out->appendMidiActivity(values, number);
        } else if (auto* in = dynamic_cast<GroupIn*>(g->getGroupIn())) {
            in->appendMidiActivity(values, number);
        }
    }
    if (values->getCount() > 0)
        publish(propertyId, values);
}

// Asked without consuming anything: the activity word of the output module would empty the
// tracker's report, and the meter array built next would then find nothing to say.
bool Session::anyOutputMidiActivity()
{
    const uint32_t count = getNumGroups();
    for (uint32_t i = 0; i < count; ++i)
        if (Group* g = getGroupAt(i); g && stackMetered(g->getGroupNumFromEid()))
            if (auto* out = dynamic_cast<GroupOut*>(g->getGroupOut()))
                if (MidiTracker* t = out->getMidiTracker(); t && t->getChanged())
                    return true;
    return false;
}

} // namespace ostrel_model
