// MonoNote's render: per control frame the step timing of the note sequencer base, then the
// step's interval, gate, velocity and control values on the CV outputs, the pitch glide, and
// the note edges turned into one sounding note on MIDI Out; the step's controllers and
// channel pressure when it fires. Within a frame the MIDI goes out in this order: thru events,
// the glide's pitch wheel, note-off and note-on, controllers, pressure.

#include "module/sequencer/MonoNote.h"

#include "base/ArrayList.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/ChordTracker.h"
#include "model/framework/ClockWatcher.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Port.h"
#include "model/framework/ScaleHelpers.h"
#include "module/sequencer/ChordSeq.h"
#include "module/sequencer/GateGenerator.h"
#include "module/sequencer/SeqRenderKit.h"

#include <algorithm>
#include <cmath>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_model::RenderContext;

namespace {

// The events of `list` to MIDI Out at `frame` (each once: an event already in a buffer is
// refused there), then the list emptied.
void monoNoteThru(MediaBuffer* out, uint32_t frame, ArrayList* list)
{
    if (!list)
        return;
    for (uint32_t k = 0; k < list->size(); ++k)
        if (auto* e = dynamic_cast<MidiEvent*>(list->get(k)))
            ostrel_model::StandardModule::addMidiOutputEv(out, frame, e);
    list->removeAll();
}

// An input's value at frame `i`, 0 without the input or for a value that is not a number.
inline float monoNoteIn(const float* v, uint32_t i) { return v && std::isfinite(v[i]) ? v[i] : 0.0f; }

// Whether MIDI In holds an event at `frame` on any of its chains.
inline bool monoNoteMidiAt(const MediaBuffer* in, uint32_t frame)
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

struct MonoNote::FrameIo {
    uint32_t frames = 0;
    const MediaBuffer* midiIn = nullptr;
    const double* clockIn = nullptr;
    const float* intervalIn = nullptr;
    const float* velocityIn = nullptr;
    float* intervalOut = nullptr;
    float* gateOut = nullptr;
    float* velocityOut = nullptr;
    float* cvOut[3] = {nullptr, nullptr, nullptr};
    float velocityAdj = 0.0f;
    // The frame in which a beat starts (evolve triggers act there), -1 for none.
    int32_t beatFrame = -1;
    int32_t legato = 0;
};

bool MonoNote::legatoRestarts(const FrameIo& io, int32_t step, float gate, int32_t transpose)
{
    if (io.legato == 0 || gate <= 0.0f)
        return false;
    // A chord sequencer restarts a legato note only on a fired step; an Interval In may move
    // the note in any frame, which takes the full frame.
    if (getTypeCode() == ChordSeq::kTypeCode)
        return false;
    if (io.intervalIn)
        return true;
    return quietLegatoRestarts(step, 0.0f, transpose);
}

bool MonoNote::quietLegatoRestarts(int32_t step, float intervalIn, int32_t transpose)
{
    float n = std::clamp(stepValue(step) + intervalIn + float(getBaseNoteNumber()) + float(transpose), 0.0f, 127.0f);
    const int32_t quantize = ownInt(kQuantizeMode);
    if (quantize > 0)
        n = ostrel_model::ScaleHelpers::quantizeNoteToScale(quantize, noteIntAt(kKey), n);
    return n != lastNoteNumber && mainMute() != 1 && isTrackEnabled() != 1 && muteStep(step) == 0;
}

uint32_t MonoNote::runQuietFrames(const FrameIo& io, uint32_t from, int32_t midiTranspose, float msPerFrame)
{
    // A glide sends its wheel messages as the step goes on: its frames take the full path.
    if (getPlaying() != 1 || getRetriggerPending() || !io.clockIn || (bendAmount != 0.0f && glideStartBeat >= 0.0f))
        return 0;
    const int32_t step = currStep();
    int32_t stepMuted = muteStep(step);
    if (stepMuted == 0)
        stepMuted = int32_t(getStepMutedByProbability());
    const bool muted = mainMute() != 0 || isTrackEnabled() != 0;
    const float gate = (stepMuted || muted) ? 0.0f : gateLevel();
    // A gate that differs from the last frame's (the mute changed since) starts or ends a note,
    // and so does a legato note whose pitch changed.
    const int32_t transpose = midiTranspose == 1 ? getMidiTranspose() : 0;
    if (gate != getLastGateValue() || legatoRestarts(io, step, gate, transpose))
        return 0;
    // The step's values, as the full frame works them out (an absent input adds 0).
    const float value = stepValue(step);
    const float level = velocity(step);
    const float interval = io.intervalOut && !io.intervalIn ? getOutputInterval(step, value + 0.0f) : 0.0f;
    const float vel = std::clamp((level - 0.5f) * io.velocityAdj + 0.5f + 0.0f, 0.0f, 1.0f);
    float cc[3];
    for (int32_t k = 0; k < 3; ++k)
        cc[k] = io.cvOut[k] ? stepCc(k, step) : 0.0f;
    // The run ends before a frame with MIDI input or a beat start (an evolve trigger). An
    // input that holds no events at all needs no look at each frame.
    uint32_t to = from;
    if (io.midiIn && !io.midiIn->holdsNoChains()) {
        while (to < io.frames && int32_t(to) != io.beatFrame && !monoNoteMidiAt(io.midiIn, to))
            ++to;
    } else {
        to = io.beatFrame >= int32_t(from) && io.beatFrame < int32_t(io.frames) ? uint32_t(io.beatFrame)
                                                                                : std::max(from, io.frames);
    }
    const uint32_t end = from + takeQuietFrames(io.clockIn, from, to);
    if (!io.intervalIn && !io.velocityIn) {
        // Without inputs every frame of the run takes the same values: each output is filled
        // in turn, in the order the frame-by-frame loop below writes them (so outputs sharing
        // one buffer end with the same samples), and the elapsed time adds up frame by frame.
        // Runs are a few control frames long: a plain loop costs less than a general fill.
        const auto fill = [&](float* o, float v) {
            if (o)
                for (uint32_t i = from; i < end; ++i)
                    o[i] = v;
        };
        fill(io.intervalOut, interval);
        fill(io.gateOut, gate);
        fill(io.velocityOut, vel);
        for (int32_t k = 0; k < 3; ++k)
            fill(io.cvOut[k], cc[k]);
        for (uint32_t i = from; i < end; ++i)
            bendElapsedMs += msPerFrame;
    } else {
        for (uint32_t i = from; i < end; ++i) {
            if (io.intervalOut)
                io.intervalOut[i] =
                    io.intervalIn ? getOutputInterval(step, value + monoNoteIn(io.intervalIn, i)) : interval;
            if (io.gateOut)
                io.gateOut[i] = gate;
            if (io.velocityOut)
                io.velocityOut[i] =
                    io.velocityIn
                        ? std::clamp((level - 0.5f) * io.velocityAdj + 0.5f + monoNoteIn(io.velocityIn, i), 0.0f, 1.0f)
                        : vel;
            for (int32_t k = 0; k < 3; ++k)
                if (io.cvOut[k])
                    io.cvOut[k][i] = cc[k];
            // Added frame by frame, as the glide does: the sum keeps its rounding.
            bendElapsedMs += msPerFrame;
        }
    }
    const uint32_t i = end;
    if (i > from) {
        frameIntervalIn = monoNoteIn(io.intervalIn, i - 1);
        frameTranspose = transpose;
    }
    return i - from;
}

void MonoNote::releaseSoundingNotes(RenderContext* context, ArrayList* list, uint32_t frame)
{
    if (!list)
        return;
    Port* port = getPortById(kMidiOutPortId);
    sendNoteOffsForList(context, list, port ? port->getBuffer(context) : nullptr, frame);
    list->removeAll();
}

void MonoNote::silenceForBypass(RenderContext* context, MediaBuffer* midiOut)
{
    if (bypassSilenced)
        return;
    bypassSilenced = 1;
    // Bypass stops the render: a note sounding now (or a bent wheel) would otherwise stay
    // until Bypass is taken off again.
    ArrayList* sounding = getSoundingNotes();
    if (sounding && sounding->size() > 0)
        releaseSoundingNotes(context, sounding, 0);
    lastNoteNumber = 0.0f;
    setLastGateValue(0.0f);
    if (bendActive) {
        addMidiOutputEv(midiOut, 0, MidiEvent::makePitchWheel(MM(), uint32_t(ownInt(kMidiChannel) - 1), 0.0f));
        bendActive = 0;
    }
}

void MonoNote::findRenderPorts()
{
    // The generation first: a port that comes while the look-ups run moves it past the one
    // kept, and the next render looks again.
    renderPortsGeneration = Port::steadyReadGeneration();
    static constexpr uint32_t kIds[kRenderPortCount] = {
        kMidiOutPortId,     kMidiInPortId,  kClockInPortId,     kTriggerInPortId, kIntervalInPortId, kVelocityInPortId,
        kIntervalOutPortId, kGateOutPortId, kVelocityOutPortId, kCvOut1PortId,    kCvOut2PortId,     kCvOut3PortId};
    for (uint32_t k = 0; k < kRenderPortCount; ++k)
        renderPorts[k] = getPortById(kIds[k]);
}

void MonoNote::render(RenderContext* context)
{
    if (!context)
        return;
    const uint32_t frames = context->getNumCtlFrames();
    if (renderPortsGeneration != Port::steadyReadGeneration())
        findRenderPorts();
    Port* const midiOutPort = renderPorts[kRpMidiOut];
    MediaBuffer* midiOut = midiOutPort ? midiOutPort->readBuffer(context) : nullptr;
    if (midiOut && midiOut->getType() != MediaBuffer::kMediaMidi)
        midiOut = nullptr;

    if (intAtPos(kBypassParamId) != 0) {
        silenceForBypass(context, midiOut);
        return;
    }
    bypassSilenced = 0;

    // The other ports' buffers in one walk, in renderPorts' order (one read to inline rather
    // than eleven). The inputs that add to a step's values are not read when nothing is
    // connected: such an input reads silence in a stack, which adds 0 as no input does; taken
    // as none, a legato note between steps stays on the quiet path instead of checking a
    // pitch that cannot move.
    MediaBuffer* buffers[kRenderPortCount] = {};
    for (uint32_t k = kRpMidiIn; k < kRenderPortCount; ++k) {
        Port* port = renderPorts[k];
        const bool added = k == kRpIntervalIn || k == kRpVelocityIn;
        if (port && !(added && port->readsSilence()))
            buffers[k] = port->readBuffer(context);
    }
    MediaBuffer* midiIn = buffers[kRpMidiIn];
    if (midiIn && midiIn->getType() != MediaBuffer::kMediaMidi)
        midiIn = nullptr;
    const double* clockIn = seqPortSamples<const double>(buffers[kRpClockIn], frames);
    const float* trigIn = seqPortSamples<const float>(buffers[kRpTriggerIn], frames);
    const float* intervalIn = seqPortSamples<const float>(buffers[kRpIntervalIn], frames);
    const float* velocityIn = seqPortSamples<const float>(buffers[kRpVelocityIn], frames);
    float* intervalOut = seqPortSamples<float>(buffers[kRpIntervalOut], frames);
    float* gateOut = seqPortSamples<float>(buffers[kRpGateOut], frames);
    float* velocityOut = seqPortSamples<float>(buffers[kRpVelocityOut], frames);
    float* cvOut[3] = {seqPortSamples<float>(buffers[kRpCvOut1], frames),
                       seqPortSamples<float>(buffers[kRpCvOut2], frames),
                       seqPortSamples<float>(buffers[kRpCvOut3], frames)};

    const int32_t recOn = intAtPos(kRecOn);
    const int32_t recMode = intAtPos(kRecMode);
    const int32_t inputMode = intAtPos(kInputMode);
    const uint32_t channel = uint32_t(std::clamp(ownInt(kMidiChannel), 1, 16) - 1);
    const float velocityAdj = noteFloatAt(kVelocityAdj);
    ArrayList* stepRec = getStepRecEvents();
    ArrayList* rtRec = getRtRecEvents();
    auto in = [](const float* v, uint32_t i) { return v && std::isfinite(v[i]) ? v[i] : 0.0f; };

    int32_t playMode = 0, playStop = 0;
    const bool running = beginNoteCycle(context, midiOut, &playMode, &playStop);
    if (!running) {
        if (recOn != 0 && recMode == 0)
            for (uint32_t i = 0; i < frames; ++i)
                if (seqCollectFrameEvents(midiIn, i, stepRec)) {
                    stepRecordEvents(context, 0, i);
                    stepRec->removeAll();
                }
        if (inputMode == 4 && stepRec && stepRec->size() > 0 && frames > 0)
            monoNoteThru(midiOut, 0, stepRec);
        if (playMode >= kPlayTrigPlay && trigIn && frames > 0)
            setLastTrigger(in(trigIn, frames - 1));
        const float v0 = velocity(0);
        for (uint32_t i = 0; i < frames; ++i) {
            if (intervalOut)
                intervalOut[i] = stepValue(0) + in(intervalIn, i);
            if (gateOut)
                gateOut[i] = 0.0f;
            if (velocityOut)
                velocityOut[i] = std::clamp((v0 - 0.5f) * velocityAdj + 0.5f + in(velocityIn, i), 0.0f, 1.0f);
            for (int32_t k = 0; k < 3; ++k)
                if (cvOut[k])
                    cvOut[k][i] = stepCc(k, 0);
        }
    } else {
        const int32_t legato = ownInt(kLegatoMode);
        const int32_t key = noteIntAt(kKey);
        const int32_t quantize = ownInt(kQuantizeMode);
        const int32_t glideMode = ownInt(kPitchGlideMode);
        const float human = humanize();
        const MediaBuffer* humanBuffer = getHumanizeBuffer();
        const float* humanValues =
            human > 0.0f && humanBuffer && humanBuffer->getNumFrames() >= frames
                ? static_cast<const float*>(humanBuffer->getView())
                : nullptr;
        const float msPerFrame = float(context->getMsPerCtlSample());
        const int32_t baseNote = getBaseNoteNumber();
        ArrayList* sounding = getSoundingNotes();
        // Between steps most frames change nothing but the timers: those run on the quiet
        // path, unless the cycle has work in every frame (recording, inputs that drive the
        // play state, humanize, a thru list).
        const bool quiet = recOn == 0 && !humanValues &&
                           !(inputMode == 4 && stepRec && stepRec->size() > 0) && quietCycle(playMode);
        FrameIo io;
        io.frames = frames;
        io.midiIn = midiIn;
        io.clockIn = clockIn;
        io.intervalIn = intervalIn;
        io.velocityIn = velocityIn;
        io.intervalOut = intervalOut;
        io.gateOut = gateOut;
        io.velocityOut = velocityOut;
        for (int32_t k = 0; k < 3; ++k)
            io.cvOut[k] = cvOut[k];
        io.velocityAdj = velocityAdj;
        io.beatFrame = context->getBeatStartFrame();
        io.legato = legato;
        const int32_t midiTranspose = intAtPos(kMidiTranspose);
        for (uint32_t i = 0; i < frames; ++i) {
            if (quiet) {
                i += runQuietFrames(io, i, midiTranspose, msPerFrame);
                if (i >= frames)
                    break;
            }
            const double beat = clockIn ? clockIn[i] : -1.0;
            // The frame's MIDI input: the first chain to the base (held notes, transpose,
            // MIDI trigger modes); a summing input's further chains follow it.
            MidiEvent* first = nullptr;
            uint32_t chains = midiIn ? midiIn->getChainCount() : 0;
            uint32_t c = 0;
            for (; c < chains && !first; ++c)
                first = midiIn->getChain(i, c);
            const FrameResult r =
                runNoteFrame(context, i, beat, first, in(trigIn, i), playMode, playStop);
            int32_t transpose = r.transpose;
            for (; c < chains; ++c)
                if (MidiEvent* more = midiIn->getChain(i, c))
                    handleMidiInput(playMode, intAtPos(kMidiTranspose), more, transpose, playStop, context);
            if (recOn != 0 && recMode == 0 && seqCollectFrameEvents(midiIn, i, stepRec)) {
                stepRecordEvents(context, r.step, i);
                stepRec->removeAll();
            }
            const int32_t step = r.step;
            if (!r.playing) {
                if (inputMode == 4 && stepRec && stepRec->size() > 0)
                    monoNoteThru(midiOut, 0, stepRec);
                // Stopped within the cycle: the outputs show the current step without a gate.
                if (intervalOut)
                    intervalOut[i] = getOutputInterval(step, stepValue(step) + in(intervalIn, i));
                if (gateOut)
                    gateOut[i] = 0.0f;
                if (velocityOut)
                    velocityOut[i] =
                        std::clamp((velocity(step) - 0.5f) * velocityAdj + 0.5f + in(velocityIn, i), 0.0f, 1.0f);
                for (int32_t k = 0; k < 3; ++k)
                    if (cvOut[k])
                        cvOut[k][i] = stepCc(k, step);
                continue;
            }
            const uint32_t fired = r.fired ? 1 : 0;
            // Realtime recording of the frame, then the held notes carried into a new step.
            if (recOn != 0 && recMode == 1 && seqCollectFrameEvents(midiIn, i, rtRec)) {
                realtimeRecordFrame(context, step, midiOut, i, float(beat));
                rtRec->removeAll();
            }
            if (recOn != 0 && fired && getRecordNotes() && getRecordNotes()->getNumNotes() > 0)
                rtrContinueHeldNotes(step);
            if (fired && getInputRecState() == 1)
                rtrEraseStep(step);

            const float iv = stepValue(step) + in(intervalIn, i);
            if (intervalOut)
                intervalOut[i] = getOutputInterval(step, iv);

            const bool muted = mainMute() != 0 || isTrackEnabled() != 0;
            int32_t stepMuted = muteStep(step);
            if (fired)
                setStepMutedByProbability(nextRandom() >= probability(step) ? 1 : 0);
            if (stepMuted == 0)
                stepMuted = int32_t(getStepMutedByProbability());
            const float gate = (stepMuted || muted) ? 0.0f : gateLevel();
            if (gateOut)
                gateOut[i] = gate;

            float v = (velocity(step) - 0.5f) * velocityAdj + 0.5f + in(velocityIn, i);
            if (humanValues && v > 0.0f) {
                const float h = std::isfinite(humanValues[i]) ? humanValues[i] : 0.0f;
                v += h * human * kHumanizeVelocityScale;
                if (v <= 0.0f)
                    v = kMinHumanizedVelocity;
            }
            v = std::clamp(v, 0.0f, 1.0f);
            if (velocityOut)
                velocityOut[i] = v;

            runGlide(context, midiOut, i, step, fired, channel, glideMode, msPerFrame);

            for (int32_t k = 0; k < 3; ++k)
                if (cvOut[k])
                    cvOut[k][i] = stepCc(k, step);

            if (inputMode == 4 && stepRec && stepRec->size() > 0)
                monoNoteThru(midiOut, i, stepRec);

            const float last = getLastGateValue();
            const uint32_t start = (!stepMuted && !muted && gate > 0.0f && last <= 0.0f && beat >= 0.0) ? 1 : 0;
            uint32_t end = 0;
            if (getRetriggerPending()) {
                setRetriggerPending(0);
                end = 1;
            } else if (last > 0.0f && gate <= 0.0f) {
                end = 1;
            }
            setLastGateValue(gate);

            const float n = std::clamp(iv + float(baseNote) + float(transpose), 0.0f, 127.0f);
            frameIntervalIn = in(intervalIn, i);
            frameTranspose = transpose;
            sendStepNote(context, start, end, midiOut, i, gate, n, v, legato, key, quantize, channel, step, fired,
                         sounding);
            if (fired)
                sendStepControllers(midiOut, i, step, channel);
        }
    }

    endRequestedNotes(context, midiOut);
    if (getRequestedStep() >= 0)
        playRequestedStep(context, midiOut);
    if (ArrayList* offs = getRecNoteOffs(); offs && offs->size() > 0 && frames > 0)
        monoNoteThru(midiOut, frames - 1, offs);
}

void MonoNote::sendStepNote(RenderContext*, uint32_t start, uint32_t end, MediaBuffer* buffer, uint32_t frame,
                            float gate, float note, float velocityValue, int32_t legato, int32_t key,
                            int32_t quantize, uint32_t channel, int32_t step, uint32_t, ArrayList* list)
{
    float n = note;
    if (quantize > 0)
        n = ostrel_model::ScaleHelpers::quantizeNoteToScale(quantize, key, n);
    ostrel_model::ClockWatcher* timer = getStepTimer();
    const bool timerRuns = timer && !timer->isDisabled() && timer->getCurrBeat() >= 0.0;
    if (gate > 0.0f && legato != 0 && mainMute() != 1 && isTrackEnabled() != 1 && n != lastNoteNumber && timerRuns &&
        muteStep(step) == 0) {
        start = 1;
        end = 1;
    }
    if (!start && !end)
        return;
    ArrayList* sounding = getSoundingNotes();
    MidiEvent* held = sounding && sounding->size() > 0 ? dynamic_cast<MidiEvent*>(sounding->get(0)) : nullptr;
    bool heldForLegato = false;
    if (end && held) {
        if (legato == 0) {
            addMidiOutputEv(buffer, frame,
                            MidiEvent::makeNoteOff(MM(), held->getChannel(), held->getNumber(), held->getVelocity()));
            lastNoteNumber = 0.0f;
            if (sounding)
                sounding->removeAll();
            held = nullptr;
        } else {
            heldForLegato = true;
        }
    }
    MidiEvent* started = nullptr;
    if (start) {
        started = MidiEvent::createNoteOn(MM(), channel, n, velocityValue);
        addMidiOutputEv(buffer, frame, started);
        lastNoteNumber = n;
    }
    if (end && heldForLegato && held) {
        // After the new note-on: the two overlap so that a receiving synthesizer plays legato.
        addMidiOutputEv(buffer, frame,
                        MidiEvent::makeNoteOff(MM(), held->getChannel(), held->getNumber(), held->getVelocity()));
        if (!started)
            lastNoteNumber = 0.0f;
    }
    if (list == sounding) {
        if (sounding && (started || (end && heldForLegato))) {
            sounding->removeAll();
            if (started)
                sounding->add(started);
        }
    } else if (list && started) {
        list->add(started);
    }
}

void MonoNote::playRequestedStep(RenderContext* context, MediaBuffer* buffer)
{
    const int32_t s = getRequestedStep();
    if (s < 0)
        return;
    sendStepNote(context, 1, 0, buffer, 0, 0.5f, float(getBaseNoteNumber()) + stepValue(s), 0.5f, 0, noteIntAt(kKey),
                 ownInt(kQuantizeMode), uint32_t(std::clamp(ownInt(kMidiChannel), 1, 16) - 1), s, 1, getNotesToEnd());
    setRequestedStep(-1);
}

void MonoNote::runGlide(RenderContext*, MediaBuffer* buffer, uint32_t frame, int32_t step, uint32_t fired,
                        uint32_t channel, int32_t mode, float msPerFrame)
{
    ostrel_model::GateGenerator* gates = getGateGen();
    const float gateBeats = gates ? gates->getGateLength() : 0.0f;
    if (fired) {
        if (bendActive) {
            addMidiOutputEv(buffer, frame, MidiEvent::makePitchWheel(MM(), channel, 0.0f));
            bendActive = 0;
        }
        glideStartBeat = -1.0f;
        if (mode == kGlideAlways || (mode == kGlideTiedOnly && gateLen(step) == 1.0f)) {
            const float g = stepPitchGlide(step);
            if (g > 0.0f) {
                glideStartBeat = gateBeats - g * gateBeats;
                const float d = stepValue(getNextStep()) - stepValue(step);
                const float range = float(ownInt(kMaxBendRange));
                if (d == 0.0f)
                    bendAmount = 0.0f;
                else
                    bendAmount = std::copysign(range > 0.0f ? std::min(std::fabs(d) / range, 1.0f) : 1.0f, d);
                bendElapsedMs = 0.0f;
                bendActive = bendAmount != 0.0f ? 1 : 0;
            }
        }
        return;
    }
    ostrel_model::ClockWatcher* timer = getStepTimer();
    const float t = timer ? float(timer->getTimerVal()) : 0.0f;
    if (bendElapsedMs >= kGlideMessageMs && bendAmount != 0.0f && t <= gateBeats && glideStartBeat >= 0.0f &&
        glideStartBeat <= t) {
        const float span = gateBeats - glideStartBeat;
        const float value = span > 0.0f ? std::max(t - glideStartBeat, 0.0f) * bendAmount / span : bendAmount;
        addMidiOutputEv(buffer, frame, MidiEvent::makePitchWheel(MM(), channel, std::clamp(value, -1.0f, 1.0f)));
        bendElapsedMs = 0.0f;
    }
    bendElapsedMs += msPerFrame;
}

void MonoNote::sendStepControllers(MediaBuffer* buffer, uint32_t frame, int32_t step, uint32_t channel)
{
    const int32_t ccAt = ownParamPosition(kMidiCcNum);
    for (int32_t k = 0; k < 3; ++k) {
        // A number beyond the MIDI controllers (from a damaged file) sends nothing, as 0 does.
        const int32_t raw = ccAt >= 0 ? getIndexedIntParamByOffset(ccAt, uint32_t(k)) : 0;
        const int32_t c = raw >= 0 && raw <= kMaxControllerNumber ? raw : 0;
        const float value = stepCc(k, step);
        if (c != 0 && value != lastCcValue[k]) {
            addMidiOutputEv(buffer, frame, MidiEvent::makeControlChange(MM(), channel, uint32_t(c), value));
            lastCcValue[k] = value;
        }
    }
    const float pressure = stepAftertouch(step);
    if (pressure != lastAftertouch) {
        addMidiOutputEv(buffer, frame, MidiEvent::makeChannelPressure(MM(), channel, pressure));
        lastAftertouch = pressure;
    }
}

} // namespace ostrel_module
