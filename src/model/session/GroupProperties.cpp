// Group: the property table. Reading answers copies (the interface gets objects of its own);
// setting changes the group and publishes the property unless the row says otherwise. Ids the
// table does not list go to the model object.

#include "model/session/Group.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/EntityRef.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/TrackEditedMessage.h"
#include "model/framework/Module.h"
#include "model/session/PresetDetail.h"
#include "model/session/Timeline.h"
#include "model/session/TimelineEvent.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::Integer;
using ostrel_base::MemoryManager;
using ostrel_base::Object;

namespace {

// The number a property value carries: integers as they are, floats truncated.
int32_t intOf(Object* value)
{
    if (auto* i = dynamic_cast<Integer*>(value))
        return i->getValue();
    // The conversion drops the fraction towards zero: 3.7 gives 3 and -3.7 gives -3.
    if (auto* f = dynamic_cast<ostrel_base::Float*>(value))
        return int32_t(f->getValue());
    // Null ends here too, since a dynamic_cast of null is null. A 0 can thus mean "no number",
    // which is why setProperty asks hasNumber first. Where an index is read from args, missing
    // args address preset 0.
    return 0;
}

// Unlike intOf this keeps the fraction, which the groove setting needs; integers are widened.
float floatOf(Object* value)
{
    if (auto* f = dynamic_cast<ostrel_base::Float*>(value))
        return f->getValue();
    if (auto* i = dynamic_cast<Integer*>(value))
        return float(i->getValue());
    return 0.0f;
}

// Tells a real 0 from a value that intOf and floatOf can only answer with 0.
bool hasNumber(Object* value)
{
    return dynamic_cast<Integer*>(value) || dynamic_cast<ostrel_base::Float*>(value);
}

} // namespace

// Does not count subscribers first as publishPresetInt does: the caller has already created the
// value object.
void Group::publish(uint32_t propertyId, Object* value) { notifyProperty(propertyId, value); }

// Numbers come back wrapped in new objects and entity ids as EntityRef. The args are used only by
// the model object's own properties.
Object* Group::getProperty(uint32_t propertyId, Object* args)
{
    MemoryManager* mm = MM();
    switch (propertyId) {
    case kPropPresetList:
        return presetDetailList ? presetDetailList->deepCopy() : nullptr;
    case kPropGroupInEid:
        // A group without this module answers null and logs it, so callers must be ready for null.
        if (!groupIn) {
            logError("Group, getProperty: groupInModuleEid, no groupInModule!\n");
            return nullptr;
        }
        return ostrel_base::EntityRef::create(mm, groupIn->getEntityId());
    case kPropGroupOutEid:
        if (!groupOut) {
            logError("Group, getProperty: groupOutModuleEid, no groupOutModule!\n");
            return nullptr;
        }
        return ostrel_base::EntityRef::create(mm, groupOut->getEntityId());
    case kPropCurrPreset:
        return Integer::create(mm, currPresetNum);
    case kPropIsFirstGroup:
        // The session is tested before sessionIndex is called; a group outside a session answers
        // 0.
        return Integer::create(mm, session && sessionIndex() == 0 ? 1 : 0);
    case kPropTrackEdits:
        return trackEditsList();
    case kPropBypass:
        return Integer::create(mm, bypass);
    case kPropResetOnPresetChange:
        // A clock group reports 0 whatever is stored, in line with setPreset, which does not reset
        // the modules of a clock group.
        return Integer::create(mm, groupType == kClockGroup ? 0 : resetOnPresetChange);
    case kPropAudioRecEnable:
        return Integer::create(mm, audioRecEnable);
    case kPropMidiRecEnable:
        return Integer::create(mm, midiRecEnable);
    case kPropSyncMode:
        return Integer::create(mm, syncMode);
    case kPropPlaylistTotal:
        return Integer::create(mm, playlistTotal);
    case kPropAuWindowWidth:
        return Integer::create(mm, auWindowWidth);
    case kPropAuWindowHeight:
        return Integer::create(mm, auWindowHeight);
    case kPropAssignType:
        return Integer::create(mm, assignType);
    case kPropAssignBase:
        return Integer::create(mm, assignBase);
    case kPropAssignChannel:
        return Integer::create(mm, assignChannel);
    case kPropAutoAssign:
        return Integer::create(mm, autoAssign);
    case kPropPlayState:
        // The play state belongs to the current preset's record, so the answer changes with the
        // preset; without a record it is 0.
        return Integer::create(mm, getCurrentPlayState());
    case kPropExitLoop:
        return Integer::create(mm, exitLoop);
    case kPropArrangeMode:
        return Integer::create(mm, arrangeMode);
    case kPropGroove:
        return ostrel_base::Float::create(mm, groove);
    case kPropColor:
        return colourIn(mm);
    case kPropOutputSolo:
        // Solo is kept by the output module, not by the group, and reads as 0 when there is none.
        return Integer::create(mm, groupOut ? groupOut->getIntParam(kSoloParamId) : 0);
    default:
        return CadmoModelObject::getProperty(propertyId, args);
    }
}

// One 6500 message per preset block start: its position, its end's position, its id and its
// preset id.
Object* Group::trackEditsList()
{
    MemoryManager* mm = MM();
    ArrayList* events = timeline ? timeline->getEvents() : nullptr;
    // Without a timeline or events the answer is still a list, an empty one, and the size passed
    // is 1 rather than 0.
    ArrayList* list = ArrayList::create(mm, events && events->size() ? events->size() : 1);
    for (uint32_t i = 0; events && i < events->size(); ++i) {
        // Other kinds of event and those with a negative preset id are passed over; a block's end
        // is reached through its linked event.
        auto* e = dynamic_cast<ostrel_event::PresetTlEvent*>(events->get(i));
        if (!e || e->getPresetId() < 0)
            continue;
        // A start without a linked event is reported with its own time as the end, so one at 16
        // runs from 16 to 16.
        TimelineEvent* linked = e->getNextRelated();
        list->add(ostrel_event::TrackEditedMessage::create(
            mm, ostrel_event::TrackEditedMessage::kInserted, 0, getEntityId(), ostrel_base::EntityId{},
            int32_t(e->getId()), e->getPresetId(), e->getTime(), linked ? linked->getTime() : e->getTime()));
    }
    return list;
}

// Rows leave the switch in two ways: return means the property is dealt with, break leads to the
// check after the switch. A new row that breaks on a bad value must also be listed in isGroupRow,
// or the value goes on to the model object.
void Group::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    MemoryManager* mm = MM();
    // Every row of the table takes a number except 2005, 2034 and 2035 (and the rows the
    // model object serves); a missing or foreign value changes nothing.
    const bool numeric = hasNumber(value);
    const int32_t v = intOf(value);
    switch (propertyId) {
    case kPropCurrPreset:
        if (!numeric)
            break;
        switchPresetNow(v);
        // Publishes the member and not v: setPreset refuses a number without a record, so asking
        // for 5 in a list of 3 sends out the number still current.
        publish(kPropCurrPreset, Integer::create(mm, currPresetNum));
        return;
    case kPropPresetDetail:
        // The replacement publishes the new record with its index itself.
        if (auto* record = dynamic_cast<PresetDetail*>(value))
            setPresetDetail(intOf(args), record);
        return;
    case kPropGroupType:
        if (!numeric)
            break;
        groupType = v;
        publish(kPropGroupType, Integer::create(mm, groupType));
        return;
    case kPropNextPreset:
        if (!numeric)
            break;
        setNextPresetNum(v);
        // Here the request itself is published, because with the transport running and sync on the
        // switch is still to come.
        publish(kPropNextPreset, Integer::create(mm, v));
        return;
    case kPropBypass:
        if (numeric)
            applyBypass(v);
        return;
    case kPropResetOnPresetChange:
        if (!numeric)
            break;
        resetOnPresetChange = v;
        publish(kPropResetOnPresetChange, Integer::create(mm, resetOnPresetChange));
        return;
    case kPropAudioRecEnable:
        if (numeric)
            armAudioRecording(v);
        return;
    case kPropMidiRecEnable:
        if (numeric)
            armMidiRecording(v);
        return;
    case kPropSyncMode:
        if (!numeric)
            break;
        // The published value is read back from the member after the setter has run.
        setSyncMode(v);
        publish(kPropSyncMode, Integer::create(mm, syncMode));
        return;
    case kPropPlayCount:
    case kPropLoopFlags:
    case kPropLoopCount:
        // The preset's index travels in args and the new figure in value.
        if (numeric)
            setPresetFigure(propertyId, intOf(args), v);
        return;
    case kPropAuWindowWidth:
        if (numeric) {
            auWindowWidth = v;
            log("Group set Au window width: %d\n", int(v));
        }
        return;
    case kPropAuWindowHeight:
        if (numeric) {
            auWindowHeight = v;
            log("Group set Au window height: %d\n", int(v));
        }
        return;
    case kPropAssignType:
    case kPropAssignBase:
    case kPropAssignChannel:
    case kPropAutoAssign:
        if (numeric)
            setAssignmentSetting(propertyId, v);
        return;
    // Accepted and dropped here, so that it does not reach the model object.
    case kPropNoEffect:
        return;
    case kPropMixerParam:
        // The output module names a mixer parameter that changed; the interface redraws it.
        if (numeric)
            publish(kPropMixerParam, Integer::create(mm, v));
        return;
    // Needs no value. It moves the current preset's play state from looping to leaving, and does
    // nothing in any other state; the playlist's own exit flag is the separate kPropExitLoop.
    case kPropExitLoopRequest:
        leaveLoop();
        return;
    case kPropExitLoop:
        if (numeric)
            setExitLoop(v);
        return;
    case kGroupEnableTrack:
        if (numeric)
            applyArrangeMode(v, true);
        return;
    case kPropArrangeMode:
        if (numeric)
            applyArrangeMode(v, false);
        return;
    case kPropGroove:
        if (!numeric)
            break;
        groove = floatOf(value);
        // The mapper is updated after the member is set and before subscribers hear of the new
        // groove.
        updateGrooveMapper();
        publish(kPropGroove, ostrel_base::Float::create(mm, groove));
        return;
    default:
        break;
    }
    // Reached by unlisted ids and by rows that broke off for want of a number. Setting the sync
    // mode with null, for example, logs an error and keeps the old mode.
    if (isGroupRow(propertyId)) {
        logError("Group.setProperty, %d needs a number\n", int(propertyId));
        return;
    }
    CadmoModelObject::setProperty(propertyId, value, args);
}

// The rows the group answers itself; their sets never fall through to the model object.
bool Group::isGroupRow(uint32_t propertyId)
{
    // These are exactly the rows that break in setProperty when the value is no number; the others
    // return by themselves.
    switch (propertyId) {
    case kPropCurrPreset:
    case kPropGroupType:
    case kPropNextPreset:
    case kPropResetOnPresetChange:
    case kPropSyncMode:
    case kPropGroove:
        return true;
    default:
        return false;
    }
}

// The last branch takes whatever is not a play count or loop flags, so callers may pass only the
// three ids setProperty groups together. For a valid index the setter has refreshed the playlist
// total before the figure is published.
void Group::setPresetFigure(uint32_t propertyId, int32_t index, int32_t value)
{
    if (propertyId == kPropPlayCount)
        setPresetPlayCount(index, value);
    else if (propertyId == kPropLoopFlags)
        setPresetLoopFlags(index, value);
    else
        setPresetLoopCount(index, value);
    publish(propertyId, Integer::create(MM(), value));
}

// Every module is reset on each call, even when the value is the same as before.
void Group::applyBypass(int32_t value)
{
    log("Group.setBypass: %d\n", int(value));
    bypass = value;
    publish(kPropBypass, Integer::create(MM(), bypass));
    for (uint32_t i = 0; i < getNumModules(); ++i)
        if (Module* m = getModuleAt(i))
            m->reset();
    bypassChanged = 1;
    // The colour is fetched after bypass holds its new value; a null colour is not published.
    if (Object* colour = colourIn(MM()))
        publish(kPropColor, colour);
}

// Serves two properties that read the value differently. As a track enable, 2 means on: tracks
// enabled and mode 1. As an arrange mode, 2 is stored as 2 and the tracks are disabled, since only
// mode 1 enables them.
void Group::applyArrangeMode(int32_t value, bool fromTrackEnable)
{
    const uint32_t enabled = fromTrackEnable ? (value != 0) : (value == 1);
    for (uint32_t i = 0; i < getNumModules(); ++i)
        if (Module* m = getModuleAt(i))
            m->setTrackEnabled(enabled);
    // Set after the modules have their new track state, so subscribers are told of the mode last.
    arrangeMode = fromTrackEnable ? (value != 0) : value;
    publish(kPropArrangeMode, Integer::create(MM(), arrangeMode));
}

} // namespace ostrel_model
