// Session: properties, events from the interface and the engine, and the offline work the
// dispatcher runs for it (adding a group, the set-up for rendering, the automation report).

#include "model/session/Session.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Long.h"
#include "base/PointerWrapper.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/FileMessage.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/OfflineCommand.h"
#include "model/device/RenderContext.h"

#include <cmath>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::assignRetained;
using ostrel_base::Domain;
using ostrel_base::EntityId;
using ostrel_base::EntityRef;
using ostrel_base::Event;
using ostrel_base::Integer;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_event::ModelEditCommand;
using ostrel_event::ModelEditedMessage;
using ostrel_event::OfflineCommand;

namespace {

// Connects a session to its callers: property reads and writes, events arriving at handleEvent,
// and work the dispatcher runs through handleOfflineEvent. Adding a group and the set-up for
// rendering use the same command type at both event entries: an olh method does the preparation,
// and handleEvent then raises production flags and tells the subscribers. Commands are unpacked
// with dynamic_cast, and a handler gives up when a part it needs is missing. Some state set here
// steers the render pass, such as the current group, the metered stack and the production flags.
constexpr uint32_t kFileWillBeSaved = 1016;
constexpr uint32_t kFileWasSaved = 1017;
constexpr uint32_t kSessionEventsFileWasLoaded = 1018;
constexpr uint32_t kClockStartEvent = 7001;
constexpr uint32_t kAddEntityCommand = 1007;
constexpr uint32_t kSessionEventsModelUpdateDone = 1036;
constexpr uint32_t kDuplicateGroupCommand = 1117;

// An Integer property value; false (nothing to store) for anything else.
bool intValue(Object* value, int32_t* out)
{
    // A null value fails the cast just as a value of another type does, and *out is then left
    // untouched.
    auto* i = dynamic_cast<Integer*>(value);
    if (!i)
        return false;
    *out = i->getValue();
    return true;
}

} // namespace

// --- properties ---

void Session::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    int32_t v = 0;
    switch (propertyId) {
    case kPropInfoObject:
        // Stored without a type check, null included, and published after the store, so a
        // subscriber that reads the property back finds the new object.
        assignRetained(infoObject, value);
        publish(kPropInfoObject, value);
        return;
    case kPropSolo:
        // setIntProperty does the storing and publishing, so solo behaves the same whichever
        // setter is called. A value that is no Integer is ignored without a log line.
        if (intValue(value, &v))
            setIntProperty(kPropSolo, v);
        return;
    case kPropMeteredStacks:
        // What the interface looks at is no edit of the project: nothing is marked changed.
        if (intValue(value, &v)) {
            // A value of 3 turns metering of one stack on and stores 3; a value of -1 turns it off
            // and stores 0. Zero is a valid stack number, which is why a separate flag is needed.
            meterOneStack = v >= 0;
            meteredStack = v >= 0 ? v : 0;
        }
        return;
    // These properties share the Integer check below and are stored by the second switch. A new
    // one must be listed in both: missing here, it goes to the base class; missing there, its
    // value is dropped without a word.
    case kPropCurrentGroup:
    case kPropCopyAudio:
    case kPropLoopEnabled:
    case kPropLoopStart:
    case kPropLoopEnd:
    case kPropChanged:
    case kPropInt3300:
    case kPropArrangement:
        break;
    default:
        CadmoModelObject::setProperty(propertyId, value, args);
        return;
    }
    // Refused before anything is stored, so the property keeps its former value.
    if (!intValue(value, &v)) {
        logError("Session setProperty, property: %d needs an Integer, refused\n", int(propertyId));
        return;
    }
    switch (propertyId) {
    case kPropCurrentGroup:
        // At each interface tick sendPendingChanges looks this index up with getGroupAt; the group
        // found there publishes all its queued changes, while other groups, apart from group 0,
        // send just those of their output module.
        currentGroupIndex = uint32_t(v);
        break;
    case kPropCopyAudio:
        log("Session, set copyAuddioOnSave: %d\n", int(v));
        // A normal save puts this number in the mode of its FileMessage; an auto-save sends 0
        // instead.
        copyAudioOnSave = v;
        break;
    case kPropLoopEnabled:
        loopEnabled = uint32_t(v);
        break;
    case kPropLoopStart:
        // Positions count from 1 outside and from 0 inside: 5 is stored as 4.0, and getProperty
        // adds the 1 again.
        loopStart = double(v) - 1.0;
        break;
    case kPropLoopEnd:
        loopEnd = double(v) - 1.0;
        log("Session setProperty, transLoopEnd: %f\n", loopEnd);
        break;
    case kPropChanged:
        // saveSession sets this back to 0 once a normal save has succeeded; an auto-save leaves it
        // as it was.
        changed = uint32_t(v);
        break;
    case kPropInt3300:
        prop3300 = uint32_t(v);
        break;
    case kPropArrangement:
        log("Session, set prop timeline enable\n");
        setArrangementEnabled(uint32_t(v));
        break;
    default:
        break;
    }
}

// Handles solo itself and leaves every other property to the base class. Any non-zero value counts
// as on, so 7 is stored and published as 1.
void Session::setIntProperty(uint32_t propertyId, int32_t value)
{
    log("Session, setProp: %d\n", int(propertyId));
    if (propertyId != kPropSolo) {
        CadmoModelObject::setIntProperty(propertyId, value);
        return;
    }
    soloActive = uint32_t(value != 0);
    publishInt(kPropSolo, int32_t(soloActive));
}

// Plain numbers are wrapped in value objects made with MM(), whereas infoObject is handed out as
// the stored object itself and may be null.
Object* Session::getProperty(uint32_t propertyId, Object* args)
{
    log("Session, getProp: %d\n", int(propertyId));
    MemoryManager* mm = MM();
    switch (propertyId) {
    case kPropInfoObject:
        return infoObject;
    case kPropMasterClockEid:
        // Without a master clock there is no id to wrap, so the caller gets null and must check
        // for it.
        if (!masterClock) {
            logError("Session, getProperty: masterClockEid, no masterClock!\n");
            return nullptr;
        }
        return EntityRef::create(mm, masterClock->getEntityId());
    case kPropCurrentGroup:
        return Integer::create(mm, int32_t(currentGroupIndex));
    // Both volumes can be read here, but setProperty has no case for them and passes such writes
    // to the base class.
    case kPropMainVolume:
        return ostrel_base::Float::create(mm, mainVolume);
    case kPropCopyAudio:
        return Integer::create(mm, copyAudioOnSave);
    case kPropLoopEnabled:
        return Integer::create(mm, int32_t(loopEnabled));
    case kPropLoopStart:
        // The fraction is cut off before the 1 is added: a stored 4.75 reads as 5, the same as
        // 4.0.
        return Integer::create(mm, int32_t(std::trunc(loopStart)) + 1);
    case kPropLoopEnd:
        log("Session getProperty, transLoopEnd: %f\n", loopEnd);
        return Integer::create(mm, int32_t(std::trunc(loopEnd)) + 1);
    case kPropAltVolume:
        return ostrel_base::Float::create(mm, altVolume);
    case kPropInt3300:
        return Integer::create(mm, int32_t(prop3300));
    case kPropArrangement:
        return Integer::create(mm, int32_t(arrangementEnabled));
    case kPropSolo:
        return Integer::create(mm, int32_t(soloActive));
    default:
        return CadmoModelObject::getProperty(propertyId, args);
    }
}

// --- events ---

void Session::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    // Null for events of other classes, so each case that uses it checks first.
    auto* cmd = dynamic_cast<ModelEditCommand*>(event);
    switch (event->getType()) {
    // Swallowed on purpose of the flow here: it does not reach the base class handler.
    case kClockStartEvent:
        return;
    case ModelEditedMessage::kGroupDeleted:
        log("Session.handleEvent, delete group!\n");
        // An undoable delete (its history number in the value) leaves a copy with the dispatcher.
        if (cmd) {
            // The copy must be parked before deleteGroup runs, while the group is still in the
            // session. A value of 0 means no history entry, and the group goes without a copy.
            if (cmd->getValue() != 0)
                parkGroupCopy(cmd->getModelId(), cmd->getValue());
            deleteGroup(cmd->getModelId(), 1);
        }
        return;
    case kDuplicateGroupCommand:
        log("Session.handleEvent, duplicate group!\n");
        if (cmd)
            duplicateGroup(cmd->getModelId());
        return;
    case kFileWillBeSaved:
        log("Session.handleEvent, file will be saved\n");
        // saveSession calls handleEvent directly with one FileMessage, first before the project is
        // written and again, with its type changed, after the file is in place.
        forwardToGroups(event);
        return;
    case kFileWasSaved:
        log("Session.handleEvent, file was saved\n");
        forwardToGroups(event);
        return;
    case kSessionEventsFileWasLoaded:
        log("Session.handleEvent, file was loaded\n");
        // The take number is brought up to date from the loaded file before the groups hear of the
        // load.
        if (auto* msg = dynamic_cast<ostrel_event::FileMessage*>(event))
            updateTakeNumber(msg->getFile());
        forwardToGroups(event);
        return;
    case OfflineCommand::kOlGroupAddNewGroup:
        log("Session.handleEvent kOlSessionAddNewGroup\n");
        handleGroupAdded(event);
        return;
    case OfflineCommand::kOlSetupSessionForRender:
        log("Session.handleEvent kOlSetupSessionForRender\n");
        setProductionFlag(1);
        beginProductionInit();
        notifyEngineUi();
        return;
    case kAddEntityCommand:
        if (cmd) {
            auto* entity = dynamic_cast<ostrel_base::Entity*>(cmd->getModelObject());
            // Entities that are not groups are dropped here and are not passed on to the base
            // class.
            if (entity && entity->getEntityId().type == Group::kEntityType)
                addGroup(event);
        }
        return;
    case ModelEditedMessage::kGroupMoved:
        log("Session.handleEvent, move group!\n");
        handleMoveCommand(event);
        return;
    // The two result pointers are used on this path alone; the cases above leave them untouched.
    default:
        CadmoModelObject::handleEvent(event, result1, result2);
    }
}

void Session::handleMoveCommand(Event* event)
{
    auto* cmd = dynamic_cast<ModelEditCommand*>(event);
    Domain* domain = getDomain();
    // The order of these tests matters: moveGroup does the move itself, so it needs the command
    // first, and without a domain the group is still moved but no message goes out. A refused move
    // is not announced either.
    if (!cmd || !moveGroup(cmd->getIndex(), cmd->getIndex2()) || !domain)
        return;
    MemoryManager* mm = MM();
    // Carries both indexes in the command's order: index 2 and index2 5 give the list 2, 5.
    ArrayList* indexes = ArrayList::create(mm, 2);
    indexes->add(Integer::create(mm, cmd->getIndex()));
    indexes->add(Integer::create(mm, cmd->getIndex2()));
    ModelEditedMessage* msg = ModelEditedMessage::create(mm, ModelEditedMessage::kGroupMoved, int64_t(cmd->getValue()),
                                                         getEntityId(), EntityId{}, cmd->getModelId(), nullptr, indexes);
    const EntityId t = msg->getTarget();
    log("Session.handleEvent, moveGroup, send msg: %x to: %d.%d.%d.%d\n", unsigned(uintptr_t(msg)), int(t.domain),
        int(t.scope), int(t.type), int(t.id));
    domain->publishEvent(msg);
}

// The group came back from its offline set-up: it starts rendering.
void Session::handleGroupAdded(Event* event)
{
    auto* cmd = dynamic_cast<ostrel_base::StandardCommand*>(event);
    auto* payload = cmd ? dynamic_cast<ArrayList*>(cmd->getValueObject()) : nullptr;
    auto* wrapped = payload ? dynamic_cast<ostrel_base::PointerWrapper*>(payload->get(0)) : nullptr;
    // The wrapper holds an untyped pointer, so this cast checks nothing; the group must not be
    // used until indexOfGroup has found it in the session.
    Group* group = wrapped ? static_cast<Group*>(wrapped->getPointer()) : nullptr;
    // Only a group still in this session is started: a stale pointer is never followed.
    if (!group || indexOfGroup(group) < 0) {
        logError("Session.handleEvent kOlSessionAddNewGroup, no group of this session\n");
        return;
    }
    group->setProductionFlag(1);
    group->initProductionData();
    notifyEngineUi();
}

// The model update is done: the session's subscribers (the interface) hear it.
void Session::notifyEngineUi()
{
    Domain* domain = getDomain();
    if (!domain)
        return;
    const EntityId self = getEntityId();
    domain->publishEvent(ostrel_base::StandardMessage::create(MM(), kSessionEventsModelUpdateDone, self, self, nullptr, nullptr));
}

// Returns 1 when the work is done and 0 for a null event, an unknown type or a handler that
// failed.
int32_t Session::handleOfflineEvent(Event* event)
{
    if (!event)
        return 0;
    log("Session.handleOfflineEvent, type: %d\n", int(event->getType()));
    // This is the domain of the thread running the work, not the session's own. The save handlers
    // take their memory from it, to keep off the engine's pools.
    Domain* domain = Domain::getCurrentDomain();
    switch (event->getType()) {
    // On success both save handlers change the event's type to kOlSaveSessionDone. The add-group
    // and set-up handlers below leave the type alone, and handleEvent has cases for those same
    // types.
    case OfflineCommand::kOlSaveSession:
        return olhSaveSession(domain, event);
    case OfflineCommand::kOlAutoSaveSession:
        return olhAutoSaveSession(domain, event);
    // Closing needs no work here, but 1 is returned so that the command does not look unhandled.
    case OfflineCommand::kOlCloseSession:
        log("Session.handleOFFLINEEvent kOlCloseSession\n");
        return 1;
    case OfflineCommand::kOlGroupAddNewGroup:
        return olhAddNewGroup(domain, event);
    case OfflineCommand::kOlSetupSessionForRender:
        return olhSetupSession(domain, event);
    case OfflineCommand::kOlGenRtaReport: {
        log("Session.handleOFFLINEEvent kOlGenRtaReport\n");
        auto* cmd = dynamic_cast<ostrel_base::Command*>(event);
        // An event that is no Command still produces a report, with an empty id as its source, and
        // the result is 1 either way.
        olh_genRtaReport(domain, cmd ? cmd->getSource() : EntityId{});
        return 1;
    }
    default:
        return 0;
    }
}

// Reads the group from slot 0 of the payload, a Long from slot 2 and the requester from slot 3;
// slot 1 is not looked at.
int32_t Session::olhAddNewGroup(Domain* domain, Event* event)
{
    logInfo("Session.handleOFFLINEEvent kOlGroupAddNewGroup\n");
    auto* cmd = dynamic_cast<ostrel_base::StandardCommand*>(event);
    auto* payload = cmd ? dynamic_cast<ArrayList*>(cmd->getValueObject()) : nullptr;
    auto* wrapped = payload ? dynamic_cast<ostrel_base::PointerWrapper*>(payload->get(0)) : nullptr;
    auto* value = payload ? dynamic_cast<ostrel_base::Long*>(payload->get(2)) : nullptr;
    auto* requester = payload ? dynamic_cast<EntityRef*>(payload->get(3)) : nullptr;
    Group* group = wrapped ? static_cast<Group*>(wrapped->getPointer()) : nullptr;
    // The group must already be in the session's list before its set-up runs. The Long is optional
    // and counts as 0 when absent, but without a requester the command is refused.
    if (!group || indexOfGroup(group) < 0 || !requester) {
        logError("Session.handleOFFLINEEvent kOlGroupAddNewGroup, bad payload\n");
        return 0;
    }
    // cmd needs no check here, since a non-null group can only have come out of its payload. The
    // argument list may be null.
    group->OLH_SetupForRendering(domain, dynamic_cast<ArrayList*>(cmd->getArgObject()), requester->getEntityId(),
                                 renderContext, uint32_t(value ? value->getValue() : 0));
    // Raised after the set-up because Session::render takes in any group whose flag is set. While
    // one group lacks it, render also leaves out the whole interface tick, meters included.
    group->setProductionFlag(1);
    // Built on the dispatcher's side, the group joins the session's domain with all it holds.
    if (Domain* own = getDomain(); own && group->getDomain() != own)
        group->setDomainDeep(own);
    return 1;
}

// The payload differs from that of olhAddNewGroup: the render context is in slot 0, the Long in
// slot 1 and the requester in slot 2.
int32_t Session::olhSetupSession(Domain* domain, Event* event)
{
    log("Session.handleOFFLINEEvent kOlSetupSessionForRender\n");
    auto* cmd = dynamic_cast<ostrel_base::StandardCommand*>(event);
    auto* payload = cmd ? dynamic_cast<ArrayList*>(cmd->getValueObject()) : nullptr;
    auto* wrapped = payload ? dynamic_cast<ostrel_base::PointerWrapper*>(payload->get(0)) : nullptr;
    auto* value = payload ? dynamic_cast<ostrel_base::Long*>(payload->get(1)) : nullptr;
    auto* requester = payload ? dynamic_cast<EntityRef*>(payload->get(2)) : nullptr;
    // The wrapped pointer must point to an Object, since the static_cast takes that on trust;
    // RenderContext::cast then does the narrowing, and a null result refuses the command.
    auto* context = wrapped ? RenderContext::cast(static_cast<Object*>(wrapped->getPointer())) : nullptr;
    if (!context || !requester) {
        logError("Session.handleOFFLINEEvent kOlSetupSessionForRender, bad payload\n");
        return 0;
    }
    // The context comes from the command here, whereas olhAddNewGroup uses the session's stored
    // renderContext. The result of the set-up is passed back unchanged.
    return olh_setupForRendering(domain, dynamic_cast<ArrayList*>(cmd->getArgObject()), requester->getEntityId(),
                                 context, value ? value->getValue() : 0);
}

} // namespace ostrel_model
