/*
 * Turns widget values into commands that go from the binding's view id to its target id. Both
 * classes follow one path: a float is cut to an integer, intValueChanged decides whether the value
 * means anything, and Binding::send posts the resulting command. One holds a single event id with
 * an optional payload object, the other a list of ids indexed by the value. The undo slot given to
 * intValueChanged is set to null before any early return.
 */
#include "model/viewspec/EventBindings.h"

#include "base/ArrayList.h"
#include "base/Command.h"
#include "base/Integer.h"
#include "base/SaturatingCast.h"
#include "base/StandardEvents.h"
#include "base/Visitor.h"

namespace ostrel_model {

using ostrel_base::Command;
using ostrel_base::EntityId;
using ostrel_base::MemoryManager;

// ---- EventBinding ----

EventBinding* EventBinding::create(MemoryManager* mm, const EntityId& viewEid, uint32_t tag, const EntityId& targetEid,
                                   uint32_t eventId, uint32_t eventArg)
{
    auto* binding = ostrel_base::create<EventBinding>(mm);
    if (binding)
        binding->init(viewEid, tag, targetEid, eventId, eventArg);
    return binding;
}

void EventBinding::init(const EntityId& viewEid, uint32_t newTag, const EntityId& newTargetEid, uint32_t newEventId,
                        uint32_t newEventArg)
{
    // Must come first, because the base init clears the tag and target id set below. A payload set
    // earlier is left in place.
    Binding::init(viewEid);
    tag = newTag;
    targetEid = newTargetEid;
    eventId = newEventId;
    eventArg = newEventArg;
}

void EventBinding::intValueChanged(uint32_t, int32_t value, uint64_t, Command** undoOut)
{
    if (undoOut)
        *undoOut = nullptr;
    // A button's release, reported as 0, sends nothing, so one press fires once.
    if (value != 1)
        return;
    send(ostrel_base::StandardCommand::create(MM(), viewEid, targetEid, eventId, payload, nullptr));
}

void EventBinding::floatValueChanged(uint32_t widgetIndex, uint64_t senderRef, Command**, float value)
{
    intValueChanged(widgetIndex, ostrel_base::saturatingInt(value), senderRef, nullptr);
}

void EventBinding::deInit()
{
    ostrel_base::releaseAndClear(payload);
    eventId = 0;
    eventArg = 0;
    Binding::deInit();
}

void EventBinding::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Binding::traverse(visitor, arg);
    if (payload)
        payload->traverse(visitor, arg);
}

// ---- MultiEventBinding ----

MultiEventBinding* MultiEventBinding::create(MemoryManager* mm, const EntityId& viewEid, uint32_t tag,
                                             const EntityId& targetEid)
{
    auto* binding = ostrel_base::create<MultiEventBinding>(mm);
    if (binding)
        binding->init(viewEid, tag, targetEid);
    return binding;
}

void MultiEventBinding::init(const EntityId& viewEid, uint32_t newTag, const EntityId& newTargetEid)
{
    Binding::init(viewEid);
    tag = newTag;
    targetEid = newTargetEid;
    // Each init starts a fresh list, so ids must be added after it; before the first init
    // addEventId does nothing.
    ostrel_base::assignRetained(eventIds, ostrel_base::ArrayList::create(MM(), 3));
}

uint32_t MultiEventBinding::getNumEventIds() const { return eventIds ? eventIds->size() : 0; }

uint32_t MultiEventBinding::getEventIdAt(uint32_t position) const
{
    auto* id = eventIds ? dynamic_cast<ostrel_base::Integer*>(eventIds->get(position)) : nullptr;
    // 0 doubles as "no event", so an entry of 0 takes up a position without ever firing.
    return id ? uint32_t(id->getValue()) : 0;
}

void MultiEventBinding::addEventId(uint32_t eventId)
{
    if (eventIds)
        eventIds->add(ostrel_base::Integer::create(MM(), int32_t(eventId)));
}

void MultiEventBinding::intValueChanged(uint32_t, int32_t value, uint64_t, Command** undoOut)
{
    if (undoOut)
        *undoOut = nullptr;
    // Checked before the cast to unsigned, where -1 would turn into position 4294967295.
    if (value < 0)
        return;
    const uint32_t eventId = getEventIdAt(uint32_t(value));
    // With the ids 7, 0, 9 in the list, value 0 sends 7, value 1 sends nothing and value 2 sends
    // 9.
    if (eventId != 0)
        send(Command::create(MM(), viewEid, targetEid, eventId, 0));
}

void MultiEventBinding::floatValueChanged(uint32_t widgetIndex, uint64_t senderRef, Command**, float value)
{
    // The fraction is dropped, so 2.9 picks position 2.
    intValueChanged(widgetIndex, ostrel_base::saturatingInt(value), senderRef, nullptr);
}

void MultiEventBinding::deInit()
{
    ostrel_base::releaseAndClear(eventIds);
    Binding::deInit();
}

void MultiEventBinding::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Binding::traverse(visitor, arg);
    if (eventIds)
        eventIds->traverse(visitor, arg);
}

} // namespace ostrel_model
