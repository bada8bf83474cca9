/*
 * Builds, copies and tears down a grid request. The payload is the one field with ownership:
 * `create` leaves it null, `setPayload` retains it, and `deInit` releases it before the base class
 * clears its own part.
 */
#include "model/remote/grid/LaunchpadMessage.h"

#include "base/Log.h"
#include "base/Visitor.h"

namespace ostrel_model {

using namespace ostrel_base;

LaunchpadMessage* LaunchpadMessage::create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                           uint32_t type, uint32_t v1, uint32_t v2, uint32_t v3)
{
    auto* message = Object::construct<LaunchpadMessage>(mm);
    if (!message)
        return nullptr;
    message->setup(source, target, type, 0);
    message->value1 = v1;
    message->value2 = v2;
    message->value3 = v3;
    message->floatValue = kDefaultFloat;
    message->payload = nullptr;
    return message;
}

LaunchpadMessage* LaunchpadMessage::cast(Object* o)
{
    // Null passes through silently; a non-null object of another class is logged and also comes
    // back as null, so callers must check the result.
    auto* message = dynamic_cast<LaunchpadMessage*>(o);
    if (o && !message)
        outPrintf("LaunchpadMessage: illegal cast!\n");
    return message;
}

void LaunchpadMessage::deInit()
{
    releaseAndClear(payload);
    value1 = value2 = value3 = 0;
    floatValue = kDefaultFloat;
    Message::deInit();
}

void LaunchpadMessage::traverse(Visitor* visitor, void* arg)
{
    Message::traverse(visitor, arg);
    visitor->visit(payload, arg);
}

LaunchpadMessage* LaunchpadMessage::clone()
{
    // `create` resets the float to 0.75 and the payload to null, so both are carried over
    // afterwards; the payload ends up shared, not duplicated.
    LaunchpadMessage* copy = create(MM(), source, target, eventType, value1, value2, value3);
    if (copy) {
        copy->floatValue = floatValue;
        copy->setPayload(payload);
    }
    return copy;
}

void LaunchpadMessage::print()
{
    outPrintf("LaunchpadMessage[type: %d v1: %u v2: %u v3: %u]\n", int(eventType), value1, value2, value3);
}

} // namespace ostrel_model
