// The matrix sequencer's render: per control frame the note sequencer's step timing, then the
// gate edges turned into the rows' notes (the rows of a step start at the rise of its gate and
// end at its fall; in legato a tied step starts only the rows it adds and ends the rows it
// drops, after the new note-ons), and the MIDI input modes that fill the rows from MIDI In.
// Render thread only: the MIDI events sent come from the domain's pools, the previous notes
// of a frame live in a fixed array on the stack.

#include "module/sequencer/MatrixSeq.h"

#include "base/ArrayList.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/ChordTracker.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Port.h"
#include "model/framework/ScaleHelpers.h"
#include "model/session/MidiClipExport.h"
#include "module/sequencer/GateGenerator.h"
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

namespace {

bool matrixSameNote(const MatrixSeq::RowNote& a, const MidiEvent* b)
{
    return a.on && b && a.channel == b->getChannel() && a.note == b->getNumber() && a.velocity == b->getVelocity();
}

} // namespace

// --- sounding notes ---

void MatrixSeq::takeRowNotes(ArrayList* list, RowNote* out)
{
    for (uint32_t r = 0; r < kRows; ++r) {
        auto* e = list && r < list->size() ? dynamic_cast<MidiEvent*>(list->get(r)) : nullptr;
        out[r] = RowNote{};
        if (!e)
            continue;
        out[r] = RowNote{1, e->getChannel(), e->getNumber(), e->getVelocity()};
        list->set(r, nullptr);
    }
}

void MatrixSeq::releaseSoundingNotes(RenderContext* context, ArrayList* list, uint32_t frame)
{
    if (!list)
        return;
    Port* port = getPortById(kMidiOutPortId);
    sendNoteOffsForList(context, list, port ? port->getBuffer(context) : nullptr, frame);
    list->removeAll();
}

void MatrixSeq::silenceForBypass(RenderContext* context)
{
    if (bypassSilenced)
        return;
    bypassSilenced = 1;
    // Bypass stops the render: rows sounding now would otherwise hang until it is taken off
    // and the step's gate falls again.
    ArrayList* pending = getSoundingNotes();
    if (pending && pending->size() > 0)
        releaseSoundingNotes(context, pending, 0);
    setPrevGate(0.0f);
    soundingMask = 0;
}

// --- render ---

void MatrixSeq::render(RenderContext* context)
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
    const float* intervalIn = seqPortSamples<const float>(bufferOf(kIntervalInPortId), frames);
    const float* velocityIn = seqPortSamples<const float>(bufferOf(kVelocityInPortId), frames);
    float* gateOut = seqPortSamples<float>(bufferOf(kGateOutPortId), frames);
    auto in = [](const float* v, uint32_t i) { return v && std::isfinite(v[i]) ? v[i] : 0.0f; };

    int32_t playMode = 0, playStop = 0;
    if (!beginNoteCycle(context, midiOut, &playMode, &playStop)) {
        // The master clock stands: the held notes, the transposition and the rows go on
        // following MIDI In.
        const int32_t mode = intAtPos(kMidiTranspose);
        int32_t transpose = 0;
        const uint32_t chains = midiIn ? midiIn->getChainCount() : 0;
        for (uint32_t i = 0; i < frames; ++i)
            for (uint32_t c = 0; c < chains; ++c)
                if (MidiEvent* e = midiIn->getChain(i, c))
                    handleMidiInput(playMode, mode, e, transpose, playStop, context);
        if (playMode >= kPlayTrigPlay && trigIn && frames > 0)
            setLastTrigger(in(trigIn, frames - 1));
        if (gateOut)
            std::fill(gateOut, gateOut + frames, 0.0f);
    } else {
        const float adjust = noteFloatAt(kVelocityAdj);
        const float h = humanize();
        const MediaBuffer* hb = getHumanizeBuffer();
        const float* humanized =
            h > 0.0f && hb && hb->getNumFrames() >= frames ? static_cast<const float*>(hb->getView()) : nullptr;
        for (uint32_t i = 0; i < frames; ++i) {
            const double beat = clockIn ? clockIn[i] : -1.0;
            // The frame's MIDI input: the first chain to the base (held notes, trigger modes and
            // the input modes); a summing input's further chains follow it.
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
            if (!r.playing) {
                if (gateOut)
                    gateOut[i] = 0.0f;
                continue;
            }
            const float g = gateLevel();
            if (gateOut)
                gateOut[i] = g;
            float v = float(double(adjust) * (double(velocity(r.step)) - 0.5) + 0.5) + in(velocityIn, i);
            if (humanized && v > 0.0f) {
                const float hv = std::isfinite(humanized[i]) ? humanized[i] : 0.0f;
                v += hv * float(double(h) * kHumanizeVelocityScale);
                if (!(v > 0.0f))
                    v = kMinHumanizedVelocity;
            }
            FrameNotes n;
            const GateEdges edges = stepGateEdges(r.fired, r.step, g, prevGate);
            setPrevGate(g);
            n.fire = edges.fire;
            n.noteOff = edges.noteOff;
            n.fired = r.fired ? 1 : 0;
            n.step = r.step;
            n.gate = g;
            n.velocity = clampFloat(v, 0.0f, 1.0f);
            n.transpose = intAtPos(kMidiTranspose) == kMidiTransposeOn ? transpose : 0;
            n.interval = in(intervalIn, i);
            processFrame(midiOut, i, n);
        }
    }

    // The panel's audition: the previous one ends, the requested step sounds until the next.
    endRequestedNotes(context, midiOut);
    const int32_t audition = getRequestedStep();
    if (audition >= 0) {
        fireAuditionStep(midiOut, audition, in(intervalIn, 0));
        setRequestedStep(-1);
    }
}

void MatrixSeq::processFrame(MediaBuffer* out, uint32_t frame, FrameNotes in)
{
    ArrayList* pending = getSoundingNotes();
    if (!pending)
        return;
    const int32_t legato = intAtOffset(ownParamPosition(kLegatoMode));
    const float offset = float(in.transpose - 48) + in.interval;
    // Tied steps: a step that changes the rows re-triggers without a gap in the gate.
    const ostrel_model::GateGenerator* gates = getGateGen();
    if (in.gate > 0.0f && legato == 1 && gates && gates->getPrevGateFraction() >= 1.0f && mainMute() != 1 &&
        isTrackEnabled() != 1 && in.fired && soundingMask != stepMask(in.step)) {
        if (muteStep(in.step) == 0)
            in.fire = 1;
        in.noteOff = 1;
    }
    if (!in.fire && !in.noteOff)
        return;
    if (legato == 0 && in.noteOff) {
        // Every row ends at the fall, before any note of the next step starts (and a row the
        // next step plays again is struck again).
        sendNoteOffsForList(nullptr, pending, out, frame);
        pending->removeAll();
    }
    RowNote previous[kRows];
    takeRowNotes(pending, previous);
    if (in.fire) {
        soundingMask = stepMask(in.step);
        if (soundingMask != 0)
            startRowNotes(out, frame, soundingMask, offset + 12.0f * float(noteIntAt(kOctave)), in.velocity,
                          previous, pending);
    }
    // The rows that stopped end after the new note-ons, so a legato line has no gap.
    endDroppedRows(out, frame, previous, pending);
}

void MatrixSeq::endDroppedRows(MediaBuffer* out, uint32_t frame, const RowNote* previous, ArrayList* pending)
{
    // A row the new step plays again with the same note and velocity is held through; any
    // other previous note ends here, so no note is left without its end.
    for (uint32_t r = 0; r < kRows; ++r) {
        if (!previous[r].on)
            continue;
        bool held = false;
        for (uint32_t k = 0; k < kRows && !held; ++k)
            held = k < pending->size() && matrixSameNote(previous[r], dynamic_cast<MidiEvent*>(pending->get(k)));
        if (!held)
            addMidiOutputEv(out, frame,
                            MidiEvent::makeNoteOff(MM(), previous[r].channel, previous[r].note, previous[r].velocity));
    }
}

void MatrixSeq::startRowNotes(MediaBuffer* out, uint32_t frame, uint32_t mask, float offset, float velocity,
                              const RowNote* previous, ArrayList* pending)
{
    const int32_t key = noteIntAt(kKey);
    const int32_t quantize = quantizeMode();
    const uint32_t channel = outChannel();
    for (uint32_t r = 0; r < kRows; ++r) {
        if ((mask & (1u << r)) == 0 || rowMuted(r))
            continue;
        float n = float(rowNote(r)) + offset;
        if (quantize >= 1)
            n = ostrel_model::ScaleHelpers::quantizeNoteToScale(quantize, key, n);
        // A note the offset pushed off the MIDI range is neither started nor ended.
        if (!(n >= 0.0f && n <= 127.0f))
            continue;
        MidiEvent* e = MidiEvent::createNoteOn(MM(), channel, n, velocity);
        if (!e)
            continue;
        bool sounding = false;
        for (uint32_t k = 0; k < kRows && !sounding; ++k)
            sounding = matrixSameNote(previous[k], e);
        if (!sounding)
            addMidiOutputEv(out, frame, e);
        pending->set(r, e);
    }
}

void MatrixSeq::fireAuditionStep(MediaBuffer* out, int32_t step, float interval)
{
    ArrayList* list = getNotesToEnd();
    if (!list)
        return;
    const float offset = interval - 48.0f + 12.0f * float(noteIntAt(kOctave));
    RowNote previous[kRows];
    takeRowNotes(list, previous);
    soundingMask = stepMask(step);
    if (soundingMask != 0)
        startRowNotes(out, 0, soundingMask, offset, kAuditionVelocity, previous, list);
    endDroppedRows(out, 0, previous, list);
}

// --- MIDI input modes ---

void MatrixSeq::handleMidiInput(int32_t playMode, int32_t midiTranspose, MidiEvent* events, int32_t& transpose,
                                int32_t& playStop, RenderContext* context)
{
    NoteSequencer::handleMidiInput(playMode, midiTranspose, events, transpose, playStop, context);
    if (midiTranspose < kMidiCyclic)
        return;
    for (MidiEvent* e = events; e; e = e->getNext()) {
        if (midiTranspose == kMidiCyclic) {
            // Releases leave the rows as they are.
            if (e->isNoteOn())
                cyclicNote(int32_t(std::trunc(e->getNumber())));
        } else if (e->isNoteOn() || e->isNoteOff()) {
            updateRowsFromHeldNotes(midiTranspose);
        }
    }
}

void MatrixSeq::cyclicNote(int32_t note)
{
    const uint32_t row = cyclicRow % kRows;
    if (rowNote(row) != note)
        setParamNotify(kBaseNoteNumber, row, ParamValue::fromInt(std::clamp(note, 0, 127)));
    // On to the next unmuted row; one round at most, so a matrix of muted rows stays put.
    uint32_t next = row;
    do {
        next = (next + 1) % kRows;
    } while (next != row && rowMuted(next));
    cyclicRow = next;
}

void MatrixSeq::updateRowsFromHeldNotes(int32_t mode)
{
    ostrel_model::ChordTracker* held = getMidiInNotes();
    ArrayList* notes = held ? held->getNotes() : nullptr;
    const uint32_t n = std::min(held ? held->getNumNotes() : 0u, kRows);
    for (uint32_t i = 0; i < n; ++i) {
        auto* e = notes ? dynamic_cast<MidiEvent*>(notes->get(i)) : nullptr;
        const int32_t note = e ? std::clamp(int32_t(std::trunc(e->getNumber())), 0, 127) : 0;
        if (e && rowNote(i) != note)
            setParamNotify(kBaseNoteNumber, i, ParamValue::fromInt(note));
    }
    setRowMuteIfChanged(0, n == 0 ? 1 : 0);
    for (uint32_t r = 1; r < kRows; ++r)
        setRowMuteIfChanged(r, r >= n ? 1 : 0);
    if (mode < kMidiChordTrim)
        return;
    // The sequence as long as the chord. A stopped arpeggiator keeps the step it will start
    // on (the first held note after a reset, or where it stopped without one): moving past
    // the current step here would start a fresh chord on its second note.
    const int32_t waiting = getNextStep();
    const int32_t end = std::clamp(int32_t(n) + startStep() - 1, 0, std::max(seqSize() - 1, 0));
    if (intAtPos(kEndStep) != end)
        setParamNotify(kEndStep, 0, ParamValue::fromInt(end));
    if (getPlaying())
        advanceStep(0);
    else
        setNextStep(inRange(waiting) ? waiting : (intAtPos(kDirection) == kDirBackward ? endStep() : startStep()));
}

// --- export and import ---

void MatrixSeq::writeStepNoteOn(ostrel_model::MidiClip* notes, int32_t step, double beat)
{
    const uint32_t mask = stepMask(step);
    const float offset = 12.0f * float(noteIntAt(kOctave)) - 48.0f;
    const float v = std::clamp(velocity(step), 0.0f, 1.0f);
    for (uint32_t r = 0; r < kRows; ++r) {
        const float n = float(rowNote(r)) + offset;
        if ((mask & (1u << r)) && !rowMuted(r) && n >= 0.0f && n <= 127.0f)
            ostrel_model::MidiClipExport::addEvent(notes, MidiEvent::createNoteOn(MM(), outChannel(), n, v), beat);
    }
}

void MatrixSeq::writeStepNoteOff(ostrel_model::MidiClip* notes, int32_t step, double beat)
{
    const uint32_t mask = stepMask(step);
    const float offset = 12.0f * float(noteIntAt(kOctave)) - 48.0f;
    for (uint32_t r = 0; r < kRows; ++r) {
        const float n = float(rowNote(r)) + offset;
        if ((mask & (1u << r)) && !rowMuted(r) && n >= 0.0f && n <= 127.0f)
            ostrel_model::MidiClipExport::addEvent(notes, MidiEvent::createNoteOff(MM(), outChannel(), n, 0.0f),
                                                   beat);
    }
}

void MatrixSeq::mf2_startStep(float note, float, float, float)
{
    // The matrix has no import of its own: a file's notes do not become rows.
    log("MatrixSeq.mf2_startStep, note: %f left out\n", double(note));
}

} // namespace ostrel_module
