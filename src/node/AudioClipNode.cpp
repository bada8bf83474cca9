#include "node/AudioClipNode.h"

#include "base/Log.h"

#include "base/Visitor.h"
#include "model/device/AudioBufferList.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "node/EnvelopeNode.h"
#include "node/SignalMath.h"

#include <algorithm>
#include <cmath>

namespace ostrel_node {

using ostrel_model::AudioBufferList;
using ostrel_model::EngineContext;
using ostrel_model::MediaBuffer;
using ostrel_model::RenderContext;

namespace {

// The most output channels one render writes; further channels of a wider sample stay out.
constexpr uint32_t kMaxChannels = 8;

// The frame a head at `position` starts from, never past `last` (NaN reads frame 0).
inline uint32_t frameIndex(double position, uint32_t last)
{
    if (!(position >= 0.0))
        return 0;
    return position < double(last) ? uint32_t(position) : last;
}

// A head that reached the loop end goes back by whole loop lengths.
inline double wrapHead(double position, double start, double end, double length)
{
    if (position < end)
        return position;
    position -= length;
    if (position >= end)
        position = start + std::fmod(position - start, length);
    return position;
}

} // namespace

AudioClipNode* AudioClipNode::cast(Object* o)
{
    if (auto* node = dynamic_cast<AudioClipNode*>(o))
        return node;
    ostrel_base::outPrintf("%s: illegal cast!\n", kClassName);
    return nullptr;
}

AudioClipNode* AudioClipNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, PolyNode* polyNode, Node* modA,
                                     Node* modB, Node* modC, Node* modD)
{
    AudioClipNode* node = Object::construct<AudioClipNode>(mm);
    if (node)
        node->initClip(graph, polyNode, modA, modB, modC, modD);
    return node;
}

void AudioClipNode::initClip(NodeGraph* graph, PolyNode* polyNode, Node* modA, Node* modB, Node* modC, Node* modD)
{
    initVoice(graph, polyNode);
    setRenderRate(kAudioRate);
    setNumChannels(2);
    ostrel_base::assignRetained(modNodeA, modA);
    ostrel_base::assignRetained(modNodeB, modB);
    ostrel_base::assignRetained(modNodeC, modC);
    ostrel_base::assignRetained(modNodeD, modD);
    baseFrequency = noteToFreq(60.0f);
    baseFrequencyReciprocal = 1.0f / baseFrequency;
    // Frequencies that match the default note, so a later base or rate change moves the
    // increments from 1 rather than from nothing.
    recalcPitch();
}

void AudioClipNode::deInit()
{
    ostrel_base::releaseAndClear(modNodeA);
    ostrel_base::releaseAndClear(modNodeB);
    ostrel_base::releaseAndClear(modNodeC);
    ostrel_base::releaseAndClear(modNodeD);
    for (MediaBuffer*& b : scratch)
        ostrel_base::releaseAndClear(b);
    sample = nullptr;
    ampEnvelopeNode = nullptr;
    SynthNode::deInit();
}

void AudioClipNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    SynthNode::traverse(visitor, arg);
    for (Node* n : {modNodeA, modNodeB, modNodeC, modNodeD})
        if (n)
            visitor->visit(n, arg);
    for (MediaBuffer* b : scratch)
        if (b)
            visitor->visit(b, arg);
}

void AudioClipNode::setEngineContext(EngineContext* engineContext) { reinitializeBuffers(engineContext); }

void AudioClipNode::reinitializeBuffers(EngineContext* engineContext)
{
    Node::reinitializeBuffers(engineContext);
    if (!engineContext)
        return;
    for (MediaBuffer*& b : scratch) {
        MediaBuffer* fresh = MediaBuffer::create(ownerManager(), MediaBuffer::kMediaCv, 4,
                                                 engineContext->getCtlBufferSize());
        if (fresh)
            ostrel_base::assignRetained(b, fresh);
    }
    const double rate = engineContext->getAudioSampleRate();
    if (rate > 0.0 && std::isfinite(rate))
        renderSampleRate = float(rate);
    recalcBaseFreq();
}

void AudioClipNode::recalcBaseFreq()
{
    const float unadjusted = noteToFreq(baseNote);
    const float adjust = renderSampleRate / fileSampleRate;
    baseFrequency = unadjusted * adjust;
    baseFrequencyReciprocal = 1.0f / baseFrequency;
    log("AudioClipNode.recalcBaseFreq, base: %f samp rate adj: %f rr: %f afsr: %f\n", double(unadjusted),
        double(adjust), double(renderSampleRate), double(fileSampleRate));
    increment = double(playbackFrequency) / double(baseFrequency);
    loopIncrement = double(loopFrequency) / double(baseFrequency);
    currentIncrement = increment;
}

// --- settings ---

void AudioClipNode::setSampleData(AudioBufferList* bufferList, uint32_t count)
{
    sample = bufferList;
    // Play only as far as every channel holds: a list shorter than the count given must not be
    // read past its end.
    if (bufferList)
        for (uint32_t c = 0; c < bufferList->mNumberBuffers; ++c)
            count = std::min(count, bufferList->channelFrames(c));
    frameCount = bufferList ? count : 0;
    recalcFramePoints();
    resetState();
}

void AudioClipNode::setFileSampleRate(float rate)
{
    // A zero or broken rate would make every increment infinite or NaN.
    if (!(rate > 0.0f) || !std::isfinite(rate) || rate == fileSampleRate)
        return;
    fileSampleRate = rate;
    // The rate ratio is part of the base frequency: without this a sample loaded after the
    // engine context arrived would play at the old file's pitch.
    recalcBaseFreq();
}

void AudioClipNode::recalcFramePoints()
{
    const float frames = float(frameCount);
    sampleStartFrame = std::trunc(frames * sampleStartPercent * 0.01f);
    loopStartFrame = std::trunc(frames * loopStartPercent * 0.01f);
    loopEndFrame = std::min(std::trunc(frames * loopEndPercent * 0.01f), frames);
    recalcCrossFade(0.0f);
}

void AudioClipNode::setSampleStartPercent(float percent)
{
    sampleStartPercent = std::min(percent, 99.0f);
    sampleStartFrame = std::trunc(float(frameCount) * sampleStartPercent * 0.01f);
    recalcCrossFade(0.0f);
}

void AudioClipNode::setLoopStartPercent(float percent)
{
    loopStartPercent = std::min(percent, 99.0f);
    loopStartFrame = std::trunc(float(frameCount) * loopStartPercent * 0.01f);
    recalcCrossFade(0.0f);
}

void AudioClipNode::setLoopEndPercent(float percent)
{
    if (percent < loopStartPercent)
        percent = loopStartPercent + 0.01f;
    loopEndPercent = percent;
    const float frames = float(frameCount);
    loopEndFrame = std::min(std::trunc(frames * percent * 0.01f), frames);
    recalcCrossFade(0.0f);
}

void AudioClipNode::setNote(float note)
{
    if (note == playedNote)
        return;
    playedNote = note;
    recalcPitch();
}

void AudioClipNode::setTune(float semitones)
{
    tune = semitones;
    recalcPitch();
}

void AudioClipNode::setBendSemitones(float semitones)
{
    bend = semitones;
    recalcPitch();
}

void AudioClipNode::setCrossFade(float amount)
{
    crossFadeAmount = amount;
    recalcPitch();
}

void AudioClipNode::setConstLoopPitch(uint32_t flag)
{
    constLoopPitch = flag;
    recalcPitch();
}

void AudioClipNode::setBaseNoteNumber(float note)
{
    if (note == baseNote)
        return;
    baseNote = note;
    recalcBaseFreq();
}

void AudioClipNode::setVelocity(float v)
{
    velocityGain = dbToGain(velocitySensitivity * kVelocityRangeDb * (1.0f - v));
}

void AudioClipNode::recalcPitch(float pitchOffset, float crossFadeOffset)
{
    const float note = pitchOffset + playedNote + tune + bend;
    const float f = noteToFreq(note);
    playbackFrequency = f;
    loopFrequency = f;
    // Constant loop pitch: the loop's frequency drops by half the (modulated) cross-fade amount.
    if (constLoopPitch)
        loopFrequency = f - clampFloat(crossFadeAmount + crossFadeOffset, 0.0f, 1.0f) * 0.5f * f;
    increment = double(f) / double(baseFrequency);
    loopIncrement = double(loopFrequency) / double(baseFrequency);
    currentIncrement = increment;
    recalcCrossFade(crossFadeOffset);
}

void AudioClipNode::recalcCrossFade(float crossFadeOffset)
{
    const float amount = clampFloat(crossFadeAmount + crossFadeOffset, 0.0f, 1.0f);
    crossFadeLength = std::ceil(amount * 0.5f * (loopEndFrame - loopStartFrame));
    const float span = crossFadeLength - kFadeMargin;
    fadeStep = span > 0.0f ? float(std::min(loopIncrement / double(span), 1.0)) : 1.0f;
    fadeInEnd = sampleStartFrame + crossFadeLength;
}

void AudioClipNode::resetState()
{
    SynthNode::resetState();
    recalcCrossFade(0.0f);
    headA = sampleStartFrame;
    headB = fadeInEnd;
    currentIncrement = increment;
    fadeMix = 0.0f;
    fadeDirection = 0.0f;
    oneShotGain = 1.0f;
}

// --- voice operations ---

void AudioClipNode::handleMidiEvent(ostrel_event::MidiEvent*) { log("AudioClipNode.handleMidiEvent DEPRECATED!\n"); }

void AudioClipNode::abort() { log("AudioClipNode.abort DEPRECATED!\n"); }

void AudioClipNode::abortHardStop() { log("AudioClipNode.abortHardStop DEPRECATED!\n"); }

void AudioClipNode::setEnvelopeDone()
{
    // The voice's own reset is the one place its released flag is cleared; the start offset
    // it also clears is already spent once a voice's envelope has run.
    SynthNode::resetState();
    releaseVoice();
}

// --- rendering ---

AudioClipNode::LoopBounds AudioClipNode::loopBounds() const
{
    LoopBounds b;
    const double frames = double(frameCount);
    b.end = std::max(std::min(double(loopEndFrame), frames), 1.0);
    b.start = std::min(std::max(double(loopStartFrame), 0.0), b.end - 1.0);
    b.length = b.end - b.start;
    b.startIndex = uint32_t(b.start);
    b.endIndex = uint32_t(b.end);
    return b;
}

void AudioClipNode::readModulation(RenderContext* renderContext)
{
    pitchValues = nullptr;
    fadeValues = nullptr;
    modValueCount = renderContext->getNumCtlFrames();
    Node* inputs[2] = {modNodeA, modNodeB};
    const float** values[2] = {&pitchValues, &fadeValues};
    for (uint32_t k = 0; k < 2; ++k) {
        if (!inputs[k])
            continue;
        MediaBuffer* result = inputs[k]->renderMono(renderContext, scratch[k]);
        if (!result || result->getType() != MediaBuffer::kMediaCv)
            continue;
        uint32_t held = 0;
        const float* data = channelSamples(result, 0, &held);
        if (!data || held == 0)
            continue;
        *values[k] = data;
        modValueCount = std::min(modValueCount, held);
    }
}

void AudioClipNode::applyModFrame(uint32_t frame)
{
    const uint32_t k = modValueCount ? std::min(frame, modValueCount - 1) : 0;
    const float pitch = pitchValues && modValueCount ? pitchValues[k] : 0.0f;
    const float fade = fadeValues && modValueCount ? fadeValues[k] : 0.0f;
    recalcPitch(pitch * kPitchModRange, fade * kCrossFadeModRange);
}

namespace {

// The output channels of one render and the frames all of them take.
struct Outputs {
    float* to[kMaxChannels];
    const float* from[kMaxChannels];
    uint32_t channels;
    uint32_t frames;
};

Outputs outputsFor(MediaBuffer* buffer, const AudioBufferList* sample, uint32_t n)
{
    Outputs o;
    o.channels = std::min({channelCountOf(buffer), sample->mNumberBuffers, kMaxChannels});
    o.frames = n;
    for (uint32_t c = 0; c < o.channels; ++c) {
        uint32_t held = 0;
        o.to[c] = channelSamples(buffer, c, &held);
        o.from[c] = sample->channelData(c);
        if (!o.to[c] || !o.from[c])
            held = 0;
        o.frames = std::min(o.frames, held);
    }
    return o;
}

} // namespace

MediaBuffer* AudioClipNode::render(RenderContext* renderContext, MediaBuffer* buffer)
{
    if (!sample || frameCount == 0 || !renderContext || !buffer)
        return buffer;
    const bool active = (modNodeA && modNodeA->isActive() == 1) || (modNodeB && modNodeB->isActive() == 1);
    if (modulationActive && !active)
        recalcPitch();
    modulationActive = active ? 1 : 0;
    if (headA < sampleStartFrame)
        headA = sampleStartFrame;
    if (headB < sampleStartFrame)
        headB = sampleStartFrame;
    if (active)
        readModulation(renderContext);
    const uint32_t n = renderContext->getNumFrames();
    if (loopMode == 0)
        renderOneShot(renderContext, buffer, n, active);
    else
        renderLoop(renderContext, buffer, n, active);
    return buffer;
}

void AudioClipNode::renderOneShot(RenderContext* renderContext, MediaBuffer* buffer, uint32_t n, bool modulating)
{
    // Past the end point the voice only adds silence.
    if (oneShotGain == 0.0f)
        return;
    const Outputs out = outputsFor(buffer, sample, n);
    const LoopBounds bounds = loopBounds();
    const uint32_t last = frameCount - 1;
    const uint32_t rate = std::max<uint32_t>(renderContext->getControlRate(), 1);
    double pa = headA;
    double inc = increment;
    const float gain = velocityGain * oneShotGain;
    for (uint32_t i = 0; i < out.frames; ++i) {
        if (modulating && i % rate == 0) {
            applyModFrame(i / rate);
            inc = increment;
        }
        const uint32_t i0 = frameIndex(pa, last);
        uint32_t i1 = i0 + 1;
        if (i1 >= bounds.endIndex)
            i1 = std::min(bounds.startIndex, last);
        const float t = float(pa - double(i0));
        for (uint32_t c = 0; c < out.channels; ++c) {
            const float s0 = out.from[c][i0];
            out.to[c][i] += gain * (s0 + (out.from[c][i1] - s0) * t);
        }
        pa += inc;
        if (pa >= bounds.end) {
            headA = sampleStartFrame;
            oneShotGain = 0.0f;
            // Stopping the envelope can hand the voice straight to a waiting note, whose
            // set-up resets this voice: nothing of this note may be stored after it.
            if (ampEnvelopeNode)
                ampEnvelopeNode->stop();
            return;
        }
    }
    headA = pa;
}

namespace {

// The loop between fades, one channel count fixed at compile time (0: any), for frames
// [i, stop) while the head that leads stays below `fadeFrom`. `HeadB` false: head A alone is
// heard (the mix at or below 0 and not rising), head A leads. `HeadB` true: head B is heard at
// full share (the mix at or above 1 and not falling), head B leads, head A is still read
// because the general step's mix of the two is what sounds. Returns the first frame not
// rendered. The caller has made sure that the increment is already the loop's and that the
// leading head's next frame lies inside the loop (so its index needs no clamp and no wrap).
// Every value is worked out as the general step works it out, so the result is the same to
// the bit.
// The loop as the steady runs read it.
struct ClipLoop {
    double start;
    double end;
    double length;
    uint32_t endIndex;
    uint32_t wrapIndex;
};

template <bool HeadB, uint32_t Channels>
uint32_t clipSteadyRun(const Outputs& out, uint32_t i, uint32_t stop, double fadeFrom, const ClipLoop& loop,
                       double cur, float gain, float dir, double& pa, double& pb, float& x)
{
    const uint32_t channels = Channels ? Channels : out.channels;
    double a = pa;
    double bh = pb;
    float mix = x;
    for (; i < stop && (HeadB ? bh : a) < fadeFrom; ++i) {
        const uint32_t a0 = uint32_t(a);
        const float ta = float(a - double(a0));
        if constexpr (HeadB) {
            const uint32_t a1 = a0 + 1 >= loop.endIndex ? loop.wrapIndex : a0 + 1;
            const uint32_t b0 = uint32_t(bh);
            const float tb = float(bh - double(b0));
            const float m = 1.0f;
            for (uint32_t c = 0; c < channels; ++c) {
                const float* s = out.from[c];
                const float va = s[a0] + (s[a1] - s[a0]) * ta;
                const float vb = s[b0] + (s[b0 + 1] - s[b0]) * tb;
                out.to[c][i] += gain * (va + (vb - va) * m);
            }
        } else {
            for (uint32_t c = 0; c < channels; ++c) {
                const float* s = out.from[c];
                out.to[c][i] += gain * (s[a0] + (s[a0 + 1] - s[a0]) * ta);
            }
        }
        mix += dir;
        a += cur;
        bh += cur;
        if (a >= loop.end || bh >= loop.end) {
            a = wrapHead(a, loop.start, loop.end, loop.length);
            bh = wrapHead(bh, loop.start, loop.end, loop.length);
        }
    }
    pa = a;
    pb = bh;
    x = mix;
    return i;
}

template <bool HeadB>
uint32_t clipSteadyRun(const Outputs& out, uint32_t i, uint32_t stop, double fadeFrom, const ClipLoop& loop,
                       double cur, float gain, float dir, double& pa, double& pb, float& x)
{
    return out.channels == 2 ? clipSteadyRun<HeadB, 2>(out, i, stop, fadeFrom, loop, cur, gain, dir, pa, pb, x)
                             : clipSteadyRun<HeadB, 0>(out, i, stop, fadeFrom, loop, cur, gain, dir, pa, pb, x);
}

} // namespace

void AudioClipNode::renderLoop(RenderContext* renderContext, MediaBuffer* buffer, uint32_t n, bool modulating)
{
    const Outputs out = outputsFor(buffer, sample, n);
    const LoopBounds b = loopBounds();
    const uint32_t last = frameCount - 1;
    const uint32_t rate = std::max<uint32_t>(renderContext->getControlRate(), 1);
    const uint32_t wrapIndex = std::min(b.startIndex, last);
    // Below this a head's next frame is inside the loop, so it needs no clamp and no wrap.
    const double steadyLimit = double(b.endIndex) - 1.0;
    const ClipLoop loop{b.start, b.end, b.length, b.endIndex, wrapIndex};
    const float gain = velocityGain;
    double pa = headA;
    double pb = headB;
    double cur = currentIncrement;
    float x = fadeMix;
    float dir = fadeDirection;
    for (uint32_t i = 0; i < out.frames;) {
        if (modulating && i % rate == 0) {
            applyModFrame(i / rate);
            cur = currentIncrement;
        }
        const double fadeFrom = b.end - double(crossFadeLength);
        // Between fades one head leads and the other only follows: those frames run in a tight
        // loop up to the next control frame (where modulation may move the increment) or the
        // start of the next fade.
        if (cur == loopIncrement && cur > 0.0 && pa >= 0.0 && pb >= 0.0 && fadeFrom <= steadyLimit) {
            const uint32_t stop = modulating ? std::min(out.frames, (i / rate + 1) * rate) : out.frames;
            if (x <= 0.0f && dir <= 0.0f)
                i = clipSteadyRun<false>(out, i, stop, fadeFrom, loop, cur, gain, dir, pa, pb, x);
            else if (x >= 1.0f && dir >= 0.0f && pa < b.end)
                i = clipSteadyRun<true>(out, i, stop, fadeFrom, loop, cur, gain, dir, pa, pb, x);
            if (i == stop)
                continue;
        }
        const uint32_t a0 = frameIndex(pa, last);
        const uint32_t a1 = a0 + 1 >= b.endIndex ? wrapIndex : a0 + 1;
        const float ta = float(pa - double(a0));
        if (x <= 0.0f) {
            // Head B silent (its share clamps to exactly 0), so only
            // head A is read; the sum is the same to the bit.
            for (uint32_t c = 0; c < out.channels; ++c) {
                const float* s = out.from[c];
                out.to[c][i] += gain * (s[a0] + (s[a1] - s[a0]) * ta);
            }
        } else {
            const uint32_t b0 = frameIndex(pb, last);
            const uint32_t b1 = b0 + 1 >= b.endIndex ? wrapIndex : b0 + 1;
            const float tb = float(pb - double(b0));
            const float m = clampFloat(x, 0.0f, 1.0f);
            for (uint32_t c = 0; c < out.channels; ++c) {
                const float* s = out.from[c];
                const float va = s[a0] + (s[a1] - s[a0]) * ta;
                const float vb = s[b0] + (s[b1] - s[b0]) * tb;
                out.to[c][i] += gain * (va + (vb - va) * m);
            }
        }
        if (pa >= fadeFrom && x <= 0.0f) {
            pb = b.start;
            x = 0.0f;
            dir = fadeStep;
        }
        if (pb >= fadeFrom && x >= 1.0f) {
            pa = b.start;
            x = 1.0f;
            dir = -fadeStep;
        }
        x += dir;
        pa = wrapHead(pa + cur, b.start, b.end, b.length);
        pb = wrapHead(pb + cur, b.start, b.end, b.length);
        if (pa >= double(loopStartFrame))
            cur = loopIncrement;
        ++i;
    }
    headA = pa;
    headB = pb;
    currentIncrement = cur;
    fadeMix = x;
    fadeDirection = dir;
}

} // namespace ostrel_node
