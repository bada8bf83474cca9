/*
 * Keeps a panel's controls in an ordered list and carries them, with two plain values, through
 * cloning and streaming. Lookup by index, lookup by tag and cloning all read the list through
 * getControlSpecAt, which turns an entry of another type into null. Callers therefore test each
 * result, and indices go on matching the list itself.
 */
#include "module/midi/PanelSpec.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"
#include "module/midi/ControlSpec.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::MemoryManager;
using ostrel_base::Object;

PanelSpec* PanelSpec::create(MemoryManager* mm, float sizeValue)
{
    PanelSpec* panel = ostrel_base::create<PanelSpec>(mm);
    if (panel)
        panel->sizeValue = sizeValue;
    return panel;
}

void PanelSpec::init(uint32_t autorelease)
{
    Object::init(autorelease);
    sizeValue = kDefaultSizeValue;
    reserved = 0;
    ostrel_base::assignRetained(controls, ArrayList::create(MM(), kListCapacity));
}

void PanelSpec::deInit()
{
    ostrel_base::releaseAndClear(controls);
    Object::deInit();
}

// Counts list entries, including any that are no controls: with 3 entries and one foreign object
// this is 3, and getControlSpecAt answers null for that one.
uint32_t PanelSpec::getNumControlSpecs() const { return controls ? controls->size() : 0; }

ControlSpec* PanelSpec::getControlSpecAt(uint32_t index) const
{
    // A list read from a stream may hold other objects: they are no controls.
    return controls ? dynamic_cast<ControlSpec*>(controls->get(index)) : nullptr;
}

void PanelSpec::addControlSpec(ControlSpec* control)
{
    // Makes the list again if there is none, so that the control is not lost.
    if (!controls)
        ostrel_base::assignRetained(controls, ArrayList::create(MM(), kListCapacity));
    if (controls && control)
        controls->add(control);
}

void PanelSpec::removeControlSpec(ControlSpec* control)
{
    if (controls && control)
        controls->remove(control);
}

int32_t PanelSpec::indexOfControlSpecForTag(uint32_t tag) const
{
    const uint32_t n = getNumControlSpecs();
    // With equal tags the lowest index wins. A foreign entry is skipped but still counted, so a
    // match behind one foreign entry answers 1, not 0.
    for (uint32_t i = 0; i < n; ++i)
        if (ControlSpec* control = getControlSpecAt(i); control && control->getTag() == tag)
            return int32_t(i);
    return -1;
}

ControlSpec* PanelSpec::getControlSpecForTag(uint32_t tag) const
{
    const int32_t i = indexOfControlSpecForTag(tag);
    // The -1 must be caught before the cast, which would turn it into a huge index.
    return i < 0 ? nullptr : getControlSpecAt(uint32_t(i));
}

// --- Object operations ---

void PanelSpec::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(controls, arg);
}

Object* PanelSpec::clone() { return cloneWithMemoryManager(MM()); }

Object* PanelSpec::cloneWithMemoryManager(MemoryManager* mm)
{
    PanelSpec* copy = create(mm, sizeValue);
    if (!copy)
        return nullptr;
    copy->reserved = reserved;
    const uint32_t n = getNumControlSpecs();
    // Foreign entries are not cloned, so indices after one are lower in the copy. A control whose
    // clone is null is ignored by addControlSpec.
    for (uint32_t i = 0; i < n; ++i)
        if (ControlSpec* control = getControlSpecAt(i))
            copy->addControlSpec(static_cast<ControlSpec*>(control->cloneWithMemoryManager(mm)));
    return copy;
}

void PanelSpec::print() { ostrel_base::outPrintf("PanelSpec[%u controls]", getNumControlSpecs()); }

// --- stream form ---

void PanelSpec::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    in->nextSegment();
    // The reads follow the order of writeToStream. A null reference or an object that is no list
    // leaves the current list in place, and missing numbers get their defaults.
    Object* read = in->readObjectRefOrDefault(nullptr);
    if (auto* list = dynamic_cast<ArrayList*>(read))
        ostrel_base::assignRetained(controls, list);
    else if (read)
        logError("PanelSpec.initFromStream, the controls are not a list, dropped\n");
    sizeValue = in->readFloatOrDefault(kDefaultSizeValue);
    reserved = in->readUIntOrDefault(0);
}

void PanelSpec::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    // The list is written ahead of the segment, which holds just a reference to it.
    Object::writeReferencedObjects(out);
    if (controls)
        out->writeObject(controls);
}

void PanelSpec::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    Object::writeToStream(out);
    // 20 bytes: 8 for the header and 4 each for the reference, the size value and the reserved
    // word.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(controls);
    out->writeFloat(sizeValue);
    out->writeUInt(reserved);
}

uint32_t PanelSpec::totalStreamSize() { return streamSize() + ostrel_base::totalStreamSizeOf(controls); }

} // namespace ostrel_model
