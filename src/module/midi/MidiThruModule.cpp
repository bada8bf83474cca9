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

// Note-ons and note-offs: the only events the note tracker files.
bool isNoteType(const MidiEvent* event)
{
    const uint32_t type = event->getType();
    return type == MidiEvent::kNoteOn || type == MidiEvent::kNoteOff;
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

void MidiThruModule::passEvents(MediaBuffer* in, MediaBuffer* out, uint32_t frames)
{
    // One walk of the input does both the activity and the copies: the trackers read each
    // event and change nothing in it, so the order of their work does not matter.
    MidiTracker* activity = midiTracker;
    NoteTracker* notes = noteTracker;
    if (!out) {
        if (activity)
            in->forEachChainHead(frames, [activity](uint32_t, MidiEvent* head) {
                for (MidiEvent* event = head; event; event = event->getNext())
                    activity->trackEvent(event);
            });
        return;
    }
    ostrel_base::MemoryManager* mm = MM();
    in->forEachChainHead(frames, [activity, notes, out, mm](uint32_t frame, MidiEvent* head) {
        // The copies of a chain are linked here and join the output's frame together.
        MidiEvent* first = nullptr;
        MidiEvent* last = nullptr;
        for (MidiEvent* event = head; event; event = event->getNext()) {
            if (activity)
                activity->trackEvent(event);
            if (notes && isNoteType(event))
                notes->trackEvent(event);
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
        if (in && open)
            passEvents(in, out, context->getNumCtlFrames());
    }
    lastGate = gate;
    if (midiTracker && midiTracker->getChanged())
        setIntParam(kMidiActivityParam, int32_t(midiTracker->getActivityWord()));
}

} // namespace ostrel_module
