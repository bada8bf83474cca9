#include "node/AudioSampleNode.h"

#include "base/Visitor.h"
#include "model/device/AudioBufferList.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "node/EnvelopeNode.h"
#include "node/SignalMath.h"
#include "node/VarTapNode.h"

#include <algorithm>
#include <cmath>

namespace ostrel_node {

using ostrel_model::AudioBufferList;
using ostrel_model::EngineContext;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::RenderContext;

namespace {


// The crossfade buffers hold two channels.
constexpr uint32_t kTapChannels = 2;

// Divisor of a hurried crossfade: half the distance to the loop point less a margin, never
// below one frame (a loop point at the read position must not divide by zero).
inline float hurriedSpan(float distance)
{
    const float j = distance * 0.5f - AudioSampleNode::kLoopMargin;
    return j >= 1.0f ? j : 1.0f;
}

// A mono sample sounds on every channel the voice makes. A voice whose zone turned stereo
// under it (stereo audio came for its buffer while it played the mono audio on) makes two
// channels; left alone the tap fills only the first and the right side stays silent.
// True when every channel of `list` took channel 0's frames.
// With `limit`, only the channels below it count (and are filled).
bool spreadMono(const MediaBufferAudio* source, AudioBufferList* list, uint32_t from, uint32_t frames,
                uint32_t limit = UINT32_MAX)
{
    if (!source || source->getNumChannels() != 1 || !list || list->mNumberBuffers < 2 || from >= frames)
        return false;
    const float* left = list->channelData(0);
    if (!left)
        return false;
    bool all = true;
    const uint32_t channels = std::min(list->mNumberBuffers, limit);
    for (uint32_t c = 1; c < channels; ++c) {
        if (float* other = list->channelData(c))
            std::copy(left + from, left + frames, other + from);
        else
            all = false;
    }
    return all;
}

} // namespace

AudioSampleNode* AudioSampleNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, PolyNode* polyNode,
                                         Node* node1, Node* node2, Node* node3, Node* node4, uint32_t speedPitchMode)
{
    AudioSampleNode* node = Object::construct<AudioSampleNode>(mm);
    if (node)
        node->initSample(graph, polyNode, node1, node2, node3, node4, speedPitchMode);
    return node;
}

void AudioSampleNode::initSample(NodeGraph* graph, PolyNode* polyNode, Node* node1, Node* node2, Node* node3,
                                 Node* node4, uint32_t mode)
{
    initVoice(graph, polyNode);
    setRenderRate(kAudioRate);
    setNumChannels(2);
    speedPitchMode = mode;
    Node* refs[4] = {node1, node2, node3, node4};
    for (uint32_t i = 0; i < 4; ++i)
        ostrel_base::assignRetained(nodeRefs[i], refs[i]);
    for (VarTapNode*& tap : taps)
        ostrel_base::assignRetained(tap, VarTapNode::create(ownerManager(), graph, speedPitchMode));
    tapA = taps[0];
    tapB = taps[1];
    baseFrequency = noteToFreq(baseNoteNumber) * (renderSampleRate / fileSampleRate);
    baseFrequencyReciprocal = 1.0f / baseFrequency;
    recalcPitch();
}

void AudioSampleNode::deInit()
{
    for (Node*& n : nodeRefs)
        ostrel_base::releaseAndClear(n);
    for (VarTapNode*& tap : taps)
        ostrel_base::releaseAndClear(tap);
    tapA = nullptr;
    tapB = nullptr;
    ostrel_base::releaseAndClear(tapBufferA);
    ostrel_base::releaseAndClear(tapBufferB);
    ostrel_base::releaseAndClear(sampleBuffer);
    sampleMemory = nullptr;
    nextBuffer = nullptr;
    recTapBuffer = nullptr;
    ampEnvelopeNode = nullptr;
    SynthNode::deInit();
}

void AudioSampleNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    SynthNode::traverse(visitor, arg);
    for (Node* n : nodeRefs)
        if (n)
            visitor->visit(n, arg);
    for (VarTapNode* tap : taps)
        if (tap)
            visitor->visit(tap, arg);
    for (MediaBuffer* b : {static_cast<MediaBuffer*>(tapBufferA), static_cast<MediaBuffer*>(tapBufferB),
                           static_cast<MediaBuffer*>(sampleBuffer)})
        if (b)
            visitor->visit(b, arg);
}

void AudioSampleNode::setEngineContext(EngineContext* engineContext) { reinitializeBuffers(engineContext); }

void AudioSampleNode::reinitializeBuffers(EngineContext* engineContext)
{
    Node::reinitializeBuffers(engineContext);
    if (!engineContext)
        return;
    for (MediaBufferAudio** b : {&tapBufferA, &tapBufferB}) {
        // Keep the old buffer when a new one cannot be made.
        if (MediaBufferAudio* fresh = MediaBufferAudio::createForEngineContext(ownerManager(), engineContext,
                                                                               kTapChannels))
            ostrel_base::assignRetained(*b, fresh);
    }
    const double rate = engineContext->getAudioSampleRate();
    if (rate > 0.0 && std::isfinite(rate))
        renderSampleRate = float(rate);
    recalcBaseFreq();
}

// --- voice operations ---

void AudioSampleNode::handleMidiEvent(ostrel_event::MidiEvent*) { log("AudioSampleNode.handleMidiEvent DEPRECATED!\n"); }

void AudioSampleNode::abort() { log("AudioSampleNode.abort DEPRECATED!\n"); }

void AudioSampleNode::abortHardStop() { log("AudioSampleNode.abortHardStop DEPRECATED!\n"); }

void AudioSampleNode::setEnvelopeDone()
{
    // The voice's own reset is the one place its released flag is cleared; the start offset
    // it also clears is never used by a sample node.
    SynthNode::resetState();
    releaseVoice();
}

// --- buffer ---

float AudioSampleNode::indexForPercent(float percent, uint32_t frames)
{
    if (frames == 0)
        return 0.0f;
    const double i = std::trunc(double(frames) * double(percent) / 100.0);
    if (!(i >= 0.0))
        return 0.0f;
    return i < double(frames) ? float(i) : float(frames - 1);
}

float AudioSampleNode::loopEndIndexForPercent(float percent, uint32_t frames)
{
    const double i = std::trunc(double(frames) * double(percent) / 100.0);
    if (!(i >= 0.0))
        return 0.0f;
    return i < double(frames) ? float(i) : float(frames);
}

void AudioSampleNode::setBuffer(MediaBufferAudio* buffer, uint32_t reset)
{
    ostrel_base::assignRetained(sampleBuffer, buffer);
    sampleMemory = buffer ? buffer->getSampleMemory() : nullptr;
    frameCount = buffer && sampleMemory ? buffer->getNumFrames() : 0;
    pendingLoopEnd = -1.0f;
    pendingLoopStart = -1.0f;
    for (VarTapNode* tap : taps)
        tap->setBuffer(buffer);
    startIndex = indexForPercent(sampleStartPercent, frameCount);
    for (VarTapNode* tap : taps)
        tap->setStartIndex(startIndex);
    crossFadeDirty = 1;
    setLoopStartPercent(loopStartPercent);
    setLoopEndPercent(loopEndPercent);
    if (reset)
        resetState();
}

void AudioSampleNode::setBufferDeferred(MediaBufferAudio* buffer)
{
    // Locked to the record tap the sample is not heard, and without a sample there is no
    // render to install the waiting buffer: either way it goes in at once.
    if (recTapBuffer || !sampleMemory) {
        setBuffer(buffer, 0);
        return;
    }
    nextBuffer = buffer;
}

void AudioSampleNode::nodeIsFree()
{
    if (nextBuffer)
        log("ASN.nodeIsFree, NON NULL NEXT BUFFER!!!\n");
    nextBuffer = nullptr;
    setBuffer(nullptr, 1);
}

void AudioSampleNode::setFileSampleRate(float rate)
{
    if (!(rate > 0.0f) || !std::isfinite(rate) || rate == fileSampleRate)
        return;
    fileSampleRate = rate;
    recalcBaseFreq();
}

// --- pitch ---

void AudioSampleNode::setNoteNumber(float note)
{
    if (note == noteNumber)
        return;
    noteNumber = note;
    recalcPitch();
}

void AudioSampleNode::setBaseNoteNumber(float note)
{
    if (note == baseNoteNumber)
        return;
    baseNoteNumber = note;
    recalcBaseFreq();
}

void AudioSampleNode::setTune(float semitones)
{
    tune = semitones;
    recalcPitch();
}

void AudioSampleNode::setDirection(float value)
{
    direction = value;
    recalcPitch();
}

void AudioSampleNode::setConstLoopPitch(uint32_t flag)
{
    constLoopPitch = flag;
    recalcPitch();
}

void AudioSampleNode::setCrossFade(float amount)
{
    crossFadeAmount = amount;
    recalcPitch();
}

void AudioSampleNode::recalcPitch()
{
    const float note = noteNumber + tune + pitchOffset;
    const float x = clampFloat(crossFadeAmount, 0.0f, 1.0f);
    noteFrequency = noteToFreq(note);
    loopNoteFrequency = constLoopPitch ? noteFrequency * (1.0f - 0.5f * x) : noteFrequency;
    playIncrement = double(noteFrequency) / double(baseFrequency);
    playIncrementF = float(playIncrement);
    loopIncrement = double(loopNoteFrequency) / double(baseFrequency);
    // Resampling taps take the rate; time-pitch taps play at rate 1 and shift by the semitones
    // between the played note and the sample's base note.
    const float semitones = note - baseNoteNumber;
    for (VarTapNode* tap : taps)
        tap->setAuPitch(direction * playIncrementF, semitones);
    recalcCrossFade();
}

void AudioSampleNode::recalcBaseFreq()
{
    const float unadjusted = noteToFreq(baseNoteNumber);
    const float adjust = renderSampleRate / fileSampleRate;
    baseFrequency = unadjusted * adjust;
    log("AudioSampleNode.recalcBaseFreq, base: %f samp rate adj: %f rr: %f afsr: %f\n", double(unadjusted),
        double(adjust), double(renderSampleRate), double(fileSampleRate));
    baseFrequencyReciprocal = 1.0f / baseFrequency;
    playIncrement = double(noteFrequency) / double(baseFrequency);
    playIncrementF = float(playIncrement);
    loopIncrement = double(loopNoteFrequency) / double(baseFrequency);
}

void AudioSampleNode::setSpeed(float value)
{
    for (VarTapNode* tap : taps)
        tap->setSpeed(value);
    speed = taps[0] ? taps[0]->getSpeed() : 1.0f;
    recalcCrossFadeLength();
}

// --- region ---

void AudioSampleNode::recalcCrossFadeLength()
{
    const float x = clampFloat(crossFadeAmount, 0.0f, 1.0f);
    crossFadeLength = std::max(0.0f, std::ceil(x * 0.5f * (loopEndIndex - loopStartIndex)));
    // Time-pitch taps move through the buffer at their speed, whatever the pitch.
    const float advance = speedPitchMode == VarTapNode::kModeTimePitch ? speed : playIncrementF;
    loopCrossFadeIncrement = crossFadeLength > 0.0f ? std::min(advance / crossFadeLength, 1.0f) : 1.0f;
}

void AudioSampleNode::recalcCrossFade() { recalcCrossFadeLength(); }

void AudioSampleNode::hurryCrossFade(float distance, float share)
{
    loopCrossFadeIncrement = currentIncrement = share * float(loopIncrement) / hurriedSpan(distance);
    crossFadeDirty = 1;
}

void AudioSampleNode::setSampleStartPercent(float percent)
{
    sampleStartPercent = percent;
    startIndex = indexForPercent(percent, frameCount);
    for (VarTapNode* tap : taps)
        tap->setStartIndex(startIndex);
    crossFadeDirty = 1;
}

void AudioSampleNode::recalcIndexes()
{
    setSampleStartPercent(sampleStartPercent);
    setLoopStartPercent(loopStartPercent);
    setLoopEndPercent(loopEndPercent);
}

void AudioSampleNode::setLoopStartPercent(float percent)
{
    loopStartPercent = percent;
    const float i = indexForPercent(percent, frameCount);
    if (!forward()) {
        const float a = tapA->getPosition();
        const float d = loopStartIndex + jumpFadeLength;
        const bool aPast = a >= d;
        const bool bPast = tapB->getPosition() >= d;
        const bool running = crossFadePhase > 0.0f;
        const bool safe = !running && aPast && a - kLoopMargin - 2.0f * crossFadeLength >= i;
        if (!safe) {
            if (!aPast || (running && !bPast)) {
                pendingLoopStart = i;
                return;
            }
            loopStartIndex = i;
            hurryCrossFade(loopEndIndex - a, 1.0f - crossFadePhase);
            for (VarTapNode* tap : taps)
                tap->setLoopStartIndex(i);
            return;
        }
    }
    loopStartIndex = i;
    recalcCrossFadeLength();
    for (VarTapNode* tap : taps)
        tap->setLoopStartIndex(i);
}

void AudioSampleNode::setLoopEndPercent(float percent)
{
    loopEndPercent = percent;
    const float i = loopEndIndexForPercent(percent, frameCount);
    if (forward()) {
        const float a = tapA->getPosition();
        const float d = i - jumpFadeLength;
        const bool aAhead = a > d;
        const bool bAhead = tapB->getPosition() > d;
        const bool running = crossFadePhase > 0.0f;
        const bool safe = !running && !aAhead && a + kLoopMargin + 2.0f * crossFadeLength <= i;
        if (!safe) {
            if (aAhead || (running && bAhead)) {
                pendingLoopEnd = i;
                return;
            }
            loopEndIndex = i;
            pendingLoopEnd = -1.0f;
            hurryCrossFade(i - a, 1.0f - crossFadePhase);
            for (VarTapNode* tap : taps)
                tap->setLoopEndIndex(i);
            return;
        }
    }
    loopEndIndex = i;
    pendingLoopEnd = -1.0f;
    recalcCrossFadeLength();
    for (VarTapNode* tap : taps)
        tap->setLoopEndIndex(i);
}

// --- scrub, position, gain ---

void AudioSampleNode::setScrubTime(float frames)
{
    jumpFadeLength = frames > 0.0f ? frames : 0.0f;
    jumpFadeRate = jumpFadeLength > 0.0f ? std::min(1.0f / jumpFadeLength, 1.0f) : 1.0f;
}

void AudioSampleNode::setScrubPosition(float percent)
{
    scrubPercent = std::min(percent, kMaxScrubPercent);
    scrubFrame = float(frameCount) * scrubPercent * 0.01f;
}

float AudioSampleNode::getPlayPosition()
{
    return crossFadePhase > 0.5f ? tapB->getPosition() : tapA->getPosition();
}

void AudioSampleNode::setPlayPosition(float frame)
{
    for (VarTapNode* tap : taps)
        tap->setPosition(frame);
}

void AudioSampleNode::setVelocity(float v)
{
    velocityGain = dbToGain(velocitySensitivity * kVelocityRangeDb * (1.0f - v));
}

void AudioSampleNode::resetState()
{
    endFadeGain = -1.0f;
    crossFadePhase = 0.0f;
    recalcCrossFadeLength();
    for (VarTapNode* tap : taps) {
        tap->setStartIndex(startIndex);
        tap->resetState();
    }
}

// --- rendering ---

bool AudioSampleNode::outOfRegion(VarTapNode* tap) const
{
    const float p = tap->getPosition();
    return forward() ? p < startIndex && p < loopStartIndex : p > loopEndIndex;
}

bool AudioSampleNode::jumpRequested(float* target)
{
    bool jump = false;
    auto request = [&](float where) {
        ++jumpCount;
        ++jumpFadesStarted;
        currentIncrement = jumpFadeRate;
        *target = where;
        jump = true;
    };
    uint32_t nextFrames = 0;
    if (nextBuffer) {
        nextFrames = nextBuffer->getNumFrames();
        tapB->setBuffer(nextBuffer);
        tapB->setStartIndex(indexForPercent(sampleStartPercent, nextFrames));
        tapB->setLoopStartIndex(indexForPercent(loopStartPercent, nextFrames));
        tapB->setLoopEndIndex(loopEndIndexForPercent(loopEndPercent, nextFrames));
        // The same place in the new sample, as a share of its length.
        const float share = frameCount ? tapA->getPosition() / float(frameCount) : 0.0f;
        request(share * float(nextFrames));
    }
    if (scrubFrame >= 0.0f) {
        request(nextBuffer ? float(nextFrames) * scrubPercent * 0.01f : scrubFrame);
        scrubPercent = -1.0f;
        scrubFrame = -1.0f;
    }
    if (outOfRegion(tapA) || hasPending()) {
        request(forward() ? startIndex : loopEndIndex);
        scrubPercent = -1.0f;
        scrubFrame = -1.0f;
    }
    return jump;
}

uint32_t AudioSampleNode::roomOf(AudioBufferList* list, uint32_t channels, uint32_t frames)
{
    for (uint32_t c = 0; c < channels; ++c) {
        const uint32_t held = list->channelData(c) ? list->channelFrames(c) : 0;
        frames = std::min(frames, held);
    }
    return frames;
}

uint32_t AudioSampleNode::lastFrameBefore(float start, float rate, float point, uint32_t frames)
{
    const float speed = std::fabs(rate);
    const float distance = rate >= 0.0f ? point - start : start - point;
    if (frames == 0 || speed <= 0.0f || distance <= 0.0f)
        return 0;
    const float k = std::ceil(distance / speed) - 1.0f;
    return k < float(frames - 1) ? uint32_t(std::max(0.0f, k)) : frames - 1;
}

void AudioSampleNode::mixCrossFade(AudioBufferList* out, uint32_t channels, uint32_t frames, uint32_t from)
{
    AudioBufferList* a = tapBufferA->getAudioBufferList();
    AudioBufferList* b = tapBufferB->getAudioBufferList();
    channels = std::min({channels, a->mNumberBuffers, b->mNumberBuffers});
    from = std::min(from, frames);
    float phase = crossFadePhase;
    for (uint32_t c = 0; c < channels; ++c) {
        const float* sa = a->channelData(c);
        const float* sb = b->channelData(c);
        float* o = out->channelData(c);
        std::copy(sa, sa + from, o);
        phase = crossFadePhase;
        for (uint32_t k = from; k < frames; ++k) {
            o[k] = sa[k] + (sb[k] - sa[k]) * phase;
            phase += currentIncrement;
            if (phase >= 1.0f)
                phase = 1.0f;
        }
    }
    crossFadePhase = phase;
}

void AudioSampleNode::runEndFade(AudioBufferList* out, uint32_t channels, uint32_t frames, float start, float end)
{
    const float rate = std::fabs(tapA->getAdvanceRate());
    const float d = rate * jumpFadeLength;
    uint32_t from = 0;
    if (endFadeGain < 0.0f) {
        const bool near = forward() ? end >= loopEndIndex - d : end <= loopStartIndex + d;
        if (!near)
            return;
        endFadeGain = 1.0f;
        const float g = forward() ? loopEndIndex - d - start : start - loopStartIndex - d;
        const float f = rate > 0.0f ? std::trunc(std::max(0.0f, g) / rate) : 0.0f;
        from = f < float(frames) ? uint32_t(f) : frames;
    }
    // A fade that reached 0 keeps the rest of the sample silent until it ends.
    float gain = endFadeGain;
    for (uint32_t c = 0; c < channels; ++c) {
        float* o = out->channelData(c);
        gain = endFadeGain;
        for (uint32_t k = from; k < frames; ++k) {
            o[k] *= gain;
            gain -= jumpFadeRate;
            if (gain < 0.0f)
                gain = 0.0f;
        }
    }
    endFadeGain = gain;
}

MediaBuffer* AudioSampleNode::render(RenderContext* renderContext, MediaBuffer* buffer)
{
    MediaBufferAudio* out = audioFormOf(buffer);
    AudioBufferList* list = out ? out->getAudioBufferList() : nullptr;
    if (!renderContext || !list)
        return buffer;
    if (recTapBuffer) {
        out->resetWritePosition();
        out->copyFrom(recTapBuffer, renderContext, 0);
        return buffer;
    }
    if (!sampleMemory)
        return buffer;
    const uint32_t channels = list->mNumberBuffers;
    // The channels the looping read and the velocity gain fill: the rest are nobody's.
    const uint32_t made = std::min(channels, channelLimit);
    const uint32_t n = roomOf(list, channels, renderContext->getNumFrames());
    // Without crossfade buffers holding the cycle (no engine context yet) tap A plays alone.
    const bool canFade = tapBufferA && tapBufferB &&
                         roomOf(tapBufferA->getAudioBufferList(), kTapChannels, n) == n &&
                         roomOf(tapBufferB->getAudioBufferList(), kTapChannels, n) == n;
    // Loop crossfades and the end are placed by what is heard: a time-pitch tap's stage reads
    // ahead of it, and moves through the buffer at its speed, not at the pitch's rate.
    const float start = tapA->getHeardPosition();
    // Channels (from 0) whose first frames already carry the velocity gain, and how many.
    uint32_t scaledChannels = 0;
    uint32_t scaledFrames = 0;
    if (crossFadePhase <= 0.0f || !canFade) {
        crossFadePhase = 0.0f;
        float target = 0.0f;
        bool fade = canFade && jumpRequested(&target);
        const float rate = tapA->getAdvanceRate();
        const float e = start + rate * float(n);
        bool ended = false;
        uint32_t endFrame = n;
        // A jump fades in from the cycle's first frame; a loop crossfade from the frame where
        // tap A reaches the fade point, tap B entering the loop as far past its start as tap A
        // has come past that point, so every pass lasts what the loop's length says.
        uint32_t fadeFrom = 0, bFrom = 0;
        if (loopMode == 1) {
            const float point = forward() ? loopEndIndex - crossFadeLength : loopStartIndex + kLoopMargin + crossFadeLength;
            if (forward() ? n > 0 && e > point : e < point) {
                fadeFrom = lastFrameBefore(start, rate, point, n);
                bFrom = fadeFrom + 1; // tap A alone at fadeFrom: the ramp's phase is 0 there
                const float overshoot = start + rate * float(fadeFrom + 1) - point;
                target = (forward() ? loopStartIndex : loopEndIndex) + overshoot;
                currentIncrement = loopCrossFadeIncrement;
                fade = true;
            }
        } else if (loopMode == 0 && (forward() ? e >= loopEndIndex : e <= loopStartIndex)) {
            const float s = forward() ? e - loopEndIndex : loopStartIndex - e;
            const float speed = std::fabs(rate);
            const float k = speed > 0.0f ? std::trunc(std::max(0.0f, float(n) - s / speed)) : 0.0f;
            ended = true;
            endFrame = k < float(n) ? uint32_t(k) : n;
        }
        if (fade && canFade) {
            tapA->renderFrames(n, 0, tapBufferA->getAudioBufferList());
            spreadMono(sampleBuffer, tapBufferA->getAudioBufferList(), 0, n);
            tapBufferB->zeroBufferData(n);
            tapB->resetState();
            tapB->setPosition(target);
            tapB->renderFrames(n, bFrom, tapBufferB->getAudioBufferList());
            spreadMono(nextBuffer ? nextBuffer : sampleBuffer, tapBufferB->getAudioBufferList(), bFrom, n);
            mixCrossFade(list, channels, n, fadeFrom);
        } else if (loopMode != 0) {
            // Nothing comes between the read and the velocity gain here: the read stores its
            // samples with the gain, and the pass below scales only what it left unscaled.
            tapA->renderFramesScaled(n, list, velocityGain, &scaledChannels, &scaledFrames);
            // One channel made: there is nothing to spread it over.
            if (made > 1 && spreadMono(sampleBuffer, list, 0, n, made) && scaledChannels > 0)
                scaledChannels = made;
        } else {
            tapA->renderFrames(n, 0, list);
            spreadMono(sampleBuffer, list, 0, n);
            if (loopMode == 0)
                runEndFade(list, channels, n, start, e);
            if (ended) {
                endFrame = std::min(endFrame, n);
                for (uint32_t c = 0; c < channels; ++c)
                    std::fill(list->channelData(c) + endFrame, list->channelData(c) + n, 0.0f);
                endFadeGain = -1.0f;
                if (ampEnvelopeNode)
                    ampEnvelopeNode->stop();
            }
        }
    } else {
        if (nextBuffer || scrubFrame >= 0.0f || hasPending() || outOfRegion(tapA) || outOfRegion(tapB)) {
            currentIncrement = jumpFadeRate;
            ++jumpCount;
        }
        tapA->renderFrames(n, 0, tapBufferA->getAudioBufferList());
        spreadMono(sampleBuffer, tapBufferA->getAudioBufferList(), 0, n);
        tapB->renderFrames(n, 0, tapBufferB->getAudioBufferList());
        spreadMono(nextBuffer ? nextBuffer : sampleBuffer, tapBufferB->getAudioBufferList(), 0, n);
        mixCrossFade(list, channels, n);
    }
    if (crossFadePhase >= 1.0f)
        finishCrossFade();
    // The usual looping read stored every sample with the gain already: nothing left to scale.
    const bool allScaled = scaledChannels >= made && scaledFrames >= n;
    for (uint32_t c = 0; c < made && !allScaled; ++c) {
        float* o = list->channelData(c);
        for (uint32_t k = c < scaledChannels ? std::min(scaledFrames, n) : 0; k < n; ++k)
            o[k] *= velocityGain;
    }
    return buffer;
}

void AudioSampleNode::finishCrossFade()
{
    crossFadePhase = 0.0f;
    const float b = tapB->getPosition();
    const bool waited = hasPending();
    bool applied = false;
    bool close = false;
    if (forward() && pendingLoopEnd >= 0.0f) {
        const float e = pendingLoopEnd;
        if (b + jumpFadeLength <= e || jumpCount > 1) {
            close = e < b + kLoopMargin + 2.0f * crossFadeLength;
            loopEndIndex = e;
            for (VarTapNode* tap : taps)
                tap->setLoopEndIndex(e);
            pendingLoopEnd = -1.0f;
            applied = true;
        } else {
            ++jumpCount;
        }
    } else if (!forward() && pendingLoopStart >= 0.0f) {
        const float s = pendingLoopStart;
        if (b - jumpFadeLength >= s || jumpCount > 1) {
            close = b - kLoopMargin - 2.0f * crossFadeLength < s;
            loopStartIndex = s;
            for (VarTapNode* tap : taps)
                tap->setLoopStartIndex(s);
            pendingLoopStart = -1.0f;
            applied = true;
        } else {
            ++jumpCount;
        }
    }
    if (waited && !applied && (forward() ? pendingLoopStart >= 0.0f : pendingLoopEnd >= 0.0f)) {
        // A point left waiting from before the direction changed lies behind the taps now: it
        // is safe to move, and left waiting it would ask for a jump every cycle.
        if (pendingLoopStart >= 0.0f) {
            loopStartIndex = pendingLoopStart;
            for (VarTapNode* tap : taps)
                tap->setLoopStartIndex(loopStartIndex);
        }
        if (pendingLoopEnd >= 0.0f) {
            loopEndIndex = pendingLoopEnd;
            for (VarTapNode* tap : taps)
                tap->setLoopEndIndex(loopEndIndex);
        }
        pendingLoopStart = pendingLoopEnd = -1.0f;
        applied = true;
    }
    if (applied)
        crossFadeDirty = 1;
    // The taps exchange roles before a waiting buffer goes in, so that the loop points of the
    // new buffer are checked against the tap that already plays it, not the one that faded out.
    std::swap(tapA, tapB);
    if (nextBuffer) {
        MediaBufferAudio* next = nextBuffer;
        nextBuffer = nullptr;
        setBuffer(next, 0);
        crossFadeDirty = 1;
    }
    if (waited && !applied)
        return;
    jumpCount = 0;
    if (close) {
        hurryCrossFade(loopEndIndex - tapA->getPosition(), 1.0f);
    } else if (crossFadeDirty) {
        recalcCrossFadeLength();
        crossFadeDirty = 0;
    }
}

} // namespace ostrel_node
