/*
 * Builds and drives pools of identical sample-playing voices. A part holds one node graph, in
 * which a pan and volume stage pulls a voice pool; buildPart wires it, after which samples,
 * parameters and modulation routes are applied by walking the pool's voices. The nodes inside a
 * voice are found through one set of indexes that buildVoice records, and that works for every
 * voice because each is assembled in the same order. The two modulation slots keep fixed places,
 * slot n being input n of whichever destination mixer it feeds.
 */
#include "module/audio/SampleVoiceKit.h"

#include "base/ArrayList.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/Module.h"
#include "model/device/AudioBufferList.h"
#include "model/device/EngineContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "node/AudioClipNode.h"
#include "node/AudioToCvNode.h"
#include "node/ConstNode.h"
#include "node/EnvelopeNode.h"
#include "node/FanoutNode.h"
#include "node/LfoNode.h"
#include "node/MixerNode.h"
#include "node/MultiFilterNode.h"
#include "node/NodeGraph.h"
#include "node/PanVolNode.h"
#include "node/PolyNode.h"
#include "node/SynthNode.h"

#include <cmath>

namespace ostrel_module {

using namespace ostrel_node;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;

// --- a part ---

void SampleVoicePart::release()
{
    // Neither pointer holds a reference of its own; both nodes belong to the graph let go below.
    // Once they are null, giveSample and the pool loops do nothing until the part is built again.
    pool = nullptr;
    stage = nullptr;
    ostrel_base::releaseAndClear(graph);
}

void SampleVoicePart::reinitializeBuffers(ostrel_model::EngineContext* context)
{
    // A part that was not built, or whose build failed, has no graph and is passed over.
    if (graph)
        graph->reinitializeBuffers(context);
}

void SampleVoicePart::visit(ostrel_base::Visitor* visitor, void* arg) const
{
    if (graph)
        visitor->visit(graph, arg);
}

// Needs a part that buildPart has completed: graph and stage are used directly here, while the
// neighbouring methods accept an empty part.
void SampleVoicePart::render(ostrel_model::RenderContext* context, MediaBuffer* out)
{
    // No clearing here: the stage zeroes its buffer before it pulls the pool, and the pool
    // zeroes what it renders into before it mixes its voices.
    graph->beginCycle(context);
    stage->render(context, out);
}

void SampleVoicePart::giveSample(const SampleVoiceKit& kit, MediaBufferAudio* sample, float rate)
{
    // A null sample leaves the voices on the one they have. To take a sample away, call the kit's
    // setSample with a null list.
    if (!sample)
        return;
    // One channel switches the stage's stereo input off, and any other count switches it on. It is
    // set again with each sample because a mono file may follow a stereo one.
    if (stage)
        stage->setStereoInput(sample->getNumChannels() == 1 ? 0 : 1);
    kit.setSample(pool, sample->getAudioBufferList(), sample->getNumFrames(), rate);
}

// Replaces whatever the part held, so a pool pointer taken from it earlier must be fetched again
// afterwards. On failure the part is left empty and the result is false, never a pool with fewer
// voices than asked for.
bool SampleVoiceKit::buildPart(SampleVoicePart* part, ostrel_base::MemoryManager* mm, ostrel_model::Module* owner,
                               ostrel_model::EngineContext* context, uint32_t voices, uint32_t constLoopPitch)
{
    part->release();
    NodeGraph* graph = NodeGraph::create(mm);
    if (!graph)
        return false;
    graph->retain();
    // Stored before anything else can fail, so that part->release() on the error paths drops the
    // graph and what was built in it.
    part->graph = graph;
    PolyNode* pool = PolyNode::create(mm, graph);
    MediaBufferAudio* poolBuffer = MediaBufferAudio::createForEngineContext(mm, context, 2);
    MediaBufferAudio* stageBuffer = MediaBufferAudio::createForEngineContext(mm, context, 2);
    // The stage is created only when the pool and both buffers exist, so the single null test
    // below covers all four allocations.
    PanVolNode* stage = pool && poolBuffer && stageBuffer ? PanVolNode::create(mm, graph, pool, stageBuffer) : nullptr;
    if (!stage) {
        part->release();
        return false;
    }
    pool->setBuffer(poolBuffer);
    pool->setOwnerModule(owner);
    stage->setReplaceOutput(Node::kOutputReplace);
    stage->setStereoInput(1);
    for (uint32_t v = 0; v < voices; ++v)
        if (!buildVoice(mm, graph, pool, context, constLoopPitch)) {
            part->release();
            return false;
        }
    // Set only once all voices stand; until then the part shows a null pool and stage, even though
    // its graph exists.
    part->pool = pool;
    part->stage = stage;
    graph->setEngineContext(context);
    return true;
}

// Times are stored as ten times the base-10 logarithm of the seconds: 0 gives 1 s, 10 gives 10 s,
// -10 gives 0.1 s and -30 gives 0.001 s.
float SampleVoiceKit::logTimeToSeconds(float value) { return std::pow(10.0f, value / 10.0f); }

// The sound runs from the clip through the filter to the voice's output, with the pitch and
// crossfade mixers feeding the clip and the cutoff mixer feeding the filter. Returns null if a
// node could not be created; the nodes made so far are then left to the caller, which releases the
// graph.
SynthNode* SampleVoiceKit::buildVoice(ostrel_base::MemoryManager* mm, NodeGraph* graph, PolyNode* pool,
                                      ostrel_model::EngineContext* context, uint32_t constLoopPitch)
{
    SynthNode* voice = SynthNode::create(mm, graph, pool);
    MediaBuffer* env1Buffer = MediaBufferAudio::createForEngineContext(mm, context, 1);
    EnvelopeNode* env1 = env1Buffer ? EnvelopeNode::create(mm, graph, env1Buffer, Node::kAudioRate) : nullptr;
    FanoutNode* env1Fanout = FanoutNode::create(mm, graph, Node::kAudioRate, 1, env1);
    // The first envelope runs at audio rate but the modulation mixers at control rate, so as a
    // modulation source it is taken from this converted copy.
    AudioToCvNode* ctlCopy = AudioToCvNode::create(mm, graph, env1Fanout);
    MixerNode* pitchMixer = MixerNode::create(mm, graph, Node::kControlRate, 1);
    MixerNode* crossFadeMixer = MixerNode::create(mm, graph, Node::kControlRate, 1);
    // The clip is the voice's sample player, not a voice of the pool itself.
    AudioClipNode* clip = AudioClipNode::create(mm, graph, nullptr, pitchMixer, crossFadeMixer, nullptr, nullptr);
    // Without an engine context the control block size is unknown; the buffer then gets one frame
    // rather than none.
    const uint32_t ctlFrames = context ? context->getCtlBufferSize() : 0;
    MediaBuffer* env2Buffer = MediaBuffer::create(mm, MediaBuffer::kMediaCv, 4, ctlFrames ? ctlFrames : 1);
    EnvelopeNode* env2 = env2Buffer ? EnvelopeNode::create(mm, graph, env2Buffer, Node::kControlRate) : nullptr;
    FanoutNode* env2Fanout = FanoutNode::create(mm, graph, Node::kControlRate, 1, env2);
    LfoNode* lfo = LfoNode::create(mm, graph, Node::kControlRate);
    FanoutNode* lfoFanout = FanoutNode::create(mm, graph, Node::kControlRate, 1, lfo);
    MixerNode* cutoffMixer = MixerNode::create(mm, graph, Node::kControlRate, 1);
    MultiFilterNode* filter = MultiFilterNode::create(mm, graph, clip, env2Fanout, cutoffMixer, nullptr);
    ConstNode* constant0 = ConstNode::create(mm, graph, Node::kControlRate);
    ConstNode* constant1 = ConstNode::create(mm, graph, Node::kControlRate);
    // One test for all the nodes, made before idx is written. The envelope buffers need no test of
    // their own, since a missing buffer leaves its envelope null.
    if (!voice || !env1 || !env1Fanout || !ctlCopy || !pitchMixer || !crossFadeMixer || !clip || !env2 ||
        !env2Fanout || !lfo || !lfoFanout || !cutoffMixer || !filter || !constant0 || !constant1)
        return nullptr;
    clip->setAmpEnvelopeNode(env1);
    clip->setConstLoopPitch(constLoopPitch);
    // The filter starts switched off and stays so until applyParam sets kFilterMode.
    filter->setMode(MultiFilterNode::kModeOff);
    voice->setAmpEnvelope(env1);
    voice->setAmpEnvelopeFanout(env1Fanout);
    // Each voice overwrites the same idx fields with the same values, because the calls below run
    // in the same order for each. Adding a node for some voices only would shift the indexes and
    // make the lookups wrong for the others.
    idx.ctlCopy = voice->addModNode(ctlCopy);
    idx.clip = voice->addModNode(clip);
    idx.env2 = voice->addModNode(env2);
    idx.lfo = voice->addModNode(lfo);
    idx.lfoFanout = voice->addModNode(lfoFanout);
    idx.cutoffMixer = voice->addModNode(cutoffMixer);
    idx.env2Fanout = voice->addModNode(env2Fanout);
    idx.pitchMixer = voice->addModNode(pitchMixer);
    idx.crossFadeMixer = voice->addModNode(crossFadeMixer);
    // The filter is the output node and has no entry in idx, which is why filterOf asks for the
    // output node instead.
    voice->setOutputNode(filter);
    // One constant for each modulation slot, so that one slot can carry the velocity while the
    // other carries the note number.
    idx.constant[0] = voice->addModNode(constant0);
    idx.constant[1] = voice->addModNode(constant1);
    return voice;
}

// --- a voice's nodes ---

AudioClipNode* SampleVoiceKit::clipOf(SynthNode* voice) const
{
    // The cast gives null when the node is missing or of another type, so callers test the result
    // instead of the index.
    return voice ? dynamic_cast<AudioClipNode*>(voice->getModNode(idx.clip)) : nullptr;
}

EnvelopeNode* SampleVoiceKit::env1Of(SynthNode* voice) const { return voice ? voice->getAmpEnvelope() : nullptr; }

EnvelopeNode* SampleVoiceKit::env2Of(SynthNode* voice) const
{
    return voice ? dynamic_cast<EnvelopeNode*>(voice->getModNode(idx.env2)) : nullptr;
}

MultiFilterNode* SampleVoiceKit::filterOf(SynthNode* voice) const
{
    return voice ? dynamic_cast<MultiFilterNode*>(voice->getOutputNode()) : nullptr;
}

LfoNode* SampleVoiceKit::lfoOf(SynthNode* voice) const
{
    return voice ? dynamic_cast<LfoNode*>(voice->getModNode(idx.lfo)) : nullptr;
}

ConstNode* SampleVoiceKit::constantOf(SynthNode* voice, uint32_t slot) const
{
    // The slot is checked before it indexes idx.constant, which has two entries.
    return voice && slot < 2 ? dynamic_cast<ConstNode*>(voice->getModNode(idx.constant[slot])) : nullptr;
}

// Gives the node to plug into a mixer, not the generator itself: the LFO and second envelope are
// reached through their fanouts, as the second envelope also feeds the filter directly.
Node* SampleVoiceKit::sourceNode(SynthNode* voice, int32_t sourceId, uint32_t slot) const
{
    if (!voice || slot > 1)
        return nullptr;
    switch (sourceId) {
    case SampleModIds::kLfo1:
        return voice->getModNode(idx.lfoFanout);
    case SampleModIds::kEnv1:
        return voice->getModNode(idx.ctlCopy);
    case SampleModIds::kEnv2:
        return voice->getModNode(idx.env2Fanout);
    // These four ids share the slot's one constant, so the node alone does not tell which of them
    // is selected.
    case SampleModIds::kNoteNum:
    case SampleModIds::kVelocity:
    case SampleModIds::kPitchBend:
    case SampleModIds::kAftertouch:
        return voice->getModNode(idx.constant[slot]);
    // An id with no node gives null, which connectSlot takes as nothing to connect.
    default:
        return nullptr;
    }
}

MixerNode* SampleVoiceKit::destMixer(SynthNode* voice, int32_t destId) const
{
    if (!voice)
        return nullptr;
    switch (destId) {
    case SampleModIds::kDestCutoff:
        return MixerNode::cast(voice->getModNode(idx.cutoffMixer));
    case SampleModIds::kDestTuning:
        return MixerNode::cast(voice->getModNode(idx.pitchMixer));
    case SampleModIds::kDestCrossFade:
        return MixerNode::cast(voice->getModNode(idx.crossFadeMixer));
    default:
        return nullptr;
    }
}

// --- settings ---

bool SampleVoiceKit::applyParam(SynthNode* voice, uint32_t paramId, float value) const
{
    using P = SampleVoiceParams;
    EnvelopeNode* env1 = env1Of(voice);
    EnvelopeNode* env2 = env2Of(voice);
    MultiFilterNode* filter = filterOf(voice);
    LfoNode* lfo = lfoOf(voice);
    AudioClipNode* clip = clipOf(voice);
    // All five nodes must be there whichever parameter is set, so a false result means that
    // nothing in this voice was changed.
    if (!env1 || !env2 || !filter || !lfo || !clip)
        return false;
    // Used only by the attack, hold, decay and release cases; the sustain levels take the value as
    // it is.
    const float seconds = logTimeToSeconds(value);
    // Rounds to the nearest whole number, 1.4 to 1 and 1.5 to 2. Zero, negative values and NaN all
    // give 0, so the unsigned cast does not meet a negative number.
    const auto asInt = [value] { return value > 0.0f ? uint32_t(value + 0.5f) : 0u; };
    switch (paramId) {
    case P::kAttack: env1->setAttack(seconds); break;
    case P::kHold: env1->setHold(seconds); break;
    case P::kDecay: env1->setDecay(seconds); break;
    case P::kSustain: env1->setSustain(value); break;
    case P::kRelease: env1->setRelease(seconds); break;
    case P::kEnv2Attack: env2->setAttack(seconds); break;
    case P::kEnv2Hold: env2->setHold(seconds); break;
    case P::kEnv2Decay: env2->setDecay(seconds); break;
    case P::kEnv2Sustain: env2->setSustain(value); break;
    case P::kEnv2Release: env2->setRelease(seconds); break;
    case P::kCutoff: filter->setCutoff(value); break;
    case P::kResonance: filter->setResonance(value); break;
    case P::kFilterMode: filter->setMode(asInt()); break;
    case P::kFilterEnvAmt: filter->setEnvAmount(value); break;
    case P::kLfoWaveform: lfo->setWaveform(asInt()); break;
    case P::kLfoUnit: lfo->setUnit(asInt()); break;
    case P::kLfoFreq: lfo->setFreqOrPeriod(value); break;
    case P::kTune: clip->setTune(value); break;
    case P::kVelocitySens: clip->setVelocitySensitivity(value); break;
    case P::kCrossFade: clip->setCrossFade(value); break;
    case P::kLoopMode: clip->setLoopMode(asInt()); break;
    case P::kConstLoopPitch: clip->setConstLoopPitch(asInt()); break;
    case P::kSampleStart: clip->setSampleStartPercent(value); break;
    case P::kLoopStart: clip->setLoopStartPercent(value); break;
    case P::kLoopEnd: clip->setLoopEndPercent(value); break;
    default:
        return false;
    }
    return true;
}

void SampleVoiceKit::setSample(PolyNode* pool, ostrel_model::AudioBufferList* list, uint32_t frames,
                               float sampleRate) const
{
    for (uint32_t v = 0; pool && v < pool->getNumVoices(); ++v) {
        AudioClipNode* clip = clipOf(pool->getVoice(v));
        if (!clip)
            continue;
        // With no list the frame count is forced to 0, so a length is not kept for data that is
        // gone.
        clip->setSampleData(list, list ? frames : 0);
        // Setting the rate works the base frequency out again.
        clip->setFileSampleRate(sampleRate);
    }
}

// --- notes ---

void SampleVoiceKit::startNote(SynthNode* voice, float note, float velocity, float bend, const int32_t sources[2]) const
{
    AudioClipNode* clip = clipOf(voice);
    // Without a clip the envelopes are not started either.
    if (!clip)
        return;
    clip->setNote(note);
    clip->setVelocity(velocity);
    clip->setBendSemitones(bend);
    clip->resetState();
    if (EnvelopeNode* env = env1Of(voice))
        env->noteOn();
    if (EnvelopeNode* env = env2Of(voice))
        env->noteOn();
    for (uint32_t slot = 0; slot < 2; ++slot) {
        // Both sources are scaled around zero. Velocity 0, 0.5 and 1 become -1, 0 and 1; notes 0,
        // 60 and 120 become about -1, 0 and 1, and note 127 goes a little beyond, to about 1.12.
        // For any other source the slot's constant keeps its value.
        float value = 0.0f;
        if (sources[slot] == SampleModIds::kVelocity)
            value = 2.0f * velocity - 1.0f;
        else if (sources[slot] == SampleModIds::kNoteNum)
            value = note * 0.016666668f - 1.0f;
        else
            continue;
        if (ConstNode* constant = constantOf(voice, slot))
            constant->setValue(value);
    }
}

// Only the envelopes are told; the clip is not stopped here, so the sample can sound on through
// the release.
void SampleVoiceKit::endNote(SynthNode* voice) const
{
    if (EnvelopeNode* env = env1Of(voice))
        env->noteOff();
    if (EnvelopeNode* env = env2Of(voice))
        env->noteOff();
}

// --- routing ---

void SampleVoiceKit::disconnectSlot(PolyNode* pool, uint32_t slot, int32_t destId) const
{
    for (uint32_t v = 0; pool && slot < 2 && v < pool->getNumVoices(); ++v) {
        if (MixerNode* mixer = destMixer(pool->getVoice(v), destId)) {
            // Clears this slot's input only, so the other slot stays connected even when both feed
            // the same mixer. The gain goes to zero too, and connectSlot has to set both again.
            mixer->addInputAt(slot, nullptr);
            mixer->setInputGain(slot, 0.0f);
        }
    }
}

void SampleVoiceKit::connectSlot(PolyNode* pool, uint32_t slot, int32_t sourceId, int32_t destId, float amount) const
{
    for (uint32_t v = 0; pool && slot < 2 && v < pool->getNumVoices(); ++v) {
        SynthNode* voice = pool->getVoice(v);
        Node* source = sourceNode(voice, sourceId, slot);
        MixerNode* mixer = destMixer(voice, destId);
        // Nothing is written when either end has no node, so callers disconnect first; otherwise
        // the previous source would stay plugged in.
        if (!source || !mixer)
            continue;
        mixer->addInputAt(slot, source);
        mixer->setInputGain(slot, amount);
    }
}

void SampleVoiceKit::slotParamChanged(PolyNode* pool, uint32_t slot, SlotParam changed, int32_t sourceId,
                                      int32_t destId, float amount, int32_t oldDest) const
{
    switch (changed) {
    case SlotParam::kSource:
        // The destination is unchanged, so its own mixer is the one to clear. This matters when
        // the new source has no node, as connectSlot then leaves the input alone.
        disconnectSlot(pool, slot, destId);
        connectSlot(pool, slot, sourceId, destId, amount);
        return;
    case SlotParam::kDest:
        // The mixer being left must be cleared, or the source would drive both: moving a slot from
        // cutoff to tuning would still modulate the cutoff. Only this case reads oldDest.
        disconnectSlot(pool, slot, oldDest);
        connectSlot(pool, slot, sourceId, destId, amount);
        return;
    case SlotParam::kAmount:
        setSlotAmount(pool, slot, destId, amount);
        return;
    }
}

void SampleVoiceKit::reapplySlot(PolyNode* pool, uint32_t slot, int32_t sourceId, int32_t destId, float amount,
                                 int32_t oldSourceId, int32_t oldDestId, bool dirty) const
{
    // The amount is not compared: with the same ids and dirty unset, a new amount is not taken up
    // here.
    if (!dirty && sourceId == oldSourceId && destId == oldDestId)
        return;
    disconnectSlot(pool, slot, oldDestId);
    // When dirty, the new destination is cleared as well, since an input already there would
    // remain if the new source has no node.
    if (dirty && oldDestId != destId)
        disconnectSlot(pool, slot, destId);
    connectSlot(pool, slot, sourceId, destId, amount);
}

void SampleVoiceKit::applyToPool(PolyNode* pool, uint32_t paramId, float value) const
{
    // Stops at the first voice that refuses. An unknown id is refused by every voice, so going on
    // would gain nothing.
    for (uint32_t v = 0; pool && v < pool->getNumVoices(); ++v)
        if (!applyParam(pool->getVoice(v), paramId, value))
            return;
}

void SampleVoiceKit::deliverNoteOffs(PolyNode* pool, MediaBuffer* in, uint32_t frames)
{
    // Goes frame by frame so that each note-off reaches the pool with its own position in the
    // block; other events are passed over.
    for (uint32_t frame = 0; pool && in && frame < frames; ++frame)
        for (ostrel_model::MidiFrameCursor it(in, frame); ostrel_event::MidiEvent* event = it.next();)
            if (event->isNoteOff())
                pool->handleNoteEvent(event, frame);
}

void SampleVoiceKit::setSlotAmount(PolyNode* pool, uint32_t slot, int32_t destId, float amount) const
{
    // Changes the gain alone and leaves the input connected, so an amount can move without the
    // route being rebuilt.
    for (uint32_t v = 0; pool && slot < 2 && v < pool->getNumVoices(); ++v)
        if (MixerNode* mixer = destMixer(pool->getVoice(v), destId))
            mixer->setInputGain(slot, amount);
}

} // namespace ostrel_module
