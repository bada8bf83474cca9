// The output module's render pass: MIDI through (with note-offs when the channel falls
// silent), MIDI capture into the preset's clip, CV and clock through, then the audio through
// the optional delay, the fader and pan ramps and the eight aux sends.
//
// Render thread: nothing here takes memory from the general heap, locks or prints. Events and
// clip entries come from the engine domain's pools.

#include "model/session/GroupOut.h"

#include "base/ParamValueArray.h"
#include "base/VectorOps.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/MidiTracker.h"
#include "model/framework/NoteTracker.h"
#include "model/framework/Port.h"
#include "model/session/Clip.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>
#include <cstring>

namespace ostrel_module {

using namespace ostrel_model;

using ostrel_event::MidiEvent;

namespace {

bool connected(Port* port) { return port && port->getNumConnections() > 0; }

AudioBufferList* channelsOf(MediaBuffer* buffer)
{
    MediaBufferAudio* audio = buffer ? buffer->audioForm() : nullptr;
    return audio ? audio->getAudioBufferList() : nullptr;
}

// Channel `c` of `list`, or channel 0 when the list has fewer channels (a mono source feeds
// every output channel).
const float* sourceChannel(const AudioBufferList* list, uint32_t c)
{
    return list->channelData(c < list->mNumberBuffers ? c : 0);
}

// One-pole ramp of `state` towards `target` per sample, or a plain multiply once it is there.
// Answers the state reached.
float rampInto(const float* src, float* out, uint32_t frames, float state, float target, float threshold)
{
    if (std::fabs(target - state) < threshold) {
        ostrel_base::VectorOps::scale(src, target, out, frames);
        return target;
    }
    for (uint32_t i = 0; i < frames; ++i) {
        state = GroupOut::kRampKeep * state + GroupOut::kRampTake * target;
        out[i] = state * src[i];
    }
    return state;
}

} // namespace

void GroupOut::clearAudioOutputs(RenderContext* context)
{
    for (uint32_t index = 0; index <= kAuxSends; ++index)
        if (MediaBuffer* buffer = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, index))
            buffer->releaseMidiEvents();
}

void GroupOut::takeWiring(uint64_t generation)
{
    wired.cvThrough = 0;
    for (uint32_t c = 0; c < 3; ++c)
        if (connected(getPort(Port::kTypeCv, Port::kDirInput, c)) &&
            connected(getPort(Port::kTypeCv, Port::kDirOutput, c)))
            wired.cvThrough = uint8_t(wired.cvThrough | (1u << c));
    wired.audioIn = connected(getPort(Port::kTypeAudio, Port::kDirInput, 0));
    wired.midiIn = connected(getPort(Port::kTypeMidi, Port::kDirInput, 0));
    wired.midiOut = connected(getPort(Port::kTypeMidi, Port::kDirOutput, 0));
    wired.clockIn = connected(getPort(Port::kTypeClock, Port::kDirInput, 0));
    wired.generation = generation;
}

void GroupOut::render(RenderContext* context)
{
    if (!context)
        return;
    const float g = gainFactor();
    renderMidi(context, g);
    captureMidi(context);
    if (const uint32_t through = wiring().cvThrough)
        for (uint32_t c = 0; c < 3; ++c)
            if (through & (1u << c))
                copyControl(context, Port::kTypeCv, c, c);
    renderClock(context);

    MediaBuffer* out = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, 0);
    Port* outPort = getPort(Port::kTypeAudio, Port::kDirOutput, 0);
    const bool ownOut = outPort && out && outPort->getMediaBuffer() == out;
    if (!wiring().audioIn) {
        // Nothing feeds the stack: its output is cleared, once while it stays so; cleared
        // whole (from the buffer's first frame), it is silence a sum may leave out.
        if (out && !(ownOut && outPort->holdsSilence())) {
            out->releaseMidiEvents();
            if (ownOut && out->getViewOffset() == 0 && out->getNumFrames() == out->getCapacity())
                outPort->setHoldsSilence(true);
        }
        prevGainFactor = g;
        return;
    }
    if (outPort)
        outPort->setHoldsSilence(false);
    MediaBuffer* source = getPortBuffer(context, Port::kTypeAudio, Port::kDirInput, 0);
    // Below two frames the line's output is not used, and every change of its length restarts
    // it from silence, so what it would hold is never heard: it is not rendered at all.
    if (delayLine && delayLine->getDelayLength() >= 2)
        if (MediaBuffer* delayed = delayLine->render(context, source))
            source = delayed;
    const uint32_t frames = context->getNumFrames();
    renderFader(source, out, frames);
    renderAuxSends(context, source, out, frames);
    prevGainFactor = g;
}

void GroupOut::renderMidi(RenderContext* context, float g)
{
    const Wiring& w = wiring();
    if (!w.midiIn || !w.midiOut)
        return;
    MediaBuffer* in = getPortBuffer(context, Port::kTypeMidi, Port::kDirInput, 0);
    MediaBuffer* out = getPortBuffer(context, Port::kTypeMidi, Port::kDirOutput, 0);
    if (!in || !out)
        return;
    if (g == 0.0f) {
        // Once, in the first silent cycle: whatever still sounds behind this channel stops.
        if (prevGainFactor > 0.0f && noteTracker)
            noteTracker->allNotesOff(out, 0);
        return;
    }
    MediaBuffer* beats = getMasterClockBeats();
    const double* beatAt = beats ? static_cast<const double*>(beats->getView()) : nullptr;
    const uint32_t beatFrames = beats ? beats->getNumFrames() : 0;
    const uint32_t frames = context->getNumCtlFrames();
    for (uint32_t frame = 0; frame < frames; ++frame)
        for (MidiFrameCursor it(in, frame); MidiEvent* event = it.next();) {
            if (noteTracker)
                noteTracker->trackEvent(event);
            if (midiTracker)
                midiTracker->trackEvent(event);
            ostrel_event::FreshMidiEvent copy = MidiEvent::makeCopy(event, MM());
            if (!copy)
                continue;
            if (beatAt && frame < beatFrames)
                copy->setTime(beatAt[frame]);
            out->addMidiEvent(frame, std::move(copy));
        }
}

void GroupOut::copyControl(RenderContext* context, uint32_t type, uint32_t inIndex, uint32_t outIndex)
{
    MediaBuffer* in = getPortBuffer(context, type, Port::kDirInput, inIndex);
    MediaBuffer* out = getPortBuffer(context, type, Port::kDirOutput, outIndex);
    if (!in || !out || !in->getView() || !out->getView() || in->getElementSize() != out->getElementSize())
        return;
    const uint32_t frames = std::min({context->getNumCtlFrames(), in->getNumFrames(), out->getNumFrames()});
    std::memcpy(out->getView(), in->getView(), size_t(frames) * in->getElementSize());
}

void GroupOut::renderClock(RenderContext* context)
{
    // Every stack's clock output feeds the master clock bus, but only the clock stack's input
    // carries a clock: the others copy the patchbay's silence each cycle. Cleared whole once,
    // such an output is silence the bus's sum leaves out, and stays so until the input is
    // connected or the buffer is made anew.
    Port* outPort = getPort(Port::kTypeClock, Port::kDirOutput, 0);
    const bool fed = wiring().clockIn;
    if (!fed && outPort && outPort->holdsSilence())
        if (MediaBuffer* out = getPortBuffer(context, Port::kTypeClock, Port::kDirOutput, 0);
            out && outPort->getMediaBuffer() == out)
            return;
    if (outPort)
        outPort->setHoldsSilence(false);
    copyControl(context, Port::kTypeClock, 0, 0);
    if (fed || !outPort)
        return;
    MediaBuffer* out = outPort->getMediaBuffer();
    if (out && out == getPortBuffer(context, Port::kTypeClock, Port::kDirOutput, 0) && out->getViewOffset() == 0 &&
        out->getNumFrames() == out->getCapacity()) {
        out->releaseMidiEvents();
        outPort->setHoldsSilence(true);
    }
}

// --- MIDI capture ---

double GroupOut::clockBeatAt(RenderContext* context, int32_t frame)
{
    MediaBuffer* clock = dynamic_cast<MediaBuffer*>(context->getRtaClockBuffer());
    if (!clock || !clock->getView() || frame < 0 || uint32_t(frame) >= clock->getNumFrames())
        return context->getBeat();
    return static_cast<const double*>(clock->getView())[frame];
}

void GroupOut::appendCapture(MediaBuffer* midi, uint32_t first, uint32_t end, RenderContext* context)
{
    if (midiClip && midi && first < end)
        midiClip->appendFrames(midi, first, end, context);
}

void GroupOut::captureMidi(RenderContext* context)
{
    // The usual cycle: the transport did not change, and nothing is captured (no clip, no
    // MIDI coming in, or the transport stands), so there is nothing to start, split or reset.
    if (!context->getTransportChanged() &&
        (!midiClip || !wiring().midiIn || context->getTransportState() == 0))
        return;
    GroupOutHost* h = host();
    if (h && h->getGroupType() == kClockGroupType)
        return;
    const bool midiIn = wiring().midiIn;
    MediaBuffer* midi = getPortBuffer(context, Port::kTypeMidi, Port::kDirInput, 0);
    const bool running = context->getTransportState() != 0;
    const bool changed = context->getTransportChanged() != 0;
    if (changed && !running && midiClip) {
        resetMidiClip();
        return;
    }
    const double beat = context->getBeat();
    if (changed && running && midiIn && midiClip && beat > 0.0 && beat < 0.001) {
        midiClip->reset();
        midiClip->setStartBeat(0.0);
        midiClip->setState(Clip::kRecording);
    }
    if (!running || !midiIn || !midiClip)
        return;

    const uint32_t frames = context->getNumCtlFrames();
    const int32_t k = presetChangeFrame;
    if (k < kRestartAtBoundary) {
        midiClip->setState(Clip::kIdle);
    } else if (k == kRestartAtBoundary) {
        midiClip->reset();
        const int32_t boundary = context->getBarStartFrame();
        if (boundary >= 0) {
            midiClip->setStartBeat(clockBeatAt(context, boundary));
            midiClip->setState(Clip::kRecording);
        }
    } else if (k == kNoPresetChange) {
        if (midiClip->getState() == Clip::kRecording)
            appendCapture(midi, 0, frames, context);
    } else {
        // A change marked past the cycle's end splits at the end.
        const uint32_t split = std::min(uint32_t(k), frames);
        if (midiClip->getState() == Clip::kRecording) {
            appendCapture(midi, 0, split, context);
            if (MidiClip* next = h ? h->swapMidiClip(midiClip) : nullptr)
                setMidiClip(next);
        }
        midiClip->reset();
        midiClip->setStartBeat(clockBeatAt(context, int32_t(split)));
        midiClip->setState(Clip::kRecording);
        appendCapture(midi, split, frames, context);
    }
    presetChangeFrame = kNoPresetChange;
}

// --- audio ---

void GroupOut::renderFader(MediaBuffer* source, MediaBuffer* out, uint32_t frames)
{
    const AudioBufferList* src = channelsOf(source);
    AudioBufferList* dst = channelsOf(out);
    if (!src || !dst || src->mNumberBuffers == 0)
        return;
    const float p = panOffset >= 0 ? getFloatParamByOffset(panOffset) : 0.0f;
    const float targetLeft = p > 0.0f ? 1.0f - p : 1.0f;
    const float targetRight = p < 0.0f ? 1.0f + p : 1.0f;
    // The usual cycle: a stereo output whose level and pans have settled, both channels there
    // to read and write. What the loop below does for it (each channel the plain product at
    // its target, the ramps landed), without the loop's per-channel choices.
    if (dst->mNumberBuffers == 2 && std::fabs(levelState - outputGain) < kRampThreshold &&
        std::fabs(panStateLeft - targetLeft) < kRampThreshold &&
        std::fabs(panStateRight - targetRight) < kRampThreshold) {
        const float* inLeft = sourceChannel(src, 0);
        const float* inRight = sourceChannel(src, 1);
        float* outLeft = dst->channelData(0);
        float* outRight = dst->channelData(1);
        if (inLeft && inRight && outLeft && outRight) {
            const uint32_t nLeft = std::min({frames, dst->channelFrames(0), src->channelFrames(0)});
            const uint32_t nRight =
                std::min({frames, dst->channelFrames(1), src->channelFrames(src->mNumberBuffers > 1 ? 1 : 0)});
            ostrel_base::VectorOps::scale(inLeft, targetLeft * outputGain, outLeft, nLeft);
            ostrel_base::VectorOps::scale(inRight, targetRight * outputGain, outRight, nRight);
            panStateLeft = targetLeft;
            panStateRight = targetRight;
            levelState = outputGain;
            return;
        }
    }
    float level = levelState;
    for (uint32_t c = 0; c < dst->mNumberBuffers; ++c) {
        const float* in = sourceChannel(src, c);
        float* o = dst->channelData(c);
        const uint32_t n = std::min({frames, dst->channelFrames(c), src->channelFrames(c < src->mNumberBuffers ? c : 0)});
        if (!in || !o)
            continue;
        const float targetPan = c == 0 ? targetLeft : targetRight;
        float pan = c == 0 ? panStateLeft : panStateRight;
        level = levelState;
        if (std::fabs(level - outputGain) < kRampThreshold && std::fabs(pan - targetPan) < kRampThreshold) {
            // Settled: the ramps land on their targets. Left where the one-pole smoothing stops
            // them, unity would stay a hair below 1 and a hard pan would leak the far channel.
            level = outputGain;
            pan = targetPan;
            ostrel_base::VectorOps::scale(in, pan * level, o, n);
        } else {
            for (uint32_t i = 0; i < n; ++i) {
                level = kRampKeep * level + kRampTake * outputGain;
                pan = kRampKeep * pan + kRampTake * targetPan;
                o[i] = level * pan * in[i];
            }
        }
        (c == 0 ? panStateLeft : panStateRight) = pan;
    }
    levelState = level;
}

void GroupOut::renderAuxSends(RenderContext* context, MediaBuffer* source, MediaBuffer* out, uint32_t frames)
{
    // The levels' array is read in place once for the eight sends; an index past its end reads
    // the parameter's default, the same for every such index, so it is read once too.
    float levels[kAuxSends] = {};
    if (auxLevelOffset >= 0) {
        const ostrel_base::ParamValueArray* array = getParamValueArrayByOffset(auxLevelOffset);
        const uint32_t stored = array ? std::min(array->getCount(), kAuxSends) : 0;
        const ostrel_base::ParamValue* values = stored ? array->data() : nullptr;
        for (uint32_t a = 0; a < stored; ++a)
            levels[a] = values[a].getFloat();
        if (stored < kAuxSends) {
            const float pastStored = getIndexedFloatParamByOffset(auxLevelOffset, stored);
            for (uint32_t a = stored; a < kAuxSends; ++a)
                levels[a] = pastStored;
        }
    }
    // Most of a stack's eight sends are off and stay so: one test for all of them. A value
    // counts as zero here exactly when it compares equal to 0.0f (the sign bit is left out).
    uint32_t moving = 0;
    for (uint32_t a = 0; a < kAuxSends; ++a)
        moving |= (std::bit_cast<uint32_t>(levels[a]) | std::bit_cast<uint32_t>(auxLevelStates[a]) |
                   std::bit_cast<uint32_t>(auxActive[a])) << 1;
    if (moving == 0)
        return;
    for (uint32_t a = 0; a < kAuxSends; ++a) {
        const float level = levels[a];
        // A send that stays silent has nothing to write, so neither its port nor its buffer is
        // looked up.
        if (level == 0.0f && auxLevelStates[a] == 0.0f && auxActive[a] == 0.0f)
            continue;
        Port* port = getPort(Port::kTypeAudio, Port::kDirOutput, a + 1);
        if (!connected(port))
            continue;
        renderAuxSend(a, port, level, source, out, frames, context);
    }
}

void GroupOut::renderAuxSend(uint32_t a, Port* port, float level, MediaBuffer* source, MediaBuffer* out,
                             uint32_t frames, RenderContext* context)
{
    const bool silent = level == 0.0f && auxLevelStates[a] == 0.0f;
    MediaBuffer* send = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, a + 1);
    AudioBufferList* dst = channelsOf(send);
    if (!dst)
        return;
    if (silent) {
        // Silent: the bus keeps nothing of this send, and is cleared only once.
        send->releaseMidiEvents();
        auxActive[a] = 0.0f;
        return;
    }
    auxActive[a] = 1.0f;
    const bool postFader = auxPrePostOffset < 0 || getIndexedIntParamByOffset(auxPrePostOffset, a) != 0;
    const AudioBufferList* src = channelsOf(postFader ? out : source);
    if (!src || src->mNumberBuffers == 0)
        return;
    float state = auxLevelStates[a];
    for (uint32_t c = 0; c < dst->mNumberBuffers; ++c) {
        const float* in = sourceChannel(src, c);
        float* o = dst->channelData(c);
        if (!in || !o)
            continue;
        const uint32_t n = std::min({frames, dst->channelFrames(c), src->channelFrames(c < src->mNumberBuffers ? c : 0)});
        state = rampInto(in, o, n, auxLevelStates[a], level, kRampThreshold);
        // The bus sums what its sends wrote when it is next read.
        if (Port* bus = port->getConnection(0))
            bus->setBufferReady(0);
        else
            log("GroupOut, misssing busPort for audio aux?");
    }
    auxLevelStates[a] = state;
}

} // namespace ostrel_module
