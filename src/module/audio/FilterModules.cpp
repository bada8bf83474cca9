/*
 * Builds and runs small node graphs that filter, amplify or pan audio, follow its level, or
 * generate an envelope, one graph per module. Tables describe each type's ports and parameters;
 * buildGraph makes the nodes, and pushParam carries a clamped stored value to the node that uses
 * it. In render the cycle's buffers are lent to the input nodes, the processing node runs, the
 * loans are taken back, and output left unwritten is zeroed. CV inputs are first copied into a
 * scratch buffer of control-rate size, which is remade when the engine's buffers are
 * reinitialized.
 */
#include "module/audio/FilterModules.h"

#include "base/Log.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "module/midi/IoModuleMeta.h"
#include "node/AudioToCvNode.h"
#include "node/BufferNode.h"
#include "node/CvToAudioNode.h"
#include "node/EnvFollowerNode.h"
#include "node/EnvelopeNode.h"
#include "node/LpFilterNode.h"
#include "node/MixerNode.h"
#include "node/MultiFilterNode.h"
#include "node/NodeGraph.h"
#include "node/PanVolNode.h"
#include "node/SignalMath.h"
#include "node/VcaNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace ostrel_module {

using ostrel_model::EngineContext;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::Port;
using ostrel_model::RenderContext;
using ostrel_node::channelCountOf;

namespace {

constexpr uint32_t kFilterParamFlags = 12;
// The media type of the low-pass filter's level input: a further control-rate kind.
constexpr uint32_t kLevelPortType = 6;
// The same number serves as port id and as id of the port-reference parameter. EffectModule passes
// it to linkPortRefParams when linking and to linkPortsById when joining the neighbours, so a port
// row and its parameter row have to agree.
constexpr uint32_t kFilterAudioIn = EffectModule::kAudioInPort;
constexpr uint32_t kFilterAudioOut = EffectModule::kAudioOutPort;

// The render methods find a port as the first one of its media type and direction. A second audio
// input added to one of these tables would therefore not be reached through portBuffer; the level
// input is reachable because its type differs from the audio one.
constexpr IoPortRow kLpFilterPorts[] = {
    {"Audio In", false, Port::kTypeAudio, Port::kDirInput, 0, kFilterAudioIn, 2, 0},
    {"SR Level In", false, kLevelPortType, Port::kDirInput, 0, LpFilter::kLevelInPort, 1, 0},
    {"Audio Out", false, Port::kTypeAudio, Port::kDirOutput, 0, kFilterAudioOut, 2, 0},
};
constexpr IoParamRow kLpFilterParams[] = {
    {LpFilter::kCutoff, "Cutoff", IoParamRow::kFloat, kFilterParamFlags, 0, 0, 128, 60},
    {LpFilter::kResonance, "Resonance", IoParamRow::kFloat, kFilterParamFlags, 0, 0, 1, 0},
    {kFilterAudioIn, "Audio Src Port", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {LpFilter::kLevelInPort, "SR Level In", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {kFilterAudioOut, "Audio Out", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
};

constexpr IoPortRow kMultiFilterPorts[] = {
    {"Audio In", false, Port::kTypeAudio, Port::kDirInput, 0, kFilterAudioIn, 2, 0},
    {"Cutoff Adjust", false, Port::kTypeCv, Port::kDirInput, 0, MultiFilter::kAdjustPort, 1, 0},
    {"Audio Out", false, Port::kTypeAudio, Port::kDirOutput, 0, kFilterAudioOut, 2, 0},
};
constexpr IoParamRow kMultiFilterParams[] = {
    {MultiFilter::kCutoff, "Cutoff", IoParamRow::kFloat, kFilterParamFlags, 0, 0, 120, 60},
    {MultiFilter::kResonance, "Resonance", IoParamRow::kFloat, kFilterParamFlags, 0, 0, 1, 0},
    {MultiFilter::kMode, "Mode", IoParamRow::kInt, kFilterParamFlags, 0, 1, 3, 1},
    {MultiFilter::kAdjustAmount, "Cutoff Adjust Amt", IoParamRow::kFloat, kFilterParamFlags, 0, 0, 60, 0},
    {kFilterAudioIn, "Audio Src Port", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {MultiFilter::kAdjustPort, "Cutoff Adjust", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {kFilterAudioOut, "Audio Out", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
};

constexpr IoPortRow kCvAmpPorts[] = {
    {"Audio In", false, Port::kTypeAudio, Port::kDirInput, 0, kFilterAudioIn, 2, 0},
    {"CV Level In", false, Port::kTypeCv, Port::kDirInput, 0, CvAmp::kCvInPort, 1, 0},
    {"Audio Out", false, Port::kTypeAudio, Port::kDirOutput, 0, kFilterAudioOut, 2, 0},
};
constexpr IoParamRow kCvAmpParams[] = {
    {CvAmp::kAmount, "Amount", IoParamRow::kFloat, kFilterParamFlags, 0, 0, 1, 1},
    {CvAmp::kBaseVolume, "BaseVolume", IoParamRow::kFloat, kFilterParamFlags, 0, 0, 120, 100},
    {kFilterAudioIn, "Audio In", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {CvAmp::kCvInPort, "CV In", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {kFilterAudioOut, "Audio Out", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
};

// The input has an id of its own here, so chain links have to go through chainInParam instead of
// assuming kAudioInPort.
constexpr IoPortRow kPanVolPorts[] = {
    {"Audio In", false, Port::kTypeAudio, Port::kDirInput, 0, PanVol::kPanInPort, 2, 0},
    {"Audio Out", false, Port::kTypeAudio, Port::kDirOutput, 0, kFilterAudioOut, 2, 0},
};
constexpr IoParamRow kPanVolParams[] = {
    {PanVol::kVolume, "Volume", IoParamRow::kFloat, kFilterParamFlags, 0, 0, 110, 100},
    {PanVol::kPan, "Pan", IoParamRow::kFloat, kFilterParamFlags, 0, -1, 1, 0},
    {PanVol::kMute, "Mute", IoParamRow::kInt, kFilterParamFlags, 0, 0, 1, 0},
    {PanVol::kPanInPort, "Audio In", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {kFilterAudioOut, "Audio Out", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
};

constexpr IoPortRow kEnvFollowerPorts[] = {
    {"Audio In", false, Port::kTypeAudio, Port::kDirInput, 0, kFilterAudioIn, 2, 0},
    {"CV Out", false, Port::kTypeCv, Port::kDirOutput, 0, EnvFollower::kCvOutPort, 1, 0},
};
// A time of 0 is within range for both parameters; EnvFollower::pushParam replaces it with
// kShortestTime before it reaches the node.
constexpr IoParamRow kEnvFollowerParams[] = {
    {EnvFollower::kAttack, "Attack", IoParamRow::kFloat, kFilterParamFlags, 0, 0, 100, 10},
    {EnvFollower::kRelease, "Release", IoParamRow::kFloat, kFilterParamFlags, 0, 0, 300, 10},
    {kFilterAudioIn, "Audio Src Port", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {EnvFollower::kCvOutPort, "CV Dest Port", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
};

constexpr IoPortRow kAudioEnvelopePorts[] = {
    {"CV Trig", false, Port::kTypeCv, Port::kDirInput, 0, AudioEnvelope::kTrigPort, 1, 0},
    {"AR Env Out", false, Port::kTypeAudio, Port::kDirOutput, 0, kFilterAudioOut, 2, 0},
};
// The time rows are in the decibel-like scale that pushParam converts to seconds: -35 is about
// 0.018 s, -20 is 0.1 s and 10 is about 3.16 s. Sustain is a plain level from 0 to 1.
constexpr IoParamRow kAudioEnvelopeParams[] = {
    {AudioEnvelope::kAttack, "Attack", IoParamRow::kFloat, kFilterParamFlags, 0, -35, 10, -35},
    {AudioEnvelope::kHold, "Hold Time", IoParamRow::kFloat, kFilterParamFlags, 0, -35, 10, -20},
    {AudioEnvelope::kDecay, "Decay", IoParamRow::kFloat, kFilterParamFlags, 0, -35, 10, -20},
    {AudioEnvelope::kSustain, "Sustain", IoParamRow::kFloat, kFilterParamFlags, 0, 0, 1, 1},
    {AudioEnvelope::kRelease, "Release", IoParamRow::kFloat, kFilterParamFlags, 0, -35, 10, -20},
    {AudioEnvelope::kReleaseCurve, "Release Curve", IoParamRow::kFloat, 4, 0, 0, 1, 1},
    {AudioEnvelope::kTrigPort, "CV Trig In", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {kFilterAudioOut, "AR Env Out", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
};

// The row counts are deduced from the arrays themselves, so adding or removing a table row needs
// no count changed elsewhere.
template <size_t N, size_t P>
ostrel_model::ModuleMeta* filterMeta(ostrel_base::MemoryManager* mm, const IoModuleNames& names,
                                     const IoPortRow (&ports)[N], const IoParamRow (&params)[P])
{
    return buildIoModuleMeta(mm, names, ports, N, params, P);
}

// Takes a reference for a member that outlives the call, and passes null through so a failed
// creation can be tested later. Each reference taken this way must be given back in the type's
// releaseNodes, or replaced through releaseAndClear as the scratch buffers are.
template <class T>
T* filterHeld(T* node)
{
    if (node)
        node->retain();
    return node;
}

// The channels a ladder filter writes: all it keeps state for when input and output agree,
// else one.
uint32_t filterWrittenChannels(uint32_t in, uint32_t out, uint32_t maxChannels)
{
    // Two channels in and two out give 2, limited by maxChannels. One in and two out disagree, so
    // the answer is 1; with no input channels it is 0, and the caller then silences the whole
    // output.
    return in == out ? std::min(out, maxChannels) : std::min({1u, in, out});
}

} // namespace

// --- LpFilter ---

ostrel_model::ModuleMeta* LpFilter::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return filterMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kLpFilterPorts, kLpFilterParams);
}

// Runs from releaseGraph, both at teardown and before each rebuild. A null filter is the state
// that makes pushParam do nothing and render fall back to copying its input.
void LpFilter::releaseNodes()
{
    ostrel_base::releaseAndClear(filter);
    ostrel_base::releaseAndClear(audioInput);
    ostrel_base::releaseAndClear(levelInput);
}

// The input nodes come first because the filter node is created with them as its sources. The
// level source is switched to the control rate, as its buffer holds control frames and not audio
// frames.
void LpFilter::buildGraph(EngineContext*)
{
    audioInput = filterHeld(ostrel_node::InputNode::create(MM(), graph));
    levelInput = filterHeld(ostrel_node::InputNode::create(MM(), graph));
    if (levelInput)
        levelInput->setRenderRate(ostrel_node::Node::kControlRate);
    filter = filterHeld(ostrel_node::LpFilterNode::create(MM(), graph, audioInput, levelInput));
}

void LpFilter::pushAll()
{
    pushParam(kCutoff);
    pushParam(kResonance);
}

// Called once per value by pushAll and singly after a change, so both paths share one mapping.
// Other ids fall through without effect: bypass, for instance, needs no push because
// openAudioCycle reads it on every cycle.
void LpFilter::pushParam(uint32_t paramId)
{
    if (!filter)
        return;
    if (paramId == kCutoff)
        filter->setCutoff(storedFloat(kOffCutoff));
    else if (paramId == kResonance)
        filter->setResonance(storedFloat(kOffResonance));
}

void LpFilter::render(RenderContext* context)
{
    AudioCycle io;
    if (!openAudioCycle(context, filter, &io))
        return;
    MediaBuffer* in = io.in;
    MediaBuffer* out = io.out;
    const uint32_t frames = io.frames;
    graph->beginCycle(context);
    // The buffers belong to this cycle only. They are lent to the input nodes for the one render
    // call and withdrawn right after it, so no node is left pointing at a buffer from a past
    // cycle.
    audioInput->setBuffer(in);
    // Unlike the CV inputs of the other types, this buffer goes to the node directly, without a
    // cleaned copy.
    levelInput->setBuffer(portBuffer(context, kLevelPortType, Port::kDirInput));
    filter->render(context, out);
    audioInput->setBuffer(nullptr);
    levelInput->setBuffer(nullptr);
    // The filter writes straight into the output, but perhaps not into all of it. With one channel
    // in and two out, written is 1 and channel 1 is zeroed here; without that it would keep old
    // samples.
    const uint32_t written =
        filterWrittenChannels(channelCountOf(in), channelCountOf(out), ostrel_node::LpFilterNode::kMaxChannels);
    silenceChannels(out, written, frames);
}

// --- MultiFilter ---

ostrel_model::ModuleMeta* MultiFilter::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return filterMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kMultiFilterPorts,
                      kMultiFilterParams);
}

void MultiFilter::releaseNodes()
{
    ostrel_base::releaseAndClear(filter);
    ostrel_base::releaseAndClear(audioInput);
    ostrel_base::releaseAndClear(adjustInput);
    ostrel_base::releaseAndClear(adjustScratch);
    // Forgetting the last mismatch lets the same pair of counts be logged again after a rebuild.
    mismatchIn = mismatchOut = 0;
}

void MultiFilter::buildGraph(EngineContext* context)
{
    audioInput = filterHeld(ostrel_node::InputNode::create(MM(), graph));
    adjustInput = filterHeld(ostrel_node::InputNode::create(MM(), graph));
    if (adjustInput)
        adjustInput->setRenderRate(ostrel_node::Node::kControlRate);
    filter = filterHeld(ostrel_node::MultiFilterNode::create(MM(), graph, audioInput, adjustInput, nullptr, nullptr));
    makeControlScratch(adjustScratch, context);
}

// The scratch length comes from the context's control buffer size, so a size change needs a new
// buffer. Set-up does not pass through here; buildGraph makes the first one itself.
void MultiFilter::reinitializeOwnBuffers(EngineContext* context) { makeControlScratch(adjustScratch, context); }

void MultiFilter::pushAll()
{
    for (uint32_t id : {kCutoff, kAdjustAmount, kResonance, kMode})
        pushParam(id);
}

void MultiFilter::pushParam(uint32_t paramId)
{
    if (!filter)
        return;
    switch (paramId) {
    case kCutoff:
        filter->setCutoff(storedFloat(kOffCutoff));
        break;
    case kResonance:
        filter->setResonance(storedFloat(kOffResonance));
        break;
    case kMode:
        // storedInt clamps before the cast to unsigned. With the table's range of 1 to 3, a stored
        // -1 arrives as 1 and not as a huge unsigned number.
        filter->setMode(uint32_t(storedInt(kOffMode)));
        break;
    case kAdjustAmount:
        filter->setEnvAmount(storedFloat(kOffAdjustAmount));
        break;
    default:
        break;
    }
}

void MultiFilter::render(RenderContext* context)
{
    AudioCycle io;
    // The scratch is part of being ready: without it cleanControl returns null and the filter
    // would have no control buffer to read.
    if (!openAudioCycle(context, filter && adjustScratch, &io))
        return;
    MediaBuffer* in = io.in;
    MediaBuffer* out = io.out;
    const uint32_t frames = io.frames;
    const uint32_t inChannels = channelCountOf(in);
    const uint32_t outChannels = channelCountOf(out);
    if (inChannels != outChannels) {
        // Once per change of the counts: every cycle would fill the log.
        if (inChannels != mismatchIn || outChannels != mismatchOut)
            log("ch!\n");
        mismatchIn = inChannels;
        mismatchOut = outChannels;
    } else {
        // Equal counts reset the memory, so a mismatch that returns later is logged again: 1 and 2
        // channels log once while they last, then once more after a matching cycle. 0 and 0 can
        // mean "none" because equal counts never enter the mismatch branch.
        mismatchIn = mismatchOut = 0;
    }
    graph->beginCycle(context);
    audioInput->setBuffer(in);
    MediaBuffer* adjust = portBuffer(context, Port::kTypeCv, Port::kDirInput);
    // The length is counted in control frames, not in io.frames. With nothing connected the node
    // still gets a buffer, filled with zeros for this cycle.
    adjustInput->setBuffer(cleanControl(adjust, adjustScratch, context->getNumCtlFrames()));
    filter->render(context, out);
    audioInput->setBuffer(nullptr);
    adjustInput->setBuffer(nullptr);
    // Channels past the eighth pass unfiltered inside the node; on a mismatch only the first
    // is written.
    silenceChannels(out, inChannels == outChannels ? outChannels : std::min({1u, inChannels, outChannels}), frames);
}

// --- CvAmp ---

ostrel_model::ModuleMeta* CvAmp::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return filterMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kCvAmpPorts, kCvAmpParams);
}

void CvAmp::releaseNodes()
{
    ostrel_base::releaseAndClear(vca);
    ostrel_base::releaseAndClear(audioInput);
    ostrel_base::releaseAndClear(cvInput);
    ostrel_base::releaseAndClear(cvScratch);
}

void CvAmp::buildGraph(EngineContext* context)
{
    audioInput = filterHeld(ostrel_node::InputNode::create(MM(), graph));
    cvInput = filterHeld(ostrel_node::InputNode::create(MM(), graph));
    if (cvInput)
        cvInput->setRenderRate(ostrel_node::Node::kControlRate);
    vca = filterHeld(ostrel_node::VcaNode::create(MM(), graph, audioInput, cvInput));
    // Render needs this as well as the vca node; if either is missing, the input is copied to the
    // output instead.
    makeControlScratch(cvScratch, context);
}

void CvAmp::reinitializeOwnBuffers(EngineContext* context) { makeControlScratch(cvScratch, context); }

void CvAmp::pushAll()
{
    pushParam(kBaseVolume);
    pushParam(kAmount);
}

// The setters differ in kind: one scales the influence of the CV input, the other sets the volume.
// Both read through storedFloat, so the node receives values already limited to the definition's
// range.
void CvAmp::pushParam(uint32_t paramId)
{
    if (!vca)
        return;
    if (paramId == kAmount)
        vca->setCvAmount(storedFloat(kOffAmount));
    else if (paramId == kBaseVolume)
        vca->setVolume(storedFloat(kOffBaseVolume));
}

void CvAmp::render(RenderContext* context)
{
    AudioCycle io;
    if (!openAudioCycle(context, vca && cvScratch, &io))
        return;
    MediaBuffer* in = io.in;
    MediaBuffer* out = io.out;
    const uint32_t frames = io.frames;
    graph->beginCycle(context);
    audioInput->setBuffer(in);
    MediaBuffer* level = portBuffer(context, Port::kTypeCv, Port::kDirInput);
    cvInput->setBuffer(cleanControl(level, cvScratch, context->getNumCtlFrames()));
    vca->render(context, out);
    audioInput->setBuffer(nullptr);
    cvInput->setBuffer(nullptr);
    // Here unequal counts do not reduce the result to one channel as they do in the ladder
    // filters: 2 in and 4 out start the silence at channel 2, or at kMaxChannels if that is lower.
    silenceChannels(out, std::min({channelCountOf(in), channelCountOf(out), kMaxChannels}), frames);
}

// --- PanVol ---

ostrel_model::ModuleMeta* PanVol::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return filterMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kPanVolPorts, kPanVolParams);
}

void PanVol::releaseNodes()
{
    ostrel_base::releaseAndClear(pan);
    ostrel_base::releaseAndClear(input);
    inputChangedFlag = false;
}

void PanVol::buildGraph(EngineContext* context)
{
    log("PanVol.createNodeGraph\n");
    input = filterHeld(ostrel_node::InputNode::create(MM(), graph));
    MediaBufferAudio* own = context ? MediaBufferAudio::createForEngineContext(MM(), context, 2) : nullptr;
    pan = filterHeld(ostrel_node::PanVolNode::create(MM(), graph, input, own));
    if (!pan)
        return;
    // Mono is only the starting state. The real channel count is not known until a cycle brings an
    // input buffer, so the flag set below makes the first render decide.
    pan->setStereoInput(0);
    pan->setReplaceOutput(ostrel_node::Node::kOutputReplace);
    // Whatever is connected already is looked at by the first render.
    inputChangedFlag = true;
}

void PanVol::portWasConnected(Port* ownPort, Port* otherPort)
{
    StandardModule::portWasConnected(ownPort, otherPort);
    log("PanVol.portWasConnected\n");
    // Only a new audio source can change the input's channel count, so connections on the output
    // or on other port types leave the flag alone.
    if (!ownPort || !ownPort->isInput() || ownPort->getPortKey().type != Port::kTypeAudio)
        return;
    ostrel_model::PortMeta* meta = ownPort->getPortMeta();
    log("audio port: %d\n", meta ? int(meta->getPortId()) : -1);
    // Nothing is set on the node here; render does that once it has the buffer whose channels can
    // be counted.
    inputChangedFlag = true;
}

void PanVol::pushAll()
{
    for (uint32_t id : {kVolume, kPan, kMute})
        pushParam(id);
}

void PanVol::pushParam(uint32_t paramId)
{
    if (!pan)
        return;
    if (paramId == kPan)
        pan->setPan(storedFloat(kOffPan));
    else if (paramId == kMute)
        pan->setMute(uint32_t(storedInt(kOffMute)));
    else if (paramId == kVolume)
        pan->setVolume(storedFloat(kOffVolume));
}

void PanVol::render(RenderContext* context)
{
    if (!context)
        return;
    MediaBuffer* out = portBuffer(context, Port::kTypeAudio, Port::kDirOutput);
    if (!out)
        return;
    const uint32_t frames = context->getNumFrames();
    MediaBuffer* in = portBuffer(context, Port::kTypeAudio, Port::kDirInput);
    // Bypass, a missing node and a missing input all end in silence here, not in a copy of the
    // input as with openAudioCycle. Clearing the output before those checks covers every one of
    // them.
    silenceChannels(out, 0, frames);
    if (bypassed() || !pan || !in)
        return;
    graph->beginCycle(context);
    // One input channel selects mono, any other count stereo. The choice then stands until another
    // connection or a new graph raises the flag.
    if (inputChangedFlag)
        pan->setStereoInput(channelCountOf(in) != 1 ? 1 : 0);
    input->setBuffer(in);
    pan->render(context, out);
    input->setBuffer(nullptr);
    // Cleared only after a cycle that really rendered. A source connected during bypass keeps the
    // flag raised until the effect runs again.
    inputChangedFlag = false;
}

// --- EnvFollower ---

ostrel_model::ModuleMeta* EnvFollower::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return filterMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kEnvFollowerPorts,
                      kEnvFollowerParams);
}

void EnvFollower::releaseNodes()
{
    // This type remembers node ids instead of retained pointers and asks the graph for the node at
    // each use, so the silence buffer is the one reference to give back.
    inputIds[0] = inputIds[1] = followerId = outputId = 0;
    ostrel_base::releaseAndClear(silence);
}

// Each of two channels runs from an audio input node through an audio-to-control converter into a
// mixer, whose result feeds the follower and then the output node. Any step that fails ends the
// build early; followerId and outputId are stored only when the whole chain exists, so a partial
// chain is never recorded as usable.
void EnvFollower::buildGraph(EngineContext* context)
{
    ostrel_base::MemoryManager* mm = MM();
    ostrel_node::Node* levels[2] = {nullptr, nullptr};
    for (uint32_t c = 0; c < 2; ++c) {
        auto* input = ostrel_node::AudioInputNode::create(mm, graph, c);
        levels[c] = input ? ostrel_node::AudioToCvNode::create(mm, graph, input) : nullptr;
        if (!levels[c])
            return;
        inputIds[c] = input->getId();
    }
    auto* sum = ostrel_node::MixerNode::create(mm, graph, ostrel_node::Node::kControlRate, 1, levels[0], levels[1]);
    auto* follower = sum ? ostrel_node::EnvFollowerNode::create(mm, graph, sum, kShortestTime, 0.04f) : nullptr;
    ostrel_node::OutputNode* output =
        follower && context ? graph->creatOutputNode(follower, MediaBuffer::kMediaCv, 0, 4,
                                                     std::max<uint32_t>(context->getCtlBufferSize(), 1))
                            : nullptr;
    if (!output)
        return;
    followerId = follower->getId();
    outputId = output->getId();
    // EffectModule calls reinitializeOwnBuffers at buffer-size changes but not during set-up, so
    // the first silence buffer has to be requested here.
    reinitializeOwnBuffers(context);
}

void EnvFollower::reinitializeOwnBuffers(EngineContext* context)
{
    ostrel_base::releaseAndClear(silence);
    if (context)
        silence = filterHeld<MediaBuffer>(MediaBufferAudio::createForEngineContext(MM(), context, 2));
}

void EnvFollower::pushAll()
{
    pushParam(kAttack);
    pushParam(kRelease);
}

void EnvFollower::pushParam(uint32_t paramId)
{
    auto* follower = graph ? ostrel_node::EnvFollowerNode::cast(graph->getNode(followerId)) : nullptr;
    if (!follower)
        return;
    auto time = [this](int32_t offset) {
        // A stored 10 is passed on as 10, while 0 becomes kShortestTime, so the follower is never
        // given a time of zero or less.
        const float ms = storedFloat(offset);
        return ms > 0.0f ? ms : kShortestTime;
    };
    if (paramId == kAttack)
        follower->setAttack(time(kOffAttack));
    else if (paramId == kRelease)
        follower->setRelease(time(kOffRelease));
}

void EnvFollower::render(RenderContext* context)
{
    if (!context)
        return;
    MediaBuffer* out = portBuffer(context, Port::kTypeCv, Port::kDirOutput);
    uint32_t room = 0;
    float* to = ostrel_node::channelSamples(out, 0, &room);
    if (!to)
        return;
    const uint32_t frames = std::min(context->getNumCtlFrames(), room);
    MediaBuffer* in = portBuffer(context, Port::kTypeAudio, Port::kDirInput);
    ostrel_node::Node* output = graph ? graph->getNode(outputId) : nullptr;
    // The output has already been found, so each of these cases can still write zeros. Returning
    // without that would leave the previous cycle's control values for whatever reads the port.
    if (bypassed() || !output || !in || !silence) {
        std::memset(to, 0, sizeof(float) * frames);
        return;
    }
    graph->beginCycle(context);
    graph->setBufferForInputNode(inputIds[0], in);
    // The graph has two fixed inputs. A mono source feeds the first, and the second gets the
    // silence buffer, so it does not read a channel that the source lacks.
    graph->setBufferForInputNode(inputIds[1], channelCountOf(in) > 1 ? in : silence);
    graph->render(context);
    // Takes the cycle's buffers back from the input nodes, looking each node up by id because no
    // pointers are kept.
    for (uint32_t id : inputIds)
        if (ostrel_node::Node* n = graph->getNode(id))
            n->setBuffer(nullptr);
    uint32_t have = 0;
    const float* from = ostrel_node::channelSamples(output->getBuffer(), 0, &have);
    // The output node renders into its own buffer, so the result is copied to the port. If that
    // buffer has 60 of 64 frames, 60 are copied and the last 4 zeroed.
    const uint32_t copied = from ? std::min(frames, have) : 0;
    if (copied)
        std::memcpy(to, from, sizeof(float) * copied);
    std::memset(to + copied, 0, sizeof(float) * (frames - copied));
}

// --- AudioEnvelope ---

ostrel_model::ModuleMeta* AudioEnvelope::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return filterMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kAudioEnvelopePorts,
                      kAudioEnvelopeParams);
}

void AudioEnvelope::releaseNodes()
{
    // The node's release time hides Object's release.
    if (ostrel_base::Object* held = envelope) {
        // The member is cleared before the reference is dropped, so it does not point at a node
        // that this release may have destroyed.
        envelope = nullptr;
        held->release();
    }
    ostrel_base::releaseAndClear(trigger);
    ostrel_base::releaseAndClear(trigScratch);
}

void AudioEnvelope::buildGraph(EngineContext* context)
{
    // The converter and the envelope both need buffers made for a context. Without one no envelope
    // is made, and render then puts out silence.
    if (!context)
        return;
    ostrel_base::MemoryManager* mm = MM();
    trigger = filterHeld(ostrel_node::InputNode::create(mm, graph));
    if (!trigger)
        return;
    trigger->setRenderRate(ostrel_node::Node::kControlRate);
    // The gate arrives at control rate while the envelope runs at audio rate, so the trigger
    // passes through this converter first. It is linked by setGateNode and needs no member, since
    // render only touches the two ends of the chain.
    auto* converter = ostrel_node::CvToAudioNode::create(mm, graph, trigger,
                                                         MediaBufferAudio::createForEngineContext(mm, context, 1));
    envelope = filterHeld(ostrel_node::EnvelopeNode::create(mm, graph,
                                                            MediaBufferAudio::createForEngineContext(mm, context, 1),
                                                            ostrel_node::Node::kAudioRate));
    if (envelope)
        envelope->setGateNode(converter);
    makeControlScratch(trigScratch, context);
}

void AudioEnvelope::reinitializeOwnBuffers(EngineContext* context) { makeControlScratch(trigScratch, context); }

void AudioEnvelope::pushAll()
{
    for (uint32_t id : {kAttack, kHold, kDecay, kSustain, kRelease})
        pushParam(id);
}

void AudioEnvelope::pushParam(uint32_t paramId)
{
    if (!envelope)
        return;
    // Stage times are decibel-like: t stands for 10^(t / 20) seconds.
    auto seconds = [this](int32_t offset) { return ostrel_node::dbToGain(storedFloat(offset)); };
    switch (paramId) {
    case kAttack:
        envelope->setAttack(seconds(kOffAttack));
        break;
    case kHold:
        envelope->setHold(seconds(kOffHold));
        break;
    case kDecay:
        envelope->setDecay(seconds(kOffDecay));
        break;
    case kSustain:
        // A level, not a time, so it skips the conversion to seconds.
        envelope->setSustain(storedFloat(kOffSustain));
        break;
    case kRelease:
        envelope->setRelease(seconds(kOffRelease));
        break;
    default:
        break;
    }
}

void AudioEnvelope::render(RenderContext* context)
{
    if (!context)
        return;
    MediaBuffer* out = portBuffer(context, Port::kTypeAudio, Port::kDirOutput);
    if (!out)
        return;
    const uint32_t frames = context->getNumFrames();
    // This type has no audio input to pass through, so bypass or an incomplete graph means silence
    // on every output channel.
    if (bypassed() || !envelope || !trigScratch) {
        silenceChannels(out, 0, frames);
        return;
    }
    graph->beginCycle(context);
    MediaBuffer* gate = portBuffer(context, Port::kTypeCv, Port::kDirInput);
    trigger->setBuffer(cleanControl(gate, trigScratch, context->getNumCtlFrames()));
    // No output buffer is handed in; the curve is read from the buffer that render returns. The
    // trigger can be withdrawn before that because the curve is already computed.
    MediaBuffer* curve = envelope->render(context, nullptr);
    trigger->setBuffer(nullptr);
    // The one-channel curve on every channel of the output.
    uint32_t have = 0;
    const float* from = ostrel_node::channelSamples(curve, 0, &have);
    const uint32_t channels = channelCountOf(out);
    for (uint32_t c = 0; c < channels; ++c) {
        uint32_t room = 0;
        float* to = ostrel_node::channelSamples(out, c, &room);
        if (!to)
            continue;
        // Both lengths are limited: n by the room in the output channel, copied by what the curve
        // holds. Without curve samples copied is 0 and the whole stretch is zeroed.
        const uint32_t n = std::min(frames, room);
        const uint32_t copied = from ? std::min(n, have) : 0;
        if (copied)
            std::memcpy(to, from, sizeof(float) * copied);
        std::memset(to + copied, 0, sizeof(float) * (n - copied));
    }
}

} // namespace ostrel_module
