/*
 * Turns row tables into module definitions and runs the render loop of modules that rewrite notes
 * in a MIDI chain. Each cycle, render walks the input frame by frame and gives every event to a
 * note-on, note-off or other-event handler, which puts copies into the output buffer. Two trackers
 * hold what still sounds: one pairs an input note with the number it went out as, the other keeps
 * notes sent unchanged. resetState makes them on setup and after reading; note-offs, bypass and
 * deletion consult them to end those notes.
 */
#include "module/midi/MidiProcBase.h"

#include <algorithm>

#include "base/Domain.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/SaturatingCast.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/NoteTracker.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"

namespace ostrel_module {

using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::ModuleMeta;
using ostrel_model::NoteTracker;
using ostrel_model::ParamMeta;
using ostrel_model::Port;
using ostrel_model::RenderContext;
using ostrel_model::StandardModule;

ModuleMeta* buildProcModuleMeta(ostrel_base::MemoryManager* mm, const IoModuleNames& names, const IoPortRow* ports,
                                size_t portCount, const ProcParamRow* params, size_t paramCount, bool bypass)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    if (!meta)
        return nullptr;
    meta->setNames(mm, {names.name, names.shortName, names.refStr, names.protoName, names.ctlrClassName});
    meta->initPortMetaList(uint32_t(portCount));
    for (size_t i = 0; i < portCount; ++i) {
        const IoPortRow& row = ports[i];
        ostrel_model::PortMeta* p = ostrel_model::PortMeta::create(mm);
        if (!p)
            continue;
        p->setName(ostrel_base::String::create(mm, row.name));
        p->setType(row.type);
        p->setDirection(row.direction);
        p->setIndex(row.index);
        p->setPortId(row.portId);
        p->setNumChannels(row.channels);
        p->setFlags(row.flags);
        meta->addPortMeta(p);
    }
    if (bypass)
        StandardModule::addCommonParams(meta);
    for (size_t i = 0; i < paramCount; ++i) {
        const ProcParamRow& row = params[i];
        ParamMeta* p = nullptr;
        switch (row.kind) {
        case IoParamRow::kPortRef:
            // A port reference uses `min` for its integer argument and ignores arraySize, max and
            // dflt. The rows include the port-reference bits in their flags, so those are masked
            // out and just the extra ones are handed over.
            p = StandardModule::definePortRefParamWithFlags(meta, nullptr, row.name, row.paramId,
                                                            ostrel_base::saturatingInt(row.min),
                                                            row.flags & ~ParamMeta::kFlagsPortRef);
            break;
        case IoParamRow::kFloat:
            p = StandardModule::defineFloatParam(meta, nullptr, row.paramId, row.name, row.flags, row.arraySize,
                                                 row.min, row.max, row.dflt);
            break;
        case IoParamRow::kInt:
            // Limits travel through the table as floats, which hold whole numbers exactly up to
            // 16777216; a larger integer limit may arrive rounded.
            p = StandardModule::defineIntParam(meta, nullptr, row.paramId, row.name, row.flags, row.arraySize,
                                               ostrel_base::saturatingInt(row.min),
                                               ostrel_base::saturatingInt(row.max),
                                               ostrel_base::saturatingInt(row.dflt));
            break;
        }
        if (p && row.keyName)
            p->setKeyName(row.keyName);
    }
    meta->finalize();
    return meta;
}

// --- MidiProcModule ---

void MidiProcModule::initSelf()
{
    StandardModule::initSelf();
    // resetState is virtual, so it runs here and not in the constructor, where a derived override
    // would not be reached yet.
    resetState();
}

void MidiProcModule::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    // Only live state is kept beside the parameters: a module read starts as a new one.
    resetState();
    logAt(ostrel_base::kLogTrace, "%s.initFromStream\n", streamLogName());
    // The base has read its own segments by now; this steps past the segment that writeToStream
    // adds after them. Reading and writing must keep the same order, base first.
    in->nextSegment();
}

void MidiProcModule::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    // kSegmentSize is also what streamSize adds for this class, so data written after the header
    // would need a larger constant as well.
    out->writeSegmentHeader(this, kSegmentSize);
}

MediaBuffer* MidiProcModule::buffer(RenderContext* context, uint32_t type, uint32_t direction, uint32_t index)
{
    if (index >= getNumPorts(type, direction))
        return nullptr;
    return getPortBuffer(context, type, direction, index);
}

const float* MidiProcModule::connectedCv(RenderContext* context, uint32_t index)
{
    // A missing port, an unconnected one and one without a buffer this cycle all give null, so a
    // caller needs a single test before falling back to its own value.
    Port* port = getPort(Port::kTypeCv, Port::kDirInput, index);
    if (!port || port->getNumConnections() == 0)
        return nullptr;
    MediaBuffer* b = port->getBuffer(context);
    return b ? b->getSamples() : nullptr;
}

void MidiProcModule::subscribeToEngine(const uint32_t* types, size_t count)
{
    ostrel_model::EngineContext* context = getEngineContextVirtual();
    ostrel_base::Domain* domain = getDomain();
    if (!context || !domain)
        return;
    bool named = false;
    const ostrel_base::EntityId engine = context->getEngineEid(&named);
    // Without an engine id there is nothing to subscribe to, and the caller is not told that no
    // subscription was made.
    if (!named)
        return;
    for (size_t i = 0; i < count; ++i)
        domain->subscribeToEventType(getEntityId(), engine, types[i]);
}

void MidiProcModule::remakeTracker(NoteTracker*& slot)
{
    // `slot` must be null or hold a retained tracker on entry. If creation fails it stays null,
    // which is why the users of both trackers test them first.
    ostrel_base::releaseAndClear(slot);
    slot = NoteTracker::create(MM());
    if (slot)
        slot->retain();
}

// --- NoteMapModule ---

void NoteMapModule::resetState()
{
    // Records of held notes are dropped here without sending note-offs.
    remakeTracker(noteTracker);
    remakeTracker(passTracker);
}

void NoteMapModule::deInit()
{
    ostrel_base::releaseAndClear(noteTracker);
    ostrel_base::releaseAndClear(passTracker);
    MidiProcModule::deInit();
}

void NoteMapModule::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    MidiProcModule::traverse(visitor, arg);
    if (noteTracker)
        visitor->visit(noteTracker, arg);
    if (passTracker)
        visitor->visit(passTracker, arg);
}

void MidiChainModule::autoConnect()
{
    // Links the module into the chain and then marks its port references as linked; the delete and
    // move hooks below touch the wiring just when that mark is set.
    linkPortRefParams(kMidiInPort, kMidiOutPort, Port::kTypeMidi, 0);
    setPortRefsLinked(1);
}

void MidiChainModule::willBeDeleted()
{
    // The note-offs of what went out reach the module below while it is still connected; the
    // neighbours are then joined before the framework drops the module's connections.
    handOverSentNotes();
    if (getPortRefsLinked())
        linkPortsById(kMidiInPort, kMidiOutPort);
    MidiProcModule::willBeDeleted();
}

void MidiChainModule::moduleWillMove()
{
    MidiProcModule::moduleWillMove();
    // Runs while the module is still in its old place: with A, this module, B in the chain, A is
    // joined to B. moduleWasMoved then links the module in where it has landed.
    if (getPortRefsLinked())
        linkPortsById(kMidiInPort, kMidiOutPort);
}

void MidiChainModule::moduleWasMoved()
{
    MidiProcModule::moduleWasMoved();
    if (getPortRefsLinked())
        linkPortRefParams(kMidiInPort, kMidiOutPort, Port::kTypeMidi, 0);
}

bool NoteMapModule::silenced() { return getIntParam(kBypassParamId) != 0; }

void NoteMapModule::render(RenderContext* context)
{
    if (!context)
        return;
    MediaBuffer* in = buffer(context, Port::kTypeMidi, Port::kDirInput, 0);
    MediaBuffer* out = buffer(context, Port::kTypeMidi, Port::kDirOutput, 0);
    // With one buffer for both, events added to the output would join the list being read. A
    // missing input is let through for now, because held notes must still be ended when silenced.
    if (!out || out == in)
        return;
    if (silenced()) {
        // Called on every silenced cycle, but the note-offs go out once: after that the record
        // counts it tests are zero.
        endHeldNotes(out);
        if (!in || !passesWhenSilenced())
            return;
        // Bypassed, the input goes out unchanged, except the note-offs of notes this module
        // did not send unchanged: a note it sent mapped was ended above, and one it swallowed
        // never sounded. What passes now is kept, so it still ends after Bypass goes off.
        const uint32_t frames = context->getNumCtlFrames();
        for (uint32_t frame = 0; frame < frames; ++frame)
            for (ostrel_model::MidiFrameCursor it(in, frame); MidiEvent* event = it.next();) {
                // These calls bypass the derived handlers: passNote and endPassedNote are not
                // virtual, and otherEvent is named with its class, so a type's own override cannot
                // alter bypassed events.
                if (event->isNoteOn())
                    passNote(event, out, frame);
                else if (event->isNoteOff())
                    endPassedNote(event, out, frame);
                else
                    NoteMapModule::otherEvent(event, out, frame);
            }
        return;
    }
    if (!in)
        return;
    // Reached just in cycles that have an input and are not silenced, so a type must not count on
    // it running every cycle.
    beginCycle();
    const uint32_t frames = context->getNumCtlFrames();
    for (uint32_t frame = 0; frame < frames; ++frame)
        for (ostrel_model::MidiFrameCursor it(in, frame); MidiEvent* event = it.next();) {
            if (event->isNoteOn())
                noteOn(event, out, frame);
            else if (event->isNoteOff())
                noteOff(event, out, frame);
            else
                otherEvent(event, out, frame);
        }
}

void NoteMapModule::endHeldNotes(MediaBuffer* out)
{
    if (noteTracker && noteTracker->recordCount())
        noteTracker->allAltNotesOff(out, 0);
    // Bypassed, the input's own note-offs pass and end the unchanged notes.
    if (passTracker && passTracker->recordCount() && !passesWhenSilenced())
        passTracker->allNotesOff(out, 0);
}

void NoteMapModule::endSentNotes(RenderContext* context)
{
    // Unlike endHeldNotes, this ends the unchanged notes whatever passesWhenSilenced says: once
    // the module is gone, no later input note-off can come through it.
    MediaBuffer* out = buffer(context, Port::kTypeMidi, Port::kDirOutput, 0);
    if (!out)
        return;
    // Each mapped note ends on the note it went out as; the unchanged ones as they came in.
    if (noteTracker && noteTracker->recordCount())
        noteTracker->allAltNotesOff(out, 0);
    if (passTracker && passTracker->recordCount())
        passTracker->allNotesOff(out, 0);
}

void NoteMapModule::noteOff(MidiEvent* event, MediaBuffer* out, uint32_t frame)
{
    float sentNote = 0.0f;
    // The number comes from the record, not from the current map. If 60 went out as 64 and the map
    // now gives 67, the note-off for 60 still leaves as 64.
    if (noteTracker && noteTracker->endNote(event, &sentNote)) {
        ostrel_event::FreshMidiEvent copy = MidiEvent::makeCopy(event, MM());
        if (copy) {
            copy->setData1(sentNote);
            addMidiOutputEv(out, frame, std::move(copy));
        }
    }
    endPassedNote(event, out, frame);
}

void NoteMapModule::endPassedNote(MidiEvent* event, MediaBuffer* out, uint32_t frame)
{
    if (passTracker && passTracker->endNote(event, nullptr))
        addMidiOutputEv(out, frame, MidiEvent::makeCopy(event, MM()));
}

void NoteMapModule::passNote(MidiEvent* event, MediaBuffer* out, uint32_t frame)
{
    // Unchanged note-ons must go out through here: for one sent directly there is no record, and
    // endPassedNote would swallow its note-off.
    if (passTracker)
        passTracker->trackEvent(event);
    addMidiOutputEv(out, frame, MidiEvent::makeCopy(event, MM()));
}

void NoteMapModule::otherEvent(MidiEvent* event, MediaBuffer* out, uint32_t frame)
{
    // All Notes Off goes out on its channel and ends there every note this module sent on it,
    // mapped or not: they are forgotten, so no later note-off or Bypass ends them a second time.
    if (event->getType() == MidiEvent::kControlChange &&
        event->getControllerNumber() == int32_t(MidiEvent::kAllNotesOffController)) {
        // Forgetting by the input event's channel works because the copies sent here keep their
        // channel; a type that moves notes to another channel would have to match the output
        // channel.
        if (noteTracker)
            noteTracker->forgetChannel(event->getChannel());
        if (passTracker)
            passTracker->forgetChannel(event->getChannel());
    }
    addMidiOutputEv(out, frame, MidiEvent::makeCopy(event, MM()));
}

void NoteMapModule::sendMapped(MidiEvent* event, float note, float velocity, MediaBuffer* out, uint32_t frame)
{
    // The copy comes first, so when none can be made the tracker gets no record of a note that
    // never went out. Callers must filter out kNoNote themselves: the clamp below would turn -999
    // into an audible note 0.
    ostrel_event::FreshMidiEvent copy = MidiEvent::makeCopy(event, MM());
    if (!copy)
        return;
    // A map or scale can carry a note past MIDI's range (+24 on note 120): the next module may
    // index a 128-entry table by it, so it leaves at the edge of the range, as its bytes would.
    note = std::clamp(note, 0.0f, 127.0f);
    copy->setData1(note);
    copy->setData2(velocity);
    if (noteTracker)
        noteTracker->noteOnWithAlt(event, note);
    addMidiOutputEv(out, frame, std::move(copy));
}

} // namespace ostrel_module
