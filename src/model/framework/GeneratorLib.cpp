/*
 * Keeps a hash map from module kind to algorithm list and carries it through lookup, cloning and
 * streaming. The map is made in init, or by setAlgsForKey when the field is null, and the object
 * holds one reference to it until deInit. In a stream the Library level comes first, then this
 * level's segment with a single reference to the map.
 */
#include "model/framework/GeneratorLib.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::HashMap;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;

GeneratorLib* GeneratorLib::create(MemoryManager* mm) { return ostrel_base::create<GeneratorLib>(mm); }

void GeneratorLib::init(uint32_t autorelease)
{
    Library::init(autorelease);
    algs = HashMap::create(MM(), 0, kMapBuckets);
}

void GeneratorLib::deInit()
{
    // Logged before the release, while the map can still be asked for its domain; -1 stands for no
    // map.
    log("GeneratorLib.deInit, this: %p dom: %d algs: %p dom: %d\n", static_cast<void*>(this), int(getDomainId()),
        static_cast<void*>(algs), algs ? int(algs->getDomainId()) : -1);
    releaseAndClear(algs);
    Library::deInit();
}

void GeneratorLib::setAlgsForKey(String* key, ArrayList* list)
{
    // The map can be null after a stream that held none, or one of another class.
    if (!algs)
        algs = HashMap::create(MM(), 0, kMapBuckets);
    if (algs)
        algs->set(key, list);
}

ArrayList* GeneratorLib::getAlg(String* key)
{
    if (!algs || !key)
        return nullptr;
    return dynamic_cast<ArrayList*>(algs->get(key));
}

// --- Object operations ---

void GeneratorLib::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(algs, arg);
}

Object* GeneratorLib::clone() { return cloneWithMemoryManager(MM()); }

Object* GeneratorLib::cloneWithMemoryManager(MemoryManager* mm)
{
    GeneratorLib* copy = create(mm);
    if (!copy)
        return nullptr;
    auto* mapCopy = algs ? static_cast<HashMap*>(algs->cloneWithMemoryManager(mm)) : nullptr;
    // Takes the place of the empty map made by the copy's init; without a source map the copy's
    // field becomes null.
    ostrel_base::assignRetained(copy->algs, mapCopy);
    return copy;
}

void GeneratorLib::print() { ostrel_base::outPrintf("GeneratorLib[]\n"); }

// --- stream form ---

void GeneratorLib::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    Library::initFromStream(in, refNum);
    // Library::initFromStream has already stepped to its own segment, so this call moves on to the
    // one that holds the map reference.
    in->nextSegment();
    Object* readMap = in->readObjectRefOrDefault(nullptr);
    auto* map = dynamic_cast<HashMap*>(readMap);
    if (readMap && !map)
        logError("GeneratorLib.initFromStream, the algorithm map is not a HashMap, dropped\n");
    ostrel_base::assignRetained(algs, map);
}

void GeneratorLib::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    Library::writeReferencedObjects(out);
    if (algs)
        out->writeObject(algs);
}

void GeneratorLib::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    Library::writeToStream(out);
    // Names this class's own constant, so a subclass overriding localStreamSize can't change the
    // size written for this level.
    out->writeSegmentHeader(this, GeneratorLib::kSegmentSize);
    out->writeObjectRef(algs);
}

uint32_t GeneratorLib::totalStreamSize() { return streamSize() + ostrel_base::totalStreamSizeOf(algs); }

} // namespace ostrel_model
