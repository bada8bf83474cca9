/*
 * Walks an object graph: visit marks an object and calls its traverse, which by protocol calls
 * back into apply on the same visitor. The mark is the visitor's own address in the object's one
 * user word, so a second visitor's mark overwrites the first's. The plain visitor's apply zeroes
 * that word, while FunctionVisitor's apply calls a function and leaves the mark alone.
 */
#include "base/Visitor.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"

namespace ostrel_base {

// --- Visitor ---

Visitor* Visitor::create(MemoryManager* mm) { return ostrel_base::create<Visitor>(mm); }

void Visitor::apply(Object* obj, void*) { obj->setUserWord(0); }

uint32_t Visitor::isVisited(Object* obj) { return obj->getUserWord() == reinterpret_cast<uintptr_t>(this) ? 1 : 0; }

void Visitor::setVisited(Object* obj) { obj->setUserWord(reinterpret_cast<uintptr_t>(this)); }

void Visitor::visit(Object* obj, void* arg)
{
    if (!obj || isVisited(obj))
        return;
    // Marked before the descent, so a cycle leading back here stops at the check above, provided
    // apply leaves the mark in place.
    setVisited(obj);
    obj->traverse(this, arg);
}

// Visitors are never read back (no class record), but write a well-formed record of one
// empty segment should one end up in a stream.
void Visitor::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    in->nextSegment();
}

void Visitor::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, Visitor::localStreamSize());
}

uint32_t Visitor::localStreamSize() { return ObjectOutputStream::kSegmentHeaderSize; }

// The qualified call counts this class's segment alone, even when a subclass overrides
// localStreamSize.
uint32_t Visitor::streamSize() { return Object::streamSize() + Visitor::localStreamSize(); }

void Visitor::print() { outPrintf("Visitor"); }

// --- FunctionVisitor ---

FunctionVisitor* FunctionVisitor::create(MemoryManager* mm, VisitFunction function, Object* argument)
{
    FunctionVisitor* visitor = ostrel_base::create<FunctionVisitor>(mm);
    if (!visitor)
        return nullptr;
    visitor->function = function;
    visitor->setArgument(argument);
    return visitor;
}

void FunctionVisitor::apply(Object* obj, void*)
{
    // The walk's own arg is ignored; the function gets the held argument instead.
    if (function)
        function(this, obj, argument);
}

void FunctionVisitor::setArgument(Object* newArgument) { assignRetained(argument, newArgument); }

void FunctionVisitor::setObject(Object* obj) { assignRetained(object, obj); }

void FunctionVisitor::deInit()
{
    // Both retained references go before the base class's deInit runs.
    releaseAndClear(argument);
    releaseAndClear(object);
    function = nullptr;
    Visitor::deInit();
}

void FunctionVisitor::print() { outPrintf("FunctionVisitor"); }

} // namespace ostrel_base
