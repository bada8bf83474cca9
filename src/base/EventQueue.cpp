/*
 * Supplies the queue family's shared parts: a cast by type code and an init that ignores the
 * capacity.
 */
#include "base/EventQueue.h"

#include "base/AtomicQueue.h"

namespace ostrel_base {

EventQueue* EventQueue::cast(Object* o)
{
    static constexpr uint32_t kCodes[] = {EventQueue::kTypeCode, AtomicQueue::kTypeCode};
    return objectCastAny<EventQueue>(o, kCodes);
}

void EventQueue::initWithCapacity(uint32_t) { initAutoreleased(); }

} // namespace ostrel_base
