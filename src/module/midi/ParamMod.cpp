/*
 * Lets each voice drive a parameter of another module from its own CV input, through a
 * ParamModNode. Setting parameters, presets and the refresh event choose the targets; render
 * copies the voice settings into the nodes, feeds them the input frame by frame and shows the last
 * value in "Out Value". targetModNum and targetParamId record what a voice was last set up for, so
 * updateModulationTargets can leave a valid, unchanged voice alone. The module has to be set up
 * before the parameter, because setupTargetParam reads targetModNum.
 */
#include "module/midi/ParamMod.h"

#include "base/Domain.h"
#include "base/Entity.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "module/midi/IoModuleMeta.h"
#include "module/midi/ModTargetLink.h"
#include "node/ParamModNode.h"

#include <algorithm>
#include <iterator>

namespace ostrel_module {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_model::MediaBuffer;
using ostrel_model::ParamMeta;
using ostrel_model::Port;
using ostrel_model::RenderContext;
using ostrel_node::ParamModNode;

namespace {

using PR = IoParamRow;

// The index is also the voice number: render takes the buffer of input v for voice v, so "CV In 1"
// feeds voice 0.
constexpr IoPortRow kParamModPorts[] = {
    {"CV In 1", false, Port::kTypeCv, Port::kDirInput, 0, ParamMod::kCvIn1Port, 1, 0},
    {"CV In 2", false, Port::kTypeCv, Port::kDirInput, 1, ParamMod::kCvIn2Port, 1, 0},
};

// Rows with a 2 in the fifth column are read by voice index. "Data Rate" has 0 there and is read
// without an index, so the voices share one rate.
constexpr IoParamRow kParamModParams[] = {
    {ParamMod::kModuleId, "ModuleId", PR::kInt, 0x8, 2, 0, 10000, 0},
    {ParamMod::kParamId, "ParamId", PR::kInt, 0x8, 2, 0, 10000, 0},
    {ParamMod::kParamIndex, "ParamIndex", PR::kInt, 0xc, 2, 1, 128, 1},
    {ParamMod::kMinValue, "Min/Base Value", PR::kFloat, 0xc, 2, -99999.0f, 99999.0f, 0.0f},
    {ParamMod::kMaxValue, "Max Value", PR::kFloat, 0xc, 2, -99999.0f, 99999.0f, 1.0f},
    {ParamMod::kMute, "Mute", PR::kInt, 0x4, 2, 0, 1, 1},
    {ParamMod::kDataRate, "Data Rate", PR::kInt, 0x0, 0, 0, 2, 0},
    {ParamMod::kAutoScale, "AutoScale", PR::kInt, 0x8, 2, 0, 1, 1},
    {ParamMod::kOutValue, "Out Value", PR::kFloat, 0x10, 2, -1000.0f, 1000.0f, 0.0f},
    {ParamMod::kCvIn1Port, "Ctl Port 1", PR::kPortRef, 0xc0, 1, 0, 0, 0},
    {ParamMod::kCvIn2Port, "Ctl Port 2", PR::kPortRef, 0xc0, 1, 1, 0, 0},
};

} // namespace

ostrel_model::ModuleMeta* ParamMod::createModuleMeta(MemoryManager* mm)
{
    // The type sets no short name of its own.
    return buildIoModuleMeta(mm, {kName, nullptr, kRefStr, kProtoName, kCtlrClassName}, kParamModPorts,
                             std::size(kParamModPorts), kParamModParams, std::size(kParamModParams));
}

void ParamMod::initSelf()
{
    StandardModule::initSelf();
    makeNodes();
}

void ParamMod::makeNodes()
{
    // Old nodes go first, since initFromStream can call this on a module that already has some.
    // New voices have no target until the setup methods or updateModulationTargets give them one.
    // If a node can't be made its entry stays null, which the other methods test for.
    releaseNodes();
    for (uint32_t v = 0; v < kVoices; ++v) {
        targetModNum[v] = 0;
        targetParamId[v] = 0;
        nodes[v] = ParamModNode::create(MM(), nullptr);
        if (!nodes[v])
            continue;
        // Pairs with the release in releaseNodes.
        nodes[v]->retain();
        nodes[v]->setOwnerModule(this);
        // The voice's own rules over the node's: sends stay inside the range the user set,
        // and a period of N frames sends every N frames.
        nodes[v]->setClampToMappedRange(1);
        nodes[v]->setSendFrameCounts(1);
    }
}

void ParamMod::releaseNodes()
{
    for (ParamModNode*& node : nodes)
        ostrel_base::releaseAndClear(node);
}

void ParamMod::deInit()
{
    releaseNodes();
    StandardModule::deInit();
}

void ParamMod::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    for (ParamModNode* node : nodes)
        if (node)
            visitor->visit(node, arg);
}

void ParamMod::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    // Just a header: targets and nodes are not streamed. initFromStream makes fresh nodes, and
    // updateModulationTargets finds their targets again from the module and parameter ids.
    out->writeSegmentHeader(this, kSegmentSize);
}

void ParamMod::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    makeNodes();
    in->nextSegment();
}

// --- targets ---

uint32_t ParamMod::isVoiceValid(uint32_t voice) const
{
    // A voice needs both a module and a parameter description to count as valid. A voice number
    // out of range or a missing node answers 0.
    const ParamModNode* node = voice < kVoices ? nodes[voice] : nullptr;
    return node && node->getTargetModule() && node->getParamMeta() ? 1 : 0;
}

uint32_t ParamMod::getForceNextSend(uint32_t voice) const
{
    return voice < kVoices && nodes[voice] ? nodes[voice]->getForceNextSend() : 0;
}

void ParamMod::setupTargetMod(int32_t moduleNumber, uint32_t voice)
{
    log("ParamMod, setupTargetMod: %d, voice: %d\n", int(moduleNumber), int(voice));
    if (voice >= kVoices || !nodes[voice])
        return;
    // Negative numbers become 0, which stands for no module in setupTargetParam and
    // moduleWasDeleted.
    targetModNum[voice] = uint32_t(std::max(0, moduleNumber));
    // A new module number lets the old target go: the voice is not valid until its
    // parameter is set up again.
    nodes[voice]->setModuleId(0);
    nodes[voice]->setModuleId(targetModNum[voice]);
}

void ParamMod::setupTargetParam(int32_t paramId, uint32_t voice, uint32_t setRange)
{
    if (voice >= kVoices) {
        log("ParamMod.setupTargetParam, this: %p paramId: %d, voice: %d, ILLEGAL VOICE INDEX\n",
            static_cast<void*>(this), int(paramId), int(voice));
        return;
    }
    ParamModNode* node = nodes[voice];
    if (!node)
        return;
    targetParamId[voice] = paramId;
    // Without a module the parameter id is remembered but the node gets 0. Choosing the module
    // afterwards does not bring the parameter back by itself; it has to be set up again.
    if (paramId < 0 || targetModNum[voice] == 0) {
        node->setParamId(0);
        return;
    }
    node->setParamIndex(uint32_t(std::max(0, getIndexedIntParam(kParamIndex, voice))));
    // The node looks the target up again only for a new id.
    node->setModuleId(0);
    node->setModuleId(targetModNum[voice]);
    node->setParamId(uint32_t(paramId));
    // A module number that finds no module is logged and leaves the voice invalid, so the next
    // updateModulationTargets tries it again.
    if (!node->getTargetModule() && node->getModuleId() != 0) {
        logError("ParamMod, illegal paramId: %d\n", int(paramId));
        return;
    }
    // updateModulationTargets passes 0 for setRange, which keeps the stored minimum and maximum.
    // With 1, a preset's narrowed range would be replaced by the target's full range.
    if (!isVoiceValid(voice) || !setRange)
        return;
    node->setForceNextSend(1);
    // The range the user then sees (and may narrow) is the target's, in its display units.
    node->setMinMaxFromParamMeta();
    // The range must go into the parameters as well as the node, because applyVoiceSettings copies
    // them back into the node on each render and would undo a range set in the node alone.
    setIndexedFloatParam(kMinValue, voice, node->getMinValue());
    setIndexedFloatParam(kMaxValue, voice, node->getMaxValue());
}

void ParamMod::updateModulationTargets()
{
    log("ParamMod.updateModulationTargets, this: %p\n", static_cast<void*>(this));
    for (uint32_t v = 0; v < kVoices; ++v) {
        const int32_t modId = getIndexedIntParam(kModuleId, v);
        const int32_t paramId = getIndexedIntParam(kParamId, v);
        log(".. voice: %d modId: %d paramId: %d\n", int(v), int(modId), int(paramId));
        // Compared as 64-bit numbers so that the sign counts: a stored 4294967295 does not pass
        // for a module id of -1. An invalid voice is set up again even when both ids match, since
        // its module may have appeared meanwhile.
        if (int64_t(targetModNum[v]) != int64_t(modId) || targetParamId[v] != paramId || !isVoiceValid(v)) {
            setupTargetMod(modId, v);
            setupTargetParam(paramId, v, 0);
        }
        // Done for unchanged voices too, so a preset or refresh asks each existing node for a new
        // send.
        if (nodes[v])
            nodes[v]->setForceNextSend(1);
    }
}

// --- production ---

void ParamMod::initProdData()
{
    StandardModule::initProdData();
    ModTargetLink::subscribeToSession(this);
}

void ParamMod::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    StandardModule::handleEvent(event, result1, result2);
    // A refresh gives voices whose module was not found before another try.
    if (event && event->getType() == kRefreshModules)
        updateModulationTargets();
}

void ParamMod::moduleWasDeleted(ostrel_model::Module* deleted)
{
    StandardModule::moduleWasDeleted(deleted);
    auto* entity = dynamic_cast<ostrel_base::Entity*>(deleted);
    if (!entity)
        return;
    const uint32_t number = entity->getEntityId().id;
    for (uint32_t v = 0; v < kVoices; ++v) {
        // 0 means no module, so a voice without a target is passed over whatever number the
        // deleted module had.
        if (targetModNum[v] == 0 || targetModNum[v] != number)
            continue;
        // Through the setter: the panel sees it, and the voice lets its target go.
        setIndexedIntParam(kModuleId, v, 0);
        setIndexedIntParam(kParamId, v, 0);
        if (nodes[v])
            nodes[v]->handleModuleDeleted(entity);
    }
}

void ParamMod::presetWasSet(int32_t presetNum)
{
    StandardModule::presetWasSet(presetNum);
    updateModulationTargets();
}

void ParamMod::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue)
{
    StandardModule::paramWasSet(paramId, index, oldValue, newValue);
    // The base has seen the change by now; what follows indexes arrays of kVoices elements.
    if (index >= kVoices)
        return;
    switch (paramId) {
    case kModuleId:
        setupTargetMod(newValue.getInt(), index);
        break;
    case kParamId:
        setupTargetParam(newValue.getInt(), index, 1);
        break;
    case kParamIndex:
        // A new index means a full setup with the same parameter id, and the minimum and maximum
        // go back to the target's own range.
        setupTargetParam(getIndexedIntParam(kParamId, index), index, 1);
        break;
    // Range, mute, scale and rate need no case here, since render reads them afresh.
    default:
        break;
    }
}

// Expects nodes[v] to exist; render tests that before the call. Running it on each render lets a
// changed setting take effect in the next cycle.
void ParamMod::applyVoiceSettings(uint32_t v)
{
    ParamModNode* node = nodes[v];
    node->setMinValue(getIndexedFloatParam(kMinValue, v));
    node->setMaxValue(getIndexedFloatParam(kMaxValue, v));
    node->setAutoScale(uint32_t(getIndexedIntParam(kAutoScale, v) != 0));
    node->setMuted(uint32_t(getIndexedIntParam(kMute, v) != 0));
    node->setDataRate(uint32_t(std::max(0, getIntParam(kDataRate))));
}

void ParamMod::render(RenderContext* context)
{
    if (!context || getIntParam(kBypassParamId) != 0)
        return;
    const float* input[kVoices] = {nullptr, nullptr};
    uint32_t frames = context->getNumCtlFrames();
    for (uint32_t v = 0; v < kVoices; ++v) {
        MediaBuffer* buffer = getPortBuffer(context, Port::kTypeCv, Port::kDirInput, v);
        input[v] = buffer ? buffer->getSamples() : nullptr;
        // The shortest buffer limits both voices: with 16 control frames and buffers of 16 and 8,
        // each voice gets 8. An input without a buffer sets no limit, and its voice is skipped
        // below.
        if (buffer)
            frames = std::min(frames, buffer->getCapacity());
        if (nodes[v])
            applyVoiceSettings(v);
    }
    // Frames outer, voices inner: two voices on one target take turns as the input runs.
    for (uint32_t i = 0; i < frames; ++i) {
        // The order is voice 0 then voice 1 at frame 0, then both again at frame 1. If both send
        // to one target in the same frame, voice 1 comes last.
        for (uint32_t v = 0; v < kVoices; ++v) {
            ParamModNode* node = nodes[v];
            // One frame is handed over at a time. A result of 0 leaves "Out Value" as it was.
            if (!node || !input[v] || node->applyValues(context, input[v] + i, 1) == 0)
                continue;
            ParamMeta* meta = node->getParamMeta();
            // A parameter flagged as one-based is shown one higher than the value sent: 4 appears
            // as 5. The shift affects the display alone, after the node has sent.
            const float shift = meta && (meta->getFlags() & ParamMeta::kFlagOneBased) ? 1.0f : 0.0f;
            const float shown = node->getLastValue() + shift;
            // Straight into the preset: the panel's value, no change of its own to react to.
            setIndexedFloatParamByOffset(getModuleMeta()->getOffsetForParamId(kOutValue), v, shown);
            queueParamChange(kOutValue, v, ParamValue::fromFloat(shown), 0);
        }
    }
}

} // namespace ostrel_module
