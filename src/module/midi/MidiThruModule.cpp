#include "module/midi/MidiThruModule.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/CadmoModelObject.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MidiTracker.h"
#include "model/framework/NoteTracker.h"
#include "model/framework/Port.h"

#include <algorithm>

namespace ostrel_module {

using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::MidiTracker;
using ostrel_model::NoteTracker;
using ostrel_model::Port;
using ostrel_model::RenderContext;

namespace {

// A port to read or write: connected, or (an input) holding the last events of a deleted source.
Port* connectedPort(ostrel_model::StandardModule* module, uint32_t portId)
{
    Port* port = module->getPortById(portId);
    return port && (port->getNumConnections() || port->hasPartingMidi()) ? port : nullptr;
}

} // namespace

void MidiThruModule::initSelf()
{
    StandardModule::initSelf();
    makeTrackers();
}

void MidiThruModule::makeTrackers()
{
    ostrel_base::releaseAndClear(noteTracker);
    ostrel_base::releaseAndClear(midiTracker);
    noteTracker = NoteTracker::create(MM());
    if (noteTracker)
        noteTracker->retain();
    midiTracker = MidiTracker::create(MM());
    if (midiTracker)
        midiTracker->retain();
    lastGate = 0.0f;
}

void MidiThruModule::deInit()
{
    ostrel_base::releaseAndClear(noteTracker);
    ostrel_base::releaseAndClear(midiTracker);
    StandardModule::deInit();
}

void MidiThruModule::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    if (noteTracker)
        visitor->visit(noteTracker, arg);
    if (midiTracker)
        visitor->visit(midiTracker, arg);
}

void MidiThruModule::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
}

void MidiThruModule::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    // The trackers hold live state only: a module read from a stream starts with none.
    makeTrackers();
    logAt(ostrel_base::kLogTrace, "%s.initFromStream, needsAuto: %d\n", streamLogName(), int(getNeedsConn()));
    in->nextSegment();
}

void MidiThruModule::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    CadmoModelObject::setProperty(propertyId, value, args);
}

void MidiThruModule::endSentNotes(RenderContext*)
{
    Port* outPort = getPortById(kMidiOutPort);
    MediaBuffer* out = outPort ? outPort->getMediaBuffer() : nullptr;
    if (out && noteTracker && noteTracker->recordCount())
        noteTracker->allNotesOff(out, 0);
}

void MidiThruModule::passEvents(MediaBuffer* in, MediaBuffer* out, uint32_t frames, bool mayShare)
{
    // One walk of the input does the activity and the notes (the trackers read each event and
    // change nothing in it) and finds whether a copy of every event would read as the event
    // itself. Then the output reads the input's chains as they are, or, when an event needs
    // its copy (a subclass, a data object, a tag) or the output cannot gather, takes copies.
    MidiTracker* activity = midiTracker;
    NoteTracker* notes = out ? noteTracker : nullptr;
    bool asIs = true;
    bool any = false;
    in->forEachChainHead(frames, [activity, notes, &asIs, &any](uint32_t, MidiEvent* head) {
        any = true;
        for (MidiEvent* event = head; event; event = event->getNext()) {
            if (activity)
                activity->trackEvent(event);
            if (notes) // files note-ons and note-offs, passes over the rest
                notes->trackPassed(event);
            asIs &= event->readsAsItsCopy();
        }
    });
    if (!out || !any)
        return;
    if (asIs && mayShare && out->passChainsOf(in, std::min(frames, in->getNumFrames())))
        return;
    ostrel_base::MemoryManager* mm = MM();
    in->forEachChainHead(frames, [out, mm](uint32_t frame, MidiEvent* head) {
        // The copies of a chain are linked here and join the output's frame together.
        MidiEvent* first = nullptr;
        MidiEvent* last = nullptr;
        for (MidiEvent* event = head; event; event = event->getNext()) {
            MidiEvent* copy = MidiEvent::makeCopy(event, mm).release();
            if (!copy)
                continue;
            if (last)
                last->adoptNext(copy);
            else
                first = copy;
            last = copy;
        }
        out->addFreshRun(frame, first, last);
    });
}

void MidiThruModule::createPorts(ostrel_model::EngineContext* context)
{
    StandardModule::createPorts(context);
    if (Port* out = getPortById(kMidiOutPort))
        out->setPassesMidiThrough(true);
}

void MidiThruModule::render(RenderContext* context)
{
    if (!context)
        return;
    const bool open = getIntParamByOffset(kBypassOffset) == 0 && getIntParamByOffset(kMuteOffset) == 0;
    const float gate = open ? 1.0f : 0.0f;
    if (Port* inPort = connectedPort(this, kMidiInPort)) {
        MediaBuffer* in = inPort->getBuffer(context);
        Port* outPort = connectedPort(this, kMidiOutPort);
        MediaBuffer* out = outPort ? outPort->getBuffer(context) : nullptr;
        if (out == in)
            out = nullptr; // a port fed by itself would chain its own copies forever
        if (out && !open && lastGate > 0.0f && noteTracker)
            noteTracker->allNotesOff(out, 0);
        // A cycle rendered in slices copies: its readers may take the output's frames after a
        // later slice has moved the input's window on.
        const uint32_t cycle = context->getCycleCtlFrames();
        const bool whole = context->getCtlFrameOffset() == 0 && (cycle == 0 || context->getNumCtlFrames() >= cycle);
        if (in && open)
            passEvents(in, out, context->getNumCtlFrames(), whole);
    }
    lastGate = gate;
    if (midiTracker && midiTracker->getChanged())
        setIntParam(kMidiActivityParam, int32_t(midiTracker->getActivityWord()));
}

} // namespace ostrel_module
