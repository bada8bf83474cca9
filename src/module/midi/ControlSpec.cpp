/*
 * Manages the lifetime, copying and stream form of a panel control whose only counted references
 * are its label and MIDI text. Both init and initFromStream begin with setStartValues, so a field
 * that a stream doesn't supply ends up as in a new control. Saving takes two steps, the strings
 * through writeReferencedObjects and a fixed segment through writeToStream, and initFromStream
 * reads that segment in the same order. A new streamed field therefore touches the start values,
 * clone, reader, writer and kSegmentSize together.
 */
#include "module/midi/ControlSpec.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"

namespace ostrel_model {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;

namespace {

// Indexed directly by control type, so the order is fixed: entry 13 must stay "Knob" to match
// kTypeKnob. A new type needs both an entry here and a higher kLastType.
constexpr const char* kTypeNames[ControlSpec::kLastType + 1] = {
    "None",       "Label",  "Button",       "Slider",      "Menu", "Number Box", "Slider Row", "Timing Scane",
    "Multi Button", "Port Box", "Control Row", "Port View", "XY Pad", "Knob",     "Envelope",   "Grid",
    "Fader Pad",  "Timing Row", "LED",        "Audio Waveform", "Keyboard", "Meter"};

// A string reference read from a stream: the String itself, else none (logged).
String* stringOrNone(Object* owner, Object* read, const char* field)
{
    // A null reference is not an error and passes through without a log line; only an object of
    // another class is reported. The check also makes the static_cast below valid.
    if (read && !dynamic_cast<String*>(read)) {
        owner->logError("ControlSpec.initFromStream, %s is not a text, dropped\n", field);
        return nullptr;
    }
    return static_cast<String*>(read);
}

} // namespace

ControlSpec* ControlSpec::create(MemoryManager* mm, uint32_t type, float x, float y, float width, float height)
{
    ControlSpec* control = ostrel_base::create<ControlSpec>(mm);
    if (!control)
        return nullptr;
    control->controlType = type;
    control->x = x;
    control->y = y;
    control->width = width;
    control->height = height;
    return control;
}

const char* ControlSpec::typeNameOf(int64_t type)
{
    // Both ends are checked before the table is indexed. The wide signed argument lets a stored
    // type of 4294967295 arrive either as that number or as -1, and both give "Unknown".
    return type >= 0 && type <= int64_t(kLastType) ? kTypeNames[type] : "Unknown";
}

String* ControlSpec::getTypeName() { return String::create(MM(), typeNameOf(int32_t(controlType))); }

void ControlSpec::setLabel(String* text) { ostrel_base::assignRetained(label, text); }

void ControlSpec::setMidiText(String* text) { ostrel_base::assignRetained(midiText, text); }

void ControlSpec::setStartValues()
{
    // The strings are released, not just nulled, because initFromStream may run on a control that
    // already holds some. The view is simply dropped, since the control never held a reference to
    // it.
    ostrel_base::releaseAndClear(label);
    ostrel_base::releaseAndClear(midiText);
    view = nullptr;
    controlType = 0;
    reserved[0] = reserved[1] = reserved[2] = 0;
    tag = 0;
    minValue = maxValue = 0.0f;
    x = y = 0.0f;
    width = height = 1.0f;
    targetModuleId = targetParamId = paramIndex = kNoTarget;
    midiAssignType = kMidiNone;
    midiNumber = midiNumber2 = kDefaultMidiNumber;
    midiChannel = kDefaultMidiChannel;
    midiMinValue = 0.0f;
    midiMaxValue = kDefaultMidiMax;
}

void ControlSpec::init(uint32_t autorelease)
{
    Object::init(autorelease);
    setStartValues();
}

void ControlSpec::deInit()
{
    ostrel_base::releaseAndClear(label);
    ostrel_base::releaseAndClear(midiText);
    view = nullptr;
    Object::deInit();
}

void ControlSpec::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(label, arg);
    visitor->visit(midiText, arg);
}

Object* ControlSpec::clone() { return cloneWithMemoryManager(MM()); }

Object* ControlSpec::cloneWithMemoryManager(MemoryManager* mm)
{
    ControlSpec* copy = ostrel_base::create<ControlSpec>(mm);
    if (!copy)
        return nullptr;
    copy->controlType = controlType;
    copy->reserved[0] = reserved[0];
    copy->reserved[1] = reserved[1];
    copy->x = x;
    copy->y = y;
    copy->width = width;
    copy->height = height;
    copy->minValue = minValue;
    copy->maxValue = maxValue;
    copy->tag = tag;
    copy->targetModuleId = targetModuleId;
    copy->targetParamId = targetParamId;
    copy->paramIndex = paramIndex;
    copy->midiAssignType = midiAssignType;
    copy->midiNumber = midiNumber;
    copy->midiNumber2 = midiNumber2;
    copy->midiChannel = midiChannel;
    copy->midiMinValue = midiMinValue;
    copy->midiMaxValue = midiMaxValue;
    // Labels are never changed in place, so the copy may share one.
    copy->setLabel(label);
    // Unlike the label, the MIDI text gets its own copy in the target memory manager. Without one,
    // the copy keeps the null it started with.
    if (midiText)
        copy->setMidiText(static_cast<String*>(midiText->cloneWithMemoryManager(mm)));
    return copy;
}

void ControlSpec::copyFrom(const ControlSpec* other)
{
    // A missing control or a missing label leaves this control's own label as it was, rather than
    // clearing it.
    if (other && other->label)
        setLabel(static_cast<String*>(other->label->cloneWithMemoryManager(MM())));
}

void ControlSpec::print()
{
    ostrel_base::outPrintf("ControlSpec[%s, tag: %u]", typeNameOf(controlType), tag);
}

// --- stream form ---

void ControlSpec::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    // Must come before the reads: the strings are set below only when the stream has them, so an
    // old label would otherwise survive loading a control without one. The defaults passed to the
    // reads repeat these start values.
    setStartValues();
    in->nextSegment();
    controlType = in->readUIntOrDefault(0);
    reserved[0] = in->readUIntOrDefault(0);
    reserved[1] = in->readUIntOrDefault(0);
    if (String* text = stringOrNone(this, in->readObjectRefOrDefault(nullptr), "label"))
        setLabel(text);
    minValue = in->readFloatOrDefault(0.0f);
    maxValue = in->readFloatOrDefault(0.0f);
    x = in->readFloatOrDefault(0.0f);
    y = in->readFloatOrDefault(0.0f);
    width = in->readFloatOrDefault(1.0f);
    height = in->readFloatOrDefault(1.0f);
    targetModuleId = in->readIntOrDefault(kNoTarget);
    targetParamId = in->readIntOrDefault(kNoTarget);
    paramIndex = in->readIntOrDefault(kNoTarget);
    tag = in->readUIntOrDefault(0);
    reserved[2] = in->readUIntOrDefault(0);
    midiAssignType = in->readUIntOrDefault(kMidiNone);
    midiNumber = in->readUIntOrDefault(kDefaultMidiNumber);
    midiNumber2 = in->readUIntOrDefault(kDefaultMidiNumber);
    midiChannel = in->readUIntOrDefault(kDefaultMidiChannel);
    midiMinValue = in->readFloatOrDefault(0.0f);
    midiMaxValue = in->readFloatOrDefault(kDefaultMidiMax);
    if (String* text = stringOrNone(this, in->readObjectRefOrDefault(nullptr), "MIDI text"))
        setMidiText(text);
}

void ControlSpec::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    // The segment holds only references to the strings, so the strings themselves are written
    // here; an absent one is skipped.
    if (label)
        out->writeObject(label);
    if (midiText)
        out->writeObject(midiText);
}

void ControlSpec::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    Object::writeToStream(out);
    // The size is 96 bytes: 8 for the header and 22 fields of 4, with each string reference
    // counting as one field. The order below has to match initFromStream exactly, since nothing in
    // the segment names its fields.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeUInt(controlType);
    out->writeUInt(reserved[0]);
    out->writeUInt(reserved[1]);
    out->writeObjectRef(label);
    out->writeFloat(minValue);
    out->writeFloat(maxValue);
    out->writeFloat(x);
    out->writeFloat(y);
    out->writeFloat(width);
    out->writeFloat(height);
    out->writeInt(targetModuleId);
    out->writeInt(targetParamId);
    out->writeInt(paramIndex);
    out->writeUInt(tag);
    out->writeUInt(reserved[2]);
    out->writeUInt(midiAssignType);
    out->writeUInt(midiNumber);
    out->writeUInt(midiNumber2);
    out->writeUInt(midiChannel);
    out->writeFloat(midiMinValue);
    out->writeFloat(midiMaxValue);
    out->writeObjectRef(midiText);
}

uint32_t ControlSpec::totalStreamSize()
{
    return streamSize() + ostrel_base::totalStreamSizeOf(label) + ostrel_base::totalStreamSizeOf(midiText);
}

} // namespace ostrel_model
