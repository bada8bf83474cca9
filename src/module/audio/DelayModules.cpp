/*
 * Builds the delay effects from audio nodes, feeds them their stored parameters and renders them
 * one cycle at a time. Building a graph comes first, then the parameters are pushed into its
 * nodes, then each render binds the port buffers, runs the nodes and lets the port buffers go
 * again. The two tempo delays turn a count of base units into samples in one shared recalculation,
 * which also keeps the length inside the line. Their shared state is the last known tempo and a
 * flag telling whether a render has run; both return to their starting values when the nodes are
 * released. The older per-channel delays keep node ids instead of pointers and look the nodes up
 * in the graph.
 */
#include "module/audio/DelayModules.h"

#include "base/Integer.h"
#include "base/Log.h"
#include "model/device/AudioBufferList.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "module/midi/IoModuleMeta.h"
#include "node/AudioDelayNode.h"
#include "node/BufferNode.h"
#include "node/CrossfadeNode.h"
#include "node/FanoutNode.h"
#include "node/FeedbackNodes.h"
#include "node/MixerNode.h"
#include "node/NodeGraph.h"
#include "node/PanVolNode.h"
#include "node/SimpleDelayNode.h"
#include "node/VarDelayNode.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ostrel_module {

using ostrel_model::EngineContext;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::Port;
using ostrel_model::RenderContext;
using ostrel_node::AudioDelayNode;
using ostrel_node::Node;

namespace {

constexpr uint32_t kDelayParamFlags = 12;

constexpr IoPortRow kDelayPorts[] = {
    {"Audio In", false, Port::kTypeAudio, Port::kDirInput, 0, EffectModule::kAudioInPort, 2, 0},
    {"Audio Out", false, Port::kTypeAudio, Port::kDirOutput, 0, EffectModule::kAudioOutPort, 2, 0},
};

#define DELAY_PORT_REFS                                                                                        \
    {EffectModule::kAudioInPort, "Audio Src Port", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},                   \
        {EffectModule::kAudioOutPort, "Audio Out", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0}

// The row order has to match TempoDelayBase::Offset, with Feedback at 1 and Slew at 5. Moving a
// row would make storedFloat and storedInt read another parameter's value.
#define TEMPO_DELAY_PARAMS(feedback)                                                                           \
    {TempoDelayBase::kFeedback, "Feedback", IoParamRow::kFloat, kDelayParamFlags, 0, 0, 100, feedback},      \
        {TempoDelayBase::kWetDryMix, "WetDryMix", IoParamRow::kFloat, kDelayParamFlags, 0, 0, 100, 50},       \
        {TempoDelayBase::kDelayLength, "Delay Length", IoParamRow::kInt, kDelayParamFlags, 0, 1, 9999, 3},    \
        {TempoDelayBase::kBaseUnit, "BaseUnit", IoParamRow::kInt, kDelayParamFlags, 0, 0, 20, 8},             \
        {TempoDelayBase::kSlew, "Slew", IoParamRow::kFloat, kDelayParamFlags, 0, 0, 10, 5}, DELAY_PORT_REFS

// The two lists differ only in the last value of the Feedback row, 25 here and 50 for PingPong.
constexpr IoParamRow kAudioDelayParams[] = {TEMPO_DELAY_PARAMS(25)};
constexpr IoParamRow kPingPongParams[] = {TEMPO_DELAY_PARAMS(50)};
// This order is tied to VarDelay::Offset in the same way: length 1, feedback 2, mix 3.
constexpr IoParamRow kVarDelayParams[] = {
    {VarDelay::kLengthInMs, "LengthInMs", IoParamRow::kFloat, kDelayParamFlags, 0, 0, 1000, 200},
    {VarDelay::kFeedback, "Feedback", IoParamRow::kFloat, kDelayParamFlags, 0, 0, 100, 25},
    {VarDelay::kWetDryMix, "WetDryMix", IoParamRow::kFloat, kDelayParamFlags, 0, 0, 100, 50},
    DELAY_PORT_REFS,
};
constexpr IoParamRow kSimpleDelayParams[] = {DELAY_PORT_REFS};

#undef TEMPO_DELAY_PARAMS
#undef DELAY_PORT_REFS

// Beats of units 0 to 18; 15 is the single-precision 4/3 the unit has always had.
constexpr double kDelayUnitBeats[] = {1.0 / 64, 1.0 / 48, 1.0 / 32, 1.0 / 16, 1.0 / 8, 1.0 / 7, 1.0 / 6,
                                      1.0 / 5,  1.0 / 4,  1.0 / 3,  3.0 / 8,  1.0 / 2, 2.0 / 3, 3.0 / 4,
                                      1.0,      double(4.0f / 3.0f), 3.0 / 2, 2.0, 4.0};

// The row count P is deduced from the array, so it cannot fall out of step with the table when a
// row is added.
template <size_t P>
ostrel_model::ModuleMeta* delayMeta(ostrel_base::MemoryManager* mm, const IoModuleNames& names,
                                    const IoParamRow (&params)[P])
{
    return buildIoModuleMeta(mm, names, kDelayPorts, std::size(kDelayPorts), params, P);
}

// A retained node, or null.
template <class T>
T* delayHeld(T* node)
{
    // This retain is the reference that releaseAndClear gives back in releaseNodes. Null passes
    // through, so buildGraph can create first and test afterwards.
    if (node)
        node->retain();
    return node;
}

// The channels a delay line of `node`'s kind leaves unwritten: from the smaller of the input's
// and the line's channel count on.
uint32_t delayWrittenChannels(MediaBuffer* in, MediaBuffer* out, uint32_t lineChannels)
{
    // A mono input into a stereo output over a two-channel line gives min(1, 2, 2) = 1, so the
    // caller silences the output from channel 1 on.
    return std::min({ostrel_node::channelCountOf(in), ostrel_node::channelCountOf(out), lineChannels});
}

} // namespace

// A result of 0 means that no length can be worked out; recalcDelayLength then finds that no unit
// fits and sets a delay of 0 samples.
double delayUnitSamples(int32_t baseUnit, double rate, double tempo)
{
    // The negated comparison turns away NaN along with zero and negative rates; infinity needs the
    // second test.
    if (!(rate > 0.0) || !std::isfinite(rate))
        return 0.0;
    // The clamp keeps the table index valid: the table has 19 entries, for units 0 to 18, and
    // units 19 and 20 return before it is read.
    const int32_t unit = std::clamp(baseUnit, 0, 20);
    if (unit == 19)
        return rate * 0.0001;
    if (unit == 20)
        return rate * 0.001;
    // Tested only after the two time units have returned, so those work without any tempo.
    if (!(tempo > 0.0) || !std::isfinite(tempo))
        return 0.0;
    // At 48000 Hz and 120 beats per minute a beat is 48000 * 60 / 120 = 24000 samples, so unit 8,
    // a quarter of a beat, gives 6000.
    return rate * 60.0 / tempo * kDelayUnitBeats[unit];
}

// --- TempoDelayBase ---

void TempoDelayBase::releaseNodes()
{
    // Puts the shared state back to that of a module not yet rendered: with tempo 0 a length is
    // measured at the provisional tempo, and with primed false the next render resets the lines.
    maxDelayUnits = 0;
    tempo = 0.0;
    recalculating = false;
    primed = false;
}

ostrel_base::Object* TempoDelayBase::getProperty(uint32_t propertyId, Object* args)
{
    // The cap keeps the conversion to a signed integer from turning a large count negative.
    if (propertyId == kPropMaxDelayUnits)
        return ostrel_base::Integer::create(MM(), int32_t(std::min<uint32_t>(maxDelayUnits, INT32_MAX)));
    return StandardModule::getProperty(propertyId, args);
}

void TempoDelayBase::takeTempo(RenderContext* context)
{
    // A null context counts as tempo 0 and so changes nothing. The test below keeps out zero,
    // negative, NaN and infinite values, so the stored tempo is either 0, for unknown, or a usable
    // number.
    const double t = context ? double(context->getTempo()) : 0.0;
    if (t > 0.0 && std::isfinite(t))
        tempo = t;
}

double TempoDelayBase::provisionalTempo()
{
    // Until a render tells the module its session's tempo, the tempo the engine's context
    // holds now is the best guess; nothing decided from it is stored.
    auto* context = dynamic_cast<RenderContext*>(getEngineContext());
    // The cast gives null when the engine's context is not a RenderContext; that case and an
    // unusable tempo both end in kDefaultTempo.
    const double t = context ? double(context->getTempo()) : 0.0;
    return t > 0.0 && std::isfinite(t) ? t : kDefaultTempo;
}

// Works in this order: samples per unit, whole units that fit the line, publishing that maximum,
// bringing the length down to it, and handing the sample count to the nodes. For example, with a
// line of 240000 samples, 48000 Hz, 120 beats per minute and unit 14 (one beat, 24000 samples), 10
// units fit. A stored length of 16 becomes 10, and the nodes get 239999 samples, one less than the
// line.
void TempoDelayBase::recalcDelayLength()
{
    AudioDelayNode* first = lengthNode(0);
    EngineContext* context = getEngineContext();
    // Rewriting the parameter or publishing the property below may lead back here through
    // pushParam; the flag makes such a nested call return at once.
    if (!first || !context || recalculating)
        return;
    recalculating = true;
    const int32_t unit = storedInt(kOffBaseUnit);
    // Tenths of milliseconds and milliseconds do not depend on the tempo.
    const bool tempoFree = std::clamp(unit, 0, 20) >= 19;
    const bool tempoKnown = tempo > 0.0;
    const double samplesPerUnit =
        delayUnitSamples(unit, context->getAudioSampleRate(), tempoKnown ? tempo : provisionalTempo());
    const uint32_t line = first->getDelayBufferLength();
    uint32_t fits = 0;
    if (samplesPerUnit > 0.0) {
        // As a float, 2147483647 rounds up to 2147483648, so any count too large for int32_t takes
        // the capped branch. Below that the conversion drops the fraction, as only whole units
        // count.
        const float units = float(double(line) / samplesPerUnit);
        fits = units >= 2147483647.0f ? INT32_MAX : uint32_t(units);
    }
    // Publishes only on a change. The field is set before the notification, so a listener that
    // reads the property back gets the new maximum.
    if (fits != maxDelayUnits) {
        maxDelayUnits = fits;
        notifyProperty(kPropMaxDelayUnits, ostrel_base::Integer::create(MM(), int32_t(fits)));
    }
    // A damaged file may hold any length: below one unit counts as one, and beyond the line
    // the stored value itself comes down to what fits (the panel sees it). A length in note
    // values is brought down only against the tempo a render gave: set up and loaded before
    // the first render, a project saved at a faster tempo would otherwise lose its length to
    // a guess. The line is never read beyond its end either way.
    int32_t length = std::max(getIntParamByOffset(kOffDelayLength), 1);
    // When not even one unit fits, the stored length is left alone and the limit on frames does
    // the work. At 60 beats per minute and 48000 Hz, unit 18 takes 192000 samples; on a line of
    // 96000 the delay becomes 95999.
    if (fits >= 1 && uint32_t(length) > fits) {
        if (tempoKnown || tempoFree)
            setIntParam(kDelayLength, int32_t(fits));
        // The local length comes down even when the stored one is kept, so the nodes get a length
        // that fits in both cases.
        length = int32_t(fits);
    }
    // The empty line is tested first below, because line - 1 would wrap round to a huge unsigned
    // number.
    const float samples = float(samplesPerUnit * double(length));
    // Even a unit longer than the whole line never reads beyond it.
    const uint32_t frames = line == 0 ? 0
                            : samples >= float(line - 1) ? line - 1
                            : samples > 0.0f            ? uint32_t(samples)
                                                        : 0;
    // AudioDelay has a node only for index 0; PingPong gives the same length to both of its lines.
    for (uint32_t which = 0; which < 2; ++which)
        if (AudioDelayNode* node = lengthNode(which))
            node->setLenInSamp(frames);
    recalculating = false;
}

// --- AudioDelay ---

ostrel_model::ModuleMeta* AudioDelay::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return delayMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kAudioDelayParams);
}

void AudioDelay::releaseNodes()
{
    ostrel_base::releaseAndClear(delayNode);
    ostrel_base::releaseAndClear(inputNode);
    TempoDelayBase::releaseNodes();
}

void AudioDelay::buildGraph(EngineContext* context)
{
    // The graph is just an input feeding the line. It needs no output node, since render asks the
    // delay node directly to write into the port's buffer.
    inputNode = delayHeld(ostrel_node::InputNode::create(MM(), graph));
    delayNode = delayHeld(AudioDelayNode::create(MM(), graph, inputNode));
    if (!delayNode || !context)
        return;
    if (delayNode->allocDelayBuffer(context, 2, kLineSeconds))
        log("AudioDelay, new delay buffer, msPerSamp: %f numFrames: %d\n", context->getMsPerAudioSample(),
            int(delayNode->getDelayBufferLength()));
}

void AudioDelay::pushAll()
{
    if (!delayNode)
        return;
    // Percentages reach the node as fractions, 25 as 0.25, while the slew is passed on as stored.
    delayNode->setFeedback(storedFloat(kOffFeedback) * 0.01f);
    delayNode->setWetDryMix(storedFloat(kOffWetDryMix) * 0.01f);
    delayNode->setSlew(storedFloat(kOffSlew));
    recalcDelayLength();
}

void AudioDelay::pushParam(uint32_t paramId)
{
    if (!delayNode)
        return;
    switch (paramId) {
    // Both cases need the full recalculation: a new unit changes the samples per unit and with
    // them the maximum and perhaps the stored length.
    case kDelayLength:
    case kBaseUnit:
        recalcDelayLength();
        break;
    case kSlew:
        logAt(ostrel_base::kLogTrace, "update slew: %f\n", double(storedFloat(kOffSlew)));
        delayNode->setSlew(storedFloat(kOffSlew));
        break;
    case kFeedback:
        delayNode->setFeedback(storedFloat(kOffFeedback) * 0.01f);
        break;
    case kWetDryMix:
        delayNode->setWetDryMix(storedFloat(kOffWetDryMix) * 0.01f);
        break;
    default:
        break;
    }
}

void AudioDelay::render(RenderContext* context)
{
    // Bypassed, the line stands still; its echoes resume when the bypass ends.
    AudioCycle io;
    if (!openAudioCycle(context, delayNode != nullptr, &io))
        return;
    MediaBuffer* in = io.in;
    MediaBuffer* out = io.out;
    // Kept so that the length is worked out again only when the tempo moves, not in every cycle.
    const double before = tempo;
    takeTempo(context);
    // If the context has not yet given a usable tempo, the default is stored as the known one, and
    // from then on a length in note values may be rewritten to fit.
    if (tempo == 0.0)
        tempo = kDefaultTempo;
    if (tempo != before || !primed) {
        recalcDelayLength();
        // The reset has to follow the recalculation: the line then starts at the first length
        // instead of gliding to it. Later tempo changes skip the reset, which keeps the echoes and
        // lets the read head glide.
        if (!primed)
            delayNode->resetState();
        primed = true;
    }
    graph->beginCycle(context);
    inputNode->setBuffer(in);
    delayNode->render(context, out);
    // The port's buffer is held only while the line renders.
    inputNode->setBuffer(nullptr);
    silenceChannels(out, delayWrittenChannels(in, out, 2), io.frames);
}

// --- PingPong ---

ostrel_model::ModuleMeta* PingPong::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return delayMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kPingPongParams);
}

void PingPong::releaseNodes()
{
    // buildGraph also calls this when a node could not be made, so some of these pointers may
    // still be null.
    for (Node*& n : inputs)
        ostrel_base::releaseAndClear(n);
    for (AudioDelayNode*& d : delays)
        ostrel_base::releaseAndClear(d);
    ostrel_base::releaseAndClear(dryInput);
    ostrel_base::releaseAndClear(crossfade);
    TempoDelayBase::releaseNodes();
}

void PingPong::buildGraph(EngineContext* context)
{
    // The signal path is a loop: the mono sum and the feedback return are mixed into the first
    // line, whose output goes to the left side and into the second line. The second line's output
    // goes to the right side and back to the feedback return. Left and right are then mixed into
    // the wet signal, which is crossfaded with the dry input.
    if (!context)
        return;
    ostrel_base::MemoryManager* mm = MM();
    ostrel_node::NodeGraph* g = graph;
    // The mono sum is worked out by the module each cycle (both channels halved, or the one
    // channel of a mono input) into a buffer of its own, read by inputs[0]; inputs[1] is the
    // feedback return.
    auto* mono = ostrel_node::InputNode::create(mm, g);
    inputs[0] = delayHeld<Node>(mono);
    auto* feedbackIn = ostrel_node::FeedbackInNode::create(mm, g);
    inputs[1] = delayHeld<Node>(feedbackIn);
    auto* lineInput = ostrel_node::MixerNode::create(mm, g, Node::kAudioRate, 1, mono, feedbackIn);
    delays[0] = delayHeld(AudioDelayNode::create(mm, g, lineInput));
    // The first line has two readers, the left pan and the second line, and the fanout node serves
    // them both.
    auto* fanout = ostrel_node::FanoutNode::create(mm, g, Node::kAudioRate, 1, delays[0]);
    auto* left =
        ostrel_node::PanVolNode::create(mm, g, fanout, MediaBufferAudio::createForEngineContext(mm, context, 2));
    delays[1] = delayHeld(AudioDelayNode::create(mm, g, fanout));
    auto* feedbackOut =
        ostrel_node::FeedbackOutNode::create(mm, g, delays[1], MediaBufferAudio::createForEngineContext(mm, context, 1),
                                             MediaBufferAudio::createForEngineContext(mm, context, 1));
    auto* right =
        ostrel_node::PanVolNode::create(mm, g, feedbackOut, MediaBufferAudio::createForEngineContext(mm, context, 2));
    auto* wet = ostrel_node::MixerNode::create(mm, g, Node::kAudioRate, 2, left, right);
    dryInput = delayHeld(ostrel_node::InputNode::create(mm, g));
    crossfade = delayHeld(ostrel_node::CrossfadeNode::create(mm, g, dryInput, wet));
    // The graph is kept whole or not at all. After a failure crossfade is null, which the push
    // methods and render take as the sign that there is nothing to work with.
    if (!lineInput || !fanout || !left || !right || !feedbackIn || !feedbackOut || !wet || !crossfade || !delays[0] ||
        !delays[1]) {
        releaseNodes();
        return;
    }
    // Closes the loop. The return node had to exist before the first line could read it, while its
    // source depends on the second line, so the two can be joined only now.
    feedbackIn->setOutNode(feedbackOut);
    // Both lines are mono and allocated for the same time, which is why recalcDelayLength can take
    // the first line's length as the bound for both.
    for (AudioDelayNode* d : delays) {
        d->setNumChannels(1);
        d->allocDelayBuffer(context, 1, kLineSeconds);
    }
    // The first line is panned fully to the left and the second fully to the right, so echoes
    // change sides from one to the next.
    for (auto [pan, side] : {std::pair{left, -1.0f}, std::pair{right, 1.0f}}) {
        pan->setStereoInput(0);
        pan->setReplaceOutput(1);
        pan->setPan(side);
    }
    crossfade->setBuffer(MediaBufferAudio::createForEngineContext(mm, context, 2));
    // The mono sum's own buffer.
    mono->setBuffer(MediaBufferAudio::createForEngineContext(mm, context, 1));
}

void PingPong::reinitializeOwnBuffers(EngineContext* context)
{
    // The input node dropped the mono sum's buffer with the others.
    if (inputs[0] && context)
        inputs[0]->setBuffer(MediaBufferAudio::createForEngineContext(MM(), context, 1));
}

void PingPong::pushAll()
{
    if (!crossfade)
        return;
    // Feedback is used as the input gain of both lines, so one trip round the loop applies it
    // twice: a setting of 50 gives 0.5 * 0.5 = 0.25 per round. At 0 nothing enters the lines, and
    // there is no first echo either.
    const float gain = storedFloat(kOffFeedback) * 0.01f;
    const float slew = storedFloat(kOffSlew);
    for (AudioDelayNode* d : delays) {
        d->setInputGain(gain);
        d->setSlew(slew);
    }
    crossfade->setFade(storedFloat(kOffWetDryMix) * 0.01f);
    // The length follows the tempo only here and when a length or unit is set, and only once
    // a render has run: before it the context may still hold another session's tempo.
    if (primed)
        takeTempo(dynamic_cast<RenderContext*>(getEngineContext()));
    recalcDelayLength();
}

void PingPong::pushParam(uint32_t paramId)
{
    if (!crossfade)
        return;
    switch (paramId) {
    case kDelayLength:
    case kBaseUnit:
        // Before the first render the tempo stays 0, and the recalculation uses the provisional
        // one without rewriting a length in note values.
        if (primed)
            takeTempo(dynamic_cast<RenderContext*>(getEngineContext()));
        recalcDelayLength();
        break;
    case kSlew:
        for (AudioDelayNode* d : delays)
            d->setSlew(storedFloat(kOffSlew));
        break;
    case kFeedback:
        // Both lines have to get the same gain, as in pushAll, or the echoes of one side would
        // fade differently from the other's.
        for (AudioDelayNode* d : delays)
            d->setInputGain(storedFloat(kOffFeedback) * 0.01f);
        break;
    case kWetDryMix:
        crossfade->setFade(storedFloat(kOffWetDryMix) * 0.01f);
        break;
    default:
        break;
    }
}

void PingPong::render(RenderContext* context)
{
    MediaBuffer* monoBuffer = inputs[0] ? inputs[0]->getBuffer() : nullptr;
    uint32_t room = 0;
    float* mono = ostrel_node::channelSamples(monoBuffer, 0, &room);
    AudioCycle io;
    // The mono buffer must hold the whole cycle, because the loop below writes a sample for each
    // frame without checking the buffer's size again. The context is tested first, as its frame
    // count is read in the same condition.
    if (!openAudioCycle(context, context && crossfade && mono && room >= context->getNumFrames(), &io))
        return;
    MediaBuffer* in = io.in;
    MediaBuffer* out = io.out;
    const uint32_t frames = io.frames;
    // The length follows the tempo only when a length, unit or preset is set; the first
    // render takes the cycle's tempo once, as the line is still silent.
    if (!primed) {
        takeTempo(context);
        if (tempo == 0.0)
            tempo = kDefaultTempo;
        recalcDelayLength();
        // The reset comes after the length is set, as in AudioDelay, so neither line glides to its
        // first length.
        for (AudioDelayNode* d : delays)
            d->resetState();
        primed = true;
    }
    uint32_t haveL = 0;
    uint32_t haveR = 0;
    const float* l = ostrel_node::channelSamples(in, 0, &haveL);
    const float* r = ostrel_node::channelSamples(in, 1, &haveR);
    // An input channel shorter than the cycle is continued with zeros. With both channels present,
    // samples 0.8 and 0.2 give 0.5; a mono input keeps its full level, so 0.8 stays 0.8.
    for (uint32_t i = 0; i < frames; ++i) {
        const float a = l && i < haveL ? l[i] : 0.0f;
        if (r)
            mono[i] = 0.5f * a + 0.5f * (i < haveR ? r[i] : 0.0f);
        else
            mono[i] = a;
    }
    graph->beginCycle(context);
    // Only the dry input borrows the port's buffer and has to give it back after rendering. The
    // mono buffer is the module's own and stays set between cycles.
    dryInput->setBuffer(in);
    crossfade->render(context, out);
    dryInput->setBuffer(nullptr);
    // The dry side reaches only the channels the input has; the wet side two.
    silenceChannels(out, std::max(std::min(ostrel_node::channelCountOf(in), ostrel_node::channelCountOf(out)),
                                  std::min(2u, ostrel_node::channelCountOf(out))),
                    frames);
}

// --- the per-channel delays ---

void ChannelDelayBase::releaseNodes()
{
    // Id 0 stands for a node that was not built; render tests for it before it touches the graph.
    for (uint32_t c = 0; c < kChannels; ++c)
        inputIds[c] = delayIds[c] = outputIds[c] = 0;
}

void ChannelDelayBase::buildGraph(EngineContext*)
{
    // A channel's ids are stored only once its input, delay and output nodes all exist, and the
    // first failure ends the loop. A nonzero output id for the last channel therefore proves that
    // both channels are complete, and render checks just that one.
    for (uint32_t c = 0; c < kChannels; ++c) {
        auto* input = ostrel_node::AudioInputNode::create(MM(), graph, c);
        Node* delay = input ? makeDelay(input) : nullptr;
        ostrel_node::OutputNode* output =
            delay ? graph->creatOutputNode(delay, MediaBuffer::kMediaAudio, c, 4, 0) : nullptr;
        if (!output)
            return;
        inputIds[c] = input->getId();
        delayIds[c] = delay->getId();
        outputIds[c] = output->getId();
    }
}

void ChannelDelayBase::render(RenderContext* context)
{
    AudioCycle io;
    if (!openAudioCycle(context, graph && outputIds[kChannels - 1] != 0, &io))
        return;
    MediaBuffer* in = io.in;
    MediaBuffer* out = io.out;
    const uint32_t frames = io.frames;
    // A channel the input lacks reads silence: its input node leaves the output channel as it
    // is, so that channel starts silent and the line's echo is added.
    const uint32_t inChannels = ostrel_node::channelCountOf(in);
    // This has to happen before the graph renders: done afterwards, it would wipe out the echo
    // added to a channel the input lacks. A mono input silences from channel 1 on, a stereo input
    // only from channel 2 on.
    silenceChannels(out, std::min(inChannels, kChannels), frames);
    graph->beginCycle(context);
    for (uint32_t c = 0; c < kChannels; ++c) {
        // For a mono input the second input node gets no buffer, while both output nodes are
        // bound, so the second line can still play out its echo.
        if (c < inChannels)
            graph->setBufferForInputNode(inputIds[c], in);
        graph->setBufferForOutputNode(outputIds[c], out);
    }
    graph->render(context);
    // The nodes let go of the port buffers once the cycle is done, so none is held between
    // renders.
    for (uint32_t c = 0; c < kChannels; ++c) {
        if (Node* n = graph->getNode(inputIds[c]))
            n->setBuffer(nullptr);
        if (Node* n = graph->getNode(outputIds[c]))
            n->setBuffer(nullptr);
    }
}

// --- VarDelay ---

ostrel_model::ModuleMeta* VarDelay::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return delayMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kVarDelayParams);
}

Node* VarDelay::makeDelay(Node* source) { return ostrel_node::VarDelayNode::create(MM(), graph, source); }

void VarDelay::pushAll()
{
    // Goes through pushParam, so the scaling of each value is written in one place only.
    for (uint32_t id : {kWetDryMix, kFeedback, kLengthInMs})
        pushParam(id);
}

void VarDelay::pushParam(uint32_t paramId)
{
    for (uint32_t c = 0; c < kChannels; ++c) {
        // The node is looked up by id each time, and a channel without a VarDelayNode is skipped.
        auto* node = ostrel_node::VarDelayNode::cast(graph->getNode(delayIds[c]));
        if (!node)
            continue;
        switch (paramId) {
        case kWetDryMix:
            node->setWetDryMix(storedFloat(kOffWetDryMix) * 0.01f);
            // Both channels get the same value, so one trace line for the first is enough; it
            // shows the value read back from the node.
            if (c == 0)
                logAt(ostrel_base::kLogTrace, "VarDelay.paramWasSet, wetDryMix: %f\n",
                      double(node->getWetDryMix()));
            break;
        case kFeedback:
            node->setFeedback(storedFloat(kOffFeedback) * 0.01f);
            if (c == 0)
                logAt(ostrel_base::kLogTrace, "VarDelay.paramWasSet, feedback: %f\n", double(node->getFeedback()));
            break;
        case kLengthInMs:
            // The length goes to the node in milliseconds, unscaled. No tempo is involved, so
            // nothing has to be recalculated when the tempo changes.
            node->setDelayTime(storedFloat(kOffLengthInMs));
            break;
        default:
            break;
        }
    }
}

// --- SimpleDelay and MidiDelay ---

Node* SimpleDelayBase::makeDelay(Node* source) { return ostrel_node::SimpleDelayNode::create(MM(), graph, source); }

// The echo is fixed and has no parameter to hand to its nodes, so a change is only traced;
// effectClassName tells the two module types apart in the log.
void SimpleDelayBase::pushParam(uint32_t)
{
    logAt(ostrel_base::kLogTrace, "%s, paramWasSet\n", effectClassName());
}

ostrel_model::ModuleMeta* SimpleDelay::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return delayMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kSimpleDelayParams);
}

ostrel_model::ModuleMeta* MidiDelay::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    // Uses the same rows as SimpleDelay, which hold only the two port references; the two types
    // differ just in their names and type code.
    return delayMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kSimpleDelayParams);
}

} // namespace ostrel_module
