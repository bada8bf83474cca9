/*
 * Implements a reference-counted record of two texts, one integer and an ordered step list, with
 * cloning, traversal and streaming. init gives a new object its list, deInit drops the three
 * references, and edits go through stepsToWrite, which makes a list again when the field is null.
 * Saving writes the held objects first and then one segment that refers to them; initFromStream
 * reads that segment back in the same order and checks each object's class before keeping it.
 */
#include "model/framework/GeneratorAlg.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/framework/EvoTrans.h"

#include <initializer_list>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;

namespace {

String* textOrNull(MemoryManager* mm, const char* text) { return text ? String::create(mm, text) : nullptr; }

// The static_cast relies on cloneWithMemoryManager returning an object of the source's own class.
template <class T>
T* cloneIn(T* obj, MemoryManager* mm)
{
    return obj ? static_cast<T*>(obj->cloneWithMemoryManager(mm)) : nullptr;
}

} // namespace

GeneratorAlg* GeneratorAlg::create(MemoryManager* mm, const char* name, const char* description)
{
    GeneratorAlg* alg = ostrel_base::create<GeneratorAlg>(mm);
    if (!alg)
        return nullptr;
    alg->setName(name);
    alg->setDescription(description);
    return alg;
}

void GeneratorAlg::init(uint32_t autorelease)
{
    Object::init(autorelease);
    word = 0;
    // Stored without assignRetained: the reference from creation becomes the field's own, and
    // deInit gives it back.
    steps = ArrayList::create(MM(), 0, kStepCapacity);
}

void GeneratorAlg::deInit()
{
    releaseAndClear(name);
    releaseAndClear(description);
    releaseAndClear(steps);
    Object::deInit();
}

void GeneratorAlg::setName(const char* text) { ostrel_base::assignRetained(name, textOrNull(MM(), text)); }

void GeneratorAlg::setDescription(const char* text)
{
    ostrel_base::assignRetained(description, textOrNull(MM(), text));
}

// --- steps ---

ArrayList* GeneratorAlg::stepsToWrite()
{
    // The field is null after reading a stream that held no usable list, or in a clone of such an
    // object. If the list can't be made, addStep and setStep leave the algorithm unchanged.
    if (!steps)
        steps = ArrayList::create(MM(), 0, kStepCapacity);
    return steps;
}

uint32_t GeneratorAlg::getNumSteps() const { return steps ? steps->size() : 0; }

EvoTrans* GeneratorAlg::getStep(uint32_t i) const
{
    // A null entry and an entry of another class both come back as null, so callers must test the
    // result even when `i` is below getNumSteps.
    return steps ? dynamic_cast<EvoTrans*>(steps->get(i)) : nullptr;
}

void GeneratorAlg::addStep(EvoTrans* step)
{
    if (ArrayList* list = stepsToWrite())
        list->add(step);
}

void GeneratorAlg::setStep(uint32_t i, EvoTrans* step)
{
    if (ArrayList* list = stepsToWrite())
        list->set(i, step);
}

// --- Object operations ---

void GeneratorAlg::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(name, arg);
    visitor->visit(description, arg);
    visitor->visit(steps, arg);
}

Object* GeneratorAlg::clone() { return cloneWithMemoryManager(MM()); }

Object* GeneratorAlg::cloneWithMemoryManager(MemoryManager* mm)
{
    GeneratorAlg* copy = ostrel_base::create<GeneratorAlg>(mm);
    if (!copy)
        return nullptr;
    ostrel_base::assignRetained(copy->name, cloneIn(name, mm));
    ostrel_base::assignRetained(copy->description, cloneIn(description, mm));
    // Replaces the empty list that init gave the copy; a source without a list leaves the copy
    // without one too.
    ostrel_base::assignRetained(copy->steps, cloneIn(steps, mm));
    copy->word = word;
    return copy;
}

void GeneratorAlg::print() { ostrel_base::outPrintf("GeneratorAlg[]\n"); }

// --- stream form ---

ArrayList* GeneratorAlg::checkedSteps(ArrayList* list)
{
    if (!list)
        return nullptr;
    for (uint32_t i = 0; i < list->size(); ++i) {
        Object* entry = list->get(i);
        // Null entries stay, so the steps behind them keep their index.
        if (!entry || dynamic_cast<EvoTrans*>(entry))
            continue;
        // The index counts in the list as already shortened: wrong entries at 1 and 2 are both
        // logged as step 1.
        logError("GeneratorAlg.initFromStream, step %u is not an EvoTrans, left out\n", i);
        // Removal moves the next entry into slot `i`, so the index steps back to look at that slot
        // again. At `i` 0 the unsigned value wraps to 4294967295 and the loop's increment brings
        // it back to 0.
        list->removeAt(i--);
    }
    return list;
}

void GeneratorAlg::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    in->nextSegment();
    // The reads follow the order of writeToStream, and all four are done before any class is
    // checked, so a wrong object can't shift the fields after it.
    Object* readName = in->readObjectRefOrDefault(nullptr);
    Object* readDescription = in->readObjectRefOrDefault(nullptr);
    word = in->readIntOrDefault(0);
    Object* readSteps = in->readObjectRefOrDefault(nullptr);
    auto* typedName = dynamic_cast<String*>(readName);
    auto* typedDescription = dynamic_cast<String*>(readDescription);
    auto* typedSteps = dynamic_cast<ArrayList*>(readSteps);
    // A failed cast has left a null pointer, which clears that field below; the other fields are
    // still taken. One message covers them all.
    if ((readName && !typedName) || (readDescription && !typedDescription) || (readSteps && !typedSteps))
        logError("GeneratorAlg.initFromStream, a field of the wrong class was dropped\n");
    ostrel_base::assignRetained(name, typedName);
    ostrel_base::assignRetained(description, typedDescription);
    ostrel_base::assignRetained(steps, checkedSteps(typedSteps));
}

void GeneratorAlg::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    for (Object* held : {static_cast<Object*>(name), static_cast<Object*>(description), static_cast<Object*>(steps)})
        if (held)
            out->writeObject(held);
}

void GeneratorAlg::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    Object::writeToStream(out);
    // The size must match what follows: an 8-byte header, three references and one integer of 4
    // bytes each, 24 in total.
    out->writeSegmentHeader(this, GeneratorAlg::kSegmentSize);
    out->writeObjectRef(name);
    out->writeObjectRef(description);
    out->writeInt(word);
    out->writeObjectRef(steps);
}

uint32_t GeneratorAlg::totalStreamSize()
{
    return streamSize() + ostrel_base::totalStreamSizeOf(name) + ostrel_base::totalStreamSizeOf(description) +
           ostrel_base::totalStreamSizeOf(steps);
}

} // namespace ostrel_model
