/*
 * Keeps one ParamModNode in step with its owner's target parameters and hands it the owner's
 * output. After create, updateTargets loads all settings at once and paramWasSet follows single
 * changes; feed then applies a cycle's values. Calls that need the node do nothing to it while it
 * does not exist.
 */
#include "module/midi/ModTargetLink.h"

#include "base/Domain.h"
#include "base/Entity.h"
#include "base/Visitor.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/ModuleSession.h"
#include "model/framework/StandardModule.h"
#include "node/ParamModNode.h"

#include <algorithm>

namespace ostrel_module {

using ostrel_model::StandardModule;

void ModTargetLink::create(StandardModule* owner)
{
    if (pmNode || !owner)
        return;
    pmNode = ostrel_node::ParamModNode::create(owner->MM(), nullptr);
    if (!pmNode)
        return;
    // The link holds its own reference, which release gives up.
    pmNode->retain();
    pmNode->setOwnerModule(owner);
}

void ModTargetLink::release() { ostrel_base::releaseAndClear(pmNode); }

void ModTargetLink::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    if (pmNode)
        visitor->visit(pmNode, arg);
}

// The owner's stored range is set last, because setMinMaxFromParamMeta would otherwise replace it:
// a target of 0..127 with a stored range of 40..80 ends at 40..80. Negative ids count as 0, as a
// plain cast would turn -1 into 4294967295.
void ModTargetLink::updateTargets(StandardModule* owner)
{
    if (!pmNode || !owner)
        return;
    pmNode->setModuleId(uint32_t(std::max(0, owner->getIntParam(kModuleId))));
    pmNode->setParamIndex(uint32_t(std::max(0, owner->getIntParam(kParamIndex))));
    pmNode->setParamId(uint32_t(std::max(0, owner->getIntParam(kParamId))));
    pmNode->setMuted(uint32_t(owner->getIntParam(kMuteParamMod) != 0));
    pmNode->setDataRate(uint32_t(std::max(0, owner->getIntParam(kDataRate))));
    pmNode->setMinMaxFromParamMeta();
    pmNode->setMinValue(owner->getFloatParam(kMinValue));
    pmNode->setMaxValue(owner->getFloatParam(kMaxValue));
}

// The result tells whether the id is one of the five handled here, also when there is no node to
// take the value.
bool ModTargetLink::paramWasSet(StandardModule* owner, uint32_t paramId, const ostrel_base::ParamValue& value)
{
    switch (paramId) {
    case kDataRate:
        if (pmNode)
            pmNode->setDataRate(uint32_t(std::max(0, value.getInt())));
        return true;
    case kModuleId:
        if (pmNode)
            pmNode->setModuleId(uint32_t(std::max(0, value.getInt())));
        return true;
    case kParamId:
        if (pmNode) {
            pmNode->setParamId(uint32_t(std::max(0, value.getInt())));
            // Unlike in updateTargets, a new target discards the owner's old range. Minimum and
            // maximum are not cases of this switch, so setting them cannot lead back into this
            // branch.
            pmNode->setMinMaxFromParamMeta();
            // The output range follows the new target's (the panel is told).
            owner->setFloatParam(kMinValue, pmNode->getMinValue());
            owner->setFloatParam(kMaxValue, pmNode->getMaxValue());
        }
        return true;
    case kParamIndex:
        if (pmNode)
            pmNode->setParamIndex(uint32_t(std::max(0, value.getInt())));
        return true;
    case kMuteParamMod:
        if (pmNode)
            pmNode->setMuted(uint32_t(value.getInt() != 0));
        return true;
    default:
        return false;
    }
}

void ModTargetLink::moduleWasDeleted(ostrel_model::Module* deleted)
{
    if (pmNode)
        pmNode->handleModuleDeleted(deleted);
}

void ModTargetLink::feed(ostrel_model::RenderContext* context, ostrel_model::MediaBuffer* buffer, uint32_t frames)
{
    if (pmNode && buffer)
        pmNode->applyValues(context, buffer, frames);
}

// Without a group, session or domain nothing is subscribed and nothing is reported, so the owner
// has to be in its session's group before this call.
void ModTargetLink::subscribeToSession(StandardModule* owner)
{
    ostrel_model::ModuleGroup* group = owner ? owner->getGroup() : nullptr;
    auto* session = group ? dynamic_cast<ostrel_base::Entity*>(group->getSession()) : nullptr;
    ostrel_base::Domain* domain = owner ? owner->getDomain() : nullptr;
    if (session && domain)
        domain->subscribeToEventType(owner->getEntityId(), session->getEntityId(), kSessionSetUp);
}

} // namespace ostrel_module
