/*
 * Holds a snapshot of a surface's position and knobs, and carries it through cloning and
 * streaming. Knob data lies in one flat value array as consecutive triples of parameter id, index
 * and value, so adding, counting, reading and loading must all keep to that layout. The array is
 * created in init and released in deInit; without it, adding and clearing do nothing and the knob
 * count is 0.
 */
#include "model/remote/RemoteStatus.h"

#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/Visitor.h"

namespace ostrel_model {

using namespace ostrel_base;

void RemoteStatus::init(uint32_t autorelease)
{
    Object::init(autorelease);
    groupNum = moduleNum = page = reserved = 0;
    section = 0;
    knobs = ParamValueArray::create(MM(), 0, kKnobCapacity);
}

void RemoteStatus::deInit()
{
    releaseAndClear(knobs);
    Object::deInit();
}

void RemoteStatus::addKnob(int32_t paramId, int32_t index, const ParamValue& value)
{
    if (!knobs)
        return;
    knobs->addInt(paramId);
    knobs->addInt(index);
    knobs->addValue(value);
}

void RemoteStatus::clearKnobs()
{
    if (knobs)
        knobs->clear();
}

// The division drops an incomplete triple: 7 stored values count as 2 knobs.
uint32_t RemoteStatus::getNumKnobs() const { return knobs ? knobs->getCount() / kValuesPerKnob : 0; }

void RemoteStatus::getKnob(uint32_t i, int32_t* paramId, int32_t* index, ParamValue* value) const
{
    if (i >= getNumKnobs()) {
        *paramId = -1;
        *index = 0;
        *value = ParamValue::fromInt(0);
        return;
    }
    // Knob 2 starts at 2 * 3 = 6, so its id, index and value are entries 6, 7 and 8.
    const uint32_t at = i * kValuesPerKnob;
    *paramId = knobs->getValue(at).asInt();
    *index = knobs->getValue(at + 1).asInt();
    *value = knobs->getValue(at + 2);
}

RemoteStatus* RemoteStatus::clone()
{
    RemoteStatus* copy = create(MM());
    if (!copy)
        return nullptr;
    copy->groupNum = groupNum;
    copy->moduleNum = moduleNum;
    copy->page = page;
    copy->section = section;
    copy->reserved = reserved;
    // The copy takes a clone of the array rather than a shared reference, so adding or clearing
    // knobs on one status leaves the other as it was.
    if (knobs) {
        auto* values = static_cast<ParamValueArray*>(knobs->clone());
        assignRetained(copy->knobs, values);
    }
    return copy;
}

void RemoteStatus::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(knobs, arg);
}

uint32_t RemoteStatus::totalStreamSize() { return streamSize() + totalStreamSizeOf(knobs); }

void RemoteStatus::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    out->writeObject(knobs);
}

void RemoteStatus::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(knobs);
    out->writeUInt(groupNum);
    out->writeUInt(moduleNum);
    out->writeUInt(page);
    out->writeUInt(reserved);
    out->writeInt(section);
}

void RemoteStatus::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    in->nextSegment();
    if (auto* values = dynamic_cast<ParamValueArray*>(in->readObjectRefOrDefault(nullptr))) {
        clearKnobs();
        // Whole knobs only, at most the capacity.
        const uint32_t n = values->getCount() - values->getCount() % kValuesPerKnob;
        // With 8 stored values n is 6, two knobs; with 30 it is 30, but the loop ends after 24
        // values, eight knobs.
        for (uint32_t i = 0; i < n && i < kKnobCapacity; ++i)
            knobs->addValue(values->getValue(i));
    }
    // Same order as writeToStream, with reserved ahead of section; reordering one side alone would
    // put values into the wrong fields.
    groupNum = in->readUIntOrDefault(0);
    moduleNum = in->readUIntOrDefault(0);
    page = in->readUIntOrDefault(0);
    reserved = in->readUIntOrDefault(0);
    section = in->readIntOrDefault(0);
}

} // namespace ostrel_model
