// Group presets: switching (at once or at a switch point), the preset list (replace,
// snapshot, duplicate, delete, move, unique names) and the per-preset playlist settings.
// Every module keeps one preset per group preset, so each change of the list is made on
// every module in the same way.

#include "model/session/Group.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/Domain.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/PresetMessage.h"
#include "model/device/RenderContext.h"
#include "model/framework/Module.h"
#include "model/session/PresetDetail.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::Domain;
using ostrel_base::String;

namespace {


// True when `text` is one or more decimal digits and nothing else.
// Bytes of a preset name made unique (its base, a dash, a number and the end).
constexpr size_t kMaxPresetNameBytes = 256;

bool isNumber(const char* text)
{
    if (!*text)
        return false;
    for (; *text; ++text)
        if (!std::isdigit(static_cast<unsigned char>(*text)))
            return false;
    return true;
}

} // namespace

// --- switching ---

void Group::setPreset(int32_t num)
{
    log("Group.setPreset: %d (reset beat counter)\n", int(num));
    beatCounter = 0;
    if (!getPresetDetail(num)) {
        logError("Group.setPreset: %d invalid preset num!\n", int(num));
        return;
    }
    currPresetNum = num;
    const uint32_t count = modules ? modules->size() : 0;
    for (uint32_t i = 0; i < count; ++i)
        if (Module* m = static_cast<Module*>(modules->get(i)))
            m->selectPreset(num);
    // Each preset keeps its own connections: the modules reconnect after the switch.
    for (uint32_t i = 0; i < count; ++i)
        if (Module* m = static_cast<Module*>(modules->get(i)))
            m->refreshPortRefParams();
    if (resetOnPresetChange && groupType != kClockGroup)
        resetAllModules();
    publishPresetInt(kPropPlayState, getCurrentPlayState());
}

void Group::resetAllModules()
{
    const uint32_t count = modules ? modules->size() : 0;
    log("--Group.resetAllModules, numMods: %d\n", int(count));
    for (uint32_t i = 0; i < count; ++i)
        if (Module* m = static_cast<Module*>(modules->get(i)))
            m->reset();
}

void Group::switchPresetNow(int32_t num)
{
    setPreset(num);
    beatCounter = -1;
    signalPresetToOutput(kPresetSignalChangedNow);
}

void Group::setNextPresetNum(int32_t num)
{
    nextPresetNum = num;
    log("Group.setNextPresetNum: %d\n", int(num));
    // While the transport runs the switch waits for its clock event (render).
    if (engineContext && engineContext->getTransportState() != 0 && syncMode != 0)
        return;
    switchPresetNow(num);
    publishPresetInt(kPropCurrPreset, currPresetNum);
}

void Group::setNextPresetNumParam(int32_t num)
{
    // The stack-output module takes the request first (it follows the preset boundaries)
    // and passes it on to the group.
    if (groupOut) {
        groupOut->setIntParam(kNextPresetNumParam, num);
        return;
    }
    setNextPresetNum(num);
}

void Group::setPresetAtOffset(int32_t num, int32_t offset)
{
    nextPresetNum = num;
    logAt(ostrel_base::kLogTrace, "playlist set preset index: %d numPresets: %d offset: %d\n", int(num),
          int(getNumPresets()), int(offset));
    if (offset != 0)
        pendingFrame = offset;
    else
        switchPresetNow(num);
    publishPresetInt(kPropCurrPreset, num);
}

// --- publications ---

void Group::publishPresetInt(uint32_t propertyId, int32_t value)
{
    Domain* domain = getDomain();
    if (!domain || domain->countPropertySubscribers(getEntityId(), propertyId) == 0)
        return;
    domain->notifyPropertyChanged(getEntityId(), propertyId, nullptr, ostrel_base::Integer::create(MM(), value));
}

void Group::publishPresetRecord(uint32_t propertyId, int32_t index, PresetDetail* record)
{
    Domain* domain = getDomain();
    if (!domain || domain->countPropertySubscribers(getEntityId(), propertyId) == 0)
        return;
    domain->notifyPropertyChanged(getEntityId(), propertyId, index, nullptr, record);
}

// --- the list ---

PresetDetail* Group::getPresetDetail(int32_t index) const
{
    if (!presetDetailList || index < 0 || uint32_t(index) >= presetDetailList->size())
        return nullptr;
    return dynamic_cast<PresetDetail*>(presetDetailList->get(uint32_t(index)));
}

const char* Group::getCurrentPresetName() const
{
    PresetDetail* current = getCurrentPresetDetail();
    return current ? textOf(current->getName()) : "";
}

int32_t Group::getCurrentPlayState() const
{
    PresetDetail* current = getCurrentPresetDetail();
    return current ? current->getPlayState() : 0;
}

PresetDetail* Group::findPresetById(int32_t presetId) const
{
    const uint32_t count = presetDetailList ? presetDetailList->size() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        PresetDetail* p = getPresetDetail(int32_t(i));
        if (p && p->getPresetId() == presetId)
            return p;
    }
    return nullptr;
}

int32_t Group::getPresetNumForPresetId(int32_t presetId)
{
    const uint32_t count = presetDetailList ? presetDetailList->size() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        PresetDetail* p = getPresetDetail(int32_t(i));
        if (p && p->getPresetId() == presetId)
            return int32_t(i);
    }
    logError("Group.getPresetNumForPresetId, preset not found for id: %d\n", int(presetId));
    return 0;
}

void Group::setPresetDetail(int32_t index, PresetDetail* record)
{
    // Only a record that stands in the list is replaced: one past the end would give the
    // group a preset no module has (new presets come by snapshot or duplicate).
    PresetDetail* old = getPresetDetail(index);
    if (!old || !record) {
        logError("Group.setPresetDetail, illegal presetNum: %d\n", int(index));
        return;
    }
    updateMidiAssn(old, record);
    updateKeyAssn(old, record);
    record->setPresetNum(index);
    presetDetailList->set(uint32_t(index), record);
    if (autoAssign)
        autoRenumberPresetControllerAssignments();
    // The record may bring another length or play count.
    playlistCalcTotal();
    // The interface's copy of the list follows the replacement (it asked for it, or another
    // window did).
    if (getDomain() && getDomain()->countPropertySubscribers(getEntityId(), kPropPresetDetail) != 0)
        publishPresetRecord(kPropPresetDetail, index, static_cast<PresetDetail*>(record->clone()));
    log("Group playlist, group: %p\n", static_cast<void*>(this));
    for (int32_t i = 0; i < int32_t(getNumPresets()); ++i)
        if (PresetDetail* p = getPresetDetail(i))
            log("  preset: %s index: %d playCount: %d\n", textOf(p->getName()), int(i), int(p->getPlayCount()));
}

PresetDetail* Group::appendPresetCopy()
{
    PresetDetail* current = getCurrentPresetDetail();
    if (!current || !presetDetailList)
        return nullptr;
    ostrel_base::MemoryManager* mm = MM();
    PresetDetail* copy = PresetDetail::create(mm, makeUniquePresetName(current->getName()), nextPresetId++);
    if (!copy)
        return nullptr;
    copy->setRating(current->getRating());
    copy->setPlayCount(current->getPlayCount());
    copy->setLengthBeats(current->getLengthBeats());
    if (ostrel_base::Color* colour = current->getColor())
        copy->setColor(static_cast<ostrel_base::Color*>(colour->cloneWithMemoryManager(mm)));
    copy->setNotes(current->getNotes());
    presetDetailList->add(copy);
    copy->setPresetNum(int32_t(presetDetailList->size()) - 1);
    return copy;
}

void Group::snapshotPreset()
{
    PresetDetail* copy = appendPresetCopy();
    if (!copy)
        return;
    const int32_t index = copy->getPresetNum();
    const uint32_t count = modules ? modules->size() : 0;
    for (uint32_t i = 0; i < count; ++i)
        if (Module* m = static_cast<Module*>(modules->get(i)))
            m->snapshotPreset(index);
    autoRenumberPresetControllerAssignments();
    publishPresetRecord(kPropPresetDetail, index, copy);
    playlistCalcTotal();
}

void Group::dupPreset()
{
    PresetDetail* copy = appendPresetCopy();
    if (!copy)
        return;
    const int32_t index = copy->getPresetNum();
    log("Group.dupPreset, newPresetName: %s lenInBeats: %d\n", textOf(copy->getName()), int(copy->getLengthBeats()));
    currPresetNum = index;
    nextPresetNum = index;
    const uint32_t count = modules ? modules->size() : 0;
    for (uint32_t i = 0; i < count; ++i)
        if (Module* m = static_cast<Module*>(modules->get(i)))
            m->snapshotPresetAndSelect(index);
    autoRenumberPresetControllerAssignments();
    playlistCalcTotal();
    if (getDomain() && getDomain()->countPropertySubscribers(getEntityId(), kPropPresetDuplicated) != 0)
        publishPresetRecord(kPropPresetDuplicated, index, static_cast<PresetDetail*>(copy->clone()));
    publishPresetInt(kPropCurrPreset, currPresetNum);
    setSessionChanged();
}

void Group::updatePresetAndSetSessionChanged()
{
    log("Group.updatePresetAndSetSessionChanged\n");
    // dupPreset publishes the copy and the current number and marks the session changed.
    dupPreset();
}

String* Group::makeUniquePresetName(String* name)
{
    // A controller's "Dup Preset" runs this in the render cycle: the name is composed in a
    // buffer on the stack, never in heap strings.
    const char* text = textOf(name);
    size_t baseLength = std::strlen(text);
    if (const char* dash = std::strrchr(text, '-'); dash && isNumber(dash + 1))
        baseLength = size_t(dash - text);
    int32_t taken = 0;
    for (int32_t i = 0; i < int32_t(getNumPresets()); ++i) {
        PresetDetail* p = getPresetDetail(i);
        if (p && std::strncmp(textOf(p->getName()), text, baseLength) == 0)
            ++taken;
    }
    // Room for the longest name a user gives a preset and the dash and number after it; a
    // longer base is cut so the number still fits.
    char candidate[kMaxPresetNameBytes];
    const int shown = int(std::min(baseLength, sizeof candidate - 13));
    // Counting the names that share the base gives a fresh number while the numbers run
    // without gaps; after a deletion the count can land on a name still in use, so step on.
    for (int32_t n = taken + 1;; ++n) {
        std::snprintf(candidate, sizeof candidate, "%.*s-%d", shown, text, int(n));
        if (!presetNamed(candidate))
            break;
    }
    return String::create(MM(), candidate);
}

bool Group::presetNamed(const char* text) const
{
    for (int32_t i = 0; i < int32_t(presetDetailList ? presetDetailList->size() : 0); ++i) {
        PresetDetail* p = getPresetDetail(i);
        if (p && std::strcmp(textOf(p->getName()), text) == 0)
            return true;
    }
    return false;
}

bool Group::deleteCurrPreset()
{
    const int32_t count = int32_t(getNumPresets());
    if (count <= 1) {
        logError("Group.deleteCurrPreset, can't delete last preset\n");
        return false;
    }
    const int32_t deleted = currPresetNum;
    PresetDetail* gone = getPresetDetail(deleted);
    if (!gone) {
        logError("Group.deleteCurrPreset, invalid current preset: %d\n", int(deleted));
        return false;
    }
    const int32_t next = deleted + 1 < count ? deleted + 1 : deleted - 1;
    log("Group.deletePreset: %d nextPresetNum: %d\n", int(deleted), int(next));
    nextPresetNum = next;
    setPreset(next);
    // A lookup must not find the record that is gone: its number would name another preset.
    removeMidiAssn(gone);
    removeKeyAssn(gone);
    presetDetailList->removeAt(uint32_t(deleted));
    const uint32_t moduleCount = modules ? modules->size() : 0;
    for (uint32_t i = 0; i < moduleCount; ++i)
        if (Module* m = static_cast<Module*>(modules->get(i)))
            m->deletePreset(deleted);
    if (deleted < count - 1) {
        // The following presets moved down by one: the one switched to now has the deleted
        // preset's number.
        currPresetNum = deleted;
        nextPresetNum = deleted;
        for (uint32_t i = 0; i < moduleCount; ++i)
            if (Module* m = static_cast<Module*>(modules->get(i)))
                m->setCurrPresetNum(deleted);
    }
    renumberPresets();
    for (uint32_t i = 0; i < moduleCount; ++i)
        if (Module* m = static_cast<Module*>(modules->get(i)))
            m->setAllParamsChanged();
    autoRenumberPresetControllerAssignments();
    playlistCalcTotal();
    return true;
}

void Group::answerPresetDeleted(const ostrel_base::EntityId& requester, uint32_t requestValue)
{
    Domain* domain = getDomain();
    if (!domain)
        return;
    domain->publishEvent(ostrel_event::PresetMessage::create1114(MM(), getEntityId(), requester, requestValue,
                                                                 uint32_t(nextPresetNum)));
}

void Group::movePreset(int32_t from, int32_t to)
{
    log("Group.movePreset, oldOffset: %d newOffset: %d\n", int(from), int(to));
    const int32_t count = int32_t(getNumPresets());
    // The modules refuse a move outside their lists; the group must not make one alone.
    if (from < 0 || from >= count || to < 0 || to > count) {
        logError("Group.movePreset, invalid move: %d to %d numPresets: %d\n", int(from), int(to), int(count));
        return;
    }
    PresetDetail* moving = getPresetDetail(from);
    PresetDetail* current = getCurrentPresetDetail();
    const bool requestWasCurrent = nextPresetNum == currPresetNum;
    moving->retain();
    if (to < from) {
        presetDetailList->removeAt(uint32_t(from));
        presetDetailList->insertAt(moving, to);
    } else {
        presetDetailList->insertAt(moving, to);
        presetDetailList->removeAt(uint32_t(from));
    }
    moving->release();
    const uint32_t moduleCount = modules ? modules->size() : 0;
    for (uint32_t i = 0; i < moduleCount; ++i)
        if (Module* m = static_cast<Module*>(modules->get(i)))
            m->movePreset(from, to);
    renumberPresets();
    // The preset playing keeps playing: its number follows it to its new place, in the group
    // and in every module, so that the next request compares against the right number.
    if (current && current->getPresetNum() != currPresetNum) {
        currPresetNum = current->getPresetNum();
        if (requestWasCurrent)
            nextPresetNum = currPresetNum;
        for (uint32_t i = 0; i < moduleCount; ++i)
            if (Module* m = static_cast<Module*>(modules->get(i)))
                m->setCurrPresetNum(currPresetNum);
    }
    autoRenumberPresetControllerAssignments();
    playlistCalcTotal();
}

void Group::renumberPresets()
{
    for (int32_t i = 0; i < int32_t(getNumPresets()); ++i)
        if (PresetDetail* p = getPresetDetail(i))
            p->setPresetNum(i);
}

// --- playlist settings of one preset ---

void Group::setPresetPlayCount(int32_t index, int32_t count)
{
    PresetDetail* p = getPresetDetail(index);
    if (!p) {
        logError("Group.setPresetPlayCount, invalid index: %d\n", int(index));
        return;
    }
    p->setPlayCount(count);
    playlistCalcTotal();
}

void Group::setPresetLoopFlags(int32_t index, int32_t flags)
{
    PresetDetail* p = getPresetDetail(index);
    if (!p) {
        logError("Group.setPresetLoopFlags, invalid index: %d\n", int(index));
        return;
    }
    p->setLoopFlags(flags);
    playlistCalcTotal();
}

void Group::setPresetLoopCount(int32_t index, int32_t count)
{
    PresetDetail* p = getPresetDetail(index);
    if (!p) {
        logError("Group.setPresetLoopCount, invalid index: %d\n", int(index));
        return;
    }
    p->setLoopCount(count);
    playlistCalcTotal();
}

void Group::leaveLoop()
{
    PresetDetail* current = getCurrentPresetDetail();
    if (!current || current->getPlayState() != kPlayStateLooping)
        return;
    current->setPlayState(kPlayStateLeaving);
    publishPresetInt(kPropPlayState, kPlayStateLeaving);
}

void Group::setExitLoop(int32_t value)
{
    exitLoop = value;
    log("***Group.setPropery, exit loop: %d, this: %p name: %s\n", int(value), static_cast<void*>(this),
        textOf(getName()));
    publishPresetInt(kPropExitLoop, value);
}

void Group::setAssignmentSetting(uint32_t propertyId, int32_t value)
{
    switch (propertyId) {
    case kPropAssignType:
        assignType = value;
        break;
    case kPropAssignBase:
        assignBase = value;
        break;
    case kPropAssignChannel:
        assignChannel = value;
        break;
    case kPropAutoAssign:
        autoAssign = value;
        break;
    default:
        return;
    }
    autoRenumberPresetControllerAssignments();
}

} // namespace ostrel_model
