// The drum sequencer's render: per control frame the note sequencer's step timing, then the
// gate edges turned into the tracks' notes (all tracks start at the rise of the step's gate
// and end at its fall), step entry of the notes played into MIDI In at the cursor, and their
// realtime recording into the playing steps. Render thread only: the MIDI events sent, the
// clones in the record lists and the entered note numbers come from the domain's pools.

#include "module/sequencer/DrumSeq.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/ChordTracker.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/NoteTracker.h"
#include "model/framework/Port.h"
#include "module/sequencer/SeqRenderKit.h"

#include <algorithm>
#include <cmath>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::ParamValue;
using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_model::RenderContext;

// --- tracks ---

int32_t DrumSeq::getTrackNote(uint32_t track)
{
    if (track >= kTracks)
        return -1;
    // Values of a damaged file or a stray controller stay within the MIDI notes.
    const int64_t key = stepIntAtOffset(noteParamPosition(kKey), int32_t(track));
    const int64_t octave = stepIntAtOffset(noteParamPosition(kOctave), int32_t(track));
    return int32_t(std::clamp<int64_t>(key + 12 * octave, 0, 127));
}

int32_t DrumSeq::findTrackForNote(int32_t note)
{
    for (uint32_t t = 0; t < trackCount && t < kTracks; ++t)
        if (getTrackNote(t) == note)
            return int32_t(t);
    return -1;
}

float DrumSeq::trackValue(uint32_t track, int32_t step)
{
    return track < kTracks ? stepFloatAtOffset(trackValueIndex(track), step) : 0.0f;
}

uint32_t DrumSeq::trackChannel(uint32_t track)
{
    const int32_t ch = stepIntAtOffset(ownParamPosition(kMidiTrackCh), int32_t(track));
    return uint32_t(std::clamp(ch, 1, 16) - 1);
}

bool DrumSeq::trackMuted(uint32_t track) { return stepIntAtOffset(ownParamPosition(kTrackMute), int32_t(track)) != 0; }

void DrumSeq::fireTrackStep(uint32_t fire, uint32_t noteOff, MediaBuffer* buffer, uint32_t frame, int32_t step,
                            uint32_t track, ArrayList* list)
{
    const bool muted = trackMuted(track);
    auto* held = list && track < list->size() ? dynamic_cast<MidiEvent*>(list->get(track)) : nullptr;
    if (noteOff && held) {
        addMidiOutputEv(buffer, frame,
                        MidiEvent::makeNoteOff(MM(), held->getChannel(), held->getNumber(), held->getVelocity()));
        list->set(track, nullptr);
        held = nullptr;
    }
    float v = trackValue(track, step);
    // A damaged value plays as the nearest velocity there is (NaN as no hit).
    v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
    const float h = humanize();
    const MediaBuffer* hb = getHumanizeBuffer();
    if (v > 0.0f && h > 0.0f && hb && frame < hb->getNumFrames()) {
        const float hv = static_cast<const float*>(hb->getView())[frame];
        double moved = double(v) + double(std::isfinite(hv) ? hv : 0.0f) * (double(h) * kHumanizeVelocityScale);
        // Never down to nothing: a velocity that rounds to MIDI 0 would end the note instead.
        if (!(moved >= double(kMinHumanizedVelocity)))
            moved = kMinHumanizedVelocity;
        v = float(std::min(moved, 1.0));
    }
    if (!fire || muted || !(v > 0.0f) || !list)
        return;
    if (held)
        // A hit still sounding (a gate that never fell) ends before the track starts again.
        addMidiOutputEv(buffer, frame,
                        MidiEvent::makeNoteOff(MM(), held->getChannel(), held->getNumber(), held->getVelocity()));
    MidiEvent* on = MidiEvent::createNoteOn(MM(), trackChannel(track), float(getTrackNote(track)), v);
    if (!on)
        return;
    addMidiOutputEv(buffer, frame, on);
    list->set(track, on);
}

void DrumSeq::releaseSoundingNotes(RenderContext* context, ArrayList* list, uint32_t frame)
{
    if (!list)
        return;
    Port* port = getPortById(kMidiOutPortId);
    sendNoteOffsForList(context, list, port ? port->getBuffer(context) : nullptr, frame);
    list->removeAll();
}

void DrumSeq::silenceForBypass(RenderContext* context)
{
    if (bypassSilenced)
        return;
    bypassSilenced = 1;
    // Bypass stops the render: a hit sounding now would otherwise hang until Bypass is taken
    // off and the track's gate falls again.
    ArrayList* pending = getSoundingNotes();
    if (pending && pending->size() > 0)
        releaseSoundingNotes(context, pending, 0);
    setPrevGate(0.0f);
}

// --- render ---

namespace {

// Whether MIDI In holds an event at `frame` on any of its chains.
inline bool drumSeqMidiAt(const MediaBuffer* in, uint32_t frame)
{
    if (!in)
        return false;
    const uint32_t chains = in->getChainCount();
    for (uint32_t c = 0; c < chains; ++c)
        if (in->getChain(frame, c))
            return true;
    return false;
}

} // namespace

uint32_t DrumSeq::runQuietFrames(const double* clockIn, const MediaBuffer* midiIn, float* gateOut, uint32_t from,
                                 uint32_t frames, int32_t beatFrame)
{
    // A pending re-trigger ends the hits at the next frame's gate edges: that frame is full.
    if (getPlaying() != 1 || getRetriggerPending() || !clockIn)
        return 0;
    const float gate = gateLevel();
    if (gate != prevGate)
        return 0;
    uint32_t to = from;
    while (to < frames && int32_t(to) != beatFrame && !drumSeqMidiAt(midiIn, to))
        ++to;
    const uint32_t end = from + takeQuietFrames(clockIn, from, to);
    if (end == from)
        return 0;
    if (gateOut)
        std::fill(gateOut + from, gateOut + end, gate);
    setPrevGate(gate);
    return end - from;
}

void DrumSeq::render(RenderContext* context)
{
    if (!context)
        return;
    const uint32_t frames = context->getNumCtlFrames();
    auto bufferOf = [&](uint32_t portId) {
        Port* port = getPortById(portId);
        return port ? port->getBuffer(context) : nullptr;
    };
    MediaBuffer* midiOut = bufferOf(kMidiOutPortId);
    if (midiOut && midiOut->getType() != MediaBuffer::kMediaMidi)
        midiOut = nullptr;

    if (intAtPos(kBypassParamId) != 0) {
        silenceForBypass(context);
        return;
    }
    bypassSilenced = 0;

    MediaBuffer* midiIn = bufferOf(kMidiInPortId);
    if (midiIn && midiIn->getType() != MediaBuffer::kMediaMidi)
        midiIn = nullptr;
    const double* clockIn = seqPortSamples<const double>(bufferOf(kClockInPortId), frames);
    const float* trigIn = seqPortSamples<const float>(bufferOf(kTriggerInPortId), frames);
    const float* divideIn = seqPortSamples<const float>(bufferOf(kDivideInPortId), frames);
    float* gateOut = seqPortSamples<float>(bufferOf(kGateOutPortId), frames);
    auto in = [](const float* v, uint32_t i) { return v && std::isfinite(v[i]) ? v[i] : 0.0f; };

    const int32_t recOn = intAtPos(kRecOn);
    const int32_t recMode = intAtPos(kRecMode);
    ArrayList* stepRec = getStepRecEvents();
    ArrayList* rtRec = getRtRecEvents();

    int32_t playMode = 0, playStop = 0;
    if (!beginNoteCycle(context, midiOut, &playMode, &playStop)) {
        // The master clock stands: only step entry runs.
        if (recOn != 0 && recMode == 0)
            for (uint32_t i = 0; i < frames; ++i)
                if (seqCollectFrameEvents(midiIn, i, stepRec)) {
                    processStepEntry();
                    stepRec->removeAll();
                }
        if (playMode >= kPlayTrigPlay && trigIn && frames > 0)
            setLastTrigger(in(trigIn, frames - 1));
        // No gate while nothing plays (a gate left high would hold what it drives).
        if (gateOut)
            std::fill(gateOut, gateOut + frames, 0.0f);
    } else {
        ArrayList* pending = getSoundingNotes();
        const uint32_t tracks = std::min(trackCount, kTracks);
        // Between steps most frames change nothing but the timers: those run on the quiet
        // path, unless the cycle has work in every frame (recording, the trigger play modes).
        const bool quiet = recOn == 0 && quietCycle(playMode);
        const int32_t beatFrame = context->getBeatStartFrame();
        for (uint32_t i = 0; i < frames; ++i) {
            if (quiet) {
                i += runQuietFrames(clockIn, midiIn, gateOut, i, frames, beatFrame);
                if (i >= frames)
                    break;
            }
            const double beat = clockIn ? clockIn[i] : -1.0;
            // The frame's MIDI input: the first chain to the base (held notes and the MIDI
            // trigger modes); a summing input's further chains follow it.
            MidiEvent* first = nullptr;
            const uint32_t chains = midiIn ? midiIn->getChainCount() : 0;
            uint32_t c = 0;
            for (; c < chains && !first; ++c)
                first = midiIn->getChain(i, c);
            const float d = in(divideIn, i);
            const int32_t divide = d >= 1.0f ? int32_t(std::min(d, float(kMaxDivide))) : 0;
            const FrameResult r = runNoteFrame(context, i, beat, first, in(trigIn, i), playMode, playStop, divide);
            int32_t transpose = r.transpose;
            for (; c < chains; ++c)
                if (MidiEvent* more = midiIn->getChain(i, c))
                    handleMidiInput(playMode, intAtPos(kMidiTranspose), more, transpose, playStop, context);
            if (recOn != 0 && recMode == 0 && seqCollectFrameEvents(midiIn, i, stepRec)) {
                processStepEntry();
                stepRec->removeAll();
            }
            if (!r.playing) {
                if (gateOut)
                    gateOut[i] = 0.0f;
                continue;
            }
            const int32_t step = r.step;
            if (recOn != 0 && recMode == 1 && seqCollectFrameEvents(midiIn, i, rtRec)) {
                rtrProcessEvents(context, float(beat), step, midiOut, i);
                rtRec->removeAll();
            }
            const float g = gateLevel();
            if (gateOut)
                gateOut[i] = g;

            const GateEdges edges = stepGateEdges(r.fired, step, g, prevGate);
            setPrevGate(g);
            for (uint32_t t = 0; t < tracks; ++t)
                fireTrackStep(edges.fire, edges.noteOff, midiOut, i, step, t, pending);
        }
    }

    // The panel's audition: the previous one ends, the requested step sounds until the next.
    endRequestedNotes(context, midiOut);
    const int32_t audition = getRequestedStep();
    if (audition >= 0) {
        ArrayList* list = getNotesToEnd();
        for (uint32_t t = 0; t < trackCount && t < kTracks; ++t)
            fireTrackStep(1, 0, midiOut, 0, audition, t, list);
        setRequestedStep(-1);
    }
}

// --- step entry ---

void DrumSeq::processStepEntry()
{
    if (!getStepRecEvents())
        return;
    readStepEntryEvents(stepEntryTracker, enteredNotes);
    // A chord enters one hit a drum track at the cursor, when its last key is released.
    if (!enteredNotes || enteredNotes->size() == 0 || (stepEntryTracker && stepEntryTracker->recordCount() > 0))
        return;
    const int32_t c = intAtPos(kCursor);
    const float value = noteIntAt(kRecModWheelAsGate) == 1 ? getModWheel() : 1.0f;
    if (c >= 0 && c < seqSize()) {
        StepEditScope scope(this);
        for (uint32_t k = 0; k < enteredNotes->size(); ++k) {
            auto* n = dynamic_cast<ostrel_base::Integer*>(enteredNotes->get(k));
            const int32_t t = n ? findTrackForNote(n->getValue()) : -1;
            if (t >= 0)
                setParamNotify(trackParamId(uint32_t(t)), uint32_t(c), ParamValue::fromFloat(value));
        }
    }
    enteredNotes->removeAll();
    incrementCursor();
}

// --- realtime recording ---

void DrumSeq::rtrProcessEvents(RenderContext* context, float beat, int32_t step, MediaBuffer* buffer, uint32_t frame)
{
    ArrayList* events = getRtRecEvents();
    if (!events)
        return;
    for (uint32_t i = 0; i < events->size(); ++i)
        if (auto* e = dynamic_cast<MidiEvent*>(events->get(i)); e && e->isNoteOn())
            rtrProcNoteOn(e, context, step, buffer, frame, beat);
    rtrProcNoteOffs(context, step, buffer, frame, beat);
}

void DrumSeq::rtrProcNoteOn(MidiEvent* note, RenderContext*, int32_t step, MediaBuffer* buffer, uint32_t frame,
                            float beat)
{
    if (!note)
        return;
    uint32_t forward = 0;
    const int32_t toStep = getQuantizedStepAndFlag(&forward);
    log("DS, RTR, proc note on at: %f, nn: %f currStep: %d qF: %d toStep: %d\n", double(beat),
        double(note->getNumber()), int(step), int(forward), int(toStep));
    // The player hears the note now; a note moved on to the next step is heard when it plays.
    if (!forward)
        addMidiOutputEv(buffer, frame, note);
    setTrackValueForNote(int32_t(std::trunc(note->getNumber())), toStep, note->getVelocity());
}

void DrumSeq::rtrProcNoteOffs(RenderContext*, int32_t, MediaBuffer* buffer, uint32_t frame, float beat)
{
    ArrayList* events = getRtRecEvents();
    for (uint32_t i = 0; events && i < events->size(); ++i) {
        auto* e = dynamic_cast<MidiEvent*>(events->get(i));
        if (!e || !e->isNoteOff())
            continue;
        log("MM, RTR, note off at: %f nn: %f\n", double(beat), double(e->getNumber()));
        if (ostrel_model::ChordTracker* held = getRecordNotes())
            held->noteOff(e);
        addMidiOutputEv(buffer, frame, e);
    }
}

uint32_t DrumSeq::setTrackValueForNote(int32_t note, int32_t step, float value)
{
    if (step < 0 || step >= seqSize())
        return 0;
    uint32_t written = 0;
    // A recorded hit lands where it was played: it moves no other selected step.
    StepEditScope scope(this);
    for (uint32_t t = 0; t < trackCount && t < kTracks; ++t) {
        if (getTrackNote(t) != note)
            continue;
        log("DrumKit, set note: %d step: %d track: %d\n", int(note), int(step), int(t));
        setParamNotify(trackParamId(t), uint32_t(step), ParamValue::fromFloat(std::clamp(value, 0.0f, 1.0f)));
        ++written;
    }
    return written;
}

} // namespace ostrel_module
