/*
 * Wraps a single module so that it can be written to a stream and found again on reading. Writing
 * takes two steps: writeReferencedObjects emits the module itself, then writeToStream records a
 * reference to it, which initFromStream resolves and checks. The wrapper holds its own reference
 * to the module, and clones share that module.
 */
#include "model/framework/ModuleWrapper.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"
#include "model/framework/Module.h"

namespace ostrel_model {

using namespace ostrel_base;

ModuleWrapper* ModuleWrapper::create(MemoryManager* mm, Module* module)
{
    ModuleWrapper* wrapper = ostrel_base::create<ModuleWrapper>(mm);
    // The module is set after the wrapper is built, since init() clears the field and would lose
    // one set earlier.
    if (wrapper)
        assignRetained(wrapper->module, module);
    return wrapper;
}

void ModuleWrapper::init(uint32_t autorelease)
{
    Object::init(autorelease);
    releaseAndClear(module);
}

void ModuleWrapper::deInit()
{
    releaseAndClear(module);
    Object::deInit();
}

Object* ModuleWrapper::clone() { return create(MM(), module); }

Object* ModuleWrapper::cloneWithMemoryManager(MemoryManager* mm) { return create(mm, module); }

void ModuleWrapper::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(module, arg);
}

void ModuleWrapper::print() { outPrintf("ModuleWrapper[]"); }

uint32_t ModuleWrapper::totalStreamSize() { return streamSize() + totalStreamSizeOf(module); }

void ModuleWrapper::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    out->writeObject(module);
}

void ModuleWrapper::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(module);
}

void ModuleWrapper::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    // Moves on from the base class's data to the wrapper's own segment; the module reference must
    // be read after this step.
    in->nextSegment();
    Object* named = in->readObjectRefOrDefault(nullptr);
    // The file's only job is to carry a module: anything else is no module to import.
    Module* found = dynamic_cast<Module*>(named);
    // A null reference is accepted quietly, as an empty wrapper may be written; the error is for
    // an object of another class.
    if (named && !found)
        logError("ModuleWrapper.initFromStream, the reference names no module, dropped\n");
    assignRetained(module, found);
    outPrintf("ModuleWrapper.initFromStream, mod: %p\n", static_cast<void*>(module));
}

} // namespace ostrel_model
