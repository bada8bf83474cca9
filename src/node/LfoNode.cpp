#include "node/LfoNode.h"

#include "base/RandomNumber.h"
#include "model/framework/MediaBuffer.h"
#include "model/device/RenderContext.h"
#include "node/NodeGraph.h"
#include "plat/HostTime.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ostrel_node {

using ostrel_model::MediaBuffer;
using ostrel_model::RenderContext;

const float* LfoNode::sineTable()
{
    // Built once, on the first LFO's creation (never on the render thread), then shared.
    static const std::array<float, kTableSize> table = [] {
        std::array<float, kTableSize> t{};
        for (uint32_t i = 0; i < kTableSize; ++i)
            t[i] = float(std::sin(double(i) * 2.0 * M_PI / double(kTableSize)));
        return t;
    }();
    return table.data();
}

LfoNode* LfoNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, uint32_t renderRate)
{
    LfoNode* node = Object::construct<LfoNode>(mm);
    if (!node)
        return nullptr;
    node->initNode(graph);
    node->setRenderRate(renderRate);
    node->tableSize = kTableSize;
    node->table = sineTable();
    node->dirty = 1;
    node->refreshSteadiness();
    node->log("StandardModule.initRandomNumberGenerator, this: %p\n", static_cast<void*>(node));
    if (ostrel_base::RandomNumber* generator = ostrel_base::RandomNumber::create(mm)) {
        generator->setSeed(uint32_t(ostrel_plat::HostTime::now()));
        ostrel_base::assignRetained(node->random, generator);
    }
    return node;
}

void LfoNode::deInit()
{
    ostrel_base::releaseAndClear(random);
    Node::deInit();
}

void LfoNode::setWaveform(uint32_t value)
{
    waveform = value;
    dirty = 1;
    refreshSteadiness();
}

void LfoNode::setUnit(uint32_t value)
{
    unit = value;
    dirty = 1;
    refreshSteadiness();
}

void LfoNode::setFreqOrPeriod(float value)
{
    rateValue = value;
    dirty = 1;
    refreshSteadiness();
}

float LfoNode::wrapPhase(float degrees)
{
    if (!std::isfinite(degrees))
        return 0.0f;
    // The render loop only ever wraps upward from below 360, and reads the sine table at
    // phase / 360: a phase outside 0 .. 360 would index before the table or collapse to 0.
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped < 0.0f)
        wrapped += 360.0f;
    // A tiny negative value can round up to exactly 360.
    return wrapped >= 360.0f ? 0.0f : wrapped;
}

void LfoNode::setStartPhase(float degrees)
{
    startPhase = wrapPhase(degrees);
    resetState();
}

float LfoNode::periodMs(float v, float tempo, uint32_t beatsPerBar) const
{
    switch (unit) {
    case kUnitSixteenth:
        return tempo > 0.0f ? v * 15000.0f / tempo : 0.0f;
    case kUnitBeat:
        return tempo > 0.0f ? v * 60000.0f / tempo : 0.0f;
    case kUnitBar:
        return tempo > 0.0f ? float(beatsPerBar) * v * 60000.0f / tempo : 0.0f;
    default:
        // Hertz, and also any unit the node has no rule for (the panels' "Wide" entry).
        return 1000.0f / v;
    }
}

void LfoNode::updatePhaseStep(RenderContext* renderContext)
{
    // Frames owed were advanced at the old step.
    settlePhase();
    const bool tempoUnit = unit == kUnitSixteenth || unit == kUnitBeat || unit == kUnitBar;
    // Without a tempo a note value has no length: keep the old step and try again next time.
    if (tempoUnit && !(renderContext->getTempo() > 0.0f))
        return;
    float v = rateValue;
    ostrel_base::RandomNumber* shared = graph ? graph->getRng() : nullptr;
    // Variation draws from the module's generator; a graph without one plays the plain rate.
    if (rateVariation > 0.0f && shared)
        v += (2.0f * shared->nextFloat() - 1.0f) * rateVariation;
    const float period = std::max(periodMs(v, renderContext->getTempo(), renderContext->getEffectiveBeatsPerBar()),
                                  kMinPeriodMs);
    const double frameMs =
        renderRate == kAudioRate ? renderContext->getMsPerAudioSample() : renderContext->getMsPerCtlSample();
    phaseStep = float(frameMs * 360.0 / double(period));
    dirty = 0;
    refreshSteadiness();
}

template <class Wave>
void LfoNode::renderWave(RenderContext* renderContext, float* data, uint32_t frames, Wave wave)
{
    // The phase and step live in registers for the whole loop: stores into `data` could
    // otherwise alias the members and force a reload of both on every sample.
    float p = phase;
    float step = phaseStep;
    const bool varies = rateVariation > 0.0f;
    for (uint32_t i = 0; i < frames; ++i) {
        const float previous = p;
        p += step;
        bool wrapped = false;
        if (p >= 360.0f) {
            p = 0.0f;
            wrapped = true;
            if (varies) {
                updatePhaseStep(renderContext);
                step = phaseStep;
            }
        }
        data[i] = wave(previous, p, wrapped);
    }
    phase = p;
}

namespace {

// The phase loop of a wave at a fixed step: nothing in it calls out, so the whole render of a
// steady LFO runs without spilling registers (at control rate the loop is a handful of
// values, and the call around it weighs as much). The same sums as renderWave's loop.
template <class Wave>
inline float steadyWave(float p, float step, float* data, uint32_t frames, Wave wave)
{
    auto next = [&p, step, wave]() {
        p += step;
        if (p >= 360.0f)
            p = 0.0f;
        return wave(p);
    };
    // Four values per pass: a control-rate call is 8 values at 64 frames, where the loop's
    // own counting is a good share of the work.
    // Counted by pointer: a 32-bit index would be widened for every store.
    float* at = data;
    float* const blocksEnd = data + (frames & ~3u);
    float* const end = data + frames;
    for (; at != blocksEnd; at += 4) {
        at[0] = next();
        at[1] = next();
        at[2] = next();
        at[3] = next();
    }
    for (; at != end; ++at)
        *at = next();
    return p;
}

} // namespace

__attribute__((always_inline)) inline void LfoNode::renderSteady(float* data, uint32_t frames)
{
    const float step = phaseStep;
    switch (waveform) {
    case kSine: {
        const float* sines = table;
        const uint32_t last = tableSize - 1;
        const float scale = float(tableSize - 1);
        phase = steadyWave(phase, step, data, frames, [sines, last, scale](float p) {
            const uint32_t index = uint32_t(p * 0.0027777778f * scale);
            return sines[std::min(index, last)];
        });
        break;
    }
    case kSquare:
        phase = steadyWave(phase, step, data, frames, [](float p) { return p < 180.0f ? 1.0f : -1.0f; });
        break;
    case kSaw:
        phase = steadyWave(phase, step, data, frames, [](float p) { return 1.0f - p / 180.0f; });
        break;
    case kTriangle:
        phase = steadyWave(phase, step, data, frames, [](float p) {
            if (p < 90.0f)
                return p / 90.0f;
            return p < 270.0f ? 2.0f - p / 90.0f : p / 90.0f - 4.0f;
        });
        break;
    default:
        phase = steadyWave(phase, step, data, frames, [](float) { return 0.0f; });
        break;
    }
}

__attribute__((noinline)) void LfoNode::renderGeneral(RenderContext* renderContext, float* data, uint32_t frames)
{
    switch (waveform) {
    case kSine: {
        const float* sines = table;
        const uint32_t last = tableSize - 1;
        const float scale = float(tableSize - 1);
        renderWave(renderContext, data, frames, [sines, last, scale](float, float p, bool) {
            const uint32_t index = uint32_t(p * 0.0027777778f * scale);
            return sines[std::min(index, last)];
        });
        break;
    }
    case kSquare:
        renderWave(renderContext, data, frames, [](float, float p, bool) { return p < 180.0f ? 1.0f : -1.0f; });
        break;
    case kSaw:
        renderWave(renderContext, data, frames, [](float, float p, bool) { return 1.0f - p / 180.0f; });
        break;
    case kTriangle:
        renderWave(renderContext, data, frames, [](float, float p, bool) {
            if (p < 90.0f)
                return p / 90.0f;
            return p < 270.0f ? 2.0f - p / 90.0f : p / 90.0f - 4.0f;
        });
        break;
    case kSampleHold: {
        // A new value at mid-cycle and at every wrap: two steps per cycle.
        float value = heldValue;
        ostrel_base::RandomNumber* generator = random;
        renderWave(renderContext, data, frames, [&value, generator](float previous, float p, bool wrapped) {
            if (((previous <= 180.0f && p > 180.0f) || wrapped) && generator)
                value = 2.0f * generator->nextFloat() - 1.0f;
            return value;
        });
        heldValue = value;
        break;
    }
    default:
        renderWave(renderContext, data, frames, [](float, float, bool) { return 0.0f; });
        break;
    }
}

// Everything but a steady wave whose step is up to date: the step worked out first when it is
// stale, then the general loop or the steady one. Out of line, so that the steady render
// calls nothing and keeps its few values in registers.
__attribute__((noinline)) MediaBuffer* LfoNode::renderUnsteady(RenderContext* renderContext, MediaBuffer* buffer)
{
    if (dirty)
        updatePhaseStep(renderContext);
    uint32_t held = 0;
    float* data = channelSamples(buffer, 0, &held);
    if (!data)
        return buffer;
    const uint32_t cycleFrames =
        renderRate == kControlRate ? renderContext->getNumCtlFrames() : renderContext->getNumFrames();
    const uint32_t frames = std::min(cycleFrames, held);
    // One loop per waveform: the choice is made once per call, not once per sample. A rate
    // that varies and the sample-and-hold draw random values as the wave runs; every other
    // wave steps at one rate through the whole call.
    if (rateVariation > 0.0f || waveform == kSampleHold)
        renderGeneral(renderContext, data, frames);
    else
        renderSteady(data, frames);
    return buffer;
}

MediaBuffer* LfoNode::render(RenderContext* renderContext, MediaBuffer* buffer)
{
    if (!renderContext)
        return buffer;
    settlePhase();
    // The usual call, a steady wave at a known step, goes straight to its loop.
    if (unsteady)
        return renderUnsteady(renderContext, buffer);
    uint32_t held = 0;
    float* data = channelSamples(buffer, 0, &held);
    if (!data)
        return buffer;
    const uint32_t cycleFrames =
        renderRate == kControlRate ? renderContext->getNumCtlFrames() : renderContext->getNumFrames();
    renderSteady(data, std::min(cycleFrames, held));
    return buffer;
}

namespace {

// Frames left before a walk tries to jump through a binade at once: below this the plain
// steps cost less than working the jump out.
constexpr uint32_t kLfoJumpFrames = 64;

// Steps of `step` from *q taken at once while they stay inside *q's binade and below 360.
// There every sum lies on one grid (the binade's ulp u), and q + step rounds to q + d, d being
// step rounded to a multiple of u: n additions are q + n d exactly. Two steps and an ulp are
// kept clear of the binade's top (or 360), so every sum of the jump lies inside; a step that
// sits exactly half-way between two multiples of u rounds by q's last bit and is not jumped.
// Returns the steps taken (at most `most`), 0 when none can be.
uint32_t lfoJumpInBinade(float* q, float step, uint32_t most)
{
    const float p = *q;
    if (!(p > 0.0f) || !(p < 360.0f) || !(step > 0.0f))
        return 0;
    int exp = 0;
    std::frexp(p, &exp); // p in [2^(exp-1), 2^exp)
    const double u = std::ldexp(1.0, exp - 24);
    const double ratio = double(step) / u;
    const double whole = std::floor(ratio);
    const double frac = ratio - whole;
    if (frac == 0.5)
        return 0;
    const double d = (frac < 0.5 ? whole : whole + 1.0) * u;
    // Below half an ulp every sum rounds back to p: the phase stands still.
    if (d == 0.0)
        return most;
    const double top = std::min(std::ldexp(1.0, exp), 360.0);
    const double room = top - double(p) - 2.0 * d - u;
    if (!(room > 0.0))
        return 0;
    const double n = std::min(std::floor(room / d), double(most));
    if (!(n >= 1.0))
        return 0;
    *q = float(double(p) + n * d);
    return uint32_t(n);
}

} // namespace

bool LfoNode::walkToWrap(float* p, float step, uint32_t frames, uint32_t* steps)
{
    float q = *p;
    uint32_t i = 0;
    while (i < frames) {
        if (frames - i >= kLfoJumpFrames) {
            i += lfoJumpInBinade(&q, step, frames - i);
            if (i == frames)
                break;
        }
        // Runs of eight that stay below 360 cannot have wrapped (the sums only grow); a run
        // that reaches it, and the last few steps, are walked one by one.
        const uint32_t run = std::min(8u, frames - i);
        if (run == 8 && step >= 0.0f) {
            float r = q;
            r += step;
            r += step;
            r += step;
            r += step;
            r += step;
            r += step;
            r += step;
            r += step;
            if (r < 360.0f) {
                q = r;
                i += 8;
                continue;
            }
        }
        for (uint32_t k = 0; k < run; ++k) {
            q += step;
            ++i;
            if (q >= 360.0f) {
                *p = 0.0f;
                *steps = i;
                return true;
            }
        }
    }
    *p = q;
    *steps = frames;
    return false;
}

float LfoNode::walkPhase(float p, float step, uint32_t frames)
{
    // Wrap after wrap: each walk starts again from 0.
    while (frames > 0) {
        uint32_t taken = 0;
        walkToWrap(&p, step, frames, &taken);
        frames -= taken;
    }
    return p;
}

void LfoNode::settleOwed()
{
    uint32_t left = owedFrames;
    owedFrames = 0;
    const float step = phaseStep;
    float p = phase;
    uint32_t taken = 0;
    if (!walkToWrap(&p, step, left, &taken) || taken == left) {
        phase = p;
        return;
    }
    left -= taken;
    // At 0 now. The turn's length is learned from the next wrap, unless known for this step.
    if (turnSteps == 0 || !(turnStep == step)) {
        turnSteps = 0;
        const bool wrapped = walkToWrap(&p, step, left, &taken);
        if (wrapped) {
            turnSteps = taken;
            turnStep = step;
        }
        if (!wrapped || taken == left) {
            phase = p;
            return;
        }
        left -= taken;
    }
    phase = walkPhase(0.0f, step, left % turnSteps);
}

void LfoNode::advance(RenderContext* renderContext, MediaBuffer* buffer)
{
    if (!renderContext)
        return;
    // render's steps up to the loop: a stale step worked out first, the same frames.
    if (dirty)
        updatePhaseStep(renderContext);
    uint32_t held = 0;
    float* data = channelSamples(buffer, 0, &held);
    if (!data)
        return;
    const uint32_t cycleFrames =
        renderRate == kControlRate ? renderContext->getNumCtlFrames() : renderContext->getNumFrames();
    const uint32_t frames = std::min(cycleFrames, held);
    // Rate variation and sample-and-hold draw random values as the wave runs: rendered.
    if (rateVariation > 0.0f || waveform == kSampleHold) {
        settlePhase();
        renderGeneral(renderContext, data, frames);
        return;
    }
    // The steady phase only counts: the walk comes when something reads it.
    owedFrames += frames;
    if (owedFrames >= kMaxOwedFrames)
        settlePhase();
}

} // namespace ostrel_node
