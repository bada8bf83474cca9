/*
 * Holds one menu entry: title, subtitle, number, port definition, header text and a list of
 * sub-items, and carries it through the object stream. The five object fields are set through
 * assignRetained and given up in deInit. Traversal, size, saving and loading each go through the
 * same fields, so a new field has to be added to all of them. Writing and reading must keep the
 * same order, because the stream is read back by position.
 */
#include "model/framework/PortMenuItem.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/framework/PortMeta.h"

namespace ostrel_model {

using namespace ostrel_base;

namespace {

// The object a stream reference names when it is of class T; null (with a log line from
// `owner`) otherwise.
template <class T>
T* referenceOf(Object* owner, Object* obj, const char* what)
{
    // A null reference passes through silently; only an object of another class is logged, and it
    // too comes back as null.
    T* typed = dynamic_cast<T*>(obj);
    if (obj && !typed)
        owner->logError("PortMenuItem.initFromStream, %s of the wrong class\n", what);
    return typed;
}

} // namespace

PortMenuItem* PortMenuItem::create(MemoryManager* mm, String* title, String* subtitle, uint32_t number,
                                   PortMeta* portMeta)
{
    PortMenuItem* item = ostrel_base::create<PortMenuItem>(mm);
    // Returns null when the item could not be created, before any field is touched.
    if (!item)
        return nullptr;
    item->setTitle(title);
    item->setSubtitle(subtitle);
    item->setNumber(number);
    item->setPortMeta(portMeta);
    return item;
}

PortMenuItem* PortMenuItem::createHeader(MemoryManager* mm, String* header)
{
    // Sets the header alone; title, subtitle, number and port definition are not assigned here.
    PortMenuItem* item = ostrel_base::create<PortMenuItem>(mm);
    if (item)
        item->setHeader(header);
    return item;
}

void PortMenuItem::setTitle(String* s) { assignRetained(title, s); }
void PortMenuItem::setSubtitle(String* s) { assignRetained(subtitle, s); }
void PortMenuItem::setPortMeta(PortMeta* meta) { assignRetained(portMeta, meta); }
void PortMenuItem::setHeader(String* s) { assignRetained(header, s); }
void PortMenuItem::setSubItems(ArrayList* list) { assignRetained(subItems, list); }

void PortMenuItem::init(uint32_t autorelease)
{
    Object::init(autorelease);
    // Assigned directly instead of through the setters, since there is no earlier object to
    // release at this point.
    title = subtitle = header = nullptr;
    portMeta = nullptr;
    subItems = nullptr;
    number = 0;
}

void PortMenuItem::deInit()
{
    // The fields are released before the base class shuts down.
    releaseAndClear(title);
    releaseAndClear(subtitle);
    releaseAndClear(portMeta);
    releaseAndClear(header);
    releaseAndClear(subItems);
    Object::deInit();
}

void PortMenuItem::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(title, arg);
    visitor->visit(subtitle, arg);
    visitor->visit(portMeta, arg);
    visitor->visit(header, arg);
    visitor->visit(subItems, arg);
}

void PortMenuItem::print() { outPrintf("PortMenuItem[]"); }

uint32_t PortMenuItem::totalStreamSize()
{
    // Counts the same five objects that writeReferencedObjects writes; the number needs no term of
    // its own, being part of the item's segment.
    return streamSize() + totalStreamSizeOf(title) + totalStreamSizeOf(subtitle) + totalStreamSizeOf(portMeta) +
           totalStreamSizeOf(header) + totalStreamSizeOf(subItems);
}

void PortMenuItem::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    // Writes the objects themselves, whereas writeToStream stores only references to them.
    out->writeObject(title);
    out->writeObject(subtitle);
    out->writeObject(portMeta);
    out->writeObject(header);
    out->writeObject(subItems);
}

void PortMenuItem::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    // kSegmentSize has to cover exactly what follows: five references and one unsigned integer.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(title);
    out->writeObjectRef(subtitle);
    out->writeUInt(number);
    out->writeObjectRef(portMeta);
    out->writeObjectRef(header);
    out->writeObjectRef(subItems);
}

void PortMenuItem::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    outPrintf("PortMenuItem, newFromStreamProc\n");
    Object::initFromStream(in, refNum);
    // Moves on from the base class's segment to the one written by this class.
    in->nextSegment();
    // A reference of the wrong class leaves its field null and loading goes on with the next one,
    // so the read position stays in step.
    setTitle(referenceOf<String>(this, in->readObjectRef(), "title"));
    setSubtitle(referenceOf<String>(this, in->readObjectRef(), "subtitle"));
    number = in->readUInt();
    setPortMeta(referenceOf<PortMeta>(this, in->readObjectRef(), "port definition"));
    setHeader(referenceOf<String>(this, in->readObjectRef(), "header"));
    setSubItems(referenceOf<ArrayList>(this, in->readObjectRef(), "sub-item list"));
}

} // namespace ostrel_model
