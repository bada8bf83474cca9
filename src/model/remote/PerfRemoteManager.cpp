/*
 * Applies the dispatch's events to one current stack and its performance module: parameter writes,
 * preset steps, notes to record, and knob events for the engine. handleEvent sorts by event type;
 * a key command ends in setMode or performOp, while what a keyboard event does depends on the mode
 * last set. The current group, the module, its PerfControlled view and stackIndex are shared by
 * these paths and have to change together, which stepStack and takeStack do. Leaving a stack has
 * an order: the mode goes to Off while the old module is still current, so that the write reaches
 * it. Session, group and module notices run the same stack search again.
 */
#include "model/remote/PerfRemoteManager.h"

#include "base/Integer.h"
#include "base/Log.h"
#include "base/StandardEvents.h"
#include "event/MidiEvent.h"
#include "event/RemoteParamCommand.h"
#include "model/device/CadmoDomain.h"
#include "model/framework/Module.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/PerfControlled.h"
#include "model/remote/PerfCtlrSpec.h"
#include "model/remote/PerfRemoteDispatch.h"
#include "model/session/Group.h"
#include "model/session/Session.h"

#include <algorithm>
#include <cmath>

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using ostrel_event::RemoteParamCommand;
using Key = PerfCtlrSpec::Key;
using Dispatch = PerfRemoteDispatch;

namespace {

// A message without an Integer reads as 0, which the callers take as a real index: a stack key
// event then selects group 1, a group value event group 0.
int32_t perfMgrIntPayload(Event* event)
{
    auto* message = dynamic_cast<StandardMessage*>(event);
    auto* value = message ? dynamic_cast<Integer*>(message->getValueObject()) : nullptr;
    return value ? value->getValue() : 0;
}

// A control value as a parameter takes it: 0 to 1, not-a-number as 0.
float perfUnit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// A pitch wheel's -1 to 1.
float perfWheel(float v) { return v > -1.0f ? (v < 1.0f ? v : 1.0f) : (v <= -1.0f ? -1.0f : 0.0f); }

} // namespace

// Null when construction fails. With stackIndex at -1 the first step searches from the session's
// first stack.
PerfRemoteManager* PerfRemoteManager::make(MemoryManager* mm, PerfCtlrSpec* spec, uint32_t index)
{
    auto* manager = Object::construct<PerfRemoteManager>(mm);
    if (!manager)
        return nullptr;
    manager->setup(spec, index);
    manager->mode = kModeOff;
    manager->stackIndex = -1;
    return manager;
}

void PerfRemoteManager::print() { outPrintf("PerfRemoteManager[]\n"); }

// --- events ---

void PerfRemoteManager::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    // Null for events that are not parameter commands; the key, knob and keyboard handlers test
    // for that. The index events carry an Integer instead and are read from the event itself.
    auto* command = dynamic_cast<RemoteParamCommand*>(event);
    switch (event->getType()) {
    case Dispatch::kRmKeyCommand:
        handleKeyCommand(command);
        return;
    case Dispatch::kRmStackKnob:
        handleKnobEvent(command, 0);
        return;
    case Dispatch::kRmGlobalControl:
        handleKnobEvent(command, 1);
        return;
    case Dispatch::kRmKeysEvent:
        handleKeysEvent(command);
        return;
    // The value is the group's index itself, whereas a stack key counts from the group after the
    // first: 3 means group 3 here and group 4 for kRmSelectStack.
    case Dispatch::kRmGroupValue:
        uiSetCurrentGroupIndex(perfMgrIntPayload(event));
        return;
    case Dispatch::kRmPrevStack:
        stepStack(-1);
        return;
    case Dispatch::kRmNextStack:
        stepStack(1);
        return;
    case Dispatch::kRmSelectStack:
        selectStack(perfMgrIntPayload(event));
        return;
    case Dispatch::kRmOldManager:
    case Dispatch::kRmNewManager:
        return; // which manager the box plays changes nothing here
    default:
        RemoteManagerBase::handleEvent(event, result1, result2);
    }
}

// --- mode and operation keys ---

void PerfRemoteManager::setModuleInt(uint32_t paramId, int32_t value)
{
    // A parameter the module does not have (a drum sequencer's note parameters) is left alone
    // rather than reported at every press.
    ModuleMeta* meta = currModule ? currModule->getModuleMeta() : nullptr;
    if (meta && meta->getParamMetaById(paramId))
        currModule->setParamValue(paramId, ParamValue::fromInt(value));
}

// Both writes happen in one call, so the parameter rests at 0 and the next press is a change to 1
// again.
void PerfRemoteManager::pulse(uint32_t paramId)
{
    setModuleInt(paramId, 1);
    setModuleInt(paramId, 0);
}

void PerfRemoteManager::toggleSeqMute()
{
    ModuleMeta* meta = currModule ? currModule->getModuleMeta() : nullptr;
    if (!meta || !meta->getParamMetaById(kMainMute))
        return;
    // Toggles from the module's present value rather than a remembered one, so a mute changed
    // elsewhere is followed. Any nonzero value counts as muted.
    setModuleInt(kMainMute, currModule->getParamById(kMainMute).asInt() != 0 ? 0 : 1);
}

void PerfRemoteManager::stepPreset(int32_t step)
{
    if (!currGroup)
        return;
    const int32_t current = currGroup->getCurrentPresetIndex();
    const int32_t next = current + step;
    // Presets do not wrap: with 4 of them, a step up from 3 gives 4 and is dropped. The count is
    // made signed before 1 is taken off, so a group without presets gives -1 and refuses every
    // step.
    if (next < 0 || next > int32_t(currGroup->getNumPresets()) - 1)
        return;
    currGroup->setNextPresetNumParam(next);
    currGroup->setSessionChanged();
}

void PerfRemoteManager::handleKeyCommand(RemoteParamCommand* command)
{
    if (!command || !currModule)
        return;
    const uint32_t key = command->getWord2();
    const int32_t value = command->getParamValue().asInt() != 0 ? 1 : 0;
    // The key number is handed on as the mode, so the two numberings have to stay equal. The
    // dispatch sent the key and knows the mode already, hence no notice back.
    if (key >= Key::kModeOff && key <= Key::kModeThru) {
        setMode(key, 0);
        return;
    }
    performOp(key, value);
}

// Erase alone reads the value; the other operations act on each command they get, whether the
// value is 1 or 0.
void PerfRemoteManager::performOp(uint32_t key, int32_t value)
{
    if (!currModule)
        return;
    switch (key) {
    case Key::kOpClear: pulse(kClearSeq); return;
    case Key::kOpErase:
        // Erasing lasts as long as the key is held: a nonzero value sets the flag and 0 clears it.
        if (currPerf)
            currPerf->setEraseFlag(value ? 1 : 0);
        return;
    case Key::kOpMute: toggleSeqMute(); return;
    case Key::kOpInvert: setModuleInt(kInvert, 1); return;
    case Key::kOpDouble: pulse(kDoubleSeq); return;
    case Key::kOpShiftLeft: pulse(kShiftLeft); return;
    case Key::kOpShiftRight: pulse(kShiftRight); return;
    case Key::kOpGenerate: pulse(kGenerate); return;
    case Key::kOpEvolveX: pulse(kEvolveX); return;
    case Key::kOpEvolveY: pulse(kEvolveY); return;
    case Key::kOpEvolveZ: pulse(kEvolveZ); return;
    case Key::kOpPrevPreset: stepPreset(-1); return;
    case Key::kOpNextPreset: stepPreset(1); return;
    case Key::kOpDupPreset:
        if (currGroup)
            currGroup->updatePresetAndSetSessionChanged();
        return;
    default:
        return; // "MODE: Ops", "OP: Revert Preset" and keys without an action
    }
}

void PerfRemoteManager::setMode(uint32_t m, uint32_t notify)
{
    if (m < kModeOff || m > kModeThru) {
        logError("PerfRemoteManager.setMode, mode %d refused\n", int(m));
        return;
    }
    // Without a module nothing changes, not even the mode, and no notice is sent. returnToOff has
    // its own branch for that case.
    if (!currModule)
        return;
    mode = m;
    setModuleInt(kInputMode, int32_t(m) - 1);
    // Asked for when the change did not come from a mode key, so that the dispatch can follow it.
    if (notify)
        postEvent(messageToDispatch(Dispatch::kRmModeChanged, nullptr, Integer::create(MM(), int32_t(m))));
}

// --- knobs and the keyboard ---

void PerfRemoteManager::forwardToEngine(MidiEvent* event)
{
    // Takes null as well: handleKnobEvent passes it for a command type it does not translate.
    if (auto* domain = dynamic_cast<CadmoDomain*>(getDomain()); domain && event)
        domain->publishLocalEvent(event);
}

void PerfRemoteManager::handleKnobEvent(RemoteParamCommand* command, uint32_t global)
{
    // A current group is needed for the global controls too, although their channel does not
    // depend on it.
    if (!command || !currGroup)
        return;
    // Group number 3 gives channel 21.
    const uint32_t channel =
        global ? kGlobalChannel : uint32_t(currGroup->getGroupNumFromEid()) + kStackChannelBase;
    const uint32_t number = std::min<uint32_t>(command->getWord3(), 127);
    const float value = perfUnit(command->getParamValue().asFloat());
    MidiEvent* event = nullptr;
    if (command->getWord1() == MidiEvent::kNoteOn)
        event = MidiEvent::createNoteOn(MM(), channel, float(number), value);
    else if (command->getWord1() == MidiEvent::kControlChange)
        event = MidiEvent::createControlChange(MM(), channel, number, value);
    forwardToEngine(event);
}

void PerfRemoteManager::handleKeysEvent(RemoteParamCommand* command)
{
    if (!command || !currModule)
        return;
    const uint32_t type = command->getWord1();
    const uint32_t channel = command->getWord2() & 0x0F;
    const uint32_t number = std::min<uint32_t>(command->getWord3(), 127);
    const float raw = command->getParamValue().asFloat();
    // Transpose swallows all keyboard input. A pressed key sets the offset from note 60: note 67
    // gives 7, note 96 gives 36 and is held to 24. Releases are ignored, so the offset outlives
    // the key.
    if (mode == kModeTranspose) {
        if (type == MidiEvent::kNoteOn && raw > 0.0f)
            setModuleInt(kSemitoneOffset, std::clamp(int32_t(number) - 60, -kMaxTranspose, kMaxTranspose));
        return;
    }
    const bool note = type == MidiEvent::kNoteOn || type == MidiEvent::kNoteOff;
    const bool thru = mode == kModeThru && (type == MidiEvent::kPitchWheel || type == MidiEvent::kControlChange);
    // Notes pass in the two record modes and in thru; pitch wheel and controllers pass in thru
    // alone. In Off nothing gets beyond this point.
    if (!currPerf || (mode != kModeRtRec && mode != kModeStepRec && mode != kModeThru) || !(note || thru))
        return;
    MidiEvent* event = nullptr;
    switch (type) {
    case MidiEvent::kNoteOn: event = MidiEvent::createNoteOn(MM(), channel, float(number), perfUnit(raw)); break;
    case MidiEvent::kNoteOff: event = MidiEvent::createNoteOff(MM(), channel, float(number), perfUnit(raw)); break;
    case MidiEvent::kPitchWheel: event = MidiEvent::createPitchWheel(MM(), channel, perfWheel(raw)); break;
    default: event = MidiEvent::createControlChange(MM(), channel, number, perfUnit(raw)); break;
    }
    if (!event)
        return;
    // Step record and thru share one entry of the module; the Input Mode parameter written by
    // setMode is what differs between them.
    if (mode == kModeRtRec)
        currPerf->addRealtimeRecEvent(event);
    else
        currPerf->addStepRecEvent(event);
}

// --- stacks ---

Group* PerfRemoteManager::getGroup(uint32_t column, uint32_t section)
{
    if (!currSession)
        return nullptr;
    // Column 2 in section 1 is index 10. The sum is made in 64 bits so that a large section cannot
    // wrap round to a valid index.
    const uint64_t at = uint64_t(column) + uint64_t(section) * 8;
    return at < currSession->getNumGroups() ? currSession->getGroupAt(uint32_t(at)) : nullptr;
}

// A null group gives null. The module named by leavingModule is skipped even while the group still
// lists it.
Module* PerfRemoteManager::firstPerfModule(Group* group) const
{
    for (uint32_t m = 0; group && m < group->getNumModules(); ++m) {
        Module* module = group->getModuleAt(m);
        if (module && module->isPerformanceModule() && !(module->getEntityId() == leavingModule))
            return module;
    }
    return nullptr;
}

void PerfRemoteManager::setCurrModule(Module* module, int32_t index)
{
    RemoteManagerBase::setCurrModule(module, index);
    // Derived anew at each change, after the base class has taken the module. A null module clears
    // it too, so no pointer to a departed module is kept.
    currPerf = dynamic_cast<PerfControlled*>(currModule);
}

void PerfRemoteManager::announceCurrModuleGroup()
{
    Domain* domain = getDomain();
    // The group is reached through the module, so a stack without a performance module is not
    // announced.
    auto* group = currModule ? dynamic_cast<Group*>(currModule->getGroup()) : nullptr;
    if (currSession && group && domain)
        domain->notifyPropertyChanged(group->getEntityId(), kGroupAnnounce, nullptr, nullptr);
}

// The stacks are the groups at 1 to count - 1; the candidates run from the neighbour of the
// current stack (from the first or the last when none is current) once round that ring.
Module* PerfRemoteManager::findStack(int32_t direction, int32_t* index)
{
    if (!currSession)
        return nullptr;
    const int32_t count = int32_t(currSession->getNumGroups());
    const int32_t stacks = count - 1;
    if (stacks < 1)
        return nullptr;
    const int32_t step = direction < 0 ? -1 : 1;
    // Index 0, which a group value event can make current, counts as being on no stack; the next
    // step then starts from an end of the ring.
    const bool onStack = stackIndex >= 1 && stackIndex < count;
    // Set so that the first advance lands on an end: forward from 0 gives 1, backward from 1 gives
    // the last stack.
    int32_t candidate = onStack ? stackIndex : (step > 0 ? 0 : 1);
    for (int32_t tries = 0; tries < stacks; ++tries) {
        // Shifts to a count from 0, steps, wraps and shifts back. With 4 stacks, 4 forward gives
        // 1. For 1 backward the remainder is -1, and adding the count before the second remainder
        // turns it into 3, so stack 4.
        candidate = ((candidate - 1 + step) % stacks + stacks) % stacks + 1;
        // Once round without another playable stack: the caller is told there is none, even when
        // the current one has a performance module.
        if (onStack && candidate == stackIndex)
            return nullptr;
        Group* group = getGroup(uint32_t(candidate), 0);
        if (!group)
            return nullptr;
        if (group->getEntityId() == leavingGroup)
            continue;
        if (Module* module = firstPerfModule(group)) {
            *index = candidate;
            return module;
        }
    }
    return nullptr;
}

void PerfRemoteManager::stepStack(int32_t direction)
{
    // The search comes before any change, so when it finds nothing the mode, group and module stay
    // as they are.
    int32_t index = -1;
    Module* module = findStack(direction, &index);
    if (!module)
        return;
    // Off before the stack changes; the sequencer left stops taking the keyboard.
    if (mode != kModeOff) {
        mode = kModeOff;
        setModuleInt(kInputMode, 0);
    }
    stackIndex = index;
    setCurrGroup(dynamic_cast<Group*>(module->getGroup()), uint32_t(index));
    setCurrModule(module, 0);
    announceCurrModuleGroup();
}

// Unlike stepping, this accepts a group without a performance module. The module is then null and
// the keys do nothing until handleModuleAdded finds one.
void PerfRemoteManager::takeStack(Group* group, int32_t index, bool announce)
{
    stackIndex = index;
    setCurrGroup(group, uint32_t(index));
    setCurrModule(firstPerfModule(group), 0);
    if (announce)
        announceCurrModuleGroup();
}

// Off before another stack is taken. Without a module to write the mode into (it went away
// under a mode) the mode still returns to Off and the dispatch is told.
void PerfRemoteManager::returnToOff()
{
    if (mode == kModeOff)
        return;
    if (currModule) {
        setMode(kModeOff, 1);
        return;
    }
    mode = kModeOff;
    postEvent(messageToDispatch(Dispatch::kRmModeChanged, nullptr, Integer::create(MM(), int32_t(kModeOff))));
}

void PerfRemoteManager::selectStack(int32_t n)
{
    if (!currSession)
        return;
    // The mode returns to Off even when the key turns out to address no group.
    returnToOff();
    // Widened so that the largest n cannot overflow. With 8 groups, n = 6 takes the last one and n
    // = 7 is ignored without a log line.
    const int64_t at = int64_t(n) + 1;
    if (n < 0 || at >= int64_t(currSession->getNumGroups()))
        return;
    Group* group = currSession->getGroupAt(uint32_t(at));
    if (!group) {
        logError("PerfRemoteManager.uiSetCurrentGroupIndex: %d NONE FOUND!\n", int(at));
        return;
    }
    takeStack(group, int32_t(at), true);
}

void PerfRemoteManager::uiSetCurrentGroupIndex(int32_t n)
{
    if (!currSession)
        return;
    returnToOff();
    Group* group = n >= 0 && uint32_t(n) < currSession->getNumGroups() ? currSession->getGroupAt(uint32_t(n)) : nullptr;
    if (!group) {
        logError("PerfRemoteManager.uiSetCurrentGroupIndex: %d NONE FOUND!\n", int(n));
        return;
    }
    takeStack(group, n, false);
}

// --- session, groups and modules ---

void PerfRemoteManager::addSession(Session* session)
{
    RemoteManagerBase::addSession(session);
    stackIndex = -1;
    stepStack(1);
}

// The engine resets a surface after giving it a session: for this one that is the first
// stack with a performance module, in mode Off.
void PerfRemoteManager::resetNavigation()
{
    log("RemoteManager::resetNavigation\n");
    // Has to run while the module is still current: once it is cleared, Off can no longer be
    // written into it.
    returnToOff();
    setCurrModule(nullptr, -1);
    setCurrGroup(nullptr, 0);
    stackIndex = -1;
    stepStack(1);
}

void PerfRemoteManager::handleGroupAdded(const EntityId& eid)
{
    subscribeToGroup(eid);
    // An added group is looked at only while no stack is current; it does not move the controller
    // otherwise.
    if (stackIndex < 0)
        stepStack(1);
}

void PerfRemoteManager::handleGroupRemoved(const EntityId& eid)
{
    RemoteManagerBase::handleGroupRemoved(eid);
    unsubscribeFromGroup(eid);
    setCurrModule(nullptr, -1);
    // The index is a position in the group list, and a removal can shift it, so whichever group
    // went the search starts over from the first stack.
    stackIndex = -1;
    leavingGroup = eid;
    stepStack(1);
    // Set for the length of the search only, so later searches pass nothing over.
    leavingGroup = EntityId{};
}

void PerfRemoteManager::handleModuleAdded(const EntityId&)
{
    // Fills an empty place only. The notice may concern another group, so the current group is
    // scanned instead of using the id.
    if (currModule || !currGroup)
        return;
    if (Module* module = firstPerfModule(currGroup))
        setCurrModule(module, 0);
}

void PerfRemoteManager::handleModuleRemoved(const EntityId& eid)
{
    if (!currModule || !(currModule->getEntityId() == eid))
        return;
    // Cleared first, so the Off written by stepStack does not go to the departing module.
    // stackIndex is kept: from stack 2 the search goes on at 3, and if it finds nothing, a module
    // added later can still fill this stack.
    setCurrModule(nullptr, -1);
    leavingModule = eid;
    stepStack(1);
    leavingModule = EntityId{};
}

} // namespace ostrel_model
