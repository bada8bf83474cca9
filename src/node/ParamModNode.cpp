/*
 * Steers a parameter of another module from a stream of control values. The owner sets a module
 * number and then a parameter id, which looks up and retains the module and its parameter
 * metadata; applyValues does nothing until both are held. From then on it walks the control
 * frames, lets time add up to the data-rate period, maps the value due and passes it to the
 * target's setter if it changed. The range has to be fetched separately through
 * setMinMaxFromParamMeta, because mapValue clamps to it.
 */
#include "node/ParamModNode.h"

#include "model/framework/SaveGuard.h"

#include "base/Entity.h"
#include "base/SaturatingCast.h"
#include "base/Visitor.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Module.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Patchbay.h"
#include "model/framework/StandardModule.h"
#include "node/SignalMath.h"

#include <algorithm>
#include <cmath>

namespace ostrel_node {

using ostrel_model::Module;
using ostrel_model::ParamMeta;
using ostrel_model::RenderContext;

ParamModNode* ParamModNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph)
{
    ParamModNode* node = Object::construct<ParamModNode>(mm);
    if (node)
        node->initParamMod(graph);
    return node;
}

void ParamModNode::initParamMod(NodeGraph* graph)
{
    initNode(graph);
    paramIndex = 1;
    setDataRate(0);
    minValue = 0.0f;
    maxValue = 1.0f;
}

void ParamModNode::deInit()
{
    releaseTarget();
    Node::deInit();
}

// The owner is left out: only the two references this node retains are visited.
void ParamModNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Node::traverse(visitor, arg);
    if (targetModule)
        visitor->visit(targetModule, arg);
    if (paramMeta)
        visitor->visit(paramMeta, arg);
}

void ParamModNode::releaseTarget()
{
    ostrel_base::releaseAndClear(targetModule);
    ostrel_base::releaseAndClear(paramMeta);
}

void ParamModNode::setTargetModule(Module* module) { ostrel_base::assignRetained(targetModule, module); }

void ParamModNode::setParamMeta(ParamMeta* meta) { ostrel_base::assignRetained(paramMeta, meta); }

// --- the target ---

void ParamModNode::setModuleId(uint32_t number)
{
    // Set the module number before the parameter id. A new number zeroes the id, so the setParamId
    // that follows counts as a change and runs the lookup; in the opposite order the id would be
    // lost here.
    if (number == moduleId)
        return;
    moduleId = number;
    paramId = 0;
    ostrel_base::releaseAndClear(targetModule);
}

void ParamModNode::setParamId(uint32_t id)
{
    log("ParamModNode.setParamId: %d, curr: %d\n", int(id), int(paramId));
    if (id == paramId)
        return;
    paramId = id;
    ostrel_base::releaseAndClear(paramMeta);
    setupTargetParam();
}

Module* ParamModNode::findTargetModule(uint32_t number) const
{
    // Each step of the chain may be missing (no owner, group or patchbay), and any gap gives null.
    ostrel_model::ModuleGroup* group = owner ? owner->getGroup() : nullptr;
    ostrel_model::Patchbay* patchbay = group ? ostrel_model::Patchbay::cast(group->getEngine()) : nullptr;
    return patchbay ? patchbay->lookupModule(int32_t(number)) : nullptr;
}

void ParamModNode::setupTargetParam()
{
    if (paramId == 0 || moduleId == 0)
        return;
    log("ParamModNode, setupTargetParam: %d\n", int(paramId));
    Module* module = findTargetModule(moduleId);
    if (!module) {
        logWarning("ParamMod, cannot find module with modId: %d\n", int(moduleId));
        // With the number at 0, later lookups stop at the first check until setModuleId names a
        // module again.
        moduleId = 0;
        releaseTarget();
        return;
    }
    ostrel_model::ModuleMeta* definition = module->getModuleMeta();
    ParamMeta* meta = definition ? definition->getParamMetaById(paramId) : nullptr;
    if (!meta) {
        logError("ParamModNode, illegal paramId: %d\n", int(paramId));
        // The module number stays, so a valid id set later can still find its target in the same
        // module.
        ostrel_base::releaseAndClear(targetModule);
        return;
    }
    setTargetModule(module);
    setParamMeta(meta);
    // Values are compared with 0 after a re-target, so a first mapped value of exactly 0 is sent
    // only with forceNextSend.
    lastValue = 0.0f;
    log(".. pm activated, mod: %p paramMeta: %p\n", static_cast<void*>(targetModule), static_cast<void*>(paramMeta));
}

void ParamModNode::setMinMaxFromParamMeta()
{
    // The cast also gives null for a null target, so the one check below covers both cases.
    auto* module = dynamic_cast<ostrel_model::StandardModule*>(targetModule);
    if (!paramMeta || !module) {
        log("ERR ParamModNode.setMinMax, error, no param meta (or module)!\n");
        return;
    }
    float low = 0.0f;
    float high = 0.0f;
    const uint32_t element = paramIndex ? paramIndex - 1 : 0;
    module->getParamRangeAsFloat(paramId, int32_t(element), paramMeta, &low, &high);
    // Until these are set both limits are 0 and mapValue clamps everything to 0. They stay in the
    // parameter's own numbering, while minValue and maxValue may move up by one below: a one-based
    // 0..3 keeps 0..3 here and is mapped over 1..4.
    paramMin = low;
    paramMax = high;
    minValue = low;
    maxValue = high;
    if (paramMeta->getValueType() != ParamMeta::kValueFloat && (paramMeta->getFlags() & ParamMeta::kFlagOneBased)) {
        minValue += 1.0f;
        maxValue += 1.0f;
    }
    log("PMNode.setMinMaxFromParamMeta, min: %f max: %f\n", double(minValue), double(maxValue));
}

void ParamModNode::handleModuleDeleted(ostrel_base::Entity* deleted)
{
    // Matching goes by module number, so the node is also cleared when the target itself was never
    // resolved.
    if (!deleted || moduleId == 0 || deleted->getEntityId().id != moduleId)
        return;
    moduleId = 0;
    paramId = 0;
    paramIndex = 0;
    lastValue = 0.0f;
    releaseTarget();
}

// --- sending ---

void ParamModNode::setDataRate(uint32_t mode)
{
    dataRate = mode;
    // The time already run is kept: with 40 ms elapsed, a change from 100 ms to 10 ms makes a send
    // due at the next frame.
    periodMs = mode == 0 ? kPeriodSlowMs : mode == 1 ? kPeriodMediumMs : kPeriodFastMs;
}

void ParamModNode::setMinValue(float value)
{
    log("PMNode.setMinValue: %f\n", double(value));
    minValue = value;
}

void ParamModNode::setMaxValue(float value)
{
    log("PMNode.setMaxValue: %f\n", double(value));
    maxValue = value;
}

// Needs paramMeta, which applyValues checks first. Rounding comes before the shift and the clamps.
// Example: a one-based integer parameter of 0..3 mapped over 1..4 with autoscale takes input 0 to
// 2.5, rounds to 3, shifts to 2, and 2 lies within 0..3.
float ParamModNode::mapValue(float input)
{
    float v = input;
    if (autoScale) {
        v = (v * 0.5f + 0.5f) * (maxValue - minValue) + minValue;
        // Every mapped value, hundreds a second with a few modulators: trace, off unless asked.
        logAt(ostrel_base::kLogTrace, "ParamModNode: autoscale from: %f to %f\n", double(input), double(v));
    }
    if (paramMeta->getValueType() == ParamMeta::kValueInt)
        v = std::round(v);
    const float shift = (paramMeta->getFlags() & ParamMeta::kFlagOneBased) ? 1.0f : 0.0f;
    v -= shift;
    // The limits are sorted because min may be set above max, which turns the modulation upside
    // down: with min 1 and max 0, autoscale maps input -1 to 1.
    if (clampToMapped)
        v = clampFloat(v, std::min(minValue, maxValue) - shift, std::max(minValue, maxValue) - shift);
    return clampFloat(v, paramMin, paramMax);
}

void ParamModNode::sendValue(float value)
{
    const uint32_t element = paramIndex ? paramIndex - 1 : 0;
    const bool isInt = paramMeta->getValueType() == ParamMeta::kValueInt;
    // The integer part saturates (NaN gives 0): a runaway input never reaches an undefined
    // conversion.
    const int32_t whole = ostrel_base::saturatingInt(value);
    // A non-zero array size selects the indexed setters; paramIndex 3 then addresses element 2.
    if (paramMeta->getArraySize() != 0) {
        if (isInt)
            targetModule->setIndexedIntParam(paramId, element, whole);
        else
            targetModule->setIndexedFloatParam(paramId, element, value);
        return;
    }
    if (isInt) {
        log("ParamModNode, make INT parm change, paramId: %d value: %d\n", int(paramId), int(whole));
        targetModule->setIntParam(paramId, whole);
    } else {
        targetModule->setFloatParam(paramId, value);
    }
}

uint32_t ParamModNode::applyValues(RenderContext* renderContext, const float* values, uint32_t count)
{
    uint32_t sends = 0;
    // The send timer stands still through these early returns, so time spent muted or without a
    // target does not count towards the period.
    if (!targetModule || !paramMeta || muted || !values || count == 0 || !renderContext)
        return sends;
    // Port references and other kinds are no values a signal can set.
    const uint32_t kind = paramMeta->getValueType();
    if (kind != ParamMeta::kValueInt && kind != ParamMeta::kValueFloat)
        return sends;
    const float frameMs = float(renderContext->getMsPerCtlSample());
    const float period = float(periodMs);
    for (uint32_t i = 0; i < count; ++i) {
        // Most frames fall between send times: the time runs on in a register, and with no
        // call made the target cannot have changed.
        float since = timeSinceSend;
        // Skips to the next due frame, carrying the time over to the next call when the values run
        // out. With 2 ms frames and a 10 ms period starting from 0, the value at index 5 is the
        // first considered.
        while (!(since >= period)) {
            since += frameMs;
            if (++i == count) {
                timeSinceSend = since;
                return sends;
            }
        }
        timeSinceSend = since;
        bool sent = false;
        {
            const float v = mapValue(values[i]);
            // While a save writes the session the value waits for the next send time.
            ostrel_model::SaveGuard::WriteScope write;
            if ((v != lastValue || forceNextSend) && write) {
                // Stored before the setter runs: if that call leads to handleModuleDeleted, its
                // reset to 0 must not be overwritten. When the guard refuses the write, neither
                // field changes and the value remains pending.
                lastValue = v;
                forceNextSend = 0;
                sendValue(v);
                sent = true;
                ++sends;
            }
        }
        // A send restarts the time at 0 after its own frame (or at its own frame).
        timeSinceSend = sent ? (sendFrameCounts ? frameMs : 0.0f) : timeSinceSend + frameMs;
        // The target may have been let go while it was set (a deleted module).
        if (!targetModule || !paramMeta)
            return sends;
    }
    return sends;
}

uint32_t ParamModNode::applyValues(RenderContext* renderContext, ostrel_model::MediaBuffer* buffer,
                                   uint32_t frames)
{
    // Starts at 0 and limits the count to what the channel holds, however many frames the caller
    // asks for.
    uint32_t held = 0;
    const float* values = channelSamples(buffer, 0, &held);
    return applyValues(renderContext, values, std::min(frames, held));
}

} // namespace ostrel_node
