/*
 * Creates the request and reply messages for plug-in preset work and manages what they hold. The
 * setters take a share of the meta and make a copy of the path, and deInit gives both back. The
 * unit handle is borrowed, so it is only ever stored and cleared.
 */
#include "module/audio/AuPresetMessage.h"

#include "base/Log.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "module/audio/AuPresetMeta.h"

namespace ostrel_event {

using namespace ostrel_base;

AuPresetMessage* AuPresetMessage::create(MemoryManager* mm, uint32_t type, const EntityId& source,
                                         const EntityId& target)
{
    AuPresetMessage* message = Object::construct<AuPresetMessage>(mm);
    if (message)
        message->setup(source, target, type, 0);
    return message;
}

void AuPresetMessage::setPresetMeta(ostrel_model::AuPresetMeta* meta) { assignRetained(presetMeta, meta); }

// A null text clears the path. An empty text is kept as an empty String, so getPath tells the two
// apart.
void AuPresetMessage::setPath(const char* text)
{
    String* copy = text ? String::create(MM(), text) : nullptr;
    assignRetained(path, copy);
}

// The meta and path pointers are overwritten without a release, so call this only on a message
// that holds neither; releasing is the job of deInit.
void AuPresetMessage::reset()
{
    Message::reset();
    presetMeta = nullptr;
    description = {};
    audioUnit = nullptr;
    success = 0;
    path = nullptr;
}

void AuPresetMessage::deInit()
{
    releaseAndClear(presetMeta);
    releaseAndClear(path);
    audioUnit = nullptr;
    Message::deInit();
}

// The unit is left out because the message does not own it.
void AuPresetMessage::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(presetMeta, arg);
    visitor->visit(path, arg);
}

AuPresetMessage* AuPresetMessage::clone() { return create(MM(), eventType, source, target); }

void AuPresetMessage::print()
{
    outPrintf("AuPresetMessage[type %u meta %p unit %p success %u]", unsigned(eventType),
              static_cast<void*>(presetMeta), static_cast<void*>(audioUnit), unsigned(success));
}

// Only the message's address travels (so a stream that meets one stays readable); what it
// carries, a unit handle above all, never leaves memory.
void AuPresetMessage::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    logError("AuPresetMessage, streaming not supported for this object!\n");
    Message::initFromStream(in, refNum);
}

void AuPresetMessage::writeReferencedObjects(ObjectOutputStream* out)
{
    logError("AuPresetMessage, streaming not supported for this object!\n");
    Message::writeReferencedObjects(out);
}

void AuPresetMessage::writeToStream(ObjectOutputStream* out) { Message::writeToStream(out); }

} // namespace ostrel_event
