#include "node/AudioDelayNode.h"

#include "base/Visitor.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "node/SignalMath.h"

#include <algorithm>
#include <cstring>
#include <cmath>

namespace ostrel_node {

using ostrel_model::AudioBufferList;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;

namespace {

// The delay from read position `r` to write position `w` on a line of `length` frames.
inline float delayBetween(float r, uint32_t w, uint32_t length)
{
    const float wf = float(w);
    return r < wf ? wf - r : wf + (float(length) - r);
}

// Linear interpolation between frame trunc(r) and the next one, wrapping at the line's end.
inline float readLine(const float* line, float r, uint32_t length)
{
    const uint32_t i0 = uint32_t(r);
    const uint32_t i1 = i0 + 1 < length ? i0 + 1 : 0;
    return line[i0] + (line[i1] - line[i0]) * (r - float(i0));
}

inline float advanceRead(float r, float step, uint32_t length)
{
    r += step;
    // A step is at most a few frames, but a line may be shorter than that.
    while (r >= float(length))
        r -= float(length);
    return r;
}

} // namespace

AudioDelayNode* AudioDelayNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source)
{
    AudioDelayNode* node = Object::construct<AudioDelayNode>(mm);
    if (!node)
        return nullptr;
    node->initNode(graph);
    node->setSourceNode(source);
    node->setSlew(kDefaultSlew);
    node->setNumChannels(2);
    return node;
}

AudioDelayNode* AudioDelayNode::cast(Object* o)
{
    // The code test accepts every delay node; the class test keeps the others out.
    return dynamic_cast<AudioDelayNode*>(ostrel_base::castByTypeCode(o, kClassName, &kTypeCode, 1));
}

float AudioDelayNode::slewCoefficient(float s)
{
    return std::pow(2.0f, -0.000451963f / (s * 20.0f + 0.001f));
}

void AudioDelayNode::deInit()
{
    ostrel_base::releaseAndClear(delayBuffer);
    ostrel_base::releaseAndClear(sourceNode);
    Node::deInit();
}

void AudioDelayNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Node::traverse(visitor, arg);
    if (sourceNode)
        visitor->visit(sourceNode, arg);
    if (delayBuffer)
        visitor->visit(delayBuffer, arg);
}

void AudioDelayNode::setSlew(float s)
{
    slew = s;
    slewCoef = slewCoefficient(s);
}

uint32_t AudioDelayNode::getDelayBufferLength() const
{
    if (!delayBuffer)
        return 0;
    const AudioBufferList* list = delayBuffer->getAudioBufferList();
    return list ? list->channelFrames(0) : 0;
}

float AudioDelayNode::getCurrentDelay() const
{
    const uint32_t length = getDelayBufferLength();
    return length ? delayBetween(readPosition, writePosition, length) : float(delayLength);
}

void AudioDelayNode::fitDelayToBuffer()
{
    const uint32_t length = getDelayBufferLength();
    if (length && delayLength >= length)
        delayLength = length - 1;
}

void AudioDelayNode::setLenInSamp(uint32_t frames)
{
    const uint32_t length = getDelayBufferLength();
    // The write position runs one delay ahead of the read position, so a delay of the whole
    // line would put it one past the end: the longest delay the line holds is length - 1.
    if (length && frames >= length) {
        log("AudioDelayNode.setLenInSamp: %d value longer than buffer! (truncating)\n", int(frames));
        delayLength = length - 1;
        return;
    }
    delayLength = frames;
}

void AudioDelayNode::setDelayBuffer(MediaBufferAudio* buffer)
{
    ostrel_base::assignRetained(delayBuffer, buffer);
    fitDelayToBuffer();
}

bool AudioDelayNode::allocDelayBuffer(ostrel_model::EngineContext* context, uint32_t channels, float seconds)
{
    const double msPerFrame = context ? context->getMsPerAudioSample() : 0.0;
    if (msPerFrame <= 0.0 || seconds <= 0.0f || channels == 0)
        return false;
    const uint32_t frames = uint32_t(std::ceil(double(seconds) * 1000.0 / msPerFrame));
    MediaBufferAudio* line =
        MediaBufferAudio::create(getMemoryManager(), MediaBuffer::kMediaAudio, 4, frames, channels);
    if (!line)
        return false;
    setDelayBuffer(line);
    resetState();
    return true;
}

void AudioDelayNode::resetState()
{
    fitDelayToBuffer();
    writePosition = delayLength;
    readPosition = 0.0f;
    readStep = 1.0f;
}

void AudioDelayNode::renderChannel(const float* in, float* out, float* line, uint32_t frames, float* r,
                                   uint32_t* w, float* step)
{
    const uint32_t length = getDelayBufferLength();
    const float target = float(delayLength);
    float rp = *r;
    uint32_t wp = *w;
    float prev = *step;
    if (delayBetween(rp, wp, length) == target && rp == std::floor(rp)) {
        if (delayLength == 1)
            renderShift(in, out, line, frames, r, w);
        else
            renderSteady(in, out, line, frames, r, w);
        return;
    }
    for (uint32_t i = 0; i < frames; ++i) {
        const float x = in[i];
        const float s = readLine(line, rp, length);
        const float f = feedback * s;
        line[wp] = inputGain * x + f - f * f * f * 0.166667f;
        out[i] = s * mix + x * (1.0f - mix);

        const float d = delayBetween(rp, wp, length);
        float now = 1.0f;
        if (d < target) {
            if (target - d < kGrowStep) {
                now = 1.0f + (d - target);
            } else {
                prev = std::min(slewCoef * prev + kGrowStep * (1.0f - slewCoef), kGrowStep);
                now = prev;
            }
        } else if (d > target) {
            if (d - target < kShrinkLanding) {
                now = 1.0f + (d - target);
            } else {
                prev = slewCoef * prev + kShrinkStep * (1.0f - slewCoef);
                now = prev;
            }
        }
        rp = advanceRead(rp, now, length);
        if (++wp >= length)
            wp = 0;
    }
    *r = rp;
    *w = wp;
    *step = prev;
}

void AudioDelayNode::renderSteady(const float* in, float* out, float* line, uint32_t frames, float* r,
                                  uint32_t* w)
{
    // The read head sits on a whole frame at the target delay: every step is exactly 1 and
    // every read falls on a frame, so the interpolation and the step choice drop out and the
    // samples are the ones the general loop would give.
    const uint32_t length = getDelayBufferLength();
    uint32_t ri = uint32_t(*r);
    uint32_t wp = *w;
    // Locals: a store through `line` or `out` could otherwise be taken to change them.
    const float wet = mix, dry = 1.0f - mix, fb = feedback, gain = inputGain;
    // One frame: the line sample written (soft-clipped feedback of the sample read), then the
    // output returned.
    auto sample = [=](float x, float s, float* lineSample) {
        const float f = fb * s;
        *lineSample = gain * x + f - f * f * f * 0.166667f;
        return s * wet + x * dry;
    };
    if (ri < length && wp < length) {
        // In runs up to the next wrap of either head, so no frame tests for one; the frames
        // still go one after another (a short delay reads what this cycle wrote).
        for (uint32_t i = 0; i < frames;) {
            const uint32_t run = std::min({frames - i, length - ri, length - wp});
            const float* x = in + i;
            float* o = out + i;
            const float* from = line + ri;
            float* to = line + wp;
            for (uint32_t k = 0; k < run; ++k)
                o[k] = sample(x[k], from[k], to + k);
            i += run;
            ri += run;
            wp += run;
            if (ri >= length)
                ri = 0;
            if (wp >= length)
                wp = 0;
        }
        *r = float(ri);
        *w = wp;
        return;
    }
    for (uint32_t i = 0; i < frames; ++i) {
        out[i] = sample(in[i], line[ri], line + wp);
        if (++ri >= length)
            ri = 0;
        if (++wp >= length)
            wp = 0;
    }
    *r = float(ri);
    *w = wp;
}

namespace {

typedef float DelayFloat4 __attribute__((vector_size(16)));

inline DelayFloat4 delayLoad4(const float* from)
{
    DelayFloat4 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

inline void delayStore4(float* to, DelayFloat4 v) { std::memcpy(to, &v, sizeof v); }

} // namespace

// Without feedback the loop's chain from one sample to the next is all but gone: f = 0 x s is
// a zero (of either sign) for any finite s, and then gain x x + f - f x f x f x c is exactly
// gain x x + 0 whichever sign that zero has (a zero sum comes out +0, anything else is
// unchanged). So once the first sample (which reads the carried s, perhaps not finite) is
// worked out as the loop does, every later line sample is gain x x + 0, as long as the
// samples before it are finite; and each output is the previous line sample x wet + x x dry,
// the loop's own sum. Both passes run four samples at a time. When a line sample turns out
// not finite (a NaN or an infinity in the input, or an overflow), nothing is kept but the
// line samples, which the exact loop then writes again: false, and the caller runs it. The
// input is read again then, so it must not be the line (it never is: the line is the node's
// own); the output may be the input, as each output sample is written after its input is
// read.
bool AudioDelayNode::shiftWithoutFeedback(const float* x, float* o, float* l, uint32_t run, float s, float gain,
                                          float wet, float dry)
{
    if (run == 0)
        return true;
    const float f = feedback * s;
    l[0] = gain * x[0] + f - f * f * f * 0.166667f;
    const DelayFloat4 g = {gain, gain, gain, gain};
    const DelayFloat4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
    // Grows to a NaN when any line sample is not finite: v - v is 0 for every finite v.
    DelayFloat4 check = zero;
    uint32_t i = 1;
    for (; i + 4 <= run; i += 4) {
        const DelayFloat4 v = delayLoad4(x + i) * g + zero;
        delayStore4(l + i, v);
        check += v - v;
    }
    float rest = l[0] - l[0];
    for (; i < run; ++i) {
        const float v = gain * x[i] + 0.0f;
        l[i] = v;
        rest += v - v;
    }
    if (!(check[0] + check[1] + check[2] + check[3] + rest == 0.0f))
        return false;
    o[0] = s * wet + x[0] * dry;
    const DelayFloat4 w4 = {wet, wet, wet, wet};
    const DelayFloat4 d4 = {dry, dry, dry, dry};
    i = 1;
    for (; i + 4 <= run; i += 4)
        delayStore4(o + i, delayLoad4(l + i - 1) * w4 + delayLoad4(x + i) * d4);
    for (; i < run; ++i)
        o[i] = l[i - 1] * wet + x[i] * dry;
    return true;
}

void AudioDelayNode::renderShift(const float* in, float* out, float* line, uint32_t frames, float* r, uint32_t* w)
{
    // One frame of delay (a stack output's line as it is set up): the read head trails the
    // write head by one frame, so what a frame reads is what the frame before it wrote. That
    // sample is carried in a register, a plain one-frame shift, instead of being stored and
    // read back; the arithmetic is the steady loop's, so the line and the output get the same
    // samples. (At a delay of 0 the heads meet: each frame reads what was written a whole line
    // earlier before overwriting it, which the steady loop keeps doing.)
    const uint32_t length = getDelayBufferLength();
    uint32_t wp = *w;
    float s = line[uint32_t(*r)];
    const float dry = 1.0f - mix;
    const float wet = mix;
    const float gain = inputGain;
    const float back = feedback;
    uint32_t done = 0;
    while (done < frames) {
        // Up to the end of the line, then from its start.
        const uint32_t run = std::min(frames - done, length - wp);
        const float* x = in + done;
        float* o = out + done;
        float* l = line + wp;
        if (back == 0.0f && shiftWithoutFeedback(x, o, l, run, s, gain, wet, dry)) {
            s = l[run - 1];
        } else {
            for (uint32_t i = 0; i < run; ++i) {
                const float f = back * s;
                const float v = gain * x[i] + f - f * f * f * 0.166667f;
                l[i] = v;
                o[i] = s * wet + x[i] * dry;
                s = v;
            }
        }
        done += run;
        wp += run;
        if (wp >= length)
            wp = 0;
    }
    *r = float(wp == 0 ? length - 1 : wp - 1);
    *w = wp;
}

MediaBuffer* AudioDelayNode::render(ostrel_model::RenderContext* renderContext, MediaBuffer* out)
{
    if (!out)
        out = outputBuffer;
    if (!renderContext || !out)
        return out;
    AudioBufferList* input = getInputChannels(sourceNode, renderContext, out);
    MediaBufferAudio* outAudio = audioFormOf(out);
    AudioBufferList* output = outAudio ? outAudio->getAudioBufferList() : nullptr;
    AudioBufferList* lineList = delayBuffer ? delayBuffer->getAudioBufferList() : nullptr;
    const uint32_t length = getDelayBufferLength();
    if (!input || !output || !lineList || length == 0)
        return out;
    const uint32_t channels = std::min({input->mNumberBuffers, output->mNumberBuffers, lineList->mNumberBuffers});
    float r = readPosition;
    uint32_t w = writePosition;
    float step = readStep;
    for (uint32_t c = 0; c < channels; ++c) {
        const uint32_t frames = std::min({renderContext->getNumFrames(), input->channelFrames(c),
                                          output->channelFrames(c)});
        // Every channel runs from the same stored positions and step, so the channels stay
        // aligned while the read head glides.
        r = readPosition;
        w = writePosition;
        step = readStep;
        renderChannel(input->channelData(c), output->channelData(c), lineList->channelData(c), frames, &r, &w, &step);
        dropNonFiniteWrites(lineList->channelData(c), length, writePosition, frames, output->channelData(c), frames);
    }
    if (channels) {
        readPosition = r;
        writePosition = w;
        readStep = step;
    }
    return out;
}

void AudioDelayNode::renderMonoChannel(const float* in, float* out, float* line, uint32_t frames)
{
    const uint32_t length = getDelayBufferLength();
    const float target = float(delayLength);
    for (uint32_t i = 0; i < frames; ++i) {
        const float x = in ? in[i] : 0.0f;
        const float s = readLine(line, readPosition, length);
        line[writePosition] = feedback * s + x;
        out[i] = s * mix + x * (1.0f - mix);

        const float d = delayBetween(readPosition, writePosition, length);
        float now = 1.0f;
        if (d < target)
            now = target - d < 0.5f ? 1.0f + (d - target) : 0.5f;
        else if (d > target)
            now = d - target < 1.0f ? 1.0f + (d - target) : 2.0f;
        readPosition = advanceRead(readPosition, now, length);
        if (++writePosition >= length)
            writePosition = 0;
    }
}

MediaBuffer* AudioDelayNode::renderMono(ostrel_model::RenderContext* renderContext, MediaBuffer* out)
{
    if (!out)
        out = outputBuffer;
    if (!renderContext || !out)
        return out;
    MediaBuffer* source = sourceNode ? sourceNode->renderMono(renderContext, nullptr) : nullptr;
    uint32_t inFrames = 0;
    const float* in = channelSamples(source, 0, &inFrames);
    uint32_t outFrames = 0;
    float* o = channelSamples(out, 0, &outFrames);
    AudioBufferList* lineList = delayBuffer ? delayBuffer->getAudioBufferList() : nullptr;
    if (!o || !lineList || getDelayBufferLength() == 0)
        return out;
    uint32_t frames = std::min(renderContext->getNumCtlFrames(), outFrames);
    if (in)
        frames = std::min(frames, inFrames);
    const uint32_t from = writePosition;
    renderMonoChannel(in, o, lineList->channelData(0), frames);
    dropNonFiniteWrites(lineList->channelData(0), getDelayBufferLength(), from, frames, o, frames);
    return out;
}

} // namespace ostrel_node
