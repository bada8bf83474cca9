#include "base/Stack.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

namespace ostrel_base {

Stack* Stack::create(MemoryManager* mm, uint32_t capacity)
{
    Stack* stack = Object::construct<Stack>(mm);
    if (!stack)
        return nullptr;
    stack->initAutoreleased();
    // Owned by the stack alone: not handed to the autorelease pool.
    stack->list = ArrayList::create(stack->MM(), 0, capacity);
    return stack;
}

void Stack::push(Object* obj)
{
    if (obj && list)
        list->add(obj);
}

Object* Stack::pop()
{
    if (!list || list->size() == 0)
        return nullptr;
    Object* top = list->last();
    // The stack's reference passes to the autorelease pool: autorelease alone takes over a
    // reference without adding one, so it is paired with a retain before the list lets go.
    if (top) {
        top->retain();
        top->autorelease();
    }
    list->removeAt(list->size() - 1);
    return top;
}

Object* Stack::peek() { return list ? list->last() : nullptr; }

uint32_t Stack::size() { return list ? list->size() : 0; }

void Stack::clear()
{
    if (list)
        list->releaseAll();
}

void Stack::deInit()
{
    ArrayList* old = list;
    list = nullptr;
    if (old) {
        // A list on the general heap is ended with destroy; a pooled one with release.
        if (old->homeManager())
            old->release();
        else
            old->destroy();
    }
    Object::deInit();
}

// --- stream form ---

void Stack::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    in->nextSegment();
    Object* stored = in->readObjectRefOrDefault(nullptr);
    if (stored && stored->getTypeCode() == ArrayList::kTypeCode) {
        stored->retain();
        list = static_cast<ArrayList*>(stored);
        return;
    }
    if (stored) {
        logError("Stack.initFromStream, list reference is not a list, tc: %s\n",
                 typeCodeText(stored->getTypeCode()).text);
    } else {
        logWarning("Stack.initFromStream, no list in the stream, starting empty\n");
    }
    list = ArrayList::create(MM(), 0, 0);
}

void Stack::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    out->writeObject(list);
}

void Stack::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, Stack::localStreamSize());
    out->writeObjectRef(list);
}

uint32_t Stack::localStreamSize() { return ObjectOutputStream::kSegmentHeaderSize + 4; }

uint32_t Stack::streamSize() { return Object::streamSize() + Stack::localStreamSize(); }

uint32_t Stack::totalStreamSize()
{
    StreamTotal total(streamSize());
    total.add(list);
    return total.value();
}

void Stack::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(list, arg);
}

void Stack::print() { outPrintf("Stack"); }

} // namespace ostrel_base
