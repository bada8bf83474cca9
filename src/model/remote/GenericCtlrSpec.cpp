/*
 * Provides a controller set-up with freely assignable knobs and buttons, told apart by key ranges.
 * The event kind chosen at creation decides whether the controls start with default MIDI metas,
 * and it is saved in a segment after the base spec's data. The spec also makes the dispatch and
 * manager objects that work with it, passing itself to both.
 */
#include "model/remote/GenericCtlrSpec.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "model/remote/GenericRemoteDispatch.h"
#include "model/remote/GenericRemoteManager.h"

#include <cstdio>

namespace ostrel_model {

using namespace ostrel_base;

GenericCtlrSpec* GenericCtlrSpec::create(MemoryManager* mm, uint32_t kind)
{
    GenericCtlrSpec* spec = create(mm);
    if (!spec)
        return nullptr;
    spec->eventKind = kind;
    spec->log("GenericCtlrSpec.initSelf\n");
    // Other kinds start without default metas from this method.
    if (kind != kMidiForm)
        return spec;
    for (uint32_t i = 0; i < kAssignable; ++i) {
        spec->setDefaultMidiMeta(kFirstKnob + i);
        spec->setDefaultMidiMeta(kFirstButton + i);
    }
    return spec;
}

GenericCtlrSpec* GenericCtlrSpec::clone()
{
    // Uses the one-argument create, so no default metas are made before copyFrom; the event kind
    // is set separately.
    GenericCtlrSpec* copy = create(MM());
    if (!copy)
        return nullptr;
    copy->eventKind = eventKind;
    copy->copyFrom(this);
    return copy;
}

RemoteDispatchInterface* GenericCtlrSpec::createRemoteDispatch(uint32_t broadcast, HashMap* sources,
                                                               HashMap* destinations, Object*, Object*)
{
    GenericRemoteDispatch* dispatch = GenericRemoteDispatch::make(MM(), this, broadcast, sources, destinations);
    log("GenericCtlrSpec.createRemoteDispatch: %p\n", static_cast<void*>(dispatch));
    return dispatch;
}

RemoteManagerInterface* GenericCtlrSpec::createRemoteManager(MemoryManager* mm, uint32_t index, Object*, Object*)
{
    // Uses the caller's memory manager, while createRemoteDispatch uses the spec's own.
    return GenericRemoteManager::make(mm, this, index);
}

String* GenericCtlrSpec::descriptionForKey(uint32_t key)
{
    log("GenericCtlrSpec.descriptionForKey: %d\n", int(key));
    char text[32];
    if (key >= kFirstKnob && key <= kLastKnob)
        std::snprintf(text, sizeof text, "Global Knob %d", int(key));
    else if (key >= kFirstButton && key <= kLastButton)
        std::snprintf(text, sizeof text, "Global Button %d", int(key - kLastKnob));
    else
        return String::create(MM(), "????");
    return String::create(MM(), text);
}

void GenericCtlrSpec::writeToStream(ObjectOutputStream* out)
{
    ControllerSpec::writeToStream(out);
    out->writeSegmentHeader(this, kGenericSegmentSize);
    out->writeUInt(eventKind);
}

void GenericCtlrSpec::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    ControllerSpec::initFromStream(in, refNum);
    in->nextSegment();
    // Only the kind is restored here; no default metas are made for it, unlike in create.
    eventKind = in->readUIntOrDefault(0);
    log("GenericCtlrSpec.initFromStream, self: %p numEventMetas: %d\n", static_cast<void*>(this),
        int(getEventKeys()->getCount()));
}

void GenericCtlrSpec::print() { outPrintf("GenericCtlrSpec[]\n"); }

} // namespace ostrel_model
