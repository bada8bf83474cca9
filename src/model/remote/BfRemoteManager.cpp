/*
 * Keeps a current sampler module for the pedal board and turns the board's commands into parameter
 * changes on it. A next-module request walks the session's groups, or the single current group
 * when there is no session, and selectFound then sets the module and reports back to the dispatch.
 * Pedal commands pass through handleRemoteCommand, which needs a current module and uses
 * paramForKey to choose the parameter. Modules being added or removed start the same search, so
 * the selection follows changes in the project.
 */
#include "model/remote/BfRemoteManager.h"

#include "base/Float.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/StandardEvents.h"
#include "model/framework/Module.h"
#include "model/remote/BfRemoteDispatch.h"
#include "model/remote/BrevaneFootCtlrSpec.h"
#include "model/session/Group.h"
#include "model/session/Session.h"

#include <cmath>

namespace ostrel_model {

using namespace ostrel_base;
using BfKeys = BrevaneFootCtlrSpec;

BfRemoteManager* BfRemoteManager::make(MemoryManager* mm, BrevaneFootCtlrSpec* spec, uint32_t index)
{
    auto* manager = Object::construct<BfRemoteManager>(mm);
    if (manager)
        manager->setup(spec, index);
    return manager;
}

void BfRemoteManager::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    switch (event->getType()) {
    // Only the message type matters; the number the dispatch sends along is not read.
    case BfRemoteDispatch::kBfNextModule:
        findAndSetNextZEvovModule();
        return;
    // Consumed here so that it does not reach the base class's handler.
    case kRmMakeGroupActive:
        return;
    case BfRemoteDispatch::kBfPedalCommand:
        handleRemoteCommand(event);
        return;
    default:
        RemoteManagerBase::handleEvent(event, result1, result2);
        return;
    }
}

// --- finding the sampler ---

int32_t BfRemoteManager::findNextZEvovModuleInGroup(Group* group)
{
    if (!group)
        return -1;
    const uint32_t n = group->getNumModules();
    uint32_t start = 0;
    // In the current group the search starts just after the current module: with that module at 2
    // of 5, positions 3 and 4 are tried. If it is the last one, start equals n and the answer is
    // -1, which sends the caller on to the next group. In any other group the search starts at 0.
    if (group == currGroup && currModule)
        for (uint32_t i = 0; i < n; ++i)
            if (group->getModuleAt(i) == currModule) {
                start = i + 1;
                break;
            }
    log("BfRemoteManager.findNextZEvovModuleInGroup, si: %d\n", int(start));
    for (uint32_t i = start; i < n; ++i) {
        Module* module = group->getModuleAt(i);
        if (module && module->getTypeCode() == kSamplerTypeCode)
            return int32_t(i);
    }
    return -1;
}

void BfRemoteManager::findAndSetNextZEvovModule()
{
    log("BfRemoteManager.findAndSetNextZEvovModule, currSes: %p currGroup: %p\n", static_cast<void*>(currSession),
        static_cast<void*>(currGroup));
    if (currSession) {
        const uint32_t n = currSession->getNumGroups();
        if (n == 0)
            return;
        // A group index left over from a longer group list starts the walk at the first group.
        const uint32_t first = currGroupIndex < n ? currGroupIndex : 0;
        uint32_t g = first;
        // Visits each group at most once, wrapping at the end. With 3 groups and first at 2 the
        // order is 2, 0, 1; the next step gives 2 again and ends the walk. Nothing is posted in
        // that case, so the dispatch keeps its state.
        for (;;) {
            log("BfRemoteManager.findNextZEvovModuleInSession, try gi: %d\n", int(g));
            Group* group = currSession->getGroupAt(g);
            const int32_t m = findNextZEvovModuleInGroup(group);
            if (m >= 0) {
                log("BfRemoteManager.findAndSetNextZEvovModule, FOUND ONE, gi: %d mi: %d\n", int(g), int(m));
                // Both are compared because the same group may now stand at another index, for
                // example after first fell back to 0.
                if (group != currGroup || g != currGroupIndex)
                    setCurrGroup(group, g);
                selectFound(group, m);
                return;
            }
            g = g + 1 >= n ? 0 : g + 1;
            if (g == first)
                return;
        }
    }
    if (currGroup) {
        const int32_t m = findNextZEvovModuleInGroup(currGroup);
        if (m < 0)
            return;
        log("BfRemoteManager.findAndSetNextZEvovModule, FOUND ONE, mi: %d\n", int(m));
        selectFound(currGroup, m);
    }
}

// Expects a valid index from findNextZEvovModuleInGroup, so neither the group nor the position is
// tested again. The 1 in the answer is what the dispatch reads as found, and it is what wakes a
// board that was still without a sampler.
void BfRemoteManager::selectFound(Group* group, int32_t moduleIndex)
{
    setCurrModule(group->getModuleAt(uint32_t(moduleIndex)), -1);
    postEvent(messageToDispatch(BfRemoteDispatch::kBfNextModule, nullptr, Integer::create(MM(), 1)));
}

void BfRemoteManager::handleModuleAdded(const EntityId&)
{
    log("BfRemoteManager.handleModuleAdded\n");
    // An added module never takes the board away from the one it is playing; the search runs only
    // when there is none.
    if (!currModule)
        findAndSetNextZEvovModule();
}

void BfRemoteManager::handleModuleRemoved(const EntityId& eid)
{
    log("BfRemoteManager.handleModuleRemoved\n");
    // The removal of any other module leaves the selection alone.
    if (!currModule || !(currModule->getEntityId() == eid))
        return;
    log("BfRemoteManager.handleModuleRemoved, un-set curr module, this: %p, mod: %p\n", static_cast<void*>(this),
        static_cast<void*>(currModule));
    // Unset before searching, so that the search does not take its starting position from the
    // module that is going away.
    selectModule(nullptr);
    findAndSetNextZEvovModule();
}

// --- pedal commands ---

uint32_t BfRemoteManager::paramForKey(uint32_t key)
{
    switch (key) {
    case BfKeys::kNextBuffer: return kNextBuffer;
    case BfKeys::kRecord: return kCurrBufferRec;
    case BfKeys::kOverdub: return kCurrBufferOverdub;
    case BfKeys::kMultiply: return kCurrBufferMultiply;
    case BfKeys::kReplace: return kCurrBufferReplace;
    case BfKeys::kUndo: return kCurrBufferUndoLoop;
    case BfKeys::kRedo: return kCurrBufferRedoLoop;
    case BfKeys::kClearBuffer: return kCurrBufferClearLoop;
    case BfKeys::kHalfspeed: return kCurrZoneHalfSpeed;
    case BfKeys::kReverse: return kCurrZoneReverse;
    case BfKeys::kFeedbackLvl: return kCurrBufferFeedback;
    case BfKeys::kInputLvl: return kCurrBufferInputLvl;
    case BfKeys::kFilterCutoff: return kCurrZoneCutoff;
    default: return 0;
    }
}

bool BfRemoteManager::isContinuousKey(uint32_t key)
{
    return key == BfKeys::kFeedbackLvl || key == BfKeys::kInputLvl || key == BfKeys::kFilterCutoff;
}

void BfRemoteManager::handleRemoteCommand(Event* event)
{
    auto* message = dynamic_cast<StandardMessage*>(event);
    auto* keyObject = message ? dynamic_cast<Integer*>(message->getArgObject()) : nullptr;
    auto* valueObject = message ? dynamic_cast<Float*>(message->getValueObject()) : nullptr;
    // The finite test must come before the clamp: fmax with a NaN returns the other operand, so a
    // NaN would turn into a valid 0 and infinity into 1.
    if (!currModule || !keyObject || !valueObject || !std::isfinite(valueObject->getValue()))
        return;
    const int32_t key = keyObject->getValue();
    // A controller at 127 reads a hair above 1; an OSC board may send anything.
    const float value = std::fmin(std::fmax(valueObject->getValue(), 0.0f), 1.0f);
    log("BfRemoteManager.handleRemoteCommand: %d value: %f currMod: %p this: %p\n", int(key), double(value),
        static_cast<void*>(currModule), static_cast<void*>(this));
    // Zero and negative keys are stopped before the cast, which would make a negative one a large
    // unsigned number.
    const uint32_t param = key > 0 ? paramForKey(uint32_t(key)) : 0;
    if (!param)
        return;
    switch (key) {
    case BfKeys::kNextBuffer:
        // Acts only on a value above 0, so a pedal that sends 0 on release does not step a second
        // time.
        if (value > 0.0f)
            currModule->setParamValue(param, ParamValue::fromInt(1));
        return;
    case BfKeys::kClearBuffer:
        // Any change of the clear parameter clears the current buffer's loop.
        currModule->setParamValue(param, ParamValue::fromInt(1));
        return;
    default:
        break;
    }
    // Continuous controls scale the 0 to 1 value to the parameter's own range. The others are
    // switches, where the cast cuts off the fraction: 1.0 gives 1, while 0.99 gives 0. The clamp
    // above keeps the result to 0 or 1.
    if (isContinuousKey(uint32_t(key)))
        currModule->setParamValue(param, ParamValue::fromFloat(currModule->normalizedToParamValue(param, 0, value)));
    else
        currModule->setParamValue(param, ParamValue::fromInt(int32_t(value)));
}

void BfRemoteManager::print() { outPrintf("BfRemoteManager[]\n"); }

} // namespace ostrel_model
