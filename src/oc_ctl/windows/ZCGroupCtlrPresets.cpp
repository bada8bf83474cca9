// The group controller's copy of the group's preset list: replaced by property 2001, kept up to
// date by 2004, 2005 and 2017 and the group's preset messages (1108 new or renamed, 1113 moved,
// 1114 deleted), and the automatic MIDI numbering of the presets. The preset panel and the mixer
// strip read it and are told of each change.
#include "oc_ctl/windows/ZCGroupCtlr.h"

#include "oc_ctl/editors/mixer/ZCGroupMixChannelCtlr.h"

#include "base/ArrayList.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "event/PresetMessage.h"
#include "model/session/PresetDetail.h"
#include "oc_ctl/windows/ZCGroupPresetCtlr.h"
#include "oc_ctl/editors/timeline/ZCGroupTrackCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"

#include <vector>

namespace ostrel_oc_ctl {

using ostrel_model::PresetDetail;

namespace {

constexpr uint32_t kPresetListCapacity = 16;

QString grpPresetNameOf(const PresetDetail* detail)
{
    ostrel_base::String* name = detail ? detail->getName() : nullptr;
    return name ? QString::fromUtf8(name->getChars()) : QString();
}

} // namespace

int32_t ZCGroupCtlr::numPresets() const
{
    return presetList_ ? int32_t(presetList_->size()) : int32_t(presetNames_.size());
}

QString ZCGroupCtlr::nameForPreset(int32_t presetNum) const
{
    if (presetList_) {
        if (PresetDetail* detail = presetDetailAtIndex(presetNum)) return grpPresetNameOf(detail);
        return QStringLiteral("Unknown");
    }
    auto it = presetNames_.find(presetNum);
    return it != presetNames_.end() ? it->second : QStringLiteral("Unknown");
}

PresetDetail* ZCGroupCtlr::presetDetailAtIndex(int32_t index) const
{
    if (!presetList_ || index < 0 || uint32_t(index) >= presetList_->size()) return nullptr;
    return dynamic_cast<PresetDetail*>(presetList_->get(uint32_t(index)));
}

PresetDetail* ZCGroupCtlr::presetDetailForId(int32_t presetId) const
{
    for (int32_t i = 0; presetList_ && uint32_t(i) < presetList_->size(); ++i)
        if (PresetDetail* detail = presetDetailAtIndex(i); detail && detail->getPresetId() == presetId) return detail;
    return nullptr;
}

void ZCGroupCtlr::presetDetailUpdated(int32_t presetNum, bool changed)
{
    lastPresetUpdate_ = PresetUpdate{presetNum, changed};
    ++presetUpdates_;
    groupPresetCtlr()->presetDetailUpdatedForGroup(groupNum(), presetNum, changed);
    if (mixChannel_) mixChannel_->presetDetailUpdatedForGroup(groupNum(), presetNum, changed);
}

void ZCGroupCtlr::setPresetDetailList(ostrel_base::Object* object)
{
    auto* list = dynamic_cast<ostrel_base::ArrayList*>(object);
    if (!list) {
        error("ZCGroupCtlr, preset list of the wrong class\n");
        return;
    }
    // Every entry must be a preset record: a list with anything else is not taken at all.
    for (uint32_t i = 0; i < list->size(); ++i)
        if (!dynamic_cast<PresetDetail*>(list->get(i))) {
            error("ZCGroupCtlr, preset list entry %u is not a preset detail: the list is not taken\n", unsigned(i));
            return;
        }
    list->retain();
    if (presetList_) presetList_->release();
    presetList_ = list;
    presetDetailUpdated(0, true);
}

void ZCGroupCtlr::updatePresetNumber(int32_t presetNum)
{
    setCurrPresetNum(presetNum);
    presetDetailUpdated(presetNum, true);
}

// A copy made from the interface's memory: what the list holds is this controller's own.
PresetDetail* ZCGroupCtlr::takeDetailCopy(ostrel_base::Object* detail) const
{
    auto* given = dynamic_cast<PresetDetail*>(detail);
    if (!given || !memoryManager()) return nullptr;
    return dynamic_cast<PresetDetail*>(given->cloneWithMemoryManager(memoryManager()));
}

void ZCGroupCtlr::updatePresetDetail(ostrel_base::Object* detail, int32_t presetNum)
{
    PresetDetail* copy = takeDetailCopy(detail);
    if (!copy || presetNum < 0) return;
    if (!presetList_) presetList_ = ostrel_base::ArrayList::create(memoryManager(), 0, kPresetListCapacity);
    if (!presetList_ || uint32_t(presetNum) > presetList_->size()) {
        error("ZCGroupCtlr, preset detail %d past the list's end\n", int(presetNum));
        return;
    }
    PresetDetail* old = presetDetailAtIndex(presetNum);
    // A preset of another length changes what the stack's modules play.
    if (old && old->getLengthBeats() != copy->getLengthBeats()) setGroupModulesEdited(true);
    if (uint32_t(presetNum) == presetList_->size())
        presetList_->add(copy);
    else
        presetList_->set(uint32_t(presetNum), copy);
    autoRenumberPresetControllerAssignments();
    presetDetailUpdated(presetNum, false);
    trackCtlr()->presetDetailUpdatedForGroup(groupNum(), presetNum, copy->getPresetId(), grpPresetNameOf(copy));
}

void ZCGroupCtlr::updatePresetDetailFromProperty(ostrel_base::Object* object, int32_t presetNum)
{
    auto* detail = dynamic_cast<PresetDetail*>(object);
    if (!detail || presetNum < 0 || !memoryManager()) return;
    if (!presetList_) presetList_ = ostrel_base::ArrayList::create(memoryManager(), 0, kPresetListCapacity);
    if (!presetList_ || uint32_t(presetNum) > presetList_->size()) {
        error("ZCGroupCtlr, preset %d past the list's end\n", int(presetNum));
        return;
    }
    auto* name = dynamic_cast<ostrel_base::String*>(
        detail->getName() ? detail->getName()->cloneWithMemoryManager(memoryManager()) : nullptr);
    PresetDetail* entry = presetDetailAtIndex(presetNum);
    if (!entry) {
        entry = PresetDetail::create(memoryManager(), name, detail->getPresetId());
        if (!entry) return;
        if (auto* carried = takeDetailCopy(detail)) {
            if (carried->getColor()) entry->setColor(carried->getColor());
            if (carried->getNotes()) entry->setNotes(carried->getNotes());
            entry->setRating(carried->getRating());
        }
        entry->setLengthBeats(detail->getLengthBeats());
        if (uint32_t(presetNum) == presetList_->size())
            presetList_->add(entry);
        else
            presetList_->set(uint32_t(presetNum), entry);
    } else {
        entry->setName(name);
        if (entry->getLengthBeats() != detail->getLengthBeats()) {
            entry->setLengthBeats(detail->getLengthBeats());
            setGroupModulesEdited(true);
        }
    }
    autoRenumberPresetControllerAssignments();
    presetDetailUpdated(presetNum, true);
    trackCtlr()->presetDetailUpdatedForGroup(groupNum(), presetNum, entry->getPresetId(), grpPresetNameOf(entry));
}

void ZCGroupCtlr::updatePresetDetailFromMessage(ostrel_base::Event* event)
{
    auto* message = dynamic_cast<ostrel_event::PresetMessage*>(event);
    if (!message || !memoryManager()) return;
    // The message names the preset; a detail it carries gives the colour, notes and rating.
    PresetDetail* detail = nullptr;
    if (auto* carried = dynamic_cast<PresetDetail*>(message->getDetail()))
        detail = takeDetailCopy(carried);
    else
        detail = PresetDetail::create(memoryManager(), nullptr, message->getPresetId());
    if (!detail) return;
    auto* name = dynamic_cast<ostrel_base::String*>(message->getName());
    detail->setName(name ? dynamic_cast<ostrel_base::String*>(name->cloneWithMemoryManager(memoryManager())) : nullptr);
    detail->setPresetId(message->getPresetId());
    PresetDetail* old = presetDetailAtIndex(int32_t(message->getPresetNum()));
    // A message says nothing of the length: the entry keeps its own.
    if (old && !message->getDetail()) detail->setLengthBeats(old->getLengthBeats());
    updatePresetDetailFromProperty(detail, int32_t(message->getPresetNum()));
}

bool ZCGroupCtlr::movePresetFromOffset(int32_t from, int32_t to)
{
    setDocEdited(true);
    const int32_t count = numPresets();
    if (from < 0 || from > count || to < 0 || to > count) {
        warn("ZCGroupCtlr: illegal move preset: %d to: %d\n", int(from), int(to));
        return false;
    }
    if (!domain() || !memoryManager() || !mainCtlr()) return false;
    // A number of its own, so the answers to this move are known when they come.
    const int64_t refNum = mainCtlr()->registerRefNumForObject(nullptr);
    mainCtlr()->removeRefNum(refNum);
    constexpr size_t kAskedKept = 32;
    if (askedPresetMoves_.size() >= kAskedKept) askedPresetMoves_.erase(askedPresetMoves_.begin());
    askedPresetMoves_.push_back(AskedMove{refNum, 0});
    sendToGroup(ostrel_event::ModelEditCommand::create1113(memoryManager(), selfEid(), groupEid_, from, to,
                                                           uint64_t(refNum)));
    return true;
}

// The group publishes its answer to a move and posts it to the controller that asked; the
// interface hands the published copy to every subscriber, the asker included, so the asker
// hears its own move twice. The first copy moves the entry, the second is dropped. Moves asked
// by others come once and carry no number of ours.
bool ZCGroupCtlr::isSecondAnswerToOwnMove(int64_t refNum)
{
    for (auto it = askedPresetMoves_.begin(); it != askedPresetMoves_.end(); ++it) {
        if (it->refNum != refNum) continue;
        if (++it->answers < 2) return false;
        askedPresetMoves_.erase(it);
        return true;
    }
    return false;
}

void ZCGroupCtlr::movePresetAt(int32_t from, int32_t to)
{
    const int32_t count = presetList_ ? int32_t(presetList_->size()) : 0;
    if (from < 0 || from >= count || to < 0 || to > count) {
        error("ZCGroupCtlr, preset move from %d to %d outside the list of %d\n", int(from), int(to), int(count));
        return;
    }
    // The same rule as a module's move: `to` names the entry, counted before the move, in front
    // of which the preset lands.
    std::vector<ostrel_base::Object*> entries;
    for (int32_t i = 0; i < count; ++i)
        entries.push_back(presetList_->get(uint32_t(i)));
    ZCStackCtlr::applyMove(entries, from, to);
    for (ostrel_base::Object* entry : entries)
        if (entry) entry->retain();
    presetList_->removeAll();
    for (ostrel_base::Object* entry : entries) {
        presetList_->add(entry);
        if (entry) entry->release();
    }
    presetDetailUpdated(to >= from ? to - 1 : to, true);
}

void ZCGroupCtlr::deletePresetDetailForPreset(int32_t presetNum, int32_t newPresetNum)
{
    const int32_t count = presetList_ ? int32_t(presetList_->size()) : 0;
    if (presetList_ && (presetNum < 0 || presetNum >= count || newPresetNum < 0 || newPresetNum >= count)) {
        error("ZCGroupCtlr, preset delete of %d (new current %d) outside the list of %d\n", int(presetNum),
              int(newPresetNum), int(count));
        return;
    }
    if (PresetDetail* gone = presetDetailAtIndex(presetNum)) {
        // The preset's blocks leave the timeline with it.
        trackCtlr()->deletePresetClipsForPresetID(gone->getPresetId());
        presetList_->removeAt(uint32_t(presetNum));
    }
    setCurrPresetNum(newPresetNum);
    presetDetailUpdated(newPresetNum, true);
}

void ZCGroupCtlr::autoRenumberPresetControllerAssignments()
{
    if (presetAutoAssign_ == 0 || !presetList_) return;
    // No note or program change carries a number past 127: those presets get no assignment.
    constexpr int64_t kLastMidiNumber = 127;
    int32_t pastMidi = 0;
    for (int32_t i = 0; uint32_t(i) < presetList_->size(); ++i) {
        PresetDetail* detail = presetDetailAtIndex(i);
        if (!detail) continue;
        const int64_t number = int64_t(presetAssignNumber_) + i;
        const bool fits = number >= 0 && number <= kLastMidiNumber;
        if (!fits) ++pastMidi;
        detail->setAutoMidiAssign(1);
        detail->setMidiAssignType(fits ? uint32_t(presetAssignType_) : PresetDetail::kAssignNone);
        detail->setMidiAssignNumber(fits ? uint32_t(number) : 0);
        detail->setMidiAssignChannel(uint32_t(presetAssignChannel_));
    }
    // Once for each new count, not at every renumbering.
    if (pastMidi != presetsPastMidi_ && pastMidi > 0)
        warn("ZCGroupCtlr, %d presets numbered past 127 from %d get no MIDI assignment\n", int(pastMidi),
             int(presetAssignNumber_));
    presetsPastMidi_ = pastMidi;
    groupPresetCtlr()->reloadData();
}

} // namespace ostrel_oc_ctl
