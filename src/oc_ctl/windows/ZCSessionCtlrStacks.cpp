// The session window's stack commands: new stacks through the add-stack dialog, deleting and
// copying stacks in the session, and the stack-name menu of every stack's modules; the other
// windows' undo entries passed on to the rack.
#include "oc_ctl/windows/ZCSessionCtlr.h"

#include "oc_ctl/editors/mixer/ZCMixerCtlr.h"
#include "oc_ctl/editors/timeline/ZCTracksCtlr.h"

#include "base/Domain.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCAddGroupCtlr.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/controls/ZVMenuButton.h"
#include "model/viewspec/PointerRef.h"

#include <QTimer>

namespace ostrel_oc_ctl {

namespace {

// Each item's tag is the template's place in the list; the dialog below selects by title instead.
std::shared_ptr<ostrel_views::ZVMenu> templateMenu(const QStringList& names)
{
    auto menu = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(150, 16));
    for (int i = 0; i < names.size(); ++i) menu->addItemWithTitle(names[i], i);
    return menu;
}

// Runs the add-stack dialog for either type and passes a confirmed answer to newNameForNewGroup.
// The offset and the count are read from the rack before the dialog opens.
void runNewStackDialog(ZCSessionCtlr& session, ZCRackCtlr& rack, int32_t type)
{
    const bool aux = type == ZCRackCtlr::kAuxStack;
    const int32_t offset = rack.offsetForNewGroup(type);
    const int32_t n = rack.numGroupsOfType(type);
    ZCAddGroupCtlr dialog;
    dialog.setTemplateMenu(templateMenu(session.templateNames(type)));
    // Aux stacks start from a fixed template; the others from the DefaultStack preference, or
    // "Standard Seq" when none is stored.
    const QString chosen = aux ? QStringLiteral("Standard Aux")
                               : ZCMainCtlr::getStringPref(QStringLiteral("DefaultStack")).value_or(QStringLiteral("Standard Seq"));
    dialog.templateMenuBtn()->selectItemWithTitle(chosen);
    // The number is the count of stacks of the same type plus one: with two normal stacks the name
    // offered is "Stack 3". It is not checked against names in use.
    const QString proposed = (aux ? QStringLiteral("Aux %1") : QStringLiteral("Stack %1")).arg(n + 1);
    const int32_t result = dialog.runModalWithNewGroupName(proposed);
    // The default is stored whether or not the dialog was confirmed.
    if (!aux && dialog.setAsDefault())
        ZCMainCtlr::setStringPref(dialog.templateName(), QStringLiteral("DefaultStack"));
    if (result == 1) session.newNameForNewGroup(dialog.name(), offset, type, dialog.templateName());
}

} // namespace

// Needs rackCtlr_ to be set, since it is dereferenced here without a test; the same holds for the
// aux version.
void ZCSessionCtlr::createNewGroup() { runNewStackDialog(*this, *rackCtlr_, ZCRackCtlr::kNormalStack); }

void ZCSessionCtlr::createNewAuxGroup() { runNewStackDialog(*this, *rackCtlr_, ZCRackCtlr::kAuxStack); }

// Sends the request for a new stack (command 1101) to the dispatcher and tells the rack what to
// expect. The stack's own controller is announced later through newGroupCtlr.
void ZCSessionCtlr::newNameForNewGroup(const QString& name, int32_t offset, int32_t type, const QString& templateName)
{
    ostrel_base::MemoryManager* mm = memoryManager();
    // An empty name or template ends in the same message as a missing memory manager or domain,
    // and nothing is registered or sent.
    if (name.isEmpty() || templateName.isEmpty() || !mm || !domain()) {
        mainCtlr()->showInfoMessage(QStringLiteral("Could not create that stack! (contact Ostrel for help)"),
                                    QStringLiteral("Internal Error"));
        return;
    }
    // A request's number is kept apart from the window's own, and every one goes at close.
    const int64_t refNum = mainCtlr()->registerRefNumForObject(pointerRef());
    // Kept in a list because several requests can be under way at once.
    requestRefNums_.push_back(refNum);
    auto* command = ostrel_event::ModelEditCommand::create1101(
        mm, selfEid(), ZCMainCtlr::kDispatcherEid, ostrel_base::String::create(mm, name.toUtf8().constData()),
        sessionEid_, offset, type, uint64_t(refNum));
    if (!command) return;
    // The template's name has no place among the arguments of create1101, so it is attached to the
    // command before sending.
    command->setCreateArg(ostrel_base::String::create(mm, templateName.toUtf8().constData()));
    domain()->sendEvent(command, ZCMainCtlr::kDispatcherEid.domain);
    // The rack gets the same name, offset, type and template that were sent.
    if (rackCtlr_) rackCtlr_->expectNewStack(name, offset, type, templateName);
    setDocEdited(true);
}

// Goes to the session's own domain, not to the dispatcher as the creating commands do. The undo
// reference travels in the command as an unsigned number.
void ZCSessionCtlr::deleteGroup(const ostrel_base::EntityId& stack, int64_t undoRef)
{
    if (!domain()) return;
    setDocEdited(true);
    auto* command =
        ostrel_event::ModelEditCommand::create1104(memoryManager(), selfEid(), sessionEid_, stack, uint64_t(undoRef));
    if (command) domain()->sendEvent(command, sessionEid_.domain);
}

// Takes the same way as deleteGroup, but with 0 in place of an undo reference.
void ZCSessionCtlr::duplicateGroup(const ostrel_base::EntityId& stack)
{
    if (!domain()) return;
    setDocEdited(true);
    auto* command = ostrel_event::ModelEditCommand::create1117(memoryManager(), selfEid(), sessionEid_, stack, 0);
    if (command) domain()->sendEvent(command, sessionEid_.domain);
}

// Gives a stack that has just got its controller a track and a mixer channel at the same index,
// then asks for a new name menu.
void ZCSessionCtlr::newGroupCtlr(ZCGroupCtlr* group, int32_t index)
{
    debug("ZCSessionCtlr newGroupCtlr: %s at: %d\n", group ? group->groupName().toUtf8().constData() : "", index);
    createTrackForGroup(group, index);
    createMixerChannelForGroup(group, index);
    updateGroupNameMenu();
}

// Without a mixer the call is dropped and not remembered; the track calls below do the same
// without their controller.
void ZCSessionCtlr::createMixerChannelForGroup(ZCGroupCtlr* group, int32_t index)
{
    if (mixerCtlr_) mixerCtlr_->createMixerChannelForGroup(group, index);
}

void ZCSessionCtlr::createTrackForGroup(ZCGroupCtlr* group, int32_t index)
{
    if (tracksCtlr_) tracksCtlr_->createTrackForGroup(group, index);
}

void ZCSessionCtlr::enableAllTracks()
{
    if (tracksCtlr_) tracksCtlr_->enableAllTracks();
}

void ZCSessionCtlr::disableAllTracks()
{
    if (tracksCtlr_) tracksCtlr_->disableAllTracks();
}

// Many stacks arrive in one tick when a project opens: the menu is built once after them.
void ZCSessionCtlr::updateGroupNameMenu()
{
    // One timer serves the requests made until it fires: ten stacks added in one tick lead to one
    // build.
    if (groupNameMenuPending_) return;
    groupNameMenuPending_ = true;
    QTimer::singleShot(0, window(), [this] {
        // Cleared before the build, so a request made while the menu is being handed out queues
        // another one.
        groupNameMenuPending_ = false;
        auto menu = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(180, 15));
        for (int32_t i = 0; i < rackCtlr_->numGroups(); ++i) {
            ZCGroupCtlr* group = rackCtlr_->groupCtlrAtIndex(i);
            // The tag is the stack's number made negative: stack 3 gets -3. Items for modules
            // carry the module's id instead.
            ostrel_views::ZVMenuItem* item = menu->addItemWithTitle(group->groupName(), -group->groupNum());
            item->setSubMenu(group->localModNameMenu());
        }
        // A fresh menu replaces the old one, which lives on for as long as somebody still shares
        // it.
        groupNameMenu_ = menu;
        ++groupNameMenuBuilds_;
        // Every stack's panels that list modules (modulation targets) take the new lists.
        for (int32_t i = 0; i < rackCtlr_->numGroups(); ++i)
            if (ZCStackCtlr* stack = rackCtlr_->groupCtlrAtIndex(i)->stackCtlr()) stack->groupNameMenuUpdated(menu);
    });
}

// The stacks' own module lists are refreshed first, and the session-wide menu is then queued
// through updateGroupNameMenu. Stacks without a stack controller are passed over.
void ZCSessionCtlr::rebuildModuleListMenus()
{
    for (int32_t i = 0; rackCtlr_ && i < rackCtlr_->numGroups(); ++i)
        if (ZCStackCtlr* stack = rackCtlr_->groupCtlrAtIndex(i)->stackCtlr()) stack->rebuildLocalModuleMenuIfNeeded();
    updateGroupNameMenu();
}

// The rack takes the undo entries; without a rack the entry is dropped, here and in the variant
// with a description.
void ZCSessionCtlr::registerUndoableCommand(ostrel_base::Command* command, ZCController* controller)
{
    if (rackCtlr_) rackCtlr_->registerUndoableCommand(command, controller);
}

void ZCSessionCtlr::registerUndoableCommandWithDesc(ostrel_base::String* description, int64_t refNum,
                                                    ZCController* controller)
{
    if (rackCtlr_) rackCtlr_->registerUndoableCommandWithDesc(description, refNum, controller);
}

} // namespace ostrel_oc_ctl
