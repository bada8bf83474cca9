/*
 * Carries out a knob box's events on the session: it steps the current group and module and passes
 * knob and button values to that module. handleEvent is the entry and fans out to the selection
 * and parameter methods. Stepping the group or module ends in refreshFeedback, which updates an
 * OSC box and then publishes the status; page and section steps are left to the module, and
 * pageChanged and sectionChanged do the refresh. The methods share currGroup, currGroupIndex and
 * currModule, and OSC output waits until navOscAddr is set.
 */
#include "model/remote/KnobRemoteManager.h"

#include "base/Domain.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "event/PropertyCommand.h"
#include "model/device/CadmoDomain.h"
#include "model/framework/Module.h"
#include "model/remote/EventMeta.h"
#include "model/remote/IpPortAddr.h"
#include "model/remote/KnobControllerSpec.h"
#include "model/remote/KnobRemoteDispatch.h"
#include "model/remote/RemoteStatus.h"
#include "model/session/Group.h"
#include "model/session/Session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using ostrel_event::OscEvent;
using KD = KnobRemoteDispatch;

namespace {

// Gives null both for an event that is no StandardMessage and for a message without a payload.
// Callers cast the result, so null and a payload of the wrong type end the same way.
Object* knobMgrValueOf(Event* event)
{
    auto* message = dynamic_cast<StandardMessage*>(event);
    return message ? message->getValueObject() : nullptr;
}

} // namespace

KnobRemoteManager* KnobRemoteManager::make(MemoryManager* mm, KnobControllerSpec* spec, uint32_t index)
{
    auto* manager = Object::construct<KnobRemoteManager>(mm);
    if (!manager)
        return nullptr;
    manager->setup(spec, index);
    manager->setButtonPageSize(kButtonsPerPage);
    return manager;
}

// Either sign is enough, the set-up type or the event kind. Without a KnobControllerSpec the
// answer is false; updateKnob then takes the MIDI path, where sendKnobPosition stops for want of
// the same spec.
bool KnobRemoteManager::isOscBox() const
{
    auto* spec = dynamic_cast<KnobControllerSpec*>(controllerSpec);
    return spec && (spec->getSetupType() == kOscSetupType || spec->getEventKind() == KnobControllerSpec::kOscForm);
}

// --- events and properties ---

Object* KnobRemoteManager::getProperty(uint32_t propertyId, Object* args)
{
    if (propertyId == kPropStatus)
        return getRemoteHudStatus();
    // Answered here with null, so the base class never sees the request.
    if (propertyId == kPropUnanswered)
        return nullptr;
    return RemoteManagerBase::getProperty(propertyId, args);
}

void KnobRemoteManager::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    switch (event->getType()) {
    case KD::kRmStackBack:
        handleStackEvent(event, false);
        return;
    case KD::kRmStackForward:
        handleStackEvent(event, true);
        return;
    case KD::kRmPrevModule:
        selectPrevModule();
        return;
    case KD::kRmNextModule:
        selectNextModule();
        return;
    case KD::kRmPrevPage:
        selectPrevPage();
        return;
    case KD::kRmNextPage:
        selectNextPage();
        return;
    case KD::kRmPrevSection:
        selectPrevSection();
        return;
    case KD::kRmNextSection:
        selectNextSection();
        return;
    case KD::kRmSetParam:
    case KD::kRmSetButtonParam: {
        auto* args = dynamic_cast<ParamValueArray*>(knobMgrValueOf(event));
        // Two is the length of a button message; the third value, the kind, is read only for a
        // knob.
        if (!args || args->getCount() < 2)
            return;
        const int32_t index = args->getValue(0).asInt();
        const float value = args->getValue(1).asFloat();
        // A negative index must be stopped before the cast, where -1 would become 4294967295. NaN
        // and infinity are stopped because setButtonParam converts the value to an integer, which
        // is undefined for them.
        if (index < 0 || !std::isfinite(value))
            return;
        if (event->getType() == KD::kRmSetParam)
            setParam(uint32_t(index), uint32_t(args->getValue(2).asInt()), value);
        else
            setButtonParam(uint32_t(index), value);
        return;
    }
    // Swallowed on purpose of control flow: returning here keeps the event from the base class
    // handler in the default case.
    case kRmMakeGroupActive:
        return;
    // Calls Entity's handler directly, which skips whatever RemoteManagerBase does in its own
    // handleEvent.
    case ostrel_event::PropertyCommand::kGetProperty:
        // The status window asks for the status as it starts following this manager.
        Entity::handleEvent(event, result1, result2);
        return;
    default:
        // The peer address messages 7549 and 7550 have no case above, so they reach the base class
        // this way.
        RemoteManagerBase::handleEvent(event, result1, result2);
        return;
    }
}

void KnobRemoteManager::handleStackEvent(Event* event, bool forward)
{
    // With the new manager index as payload it is a hand-over between engines' managers.
    if (dynamic_cast<Integer*>(knobMgrValueOf(event))) {
        // Only the presence of the Integer counts, its number is not read. Group and module stay
        // as they are; the manager taking over sends its state again so that the box shows it, and
        // the one giving way sends nothing.
        log("KnobRemoteManager, %s current manager\n", forward ? "now" : "no longer");
        if (forward)
            refreshFeedback();
        return;
    }
    if (forward)
        selectNextGroup();
    else
        selectPrevGroup();
}

// --- navigation ---

void KnobRemoteManager::resetNavigation()
{
    RemoteManagerBase::resetNavigation();
    // With an empty session, what the base class reset left behind stands and no feedback is sent
    // from here.
    if (!currSession || currSession->getNumGroups() == 0)
        return;
    // The order matters: takeGroupsModule looks at the current group, and the feedback reads both
    // group and module.
    setCurrGroup(currSession->getGroupAt(0), 0);
    takeGroupsModule();
    refreshFeedback();
}

void KnobRemoteManager::takeGroupsModule()
{
    auto* group = dynamic_cast<Group*>(currGroup);
    if (!group)
        return;
    // The group is asked on behalf of this manager, so a box coming back to a group finds the
    // module it had there.
    Module* module = group->getSelectedModule(this);
    // A group that holds no module for this box is told to select one by value 0.0 with scaling
    // off, but only if it has modules at all.
    if (!module && group->getNumModules() > 0)
        module = group->selectModuleByValue(this, 0, 0.0f);
    // Null is passed on too, for a group without modules, instead of returning early with the
    // previous group's module still in place. The index is not looked up here, hence -1.
    setCurrModule(module, -1);
}

void KnobRemoteManager::selectGroup(uint32_t autoScale, float value)
{
    log("KnobRemoteManager.selectGroup\n");
    if (!currSession || currSession->getNumGroups() == 0 || !std::isfinite(value))
        return;
    const uint32_t groups = currSession->getNumGroups();
    // Scaled, the value spreads over the groups and is rounded: with five groups 0.3 gives
    // round(1.2), group 1. Unscaled, it is the index itself with the fraction dropped: 3.7 gives
    // group 3.
    const double wanted = autoScale ? std::round(double(groups - 1) * double(value)) : std::trunc(double(value));
    // Values out of range are dropped, not clamped: scaled 1.2 with five groups rounds 4.8 to 5,
    // above the last index 4. The test comes before the conversion to unsigned, which needs a
    // value in range.
    if (!(wanted >= 0.0 && wanted <= double(groups - 1)))
        return;
    const uint32_t index = uint32_t(wanted);
    // The index counts only while a group is selected. Without the test of currGroup, a first
    // choice of group 0 could pass for no change.
    if (currGroup && index == currGroupIndex)
        return;
    Group* group = currSession->getGroupAt(index);
    log("KnobRemoteManager.selectGroup, newGroupIndex: %d group: %s\n", int(index),
        group ? textOf(group->getName()) : "none");
    setCurrGroup(group, index);
    takeGroupsModule();
    refreshFeedback();
}

void KnobRemoteManager::selectPrevGroup()
{
    log("KnobRemoteManager.selectPrevGroup\n");
    // Stops at the first group, before the subtractions below could run past the start.
    if (!currSession || !currGroup || currGroupIndex < 1)
        return;
    setCurrGroup(currSession->getGroupAt(currGroupIndex - 1), currGroupIndex - 1);
    takeGroupsModule();
    refreshFeedback();
}

void KnobRemoteManager::selectNextGroup()
{
    log("KnobRemoteManager.selectNextGroup\n");
    if (!currSession)
        return;
    // With no group selected the first step lands on group 0. In an empty session the test 0 >= 0
    // below then ends it.
    const uint32_t next = currGroup ? currGroupIndex + 1 : 0;
    if (next >= currSession->getNumGroups())
        return;
    setCurrGroup(currSession->getGroupAt(next), next);
    takeGroupsModule();
    refreshFeedback();
}

void KnobRemoteManager::selectModuleByValue(uint32_t autoScale, float value)
{
    log("KnobRemoteManager.selectModuleByValue: %f auto: %d\n", double(value), int(autoScale));
}

void KnobRemoteManager::selectModuleAt(int32_t index)
{
    auto* group = dynamic_cast<Group*>(currGroup);
    // An index outside the group leaves the current module as it is. The sign is tested before the
    // cast to unsigned.
    if (!group || index < 0 || uint32_t(index) >= group->getNumModules())
        return;
    // The index is known here and goes along with the module, where takeGroupsModule has to pass
    // -1.
    setCurrModule(group->getModuleAt(uint32_t(index)), index);
}

void KnobRemoteManager::selectPrevModule()
{
    log("KnobRemoteManager.selectPrevModule\n");
    auto* group = dynamic_cast<Group*>(currGroup);
    if (!group)
        return;
    // At the first module the selection stays where it is (the group answers null).
    if (Module* module = group->selectPrevModule(this))
        selectModule(module);
    // Runs even when the selection did not move, so a press at the first module still sends the
    // box its names and values again.
    refreshFeedback();
}

void KnobRemoteManager::selectNextModule()
{
    log("KnobRemoteManager.selectNextModule\n");
    auto* group = dynamic_cast<Group*>(currGroup);
    if (!group)
        return;
    // A null answer leaves the current module alone, and the feedback below is sent all the same.
    if (Module* module = group->selectNextModule(this))
        selectModule(module);
    refreshFeedback();
}

// The module keeps the page, separately for each manager that asks, which is why `this` goes
// along. No refresh is requested here, as pageChanged does it once the module reports the move.
void KnobRemoteManager::selectPage(uint32_t autoScale, float value)
{
    if (currModule)
        currModule->selectPage(this, autoScale, value);
}

void KnobRemoteManager::selectPrevPage()
{
    log("KnobRemoteManager.selectPrevPage\n");
    if (currModule)
        currModule->selectPrevPage(this);
}

void KnobRemoteManager::selectNextPage()
{
    log("KnobRemoteManager.selectNextPage\n");
    if (currModule)
        currModule->selectNextPage(this);
}

// Sections work as pages do: the module makes the step for this manager, and sectionChanged
// refreshes the box.
void KnobRemoteManager::selectSection(uint32_t autoScale, float value)
{
    if (currModule)
        currModule->selectSection(this, autoScale, value);
}

void KnobRemoteManager::selectPrevSection()
{
    log("KnobRemoteManager.selectPrevSection\n");
    if (currModule)
        currModule->selectPrevSection(this);
}

void KnobRemoteManager::selectNextSection()
{
    log("KnobRemoteManager.selectNextSection\n");
    if (currModule)
        currModule->selectNextSection(this);
}

// The page number can be ignored because refreshFeedback reads the current page back from the
// module.
void KnobRemoteManager::pageChanged(uint32_t) { refreshFeedback(); }

void KnobRemoteManager::sectionChanged(uint32_t) { refreshFeedback(); }

// --- knobs and buttons ---

void KnobRemoteManager::setParam(uint32_t knobIndex, uint32_t valueKind, float value)
{
    log("KnobRemoteManager.setParam, knob index: %d value: %f mod: %p\n", int(knobIndex), double(value),
        static_cast<void*>(currModule));
    if (currModule)
        currModule->setParamForRemote(this, knobIndex, valueKind, value);
    // Publishes the status only: a turned knob leaves the names on the page as they were, so the
    // full OSC feedback is not repeated. Without a module the published status is null.
    publishStatus();
}

void KnobRemoteManager::setButtonParam(uint32_t index, float value)
{
    log("KnobRemoteManager.setButtonParam, btn index: %d value: %f mod: %p\n", int(index), double(value),
        static_cast<void*>(currModule));
    // The cast cuts toward zero, so 1.0 arrives as 1 and 0.9 as 0.
    if (currModule)
        currModule->setButtonParamForRemote(this, index, int32_t(value));
    publishStatus();
}

// --- status ---

RemoteStatus* KnobRemoteManager::getRemoteHudStatus()
{
    log("KnobRemoteManager.getRemoteHudStatus, currGroup: %p (%s) mod: %p\n", static_cast<void*>(currGroup),
        currGroup ? textOf(currGroup->getName()) : "none", static_cast<void*>(currModule));
    auto* group = dynamic_cast<Group*>(currGroup);
    // Null stands for nothing to show, and publishStatus hands it on as the new property value.
    if (!group || !currModule)
        return nullptr;
    RemoteStatus* status = RemoteStatus::create(MM());
    if (!status)
        return nullptr;
    status->setGroupNum(uint32_t(group->getGroupNumFromEid()));
    status->setModuleNum(currModule->getEntityId().id);
    int32_t page = 0, section = 0;
    currModule->getPageAndSection(this, &page, &section);
    uint32_t sectioned = 0;
    int32_t pageSection = 0;
    currModule->getKnobPageInfo(this, &sectioned, &pageSection);
    // -1 marks a page without sections. getKnobPageInfo is called here only for this flag; the
    // section number comes from getPageAndSection.
    if (!sectioned)
        section = -1;
    log("KnobRemoteManager.getRemoteHudStatus, currPage: %d section: %d\n", int(page), int(section));
    // The status takes an unsigned page, so a negative one is turned into 0 before the cast could
    // make it huge.
    status->setPage(page > 0 ? uint32_t(page) : 0);
    status->setSection(section);
    // Each knob place gets an entry, assigned or not, so that the position in the list is the
    // knob's number.
    for (uint32_t i = 0; i < pageSize; ++i) {
        // The id starts at -1, so a place the module does not fill in counts as free and is
        // entered as -1, -1 and 0.
        uint32_t paramId = uint32_t(-1), index = 0, kind = 0;
        currModule->getParamInfoForRemoteKnob(this, i, &paramId, &index, &kind);
        if (int32_t(paramId) < 0)
            status->addKnob(-1, -1, ParamValue::fromInt(0));
        else
            status->addKnob(int32_t(paramId), int32_t(index), currModule->getIndexedParamById(paramId, index));
    }
    return status;
}

void KnobRemoteManager::publishStatus()
{
    Domain* domain = getDomain();
    if (!domain)
        return;
    // The status is built anew for each notice and this class keeps no reference to it, so later
    // moves do not alter one already published.
    domain->notifyPropertyChanged(getEntityId(), kPropStatus, nullptr, getRemoteHudStatus());
}

void KnobRemoteManager::refreshFeedback()
{
    // sendFeedback does nothing for a MIDI box, while the status is published for both kinds.
    sendFeedback();
    publishStatus();
}

// --- OSC feedback ---

void KnobRemoteManager::sendFeedback()
{
    if (currGroup && isOscBox())
        sendOscFeedback();
}

void KnobRemoteManager::sendOscToNav(OscEvent* event)
{
    CadmoDomain* domain = CadmoDomain::of(getDomain());
    if (!event || !navOscAddr || !domain)
        return;
    // The event carries the peer's port itself, so it has to be set before the domain gets the
    // event.
    event->setPort(navOscAddr->getPort());
    domain->sendOscEvent(event, navOscAddr);
    // Counts messages handed to the domain; whether they arrive is not known here.
    ++feedbackCount;
}

void KnobRemoteManager::sendText(const char* address, const char* text)
{
    // A null text goes out as an empty string, so the address still gets its message.
    sendOscToNav(OscEvent::createWithString(MM(), address, text ? text : ""));
}

void KnobRemoteManager::sendFloat(const char* address, float value)
{
    sendOscToNav(OscEvent::create(MM(), address, value));
}

void KnobRemoteManager::sendOscFeedback()
{
    // sendOscToNav would drop each message without a peer anyway; leaving here saves building them
    // all.
    if (!currGroup || !currModule || !navOscAddr)
        return;
    sendText("/1/groupName", textOf(currGroup->getName()));
    sendText("/1/moduleName", textOf(currModule->getName()));
    uint32_t sectioned = 0;
    int32_t section = 0;
    String* pageName = currModule->getKnobPageInfo(this, &sectioned, &section);
    // A page without a name shows three dots.
    sendText("/1/pageName", pageName && pageName->getChars() ? pageName->getChars() : "...");
    char text[64];
    // Holds the longest address built below: "/1/knobDisplValue" has 17 characters, and a number
    // of up to 11 and the closing zero make 29.
    char address[32];
    text[0] = 0;
    // With eight knobs to a page, section 0 reads "0-8" and section 2 reads "16-24". Without
    // sections the text stays empty and is sent that way, which clears an earlier range.
    if (sectioned)
        std::snprintf(text, sizeof text, "%d-%d", int(pageSize) * section, (section + 1) * int(pageSize));
    sendText("/1/sectionName", text);
    for (uint32_t i = 0; i < pageSize; ++i) {
        uint32_t paramId = 0, index = 0, kind = 0;
        String* name = currModule->getParamInfoForRemoteKnob(this, i, &paramId, &index, &kind);
        // The id starts at 0, so a place the module leaves untouched is skipped along with
        // negative ids.
        if (int32_t(paramId) <= 0)
            continue;
        // A parameter without a name still gets its value text and fader position below.
        if (name) {
            std::snprintf(address, sizeof address, "/1/knobName%d", int(i + 1));
            sendText(address, textOf(name));
        }
        const ParamValue value = currModule->getIndexedParamById(paramId, index);
        // A float of 0.5 is shown as "0.50", other types as whole numbers.
        if (value.isFloat())
            std::snprintf(text, sizeof text, "%3.2f", double(value.getFloat()));
        else
            std::snprintf(text, sizeof text, "%d", int(value.asInt()));
        std::snprintf(address, sizeof address, "/1/knobDisplValue%d", int(i + 1));
        sendText(address, text);
        std::snprintf(address, sizeof address, "/1/fader%d", int(i + 1));
        // The text above shows the parameter's value as it is; the fader gets what getRemoteValue
        // makes of it.
        sendFloat(address, currModule->getRemoteValue(paramId, index, value));
    }
    // Buttons get a name and a state but, unlike knobs, no value text.
    for (uint32_t i = 0; i < buttonPageSize; ++i) {
        uint32_t paramId = 0, index = 0, kind = 0;
        String* name = currModule->getParamInfoForRemoteButton(this, i, &paramId, &index, &kind);
        if (int32_t(paramId) <= 0)
            continue;
        log("KnobRemoteManager updateCtlr, btn: %d name: %s\n", int(i), textOf(name));
        std::snprintf(address, sizeof address, "/1/buttonName%d", int(i + 1));
        sendText(address, textOf(name));
        std::snprintf(address, sizeof address, "/1/button%d", int(i + 1));
        sendFloat(address, currModule->getRemoteValue(paramId, index, currModule->getIndexedParamById(paramId, index)));
    }
}

void KnobRemoteManager::updateKnob(uint32_t knob, const ParamValue& value, uint32_t valueKind, float position)
{
    log("KnobRemoteMgr.updateKnob, ki: %d val: %d\n", int(knob), int(value.asInt()));
    // This branch must come before the test of navOscAddr: a MIDI box needs no peer address and
    // would otherwise never be updated.
    if (!isOscBox()) {
        sendKnobPosition(knob, position);
        return;
    }
    if (!navOscAddr)
        return;
    char text[32];
    char address[32];
    // Kind 0 is shown with two decimals, padded to five characters, so 0.5 becomes " 0.50"; other
    // kinds are shown as whole numbers.
    if (valueKind == 0)
        std::snprintf(text, sizeof text, "%5.2f", double(value.asFloat()));
    else
        std::snprintf(text, sizeof text, "%d", int(value.asInt()));
    // Knobs count from 0 here but from 1 in the addresses, so knob 0 writes to "/1/knobValue1" and
    // "/1/fader1".
    std::snprintf(address, sizeof address, "/1/knobValue%d", int(knob + 1));
    sendText(address, text);
    std::snprintf(address, sizeof address, "/1/fader%d", int(knob + 1));
    sendFloat(address, position);
}

void KnobRemoteManager::sendKnobPosition(uint32_t knob, float position)
{
    // A MIDI box's knob shows a value changed elsewhere as the box reads it: its own
    // controller, on its own channel, with the value's place in the parameter's range (a box
    // with motor faders or LED rings follows; others ignore it).
    auto* spec = dynamic_cast<KnobControllerSpec*>(controllerSpec);
    auto* meta = spec ? dynamic_cast<MidiEventMeta*>(spec->getParamKnobMeta(knob)) : nullptr;
    // A knob bound to something other than a control change, or to a number outside 0..127, has no
    // controller to answer on and gets nothing.
    if (!meta || meta->getEventType() != MidiEvent::kControlChange || meta->getNumber() < 0 || meta->getNumber() > 127)
        return;
    // The set-up names channels 1..16 and 0 for any: "any" answers on the first.
    const int32_t channel = meta->getChannel();
    // Channel 16 becomes index 15 and channel 1 index 0; values outside 1..16 also give 0.
    const uint32_t channelIndex = channel >= 1 && channel <= 16 ? uint32_t(channel - 1) : 0;
    // The position is held to 0..1, so 1.2 goes out as 1.0.
    queueMidi(MidiEvent::createControlChange(MM(), channelIndex, uint32_t(meta->getNumber()),
                                             std::clamp(position, 0.0f, 1.0f)));
}

} // namespace ostrel_model
