/*
 * Keeps the external control assignment of one parameter value, and the host list entry that
 * points to a parameter definition. In ParamDetail, init, resetTo and stream reading all start
 * from setInitialValues, so a reused detail carries nothing over from its earlier use. Saving
 * takes two steps: the OSC address goes out as an object of its own, then the detail's segment
 * refers to it. Each class holds one counted reference, replaced through its setter and given up
 * in deInit.
 */
#include "model/framework/ParamDetail.h"

#include "base/Event.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/framework/ParamMeta.h"

namespace ostrel_model {

using namespace ostrel_base;

// --- ParamDetail ---

ParamDetail* ParamDetail::create(MemoryManager* mm, uint32_t paramId, uint32_t index, uint32_t offset)
{
    // The object init is left to initWithParam, so it must run on this new detail before anything
    // else uses it.
    ParamDetail* detail = Object::construct<ParamDetail>(mm);
    if (detail)
        detail->initWithParam(paramId, index, offset);
    return detail;
}

void ParamDetail::initWithParam(uint32_t newParamId, uint32_t newIndex, uint32_t newOffset)
{
    initAutoreleased();
    resetTo(newParamId, newIndex, newOffset);
}

void ParamDetail::resetTo(uint32_t newParamId, uint32_t newIndex, uint32_t newOffset)
{
    // Must come first, since it also zeroes the three fields set below.
    setInitialValues();
    paramId = newParamId;
    index = newIndex;
    offset = newOffset;
}

void ParamDetail::setInitialValues()
{
    paramId = 0;
    index = 0;
    offset = 0;
    assignType = kAssignNone;
    midiNumber = 1;
    channelWord = 1;
    rangeMin = 0.0f;
    rangeMax = 1.0f;
    // Released rather than just set to null, because resetTo also runs on details that already
    // hold an address.
    releaseAndClear(oscAddress);
    oscPort = 0;
}

void ParamDetail::init(uint32_t autorelease)
{
    Object::init(autorelease);
    setInitialValues();
}

void ParamDetail::setOscAddress(String* address) { assignRetained(oscAddress, address); }

uint32_t ParamDetail::getEventHash()
{
    // Callers should check the assignment type first, as 0 stands for "no key". Controller 7 with
    // channel word 1 gives 4006 * 100000 + 1 * 1000 + 7 = 400601007.
    switch (assignType) {
    case kAssignMidiNote:
        return Event::makeEventKey(kNoteOnEventType, channelWord, midiNumber);
    case kAssignMidiController:
        return Event::makeEventKey(kControlChangeEventType, channelWord, midiNumber);
    default:
        logError("ParamDetail.getEventHash UNEXPECTED ASSN TYPE!!\n");
        return 0;
    }
}

void ParamDetail::deInit()
{
    releaseAndClear(oscAddress);
    Object::deInit();
}

void ParamDetail::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(oscAddress, arg);
}

Object* ParamDetail::clone() { return cloneWithMemoryManager(MM()); }

Object* ParamDetail::cloneWithMemoryManager(MemoryManager* mm)
{
    // create sets the three identifying fields; the rest are copied by hand. A new field has to be
    // added here, in setInitialValues and in both stream methods, or clones and saved modules lose
    // it.
    ParamDetail* copy = create(mm, paramId, index, offset);
    if (!copy)
        return nullptr;
    copy->assignType = assignType;
    copy->midiNumber = midiNumber;
    copy->channelWord = channelWord;
    copy->rangeMin = rangeMin;
    copy->rangeMax = rangeMax;
    copy->oscPort = oscPort;
    // The address is cloned with the target memory manager too, so the copy does not depend on a
    // string of the source's manager.
    if (oscAddress)
        copy->setOscAddress(static_cast<String*>(oscAddress->cloneWithMemoryManager(mm)));
    return copy;
}

// --- stream form ---

// Every item past the offset may be missing in a short record and then keeps its initial
// value; an address that is not a text is dropped with a log line.
void ParamDetail::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    // Also drops an address the detail held before the read.
    setInitialValues();
    in->nextSegment();
    // The reads follow the write order of writeToStream exactly, and their defaults repeat
    // setInitialValues; change them together.
    paramId = in->readUIntOrDefault(0);
    index = in->readUIntOrDefault(0);
    offset = in->readUIntOrDefault(0);
    assignType = in->readUIntOrDefault(kAssignNone);
    midiNumber = in->readUIntOrDefault(1);
    channelWord = in->readUIntOrDefault(1);
    rangeMin = in->readFloatOrDefault(0.0f);
    rangeMax = in->readFloatOrDefault(1.0f);
    Object* address = in->readObjectRefOrDefault(nullptr);
    // The reference may lead to an object of another class, so its real class is tested before the
    // unchecked static_cast below. The remaining items are still read after a mismatch.
    if (address && !dynamic_cast<String*>(address)) {
        logError("ParamDetail.initFromStream, param: %u OSC address is not a text, dropped\n", paramId);
        address = nullptr;
    }
    setOscAddress(static_cast<String*>(address));
    oscPort = in->readUIntOrDefault(0);
}

void ParamDetail::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    // writeToStream stores only a reference to the address, so its content has to be written here.
    out->writeObject(oscAddress);
}

void ParamDetail::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    // The size is declared ahead of the items, so the ten writes below must add up to
    // kSegmentSize: 8 + 10 * 4 = 48 bytes.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeUInt(paramId);
    out->writeUInt(index);
    out->writeUInt(offset);
    out->writeUInt(assignType);
    out->writeUInt(midiNumber);
    out->writeUInt(channelWord);
    out->writeFloat(rangeMin);
    out->writeFloat(rangeMax);
    out->writeObjectRef(oscAddress);
    out->writeUInt(oscPort);
}

uint32_t ParamDetail::totalStreamSize()
{
    // The address counts with its full size because it is written as a separate object; the
    // reference to it is already part of the segment.
    return streamSize() + (oscAddress ? oscAddress->totalStreamSize() : 0);
}

// --- AuParamMeta ---

AuParamMeta* AuParamMeta::create(MemoryManager* mm, uint32_t moduleNumber, uint32_t hostParamNumber,
                                 uint32_t index, ParamMeta* paramMeta)
{
    // Qualified because the class's own create hides the namespace's template of that name.
    AuParamMeta* entry = ostrel_base::create<AuParamMeta>(mm);
    if (entry)
        entry->reset(moduleNumber, hostParamNumber, index, paramMeta);
    return entry;
}

AuParamMeta* AuParamMeta::cast(Object* o)
{
    // The type code alone cannot decide here, as another class uses the same one.
    if (auto* entry = dynamic_cast<AuParamMeta*>(o))
        return entry;
    // The same code on another class, or another code: the standard report.
    const uint32_t none = 0;
    // The list of further codes has length 0, so `none` only supplies a pointer. A null object
    // also ends up here.
    return static_cast<AuParamMeta*>(castByTypeCode(o, kClassName, &none, 0));
}

void AuParamMeta::reset(uint32_t newModuleNumber, uint32_t newHostParamNumber, uint32_t newIndex, ParamMeta* meta)
{
    moduleNumber = newModuleNumber;
    hostParamNumber = newHostParamNumber;
    index = newIndex;
    // Goes through the setter so that a reused entry releases its old definition and retains the
    // new one.
    setParamMeta(meta);
}

void AuParamMeta::setParamMeta(ParamMeta* meta) { assignRetained(paramMeta, meta); }

void AuParamMeta::deInit()
{
    releaseAndClear(paramMeta);
    Object::deInit();
}

void AuParamMeta::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(paramMeta, arg);
}

} // namespace ostrel_model
