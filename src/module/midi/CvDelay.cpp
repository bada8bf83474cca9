/*
 * Delays a mono control signal with a small node graph, an input node feeding a delay node, that
 * is built in production set-up. Each cycle, render points the input node at the port's buffer and
 * lets the delay node write straight into the output's buffer. Changes of parameter, preset, tempo
 * or rate all end in recalcDelayLength, which turns the stored settings into a length in control
 * frames. That step relies on sampleRate, controlRate and the line's length, so makeLine has to
 * come before it.
 */
#include "module/midi/CvDelay.h"

#include "base/Integer.h"
#include "base/SaturatingCast.h"
#include "base/Visitor.h"
#include "model/device/EngineContext.h"
#include "model/framework/MediaBufferAudio.h"
#include "module/midi/IoModuleMeta.h"
#include "node/AudioDelayNode.h"
#include "node/BufferNode.h"
#include "node/NodeGraph.h"

#include <cmath>
#include <iterator>

namespace ostrel_module {

using ostrel_model::Port;

namespace {

constexpr IoPortRow cvDelayPorts[] = {
    {"CV In 1", false, Port::kTypeCv, Port::kDirInput, 0, CvDelay::kCvInPort, 1, 0},
    {"CV Out 1", false, Port::kTypeCv, Port::kDirOutput, 0, CvDelay::kCvOutPort, 1, 0},
};

// The three value rows stand in the order of kDelayLengthOffset, kBaseUnitOffset and kSlewOffset
// (1 to 3), by which the code below reads them.
constexpr IoParamRow cvDelayParams[] = {
    {CvDelay::kDelayLengthParam, "Delay Length", IoParamRow::kInt, 0xC, 0, 1, 999, 3},
    {CvDelay::kBaseUnitParam, "BaseUnit", IoParamRow::kInt, 0xC, 0, 0, 20, 8},
    {CvDelay::kSlewParam, "Slew", IoParamRow::kFloat, 0xC, 0, 0.0f, 10.0f, 5.0f},
    {CvDelay::kCvInPort, "CV In 1", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    // The output's reference carries the input's name in every stored definition.
    {CvDelay::kCvOutPort, "CV In 1", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
};

// Beats of units 0 to 18; 15 is the single-precision 4/3 the unit has always had.
constexpr double cvDelayUnitBeats[] = {1.0 / 64, 1.0 / 48, 1.0 / 32, 1.0 / 16, 1.0 / 8,
                                       1.0 / 7,  1.0 / 6,  1.0 / 5,  1.0 / 4,  1.0 / 3,
                                       3.0 / 8,  1.0 / 2,  2.0 / 3,  3.0 / 4,  1.0,
                                       double(4.0f / 3.0f), 3.0 / 2, 2.0,  4.0};

// A count from a figure that may be huge, negative or NaN.
uint32_t cvDelayFrames(double v)
{
    // Written as a negated test so that NaN, which fails every comparison, also gives 0;
    // converting it to an integer would be undefined.
    if (!(v > 0.0))
        return 0;
    // The cap comes before the cast because converting a double beyond the range of uint32_t is
    // undefined; infinity ends here too.
    return v >= 4294967295.0 ? UINT32_MAX : uint32_t(v);
}

} // namespace

ostrel_model::ModuleMeta* CvDelay::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, cvDelayPorts,
                             std::size(cvDelayPorts), cvDelayParams, std::size(cvDelayParams));
}

// The tempo must be positive, which recalcDelayLength sees to. Example: unit 8 (a quarter of a
// beat) at 48000 Hz, 120 beats per minute and a control rate of 64 is 48000 * 60 / 120 * 0.25 =
// 6000 samples, or 93.75 control frames.
double CvDelay::unitFramesFor(int32_t baseUnit, double rate, uint32_t ctlRate, double tempo)
{
    if (ctlRate == 0 || !(rate > 0.0))
        return 0.0;
    // A unit beyond the table would give a unit of no length and a division by zero.
    const int32_t unit = std::clamp(baseUnit, 0, int32_t(kLastBaseUnit));
    double samples = 0.0;
    // Units 19 and 20 are fixed times that ignore the tempo. They lie past the table's last index,
    // 18, so they must be picked out before it is read.
    if (unit == 19)
        samples = rate * 0.0001;
    else if (unit == 20)
        samples = rate * 0.001;
    else
        samples = rate * 60.0 / tempo * cvDelayUnitBeats[unit];
    // The control rate counts audio samples per control frame. The fraction is kept, so that
    // rounding happens once, on the whole delay.
    return samples / double(ctlRate);
}

uint32_t CvDelay::lineFramesFor(double rate, uint32_t ctlRate)
{
    if (ctlRate == 0 || !(rate > 0.0))
        return 0;
    // At 44100 Hz and a control rate of 64 the quotient 689.06 rounds up to 690, which gives a
    // line of 6900 frames.
    return cvDelayFrames(double(kLineSeconds) * std::ceil(rate / double(ctlRate)));
}

void CvDelay::initSelf()
{
    StandardModule::initSelf();
    releaseGraph();
    maxDelayUnits = 0;
    // Zero stands for "no tempo known yet": recalcDelayLength then uses kDefaultTempo, and the
    // first cycle with a real tempo differs from it and recalculates.
    lastTempo = 0.0;
    unitFrames = 0.0;
    sampleRate = 0.0;
    controlRate = 0;
    recalculating = false;
}

// Lets go in the reverse order of creation, since the nodes were made with the graph and the delay
// node with the input node.
void CvDelay::releaseGraph()
{
    ostrel_base::releaseAndClear(delayNode);
    ostrel_base::releaseAndClear(inputNode);
    ostrel_base::releaseAndClear(nodeGraph);
}

void CvDelay::deInit()
{
    releaseGraph();
    StandardModule::deInit();
}

void CvDelay::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    if (nodeGraph)
        visitor->visit(nodeGraph, arg);
    if (inputNode)
        visitor->visit(inputNode, arg);
    if (delayNode)
        visitor->visit(delayNode, arg);
}

bool CvDelay::makeLine(ostrel_model::EngineContext* context)
{
    if (!context || !delayNode)
        return false;
    const uint32_t frames = lineFramesFor(context->getAudioSampleRate(), context->getControlRate());
    // Usable rates give at least 10 frames, so this catches the 0 that lineFramesFor returns for
    // unset ones.
    if (frames < 2)
        return false;
    auto* line = ostrel_model::MediaBufferAudio::create(MM(), ostrel_model::MediaBuffer::kMediaAudio, 4, frames, 1);
    if (!line)
        return false;
    delayNode->setDelayBuffer(line);
    // The rates are recorded only once the node has its line, so they describe the line in use; a
    // failed attempt leaves the old ones standing.
    sampleRate = context->getAudioSampleRate();
    controlRate = context->getControlRate();
    log("CvDelay, new delay buffer, numFrames: %d\n", int(frames));
    return true;
}

// Each object is retained as soon as it is made, and a failure returns with the later pointers
// still null, which render answers with silence.
void CvDelay::preProdSetup(ostrel_model::EngineContext* context)
{
    StandardModule::preProdSetup(context);
    releaseGraph();
    nodeGraph = ostrel_node::NodeGraph::create(MM());
    if (!nodeGraph)
        return;
    nodeGraph->retain();
    inputNode = ostrel_node::InputNode::create(MM(), nodeGraph);
    if (!inputNode)
        return;
    inputNode->retain();
    inputNode->setRenderRate(ostrel_node::Node::kControlRate);
    delayNode = ostrel_node::AudioDelayNode::create(MM(), nodeGraph, inputNode);
    if (!delayNode)
        return;
    delayNode->retain();
    delayNode->setNumChannels(1);
    delayNode->setRenderRate(ostrel_node::Node::kControlRate);
    // Must precede recalcDelayLength, which reads the rates recorded here and the length of the
    // node's line.
    makeLine(context);
    nodeGraph->setEngineContext(context);
    // Only a render context carries a tempo; with any other context lastTempo stays as it was.
    if (auto* renderContext = dynamic_cast<ostrel_model::RenderContext*>(context))
        lastTempo = renderContext->getTempo();
    delayNode->setSlew(getFloatParamByOffset(kSlewOffset));
    recalcDelayLength();
    // The line starts silent at the computed length rather than gliding there from the node's.
    delayNode->resetState();
}

void CvDelay::reinitializeBuffers(ostrel_model::EngineContext* context)
{
    StandardModule::reinitializeBuffers(context);
    if (nodeGraph)
        nodeGraph->reinitializeBuffers(context);
    // Ten seconds are a different number of control frames at other rates.
    if (context && delayNode &&
        (context->getAudioSampleRate() != sampleRate || context->getControlRate() != controlRate)) {
        // Both the unit's length in frames and the size of the line depend on the rates, so the
        // delay is worked out again for the new line before the node is reset.
        if (makeLine(context)) {
            recalcDelayLength();
            delayNode->resetState();
        }
    }
}

ostrel_base::Object* CvDelay::getProperty(uint32_t propertyId, Object* args)
{
    if (propertyId == kPropMaxDelayUnits)
        return ostrel_base::Integer::create(MM(), ostrel_base::saturatingInt(double(maxDelayUnits)));
    return StandardModule::getProperty(propertyId, args);
}

void CvDelay::paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                          const ostrel_base::ParamValue& newValue)
{
    StandardModule::paramWasSet(paramId, index, oldValue, newValue);
    if (paramId == kDelayLengthParam || paramId == kBaseUnitParam) {
        recalcDelayLength();
    } else if (paramId == kSlewParam && delayNode) {
        // Takes the stored parameter rather than newValue, as set-up and preset changes do.
        const float slew = getFloatParamByOffset(kSlewOffset);
        logAt(ostrel_base::kLogTrace, "update slew: %f\n", double(slew));
        delayNode->setSlew(slew);
    }
}

void CvDelay::presetWasSet(int32_t presetNum)
{
    StandardModule::presetWasSet(presetNum);
    if (!delayNode)
        return;
    delayNode->setSlew(getFloatParamByOffset(kSlewOffset));
    // May also lower the preset's own Delay Length when it exceeds what the line holds at the
    // current tempo.
    recalcDelayLength();
}

void CvDelay::recalcDelayLength()
{
    // The setIntParam call below comes back here through paramWasSet; the flag ends that inner
    // call at once and the outer one finishes with the lowered length.
    if (recalculating || !delayNode)
        return;
    recalculating = true;
    // Zero, negative, NaN and infinite tempos fall back to the default, which keeps the division
    // in unitFramesFor meaningful.
    const double tempo = lastTempo > 0.0 && std::isfinite(lastTempo) ? lastTempo : kDefaultTempo;
    unitFrames = unitFramesFor(getIntParamByOffset(kBaseUnitOffset), sampleRate, controlRate, tempo);
    const uint32_t line = delayNode->getDelayBufferLength();
    // Only whole units count: a line of 7500 frames holds 5 units of 1500 frames. A unit of no
    // length gives 0 instead of a division by zero.
    const uint32_t fits = unitFrames > 0.0 ? cvDelayFrames(std::trunc(double(line) / unitFrames)) : 0;
    if (fits != maxDelayUnits) {
        // Stored before the notification, so a listener that asks getProperty in response gets the
        // new figure.
        maxDelayUnits = fits;
        notifyProperty(kPropMaxDelayUnits,
                       ostrel_base::Integer::create(MM(), ostrel_base::saturatingInt(double(maxDelayUnits))));
    }
    logAt(ostrel_base::kLogTrace, "CvDelay.recalcDelayLength, samplesPerUnit: %f maxDelayInUnits: %d\n",
          unitFrames * double(controlRate), int(maxDelayUnits));
    // A line too short for even one unit leaves the length alone: the node keeps the delay
    // within the line.
    int32_t length = getIntParamByOffset(kDelayLengthOffset);
    // With room for 5 units, a Delay Length of 8 is set to 5 and read back for the node.
    if (maxDelayUnits >= 1 && length > 0 && uint32_t(length) > maxDelayUnits) {
        setIntParam(kDelayLengthParam, ostrel_base::saturatingInt(double(maxDelayUnits)));
        length = getIntParamByOffset(kDelayLengthOffset);
    }
    // Multiplies before truncating: 3 units of 93.75 frames make 281, where truncating the unit
    // first would make 279. The node runs at control rate, so its length is in control frames.
    delayNode->setLenInSamp(cvDelayFrames(std::trunc(unitFrames * double(std::max(length, 0)))));
    recalculating = false;
}

void CvDelay::render(ostrel_model::RenderContext* context)
{
    if (!context)
        return;
    ostrel_model::MediaBuffer* outBuffer = getPortBuffer(context, Port::kTypeCv, Port::kDirOutput, 0);
    ostrel_model::MediaBuffer* inBuffer = getPortBuffer(context, Port::kTypeCv, Port::kDirInput, 0);
    const CvView out = cvView(outBuffer);
    const uint32_t n = std::min(context->getNumCtlFrames(), out.frames);
    if (getIntParamByOffset(kBypassOffset) != 0) {
        const CvView in = cvView(inBuffer);
        const uint32_t held = std::min(n, in.frames);
        // Input and output may share one buffer, in which case the samples are already in place.
        if (held && in.samples != out.samples)
            std::memmove(out.samples, in.samples, sizeof(float) * held);
        // An unconnected or short input leaves the rest of the output at zero. The node is not run
        // while bypassed, so the line takes in nothing and a tempo change waits for the first
        // cycle after.
        std::fill(out.samples + held, out.samples + n, 0.0f);
        return;
    }
    if (!delayNode || !nodeGraph || !inputNode) {
        zeroCv(out, n);
        return;
    }
    const double tempo = double(context->getTempo());
    // Checked before the node renders, so this cycle already uses the length for the new tempo.
    if (tempo != lastTempo) {
        lastTempo = tempo;
        recalcDelayLength();
    }
    nodeGraph->beginCycle(context);
    inputNode->setBuffer(inBuffer);
    delayNode->renderMono(context, outBuffer);
    // The port's buffer is handed in each cycle and never kept.
    inputNode->setBuffer(nullptr);
}

} // namespace ostrel_module
