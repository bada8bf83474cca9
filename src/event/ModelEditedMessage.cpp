/*
 * Builds, copies, streams and tears down a message about a finished model edit. create allocates
 * and hands over to setup; clone goes through create as well and adds text2 afterwards. The
 * message holds name, text2 and list until deInit gives them back. Writing takes two passes, first
 * the objects themselves and then a segment of references to them, and initFromStream reads that
 * segment in the same field order.
 */
#include "event/ModelEditedMessage.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"

#include <initializer_list>

namespace ostrel_event {

ModelEditedMessage* ModelEditedMessage::create(MemoryManager* mm, uint32_t type, int64_t value,
                                               const EntityId& source, const EntityId& target,
                                               const EntityId& modelId, Object* name, Object* list)
{
    ModelEditedMessage* message = construct<ModelEditedMessage>(mm);
    if (message)
        message->setup(type, value, source, target, modelId, name, list);
    return message;
}

void ModelEditedMessage::setup(uint32_t type, int64_t newValue, const EntityId& newSource,
                               const EntityId& newTarget, const EntityId& newModelId, Object* newName,
                               Object* newList)
{
    // Comes first because sayIfAddSession, at the end, reads the eventType passed on here. text2
    // is not touched by setup, so a message filled a second time keeps the one it had.
    Message::setup(newSource, newTarget, type, newValue);
    modelId = newModelId;
    setName(newName);
    // Assigned directly rather than through setList, which would log the add-session line a second
    // time.
    assignRetained(list, newList);
    sayIfAddSession();
}

void ModelEditedMessage::setList(Object* obj)
{
    assignRetained(list, obj);
    sayIfAddSession();
}

void ModelEditedMessage::sayIfAddSession()
{
    if (eventType == kAddSession)
        log(".. add session");
}

void ModelEditedMessage::deInit()
{
    releaseAndClear(name);
    releaseAndClear(text2);
    releaseAndClear(list);
    modelId = EntityId{};
    Message::deInit();
}

ModelEditedMessage* ModelEditedMessage::clone()
{
    // Clones go to subscribers in other domains: each needs objects of its own.
    ModelEditedMessage* copy =
        create(MM(), eventType, value, source, target, modelId, cloneOrNull(name), cloneOrNull(list));
    // create has no parameter for text2, so its clone is attached here; without this step the copy
    // would lose a module's type.
    if (copy)
        copy->setText2(cloneOrNull(text2));
    return copy;
}

void ModelEditedMessage::print() { ostrel_base::outPrintf("ModelEditedMessage[eventType: %d]\n", int(eventType)); }

void ModelEditedMessage::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(name, arg);
    visitor->visit(text2, arg);
    visitor->visit(list, arg);
}

uint32_t ModelEditedMessage::totalStreamSize()
{
    return streamSize() + totalStreamSizeOf(name) + totalStreamSizeOf(text2) + totalStreamSizeOf(list);
}

void ModelEditedMessage::writeReferencedObjects(ObjectOutputStream* out)
{
    Message::writeReferencedObjects(out);
    for (Object* obj : {name, text2, list})
        if (obj)
            out->writeObject(obj);
}

void ModelEditedMessage::writeToStream(ObjectOutputStream* out)
{
    Message::writeToStream(out);
    // The four fields below plus the header must add up to kSegmentSize, 8 + 4 + 4 + 8 + 4 = 28
    // bytes, and initFromStream must follow any change of order.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(name);
    out->writeObjectRef(text2);
    out->writeEntityId(modelId);
    out->writeObjectRef(list);
}

void ModelEditedMessage::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Message::initFromStream(in, refNum);
    in->nextSegment();
    name = in->readHeldObjectRefOf<String>();
    text2 = in->readHeldObjectRefOf<String>();
    modelId = in->readEntityIdOrDefault(EntityId{});
    list = in->readHeldObjectRefOf<ArrayList>();
    sayIfAddSession();
}

} // namespace ostrel_event
