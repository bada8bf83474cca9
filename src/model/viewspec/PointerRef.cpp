/*
 * Makes a plain pointer addressable as an entity and passes its events to one installed handler.
 * setHandler has to run before events arrive, or handleEvent only logs them.
 */
#include "model/viewspec/PointerRef.h"

#include "base/Log.h"

#include <cstdint>

namespace ostrel_model {

using ostrel_base::Event;
using ostrel_base::MemoryManager;

PointerRef* PointerRef::create(MemoryManager* mm, uint16_t entityType, void* pointer)
{
    PointerRef* ref = ostrel_base::Object::construct<PointerRef>(mm);
    if (ref)
        ref->initWithType(entityType, pointer);
    return ref;
}

void PointerRef::initWithType(uint16_t entityType, void* newPointer)
{
    initWithScope(-1, entityType);
    pointer = newPointer;
}

void PointerRef::setHandler(Handler newHandler, void* newContext)
{
    handler = newHandler;
    // Removing the handler drops the context too, so no pointer to a former owner stays behind.
    context = newHandler ? newContext : nullptr;
}

void PointerRef::handleEvent(Event* event, uint64_t*, uint64_t*)
{
    if (!handler) {
        logError("PointerRef : no handler for events, this: %p\n", static_cast<void*>(this));
        return;
    }
    handler(this, event, context);
}

void PointerRef::deInit()
{
    pointer = nullptr;
    handler = nullptr;
    context = nullptr;
    Entity::deInit();
}

void PointerRef::print()
{
    // Only the low 32 bits are printed: 0x123456789 shows as 23456789.
    ostrel_base::outPrintf("PointerRef[%x]", unsigned(reinterpret_cast<uintptr_t>(pointer) & 0xffffffffu));
}

} // namespace ostrel_model
