/*
 * Builds a two-channel node graph for each of two modules and keeps the ids of its nodes instead
 * of pointers, zero standing for no node. Parameter pushes and getters look the nodes up by id on
 * each call. buildGraph fills the ids channel by channel, so a non-zero output id of channel 1
 * tells render that both channels are complete. Render binds the port buffers to the graph's nodes
 * after beginCycle and before graph->render, in that order.
 */
#include "module/audio/SineModules.h"

#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Port.h"
#include "module/midi/IoModuleMeta.h"
#include "node/BufferNode.h"
#include "node/NodeGraph.h"
#include "node/RingModNode.h"
#include "node/SineOscNode.h"

#include <cmath>
#include <iterator>

namespace ostrel_module {

using ostrel_model::MediaBuffer;
using ostrel_model::Port;

namespace {

constexpr IoPortRow kSineOscPorts[] = {
    {"Audio Out", false, Port::kTypeAudio, Port::kDirOutput, 0, EffectModule::kAudioOutPort, 2, 0},
};

// The two value rows stand in the order of SineOsc::Offset, which counts from 1. storedFloat finds
// a value by that offset, so a row added or moved here needs the same change in the enum.
constexpr IoParamRow kSineOscParams[] = {
    {SineOsc::kFrequency, "Frequency", IoParamRow::kFloat, 12, 0, 1, 6000, 220},
    {SineOsc::kNoteNumber, "Note Number", IoParamRow::kFloat, 12, 0, 0, 127, 30},
    {EffectModule::kAudioOutPort, "Audio Out", IoParamRow::kPortRef, 0xC0, 0, 0, 0, 0},
};

constexpr IoPortRow kRingModPorts[] = {
    {"Audio In", false, Port::kTypeAudio, Port::kDirInput, 0, EffectModule::kAudioInPort, 2, 0},
    {"Audio Out", false, Port::kTypeAudio, Port::kDirOutput, 0, EffectModule::kAudioOutPort, 2, 0},
};

// Same order as RingMod::Offset: Amount 1, Frequency 2, Note Number 3, WetDryMix 4. The mix is
// stored in percent and scaled only when it is pushed to the nodes.
constexpr IoParamRow kRingModParams[] = {
    {RingMod::kAmount, "Amount", IoParamRow::kFloat, 12, 0, 0, 4, 1},
    {RingMod::kFrequency, "Frequency", IoParamRow::kFloat, 12, 0, 1, 1000, 220},
    {RingMod::kNoteNumber, "Note Number", IoParamRow::kFloat, 12, 0, -12, 96, 30},
    {RingMod::kWetDryMix, "WetDryMix", IoParamRow::kFloat, 12, 0, 0, 100, 50},
    {EffectModule::kAudioInPort, "Audio In", IoParamRow::kPortRef, 0xC0, 0, 0, 0, 0},
    {EffectModule::kAudioOutPort, "Audio Out", IoParamRow::kPortRef, 0xC0, 0, 0, 0, 0},
};

} // namespace

// Twelve notes double the frequency, and 4.75 is 57/12, which puts the exponent at 0 for note 57.
// Note 30 gives the exponent -2.25 and about 92.5 Hz; fractions and negative notes work too, -12
// giving about 8.18 Hz.
float sineNoteToFreq(float note) { return 440.0f * std::exp2(note / 12.0f - 4.75f); }

// --- SineOsc ---

ostrel_model::ModuleMeta* SineOsc::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kSineOscPorts,
                             std::size(kSineOscPorts), kSineOscParams, std::size(kSineOscParams));
}

void SineOsc::releaseNodes()
{
    for (uint32_t c = 0; c < 2; ++c)
        oscIds[c] = outputIds[c] = 0;
}

// A channel's ids are stored only once both of its nodes exist, and channel 0 comes before channel
// 1. A failed creation returns early and leaves the remaining ids at zero, which render answers
// with silence.
void SineOsc::buildGraph(ostrel_model::EngineContext*)
{
    for (uint32_t c = 0; c < 2; ++c) {
        auto* osc = ostrel_node::SineOscNode::create(MM(), graph);
        ostrel_node::OutputNode* output = osc ? graph->creatOutputNode(osc, MediaBuffer::kMediaAudio, c, 4, 0) : nullptr;
        if (!output)
            return;
        oscIds[c] = osc->getId();
        outputIds[c] = output->getId();
    }
}

// Needs an existing graph, since it is dereferenced unchecked. An id that leads to no oscillator
// is skipped by the cast.
void SineOsc::setFrequency(float hz)
{
    for (uint32_t c = 0; c < 2; ++c)
        if (auto* osc = dynamic_cast<ostrel_node::SineOscNode*>(graph->getNode(oscIds[c])))
            osc->setFrequency(hz);
}

// Channel 0 answers for both, because setFrequency gives the two oscillators the same value.
float SineOsc::getFrequency()
{
    auto* osc = graph ? dynamic_cast<ostrel_node::SineOscNode*>(graph->getNode(oscIds[0])) : nullptr;
    return osc ? osc->getFrequency() : 0.0f;
}

// Two parameters tune the same oscillators, so a push of everything has to pick one. With note 30
// and 220 Hz stored, this plays 92.5 Hz; the 220 Hz are heard only after Frequency itself changes.
void SineOsc::pushAll() { setFrequency(sineNoteToFreq(storedFloat(kOffNoteNumber))); }

void SineOsc::pushParam(uint32_t paramId)
{
    if (paramId == kNoteNumber)
        setFrequency(sineNoteToFreq(storedFloat(kOffNoteNumber)));
    else if (paramId == kFrequency)
        setFrequency(storedFloat(kOffFrequency));
}

void SineOsc::render(ostrel_model::RenderContext* context)
{
    MediaBuffer* out = context ? portBuffer(context, Port::kTypeAudio, Port::kDirOutput) : nullptr;
    if (!out)
        return;
    const uint32_t frames = context->getNumFrames();
    if (bypassed() || !graph || !outputIds[1]) {
        silenceChannels(out, 0, frames);
        return;
    }
    // The two output nodes fill channels 0 and 1; whatever channels the port has beyond them are
    // cleared here.
    silenceChannels(out, 2, frames);
    graph->beginCycle(context);
    for (uint32_t c = 0; c < 2; ++c)
        graph->setBufferForOutputNode(outputIds[c], out);
    // The output nodes keep the port's buffer bound between cycles (retained): the next
    // cycle's binding of the same buffer then costs a compare, not a retain and a release.
    graph->render(context);
}

// --- RingMod ---

ostrel_model::ModuleMeta* RingMod::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kRingModPorts,
                             std::size(kRingModPorts), kRingModParams, std::size(kRingModParams));
}

void RingMod::releaseNodes()
{
    for (uint32_t c = 0; c < 2; ++c)
        inputIds[c] = ringIds[c] = outputIds[c] = 0;
}

// Each channel is a chain of its own: input node, ring modulator, output node. As in SineOsc, the
// ids are written only when the whole chain exists.
void RingMod::buildGraph(ostrel_model::EngineContext*)
{
    for (uint32_t c = 0; c < 2; ++c) {
        auto* input = ostrel_node::AudioInputNode::create(MM(), graph, c);
        auto* ring = input ? ostrel_node::RingModNode::create(MM(), graph, input) : nullptr;
        ostrel_node::OutputNode* output =
            ring ? graph->creatOutputNode(ring, MediaBuffer::kMediaAudio, c, 4, 0) : nullptr;
        if (!output)
            return;
        inputIds[c] = input->getId();
        ringIds[c] = ring->getId();
        outputIds[c] = output->getId();
    }
}

template <class F>
void RingMod::forEachModulator(F apply)
{
    for (uint32_t c = 0; c < 2; ++c)
        if (auto* ring = dynamic_cast<ostrel_node::RingModNode*>(graph->getNode(ringIds[c])))
            apply(ring);
}

float RingMod::getCarrierFrequency()
{
    auto* ring = graph ? dynamic_cast<ostrel_node::RingModNode*>(graph->getNode(ringIds[0])) : nullptr;
    return ring ? ring->getCarrierFrequency() : 0.0f;
}

void RingMod::pushAll()
{
    const float amount = storedFloat(kOffAmount);
    const float hz = sineNoteToFreq(storedFloat(kOffNoteNumber));
    // Percent to a fraction: a stored 50 reaches the nodes as 0.5. pushParam has to scale in the
    // same way.
    const float wet = storedFloat(kOffWetDryMix) * 0.01f;
    forEachModulator([&](ostrel_node::RingModNode* ring) {
        ring->setAmount(amount);
        ring->setCarrierFrequency(hz);
        ring->setWetDryMix(wet);
    });
}

void RingMod::pushParam(uint32_t paramId)
{
    switch (paramId) {
    case kFrequency: {
        const float hz = storedFloat(kOffFrequency);
        forEachModulator([&](ostrel_node::RingModNode* ring) { ring->setCarrierFrequency(hz); });
        return;
    }
    case kNoteNumber: {
        const float hz = sineNoteToFreq(storedFloat(kOffNoteNumber));
        forEachModulator([&](ostrel_node::RingModNode* ring) { ring->setCarrierFrequency(hz); });
        return;
    }
    case kWetDryMix: {
        const float wet = storedFloat(kOffWetDryMix) * 0.01f;
        forEachModulator([&](ostrel_node::RingModNode* ring) { ring->setWetDryMix(wet); });
        return;
    }
    case kAmount: {
        const float amount = storedFloat(kOffAmount);
        forEachModulator([&](ostrel_node::RingModNode* ring) { ring->setAmount(amount); });
        return;
    }
    default:
        return;
    }
}

void RingMod::render(ostrel_model::RenderContext* context)
{
    AudioCycle io;
    // The second argument says whether both chains exist. On false there is nothing left for the
    // graph to do in this cycle.
    if (!openAudioCycle(context, graph && outputIds[1] != 0, &io))
        return;
    // A channel the input lacks stays silent.
    const uint32_t inChannels = ostrel_node::channelCountOf(io.in);
    // The cap at 2 matters for wide inputs: with six input channels the clearing still starts at
    // output channel 2, which no output node fills.
    silenceChannels(io.out, std::min(inChannels, 2u), io.frames);
    graph->beginCycle(context);
    for (uint32_t c = 0; c < 2; ++c) {
        if (c < inChannels)
            graph->setBufferForInputNode(inputIds[c], io.in);
        graph->setBufferForOutputNode(outputIds[c], io.out);
    }
    graph->render(context);
    // Unbinding is needed because an input node is bound only when its channel exists. If the
    // input went from two channels to one, the second node would otherwise still read the buffer
    // of an earlier cycle.
    for (uint32_t c = 0; c < 2; ++c) {
        if (ostrel_node::Node* n = graph->getNode(inputIds[c]))
            n->setBuffer(nullptr);
        if (ostrel_node::Node* n = graph->getNode(outputIds[c]))
            n->setBuffer(nullptr);
    }
}

} // namespace ostrel_module
