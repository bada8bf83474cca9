// The sample synth's sound: the graph of eight voices, the render cycle, the voice callbacks,
// pitch bend, the modulation slots and the re-application of a preset to the nodes.
//
// Render thread: render and the callbacks only move prepared voices and set node values;
// nothing here allocates from the general heap or locks.

#include "module/audio/AudioPlayer.h"

#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/Port.h"
#include "node/AudioClipNode.h"
#include "node/NodeGraph.h"
#include "node/PanVolNode.h"
#include "node/PolyNode.h"
#include "node/SynthNode.h"

#include <algorithm>
#include <cstring>

namespace ostrel_module {

using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::Port;
using ostrel_model::RenderContext;
using namespace ostrel_node;
using P = SampleVoiceParams;

void AudioPlayer::setupNodeGraph(ostrel_model::EngineContext* context)
{
    log("AudioPlayer.setupNodeGraph\n");
    releaseGraph();
    ostrel_base::MemoryManager* mm = MM();
    NodeGraph* g = NodeGraph::create(mm);
    if (!g)
        return;
    g->retain();
    graph = g;
    pool = PolyNode::create(mm, graph);
    MediaBufferAudio* poolBuffer = MediaBufferAudio::createForEngineContext(mm, context, 2);
    MediaBufferAudio* stageBuffer = MediaBufferAudio::createForEngineContext(mm, context, 2);
    if (!pool || !poolBuffer || !stageBuffer) {
        releaseGraph();
        return;
    }
    pool->setBuffer(poolBuffer);
    pool->setOwnerModule(this);
    outStage = PanVolNode::create(mm, graph, pool, stageBuffer);
    if (!outStage) {
        releaseGraph();
        return;
    }
    outStage->setReplaceOutput(Node::kOutputReplace);
    outStage->setStereoInput(1);
    for (uint32_t v = 0; v < kVoices; ++v)
        if (!kit.buildVoice(mm, graph, pool, context, 0)) {
            logError("AudioPlayer.setupNodeGraph, no memory for the voices\n");
            releaseGraph();
            return;
        }
    if (sample) {
        kit.setSample(pool, sample->getAudioBufferList(), sample->getNumFrames(), sampleRate);
        outStage->setStereoInput(sample->getNumChannels() - 1 ? 1 : 0);
    }
    graph->setEngineContext(context);
}

// --- render ---

void AudioPlayer::deliverNoteOffs(MediaBuffer* in, uint32_t frames)
{
    for (uint32_t frame = 0; in && frame < frames; ++frame)
        for (ostrel_model::MidiFrameCursor it(in, frame); MidiEvent* event = it.next();)
            if (event->isNoteOff())
                pool->handleNoteEvent(event, frame);
}

void AudioPlayer::render(RenderContext* context)
{
    if (!context)
        return;
    MediaBuffer* in = getPortBuffer(context, Port::kTypeMidi, Port::kDirInput, 0);
    MediaBuffer* out = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, 0);
    if (!out)
        return;
    const uint32_t frames = context->getNumFrames();
    const uint32_t ctlFrames = context->getNumCtlFrames();
    if (getIntParamByOffset(kOffBypass) != 0 || !pool || !outStage) {
        // Keys let go while bypassed must still end their notes, or those voices would ring
        // on once bypass is off; new notes start nothing.
        if (pool)
            deliverNoteOffs(in, ctlFrames);
        out->clearBuffer();
        return;
    }
    for (uint32_t frame = 0; in && frame < ctlFrames; ++frame) {
        for (ostrel_model::MidiFrameCursor it(in, frame); MidiEvent* event = it.next();) {
            pool->handleNoteEvent(event, frame);
            if (event->getType() != MidiEvent::kPitchWheel)
                continue;
            const float wheel = event->getPitchValue();
            const int32_t range = getIntParamByOffset(wheel > 0.0f ? kOffBendUp : kOffBendDown);
            bend = wheel * float(range);
            for (uint32_t v = 0; v < pool->getNumActiveVoices(); ++v)
                if (AudioClipNode* clip = kit.clipOf(pool->getActiveVoice(v)))
                    clip->setBendSemitones(bend);
        }
    }
    (void)frames;
    out->clearBuffer();
    // The pool mixes its voices into the stage's buffer; it must start each cycle silent.
    if (MediaBuffer* stage = outStage->getBuffer())
        stage->clearBuffer();
    graph->beginCycle(context);
    outStage->render(context, out);
}

// --- voices ---

void AudioPlayer::prepareNote(SynthNode* voice, MidiEvent* noteEvent)
{
    if (!voice || !noteEvent)
        return;
    int32_t sources[2];
    for (uint32_t slot = 0; slot < 2; ++slot)
        sources[slot] = getIndexedIntParamByOffset(kOffModSrc, slot);
    kit.startNote(voice, noteEvent->getData1(), noteEvent->getVelocity(), bend, sources);
}

void AudioPlayer::noteOffVoice(SynthNode* voice, MidiEvent*) { kit.endNote(voice); }

// --- modulation ---

void AudioPlayer::routeSlot(uint32_t paramId, uint32_t slot, int32_t oldValue)
{
    if (slot > 1)
        return;
    const int32_t source = getIndexedIntParamByOffset(kOffModSrc, slot);
    const int32_t dest = getIndexedIntParamByOffset(kOffModDest, slot);
    const float amount = getIndexedFloatParamByOffset(kOffModAmount, slot);
    switch (paramId) {
    case kModSrc:
        kit.disconnectSlot(pool, slot, dest);
        kit.connectSlot(pool, slot, source, dest, amount);
        return;
    case kModDest:
        kit.disconnectSlot(pool, slot, oldValue);
        kit.connectSlot(pool, slot, source, dest, amount);
        return;
    default:
        kit.setSlotAmount(pool, slot, dest, amount);
        return;
    }
}

void AudioPlayer::reapplyCurrPreset()
{
    if (outStage) {
        outStage->setVolume(getFloatParamByOffset(kOffVolume));
        outStage->setPan(getFloatParamByOffset(kOffPan));
    }
    if (!pool)
        return;
    struct Row {
        uint32_t paramId;
        int32_t offset;
    };
    static constexpr Row kRows[] = {
        {P::kAttack, kOffAttack},         {P::kHold, kOffHold},
        {P::kDecay, kOffDecay},           {P::kSustain, kOffSustain},
        {P::kRelease, kOffRelease},       {P::kEnv2Attack, kOffEnv2Attack},
        {P::kEnv2Hold, kOffEnv2Hold},     {P::kEnv2Decay, kOffEnv2Decay},
        {P::kEnv2Sustain, kOffEnv2Sustain}, {P::kEnv2Release, kOffEnv2Release},
        {P::kCutoff, kOffCutoff},         {P::kFilterEnvAmt, kOffFilterEnvAmt},
        {P::kResonance, kOffResonance},   {P::kFilterMode, kOffMode},
        {P::kLfoWaveform, kOffLfoWaveform}, {P::kLfoUnit, kOffLfoUnit},
        {P::kLfoFreq, kOffLfoFreq},       {P::kTune, kOffTune},
        {P::kSampleStart, kOffSampleStart}, {P::kLoopStart, kOffLoopStart},
        {P::kLoopEnd, kOffLoopEnd},       {P::kVelocitySens, kOffVelocitySens},
        {P::kCrossFade, kOffCrossFade},   {P::kLoopMode, kOffLoopMode},
        {P::kConstLoopPitch, kOffConstLoopPitch},
    };
    for (uint32_t v = 0; v < pool->getNumVoices(); ++v) {
        SynthNode* voice = pool->getVoice(v);
        if (AudioClipNode* clip = kit.clipOf(voice))
            clip->setBaseNoteNumber(float(getIntParamByOffset(kOffBaseNote)));
        for (const Row& row : kRows)
            kit.applyParam(voice, row.paramId, getParamByOffset(row.offset).asFloat());
    }
    const int32_t previous = getPrevPresetNum();
    for (uint32_t slot = 0; slot < 2; ++slot) {
        const int32_t source = getIndexedIntParamByOffset(kOffModSrc, slot);
        const int32_t dest = getIndexedIntParamByOffset(kOffModDest, slot);
        const int32_t oldSource = getIndexedParamByIdForPreset(kModSrc, slot, previous).asInt();
        const int32_t oldDest = getIndexedParamByIdForPreset(kModDest, slot, previous).asInt();
        if (!routingDirty && source == oldSource && dest == oldDest)
            continue;
        kit.disconnectSlot(pool, slot, oldDest);
        // A first build after reading may have nothing at the previous destination but a
        // stale route at the current one.
        if (routingDirty && oldDest != dest)
            kit.disconnectSlot(pool, slot, dest);
        kit.connectSlot(pool, slot, source, dest, getIndexedFloatParamByOffset(kOffModAmount, slot));
    }
    routingDirty = 0;
}

} // namespace ostrel_module
