/*
 * Builds, copies and tears down a message that holds references to up to three objects, and
 * refuses to stream it. create allocates and lets setup blank the fields; senders then fill them
 * through the retaining setters, and deInit drops those references before the base class ends.
 * Both stream directions log an error, but only writing marks its stream as failed.
 */
#include "event/FileMessage.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

namespace ostrel_event {

FileMessage* FileMessage::create(MemoryManager* mm, uint32_t type, const EntityId& source, const EntityId& target)
{
    FileMessage* message = construct<FileMessage>(mm);
    if (message)
        message->setup(type, source, target);
    return message;
}

void FileMessage::setup(uint32_t type, const EntityId& newSource, const EntityId& newTarget)
{
    Message::setup(newSource, newTarget, type, 0);
    // The pointers are overwritten without a release, so setup needs a message that holds no
    // objects yet.
    file = nullptr;
    mode = 0;
    pathName = nullptr;
    object3 = nullptr;
    isAutosave = 0;
    flags = 0;
}

void FileMessage::deInit()
{
    releaseAndClear(file);
    releaseAndClear(pathName);
    releaseAndClear(object3);
    mode = 0;
    isAutosave = 0;
    flags = 0;
    Message::deInit();
}

FileMessage* FileMessage::clone()
{
    FileMessage* copy = create(MM(), eventType, source, target);
    // When create fails, the file is not cloned either; setFile retains the clone, which balances
    // the release in the copy's deInit.
    if (copy && file)
        copy->setFile(file->clone());
    return copy;
}

void FileMessage::print() { ostrel_base::outPrintf("FileMessage[eventType: %d]\n", int(eventType)); }

void FileMessage::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(file, arg);
    visitor->visit(pathName, arg);
    visitor->visit(object3, arg);
}

void FileMessage::writeReferencedObjects(ObjectOutputStream*) {}

void FileMessage::writeToStream(ObjectOutputStream* out)
{
    logError("FileMessage.writeToStream, file messages are never streamed (type %d)", int(eventType));
    // The writers know two failures; a record that cannot hold its class is the nearest.
    out->setError(ObjectOutputStream::kErrorSizeMismatch);
}

void FileMessage::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    logError("FileMessage.initFromStream, file messages are never streamed");
}

} // namespace ostrel_event
