// The group controller's preset commands: stepping through the presets, deleting one (never the
// last: a stack always has one), the preset detail sheet and its result, MIDI learn of a
// preset's assignment, the quantisation, playlist and exit-loop settings, and the picker's
// edits of a preset's play count, loop count and loop flags.
#include "oc_ctl/windows/ZCGroupCtlr.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/PresetCommand.h"
#include "event/PropertyCommand.h"
#include "model/session/PresetDetail.h"
#include "oc_ctl/windows/ZCGroupPresetCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/dialogs/ZCConfirmationCtlr.h"
#include "oc_ctl/windows/presets/ZCPresetDetailCtlr.h"
#include "views/ZVEntityId.h"

namespace ostrel_oc_ctl {

using ostrel_model::PresetDetail;

void ZCGroupCtlr::nextPreset()
{
    // The current row comes from the panel, which answers with the picker's selection once its
    // views are built and with the group's own number before that.
    const int32_t current = groupPresetCtlr()->currPresetNum();
    // Stepping stops at the end and does not wrap: with 3 presets and row 2 current, 2 < 2 fails
    // and no call is made. The panel reports one preset when it has no source, so row 0 then stays
    // put too.
    if (current < groupPresetCtlr()->numPresets() - 1) setPreset(current + 1);
}

void ZCGroupCtlr::prevPreset()
{
    const int32_t current = groupPresetCtlr()->currPresetNum();
    if (current >= 1) setPreset(current - 1);
}

void ZCGroupCtlr::confirmDeletePreset()
{
    ZCConfirmationCtlr confirm;
    // A count of 0 takes this path as well as 1, so the question below is put only when another
    // preset would remain.
    if (numPresets() < 2) {
        confirm.runModalWithMessage(QStringLiteral("You cannot delete the last preset!"),
                                    QStringLiteral("Delete Preset : Error"), 1, 0, nullptr);
        return;
    }
    // The question names the preset it was asked about; that is the one deleted.
    const int32_t asked = groupPresetCtlr()->currPresetNum();
    const int32_t answer = confirm.runModalWithMessage(
        QStringLiteral("Delete Preset \"%1\"?").arg(nameForPreset(asked)), QStringLiteral("Delete Preset"), 0,
        kConfirmDeletePresetRef, nullptr);
    if (answer != 1) return;
    // deleteCurrPreset reads the current number afresh, so carrying on after the selection moved
    // would delete a row the user was not asked about.
    if (groupPresetCtlr()->currPresetNum() != asked) {
        warn("ZCGroupCtlr, the current preset changed while its deletion was asked: nothing deleted\n");
        return;
    }
    deleteCurrPreset();
}

bool ZCGroupCtlr::deleteCurrPreset()
{
    // Tested again here because the count may have dropped while the question was open, and for
    // callers that come without asking.
    if (numPresets() < 2) {
        warn("ZCGroupCtlr, the last preset of a stack is not deleted\n");
        if (mainCtlr())
            mainCtlr()->showInfoMessage(QStringLiteral("You cannot delete the last preset!"),
                                        QStringLiteral("Delete Preset : Error"));
        return false;
    }
    // This only sends the command. The entry leaves the list in deletePresetDetailForPreset, so
    // true means the deletion was asked for, not that it has happened.
    sendPresetCommand(ostrel_event::PresetCommand::kDeletePreset, groupPresetCtlr()->currPresetNum(), 0);
    return true;
}

void ZCGroupCtlr::editCurrPreset() { editPreset(groupPresetCtlr()->currPresetNum()); }

void ZCGroupCtlr::editPreset(int32_t presetNum)
{
    // Null for a row outside the list, and for every row while only preset names are known and no
    // list has arrived.
    PresetDetail* detail = presetDetailAtIndex(presetNum);
    if (!detail) {
        error("ZCGroupCtlr editPreset at: %d no preset detail!\n", int(presetNum));
        return;
    }
    // The sheet is made on first use and kept for later edits; without a rack or session it gets
    // no parent window.
    if (!presetSheet_) {
        ZCSessionCtlr* session = rack_ ? rack_->parentSessionCtlr() : nullptr;
        presetSheet_ = std::make_unique<ZCPresetDetailCtlr>(session ? session->window() : nullptr);
    }
    presetSheet_->editPresetDetail(detail, this, memoryManager());
}

void ZCGroupCtlr::editPresetWithId(int32_t presetId)
{
    if (rack_) rack_->editPresetWithId(presetId, groupNum());
}

// Ids stay with a preset while rows shift on moves and deletes, so a record held for a while is
// located by id. The result is -1 when no entry has the id, and also when there is no list, even
// if numPresets counts names.
int32_t ZCGroupCtlr::presetNumForId(int32_t presetId) const
{
    for (int32_t i = 0; i < numPresets(); ++i)
        if (PresetDetail* detail = presetDetailAtIndex(i); detail && detail->getPresetId() == presetId) return i;
    return -1;
}

bool ZCGroupCtlr::updatePresetDetailFromSheet(PresetDetail* edited)
{
    if (!edited || !memoryManager()) return false;
    // The sheet may have been opened on any row, and the list may have changed while it was
    // open: the record goes back to wherever its preset stands now.
    const int32_t presetNum = presetNumForId(edited->getPresetId());
    if (presetNum < 0) {
        warn("ZCGroupCtlr, preset %d was deleted while its detail sheet was open\n", int(edited->getPresetId()));
        if (mainCtlr())
            mainCtlr()->showInfoMessage(
                QStringLiteral("The preset \"%1\" was deleted while its details were open: nothing was changed.")
                    .arg(edited->getName() ? QString::fromUtf8(edited->getName()->getChars()) : QString()),
                QStringLiteral("Preset Detail"));
        return false;
    }
    setDocEdited(true);
    // Without a domain or a group entity no property goes out, yet the result is still true and
    // the document is already marked edited.
    if (!domain() || groupEid_.domain == 0) return true;
    // The record may carry the row it was opened on: opened at row 4, with row 1 deleted since, it
    // now belongs to row 3. The property is keyed by that same number.
    edited->setPresetNum(presetNum);
    setPropertyForEntity(kPropPresetDetail, ostrel_base::Integer::create(memoryManager(), presetNum),
                         edited->cloneWithMemoryManager(memoryManager()), ostrel_views::OZR_Z3A_ZMEntityId(groupEid_));
    return true;
}

void ZCGroupCtlr::learnMidiAssign(PresetDetail* detail)
{
    if (!detail || !domain() || !memoryManager() || groupEid_.domain == 0) return;
    const int32_t found = presetNumForId(detail->getPresetId());
    // A record whose id is not in the list falls back on the row it carries itself.
    const int32_t presetNum = found >= 0 ? found : detail->getPresetNum();
    // The number is sent unsigned, so -1 would go out as 4294967295.
    if (presetNum < 0) return;
    sendToGroup(ostrel_event::PropertyCommand::create(memoryManager(), selfEid(), groupEid_, kLearnPresetAssign,
                                                      uint32_t(presetNum), nullptr, nullptr));
}

void ZCGroupCtlr::setPresetSyncMode(int32_t mode) { setIntPropertyOfGroup(kPropPresetSyncMode, mode); }

void ZCGroupCtlr::setArrangeModeOfGroup(int32_t mode)
{
    setIntPropertyOfGroup(kPropArrangeMode, mode);
    // Of the three group settings set here, the arrange mode is the one that marks the document
    // edited.
    setDocEdited(true);
}

void ZCGroupCtlr::setExitLoopOfGroup(int32_t value) { setIntPropertyOfGroup(kPropExitLoop, value); }

// The row number travels as the property's key and the new setting as its value, both as Integer
// objects, which is why a memory manager is required first.
void ZCGroupCtlr::setPresetPropertyFromPicker(uint32_t propertyId, int32_t presetNum, int32_t value)
{
    if (!domain() || !memoryManager() || groupEid_.domain == 0) return;
    setPropertyForEntity(propertyId, ostrel_base::Integer::create(memoryManager(), presetNum),
                         ostrel_base::Integer::create(memoryManager(), value),
                         ostrel_views::OZR_Z3A_ZMEntityId(groupEid_));
}

} // namespace ostrel_oc_ctl
