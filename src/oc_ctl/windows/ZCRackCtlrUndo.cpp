// The rack's undo history: items oldest first, the index naming the item the next undo takes
// back. "Open Project" is the floor after a flush: it is never offered for undo.
#include "oc_ctl/windows/ZCRackCtlr.h"

#include "base/Command.h"
#include "base/Domain.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "model/session/Session.h"
#include "oc_ctl/modpanels/utility/ZCCommentModCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCHistoryCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/ZMUndoItem.h"

namespace ostrel_oc_ctl {

namespace {
// Keeps a list of commands with an index, and beside it a table of structural edits (stacks and
// modules made, deleted or moved, comments changed) under the same reference numbers. Undo and
// redo post a command and step the index; replayStructuralEdit then looks up an edit by number and
// carries it out or takes it back. Things are created asynchronously, so a creation waits in a
// pending list until its announcement supplies the id. When an item leaves the history its
// structural edit must be forgotten too, which also releases any copy the dispatcher holds for it.
constexpr uint32_t kPlaceholderCommand = 1041;
constexpr uint32_t kDescribedCommand = 1044;
} // namespace

void ZCRackCtlr::setupUndoStack()
{
    // The dispatcher's copies for the deletes in the history go with it.
    while (!structuralEdits_.empty()) forgetStructuralEdit(structuralEdits_.begin()->first);
    pendingCreations_.clear();
    undoStack_.clear();
    undoStack_.reserve(512);
    // No item at all; the first one registered becomes index 0.
    undoIndex_ = -1;
}

// The placeholder takes index 0, the position canUndo refuses.
void ZCRackCtlr::flushUndoStack()
{
    setupUndoStack();
    registerUndoableCommandWithPlaceholder(QStringLiteral("Open Project"), this);
}

void ZCRackCtlr::registerUndoableCommand(ostrel_base::Command* command, ZCController* controller)
{
    registerUndoableCommand(command, controller, mainCtlr()->nextRefNum());
}

// Puts the command after the current item and makes it the current one. With five items and the
// index at 2, items 4 and 3 are dropped and the new one becomes item 3.
void ZCRackCtlr::registerUndoableCommand(ostrel_base::Command* command, ZCController* controller, int64_t refNum)
{
    auto item = std::make_unique<ZMUndoItem>(command, controller, refNum);
    // A new command ends the redo branch.
    while (int32_t(undoStack_.size()) > undoIndex_ + 1) {
        forgetStructuralEdit(undoStack_.back()->refNum());
        undoStack_.pop_back();
    }
    undoStack_.push_back(std::move(item));
    undoIndex_ = int32_t(undoStack_.size()) - 1;
    // Past the limit the oldest item goes, and the index drops by one to stay on the item just
    // added. Whatever then stands at 0 is the new floor.
    if (int32_t(undoStack_.size()) > kMaxUndoItems) {
        forgetStructuralEdit(undoStack_.front()->refNum());
        undoStack_.erase(undoStack_.begin());
        --undoIndex_;
    }
    historyChanged();
}

// For edits that are known by a number and a text. The number goes into both the command and the
// history item, so that either leads to the same edit.
void ZCRackCtlr::registerUndoableCommandWithDesc(ostrel_base::String* description, int64_t refNum,
                                                 ZCController* controller)
{
    ZCController* source = controller ? controller : this;
    const ostrel_base::EntityId model =
        source->modelEid() ? source->modelEid()->entityId() : ostrel_base::EntityId{};
    auto* command =
        ostrel_base::StandardCommand::create(memoryManager(), source->selfEid(), model, kDescribedCommand, nullptr,
                                             description);
    if (!command) return;
    command->setUndoRefNum(refNum);
    registerUndoableCommand(command, source, refNum);
}

// The command has neither source nor target; it exists to give the history item a text and a
// place.
void ZCRackCtlr::registerUndoableCommandWithPlaceholder(const QString& text, ZCController* controller)
{
    ostrel_base::MemoryManager* mm = memoryManager();
    if (!mm) return;
    auto* command = ostrel_base::StandardCommand::create(mm, {}, {}, kPlaceholderCommand, nullptr,
                                                         ostrel_base::String::create(mm, text.toUtf8().constData()));
    if (command) registerUndoableCommand(command, controller, mainCtlr()->nextRefNum());
}

// Swaps the command of an existing item while its place and number stay. The search starts at the
// newest item.
void ZCRackCtlr::updateUndoItemForRefNum(int64_t refNum, ostrel_base::Command* command)
{
    for (auto it = undoStack_.rbegin(); it != undoStack_.rend(); ++it)
        if ((*it)->refNum() == refNum) {
            (*it)->setCommand(command);
            return;
        }
    error("ZCRackCtlr updateUndoItemForRefNum: %d No Undo Item Found!!", int(refNum));
}

void ZCRackCtlr::postToInterface(ostrel_base::Command* command)
{
    if (domain() && command) domain()->postEvent(command);
}

// Takes back the item at the index and steps down. The commands are only posted, so their effects
// may come after this returns.
void ZCRackCtlr::undo()
{
    if (undoStack_.empty() || undoIndex_ < 0) return;
    ostrel_base::Command* command = undoStack_[size_t(undoIndex_)]->command();
    // A command without an undo is skipped; the index still moves.
    if (ostrel_base::Command* undoCommand = command ? command->getUndoCommand() : nullptr)
        postToInterface(undoCommand);
    --undoIndex_;
    historyChanged();
}

// Replays the item after the index. A clone is posted so that the history keeps its own command
// for the next redo.
void ZCRackCtlr::redo()
{
    if (undoIndex_ + 1 >= int32_t(undoStack_.size())) return;
    ostrel_base::Command* command = undoStack_[size_t(undoIndex_ + 1)]->command();
    if (auto* copy = command ? dynamic_cast<ostrel_base::Command*>(command->clone()) : nullptr)
        postToInterface(copy);
    ++undoIndex_;
    historyChanged();
}

// The item at the target stays in effect: from index 5 to target 2, items 5, 4 and 3 are taken
// back. The count is fixed before the loop because undo moves the index.
void ZCRackCtlr::undoToIndex(int32_t target)
{
    if (target < 0 || target > undoIndex_) return;
    for (int32_t n = undoIndex_ - target; n > 0; --n) undo();
}

// From index 2 to target 4, items 3 and 4 are replayed. A target equal to the item count is
// accepted too, since redo does nothing at the end.
void ZCRackCtlr::redoToIndex(int32_t target)
{
    if (target > int32_t(undoStack_.size()) || target < undoIndex_) return;
    for (int32_t n = target - undoIndex_; n > 0; --n) redo();
}

// Index 0 is the floor, so at least one item must stand above it.
bool ZCRackCtlr::canUndo() const { return !undoStack_.empty() && undoIndex_ > 0; }

bool ZCRackCtlr::canRedo() const { return undoIndex_ + 1 < int32_t(undoStack_.size()); }

ZMUndoItem* ZCRackCtlr::undoItemAtIndex(int32_t index) const
{
    return index >= 0 && index < int32_t(undoStack_.size()) ? undoStack_[size_t(index)].get() : nullptr;
}

QString ZCRackCtlr::currUndoItemDescription() const
{
    ZMUndoItem* item = undoItemAtIndex(undoIndex_);
    return item ? QStringLiteral("Undo: ") + item->description() : QStringLiteral("Nothing to Undo");
}

QString ZCRackCtlr::currRedoItemDescription() const
{
    ZMUndoItem* item = undoItemAtIndex(undoIndex_ + 1);
    return item ? QStringLiteral("Redo: ") + item->description() : QStringLiteral("Nothing to Redo");
}

// The listener hears of every change, but the window reloads only while this rack has it open. It
// is looked up, not made, so a change in the history never creates it.
void ZCRackCtlr::historyChanged()
{
    if (undoStateListener_) undoStateListener_();
    if (!historyVisible_) return;
    if (auto* history = mainCtlr()->existingCtlr<ZCHistoryCtlr>()) history->reload();
}

// The window belongs to the main controller, so this rack makes itself the data source each time
// before reloading.
void ZCRackCtlr::showUndoHistoryWindow()
{
    auto* history = mainCtlr()->lazyCtlr<ZCHistoryCtlr>([this] { return new ZCHistoryCtlr(mainCtlr()); });
    history->setDataDelegate(this);
    history->reload();
    history->show();
    historyVisible_ = true;
}

void ZCRackCtlr::hideUndoHistoryWindow()
{
    if (auto* history = mainCtlr()->existingCtlr<ZCHistoryCtlr>()) history->hide();
    historyVisible_ = false;
}

// Another rack may have taken the window over, so it is let go and hidden only if it still reads
// from this one.
void ZCRackCtlr::closeUndoHistoryWindow()
{
    if (auto* history = mainCtlr()->existingCtlr<ZCHistoryCtlr>(); history && history->dataDelegate() == this) {
        history->setDataDelegate(nullptr);
        if (historyVisible_) history->hide();
    }
    // Cleared before the flush, whose new placeholder would otherwise reload the window just
    // hidden.
    historyVisible_ = false;
    flushUndoStack();
}

// ---------------- the rack's own edits ----------------

ZCGroupCtlr* ZCRackCtlr::groupCtlrWithEid(const ostrel_base::EntityId& group) const
{
    for (const auto& g : groups_)
        if (g->groupEid() == group) return g.get();
    return nullptr;
}

// Gives the place a moved item has now and the slot that takes it back. Moved from 2 to slot 5 it
// stands at 4, and slot 2 returns it; moved from 4 to slot 1 it stands at 1, and slot 5 returns
// it.
std::pair<int32_t, int32_t> ZCRackCtlr::moduleMoveBack(int32_t from, int32_t to)
{
    const int32_t now = movedGroupOffset(from, to);
    // A slot at or before the module's place puts it there; one past it, one place earlier.
    return {now, from <= now ? from : from + 1};
}

// Stores the edit and a described command under one new number and returns it. A result of 0 means
// no entry was made, as during a replay, where a new entry would cut off the redo branch.
int64_t ZCRackCtlr::registerStructuralEdit(const StructuralEdit& edit, const QString& description)
{
    ostrel_base::MemoryManager* mm = memoryManager();
    if (!mm || replaying_) return 0;
    const int64_t refNum = mainCtlr()->nextRefNum();
    auto* command = ostrel_base::StandardCommand::create(mm, selfEid(), selfEid(), kDescribedCommand, nullptr,
                                                         ostrel_base::String::create(mm, description.toUtf8().constData()));
    if (!command) return 0;
    command->setUndoRefNum(refNum);
    // Stored before the command is registered, so that the edit can already be found when the
    // history listener is called.
    structuralEdits_[refNum] = edit;
    registerUndoableCommand(command, this, refNum);
    return refNum;
}

// Records the position and slot as they were asked for; moduleMoveBack works out the way back from
// those two.
void ZCRackCtlr::registerModuleMove(const ostrel_base::EntityId& group, const ostrel_base::EntityId& module,
                                    int32_t from, int32_t to)
{
    ZCGroupCtlr* stack = groupCtlrWithEid(group);
    if (!stack || replaying_) return;
    StructuralEdit edit;
    edit.kind = kStructuralModuleMove;
    edit.group = group;
    edit.object = module;
    edit.from = from;
    edit.to = to;
    registerStructuralEdit(edit, QStringLiteral("%1 : Move Module").arg(stack->groupName()));
}

void ZCRackCtlr::registerStackMove(const ostrel_base::EntityId& stack, int32_t from, int32_t to)
{
    ZCGroupCtlr* group = groupCtlrWithEid(stack);
    if (!group || replaying_) return;
    StructuralEdit edit;
    edit.kind = kStructuralStackMove;
    edit.group = stack;
    edit.object = stack;
    edit.from = from;
    edit.to = to;
    registerStructuralEdit(edit, QStringLiteral("Move Stack %1").arg(group->groupName()));
}

// Carries out a stored edit again, or its inverse when undo is true. The replaying flag stops the
// calls made here from adding history of their own, and the stored number lets new creations and
// deletes attach to the existing entry.
void ZCRackCtlr::replayStructuralEdit(int64_t refNum, bool undo)
{
    const auto found = structuralEdits_.find(refNum);
    if (found == structuralEdits_.end()) {
        error("ZCRackCtlr replayStructuralEdit: %d not found\n", int(refNum));
        return;
    }
    // A copy, so that changes to the table during the replay cannot touch what is being worked on.
    const StructuralEdit edit = found->second;
    // A stack's own entry names the stack as its object; a module's names the module's stack.
    const bool stackEdit = edit.kind == kStructuralStackInsert || edit.kind == kStructuralStackDelete ||
                           edit.kind == kStructuralStackImport;
    ZCGroupCtlr* group = groupCtlrWithEid(stackEdit ? edit.object : edit.group);
    // In these three cases the stack is expected to be absent, as the replay itself brings it
    // back. In the others a missing stack ends the replay, so the group pointer can be used in
    // them without a check.
    const bool stackToMake = (edit.kind == kStructuralStackInsert && !undo) ||
                             (edit.kind == kStructuralStackDelete && undo) ||
                             (edit.kind == kStructuralStackImport && !undo);
    if (!group && !stackToMake) {
        // The stack went since: there is nothing left to change back.
        error("ZCRackCtlr replayStructuralEdit: the stack of %d is gone\n", int(refNum));
        return;
    }
    replaying_ = true;
    replayingRef_ = refNum;
    switch (edit.kind) {
    case kStructuralModuleMove:
        if (undo) {
            // The place is worked out from the recorded positions, not looked up as for a stack.
            const auto [now, slot] = moduleMoveBack(edit.from, edit.to);
            group->moveModuleWithEid(edit.object, now, slot);
        } else {
            group->moveModuleWithEid(edit.object, edit.from, edit.to);
        }
        break;
    case kStructuralStackMove: {
        // From where the stack stands now: later edits may have moved it.
        int32_t now = -1;
        for (int32_t i = 0; i < numGroups(); ++i)
            if (groupCtlrAtIndex(i) == group) now = i;
        if (now < 0) break;
        // Undo aims at the recorded origin: a stand at 5 with origin 2 gives slot 2, while a stand
        // at 1 with origin 4 gives slot 5, since taking the stack out shifts the later ones down.
        if (undo)
            moveGroupFromOffset(now, edit.from <= now ? edit.from : edit.from + 1);
        else
            moveGroupFromOffset(now, edit.to);
        break;
    }
    case kStructuralModuleInsert:
        if (undo) {
            // An empty id means that there is no known module to delete.
            if (edit.object != ostrel_base::EntityId{}) group->deleteModule(edit.object);
        } else {
            // The module goes back into its own stack, which the insertion takes as the one on show.
            for (int32_t i = 0; i < numGroups(); ++i)
                if (groupCtlrAtIndex(i) == group) showGroupStack(i, true);
            insertModuleWithRef(edit.text, edit.from, 0, static_cast<ostrel_base::ArrayList*>(nullptr));
        }
        break;
    case kStructuralModuleFileInsert:
        if (undo) {
            // The field that holds a slot for moves is here a flag: 1 for an import, which the
            // stack takes directly, and 0 for an insertion at a position in the stack on show.
            if (edit.object != ostrel_base::EntityId{}) group->deleteModule(edit.object);
        } else if (edit.to == 1) {
            group->importModuleWithPath(edit.text);
        } else {
            for (int32_t i = 0; i < numGroups(); ++i)
                if (groupCtlrAtIndex(i) == group) showGroupStack(i, true);
            insertModuleWithPath(edit.text, edit.ref, edit.from, 0, static_cast<ostrel_base::ArrayList*>(nullptr));
        }
        break;
    case kStructuralStackInsert:
        // The undo deletes without a reference number, so it names no kept copy; the redo builds
        // the stack anew from its name, offset, type and template.
        if (ZCSessionCtlr* session = parentSessionCtlr(); session && undo) {
            if (edit.object != ostrel_base::EntityId{}) {
                group->prepareForDelete();
                session->deleteGroup(edit.object);
            }
        } else if (session) {
            session->newNameForNewGroup(edit.name, edit.from, edit.to, edit.text);
        }
        break;
    case kStructuralStackDelete:
        markEdited();
        if (undo) {
            sendParkedRequest(ostrel_model::Session::kRestoreParked, sessionEid_, refNum);
        } else if (ZCSessionCtlr* session = parentSessionCtlr()) {
            // The redo passes the same number again, so that the next undo can ask for the copy
            // under it.
            group->prepareForDelete();
            session->deleteGroup(edit.object, refNum);
        }
        break;
    case kStructuralStackImport:
        // The inverse of a delete: the undo parks the stack, the redo brings it back.
        markEdited();
        if (!undo) {
            sendParkedRequest(ostrel_model::Session::kRestoreParked, sessionEid_, refNum);
        } else if (ZCSessionCtlr* session = parentSessionCtlr()) {
            group->prepareForDelete();
            session->deleteGroup(edit.object, refNum);
        }
        break;
    case kStructuralCommentEdit:
        markEdited();
        // For comments the name field holds the text before the edit and the text field the one
        // after it.
        replayCommentEdit(group, edit.object, undo ? edit.name : edit.text);
        break;
    case kStructuralModuleDelete:
        if (undo) {
            markEdited();
            // The copy goes back into the module's own stack, not into the session as a whole
            // stack does.
            sendParkedRequest(ostrel_model::Session::kRestoreParked, edit.group, refNum);
        } else {
            group->deleteModule(edit.object, refNum);
        }
        break;
    default:
        break;
    }
    // Both are reset when the calls return. An announcement that comes later no longer sees them,
    // which is why a pending creation carries the number itself.
    replayingRef_ = 0;
    replaying_ = false;
}

// Gives the number to delete under. In a replayed delete that is the existing entry's number, so
// the copy is kept under it again; in any other replay, such as the undo of an insertion, it is 0
// and no entry is made.
int64_t ZCRackCtlr::registerModuleDelete(const ostrel_base::EntityId& group, const ostrel_base::EntityId& module,
                                         const QString& title)
{
    if (replaying_) {
        const auto found = structuralEdits_.find(replayingRef_);
        return found != structuralEdits_.end() && found->second.kind == kStructuralModuleDelete ? replayingRef_ : 0;
    }
    ZCGroupCtlr* stack = groupCtlrWithEid(group);
    if (!stack || !memoryManager()) return 0;
    StructuralEdit edit;
    edit.kind = kStructuralModuleDelete;
    edit.group = group;
    edit.object = module;
    edit.name = title;
    return registerStructuralEdit(edit, QStringLiteral("%1 : Delete %2").arg(stack->groupName(), title));
}

// Equal texts leave no step, so closing a comment without changing it does not end the redo
// branch.
void ZCRackCtlr::registerCommentEdit(const ostrel_base::EntityId& group, const ostrel_base::EntityId& module,
                                     const QString& before, const QString& after)
{
    ZCGroupCtlr* stack = groupCtlrWithEid(group);
    if (!stack || replaying_ || before == after) return;
    StructuralEdit edit;
    edit.kind = kStructuralCommentEdit;
    edit.group = group;
    edit.object = module;
    edit.name = before;
    edit.text = after;
    registerStructuralEdit(edit, QStringLiteral("%1 : Edit Comment").arg(stack->groupName()));
}

// Sets the text on the module whether or not a panel shows it; a stack without a controller just
// has no panel to update.
void ZCRackCtlr::replayCommentEdit(ZCGroupCtlr* group, const ostrel_base::EntityId& module, const QString& stored)
{
    ostrel_base::MemoryManager* mm = memoryManager();
    if (!mm || !domain()) return;
    // The module does not announce a text set on it: its panel, where one shows it, is told here.
    if (ZCStackCtlr* stack = group ? group->stackCtlr() : nullptr)
        for (int32_t i = 0; i < stack->numModuleCtlrs(); ++i)
            if (auto* panel = dynamic_cast<ZCCommentModCtlr*>(stack->moduleCtlrAt(i)); panel && panel->moduleEid() == module)
                panel->showStoredText(stored);
    const QByteArray text = stored.toUtf8();
    setPropertyForEntity(ZCCommentModCtlr::kPropText, nullptr, ostrel_base::String::create(mm, text.constData()),
                         ostrel_views::OZR_Z3A_ZMEntityId(module));
}

// Counts deletes of stacks and modules; imports are left out, though they too may have a copy
// under their number.
int32_t ZCRackCtlr::numKeptDeletes() const
{
    int32_t n = 0;
    for (const auto& [refNum, edit] : structuralEdits_)
        if (edit.kind == kStructuralStackDelete || edit.kind == kStructuralModuleDelete) ++n;
    return n;
}

// The flag tells the dispatcher whether to restore or release the copy, and the reference number
// says which one. The target id matters to a restore; a release passes an empty one.
void ZCRackCtlr::sendParkedRequest(uint32_t flag, const ostrel_base::EntityId& into, int64_t refNum)
{
    ostrel_base::MemoryManager* mm = memoryManager();
    if (!mm || !domain()) return;
    auto* command = ostrel_event::ModelEditCommand::create1117(mm, selfEid(), ZCMainCtlr::kDispatcherEid, into,
                                                               uint64_t(refNum));
    if (!command) return;
    command->setFlags(flag);
    domain()->sendEvent(command, ZCMainCtlr::kDispatcherEid.domain);
}

// Called for every item dropped from the history, so a number without a structural edit is normal
// and passes quietly.
void ZCRackCtlr::forgetStructuralEdit(int64_t refNum)
{
    const auto found = structuralEdits_.find(refNum);
    if (found == structuralEdits_.end()) return;
    // Deletes keep a copy while they are in effect, imports while they are undone. Without the
    // release it would stay with the dispatcher after the last entry able to ask for it had gone.
    if (found->second.kind == kStructuralStackDelete || found->second.kind == kStructuralModuleDelete ||
        found->second.kind == kStructuralStackImport)
        sendParkedRequest(ostrel_model::Session::kReleaseParked, {}, refNum);
    structuralEdits_.erase(found);
}

// Notes a stack that has been asked for until handleAddGroupEvent sees it by name. The offset,
// type and template are stored because a redo must ask for the same stack again.
void ZCRackCtlr::expectNewStack(const QString& name, int32_t offset, int32_t type, const QString& templateName)
{
    PendingCreation pending;
    pending.edit.kind = kStructuralStackInsert;
    pending.edit.from = offset;
    pending.edit.to = type;
    pending.edit.text = templateName;
    pending.edit.name = name;
    // Is 0 outside a replay, which later tells creationDone to make a new entry instead of
    // updating one.
    pending.redoOf = replayingRef_;
    pendingCreations_.push_back(pending);
}

// Matches an announced module to the request behind it, first by type reference and then by file
// name, always within the same stack. A module that matches neither was not asked for here and
// gets no undo step.
void ZCRackCtlr::moduleAddedToStack(const ostrel_base::EntityId& group, const ostrel_base::EntityId& module,
                                    const QString& refStr, const QString& title, int32_t index, const QString& name)
{
    ZCGroupCtlr* stack = groupCtlrWithEid(group);
    const QString stackName = stack ? stack->groupName() : QString();
    for (auto it = pendingCreations_.begin(); it != pendingCreations_.end(); ++it)
        if (it->edit.kind == kStructuralModuleInsert && it->edit.group == group && it->edit.text == refStr) {
            PendingCreation pending = *it;
            pendingCreations_.erase(it);
            // The announced position replaces the requested one, so that a redo puts the module
            // where it really went.
            pending.edit.from = index;
            creationDone(pending, module,
                         QStringLiteral("%1 : Insert %2").arg(stackName, title.isEmpty() ? refStr : title));
            return;
        }
    // A module from a file is known by the name its file gives it: its type is in the file.
    if (name.isEmpty()) return;
    for (auto it = pendingCreations_.begin(); it != pendingCreations_.end(); ++it)
        if (it->edit.kind == kStructuralModuleFileInsert && it->edit.group == group && it->edit.name == name) {
            PendingCreation pending = *it;
            pendingCreations_.erase(it);
            pending.edit.from = index;
            creationDone(pending, module,
                         QStringLiteral("%1 : %2 %3")
                             .arg(stackName, pending.edit.to == 1 ? QStringLiteral("Import") : QStringLiteral("Insert"),
                                  name));
            return;
        }
}

// The path is kept for a redo, which reads the file again, and the module name for recognising the
// announcement.
void ZCRackCtlr::expectModuleFromFile(const ostrel_base::EntityId& group, const QString& path,
                                      const QString& moduleName, int32_t offset, bool import, const QString& refStr)
{
    PendingCreation pending;
    pending.edit.kind = kStructuralModuleFileInsert;
    pending.edit.group = group;
    pending.edit.from = offset;
    pending.edit.to = import ? 1 : 0;
    pending.edit.text = path;
    pending.edit.name = moduleName;
    pending.edit.ref = refStr;
    pending.redoOf = replayingRef_;
    pendingCreations_.push_back(pending);
}

// Ends a creation once its id is known. A first creation becomes a new history entry; a redone one
// keeps its entry and only takes over the new id.
void ZCRackCtlr::creationDone(const PendingCreation& pending, const ostrel_base::EntityId& made,
                              const QString& description)
{
    if (pending.redoOf == 0) {
        StructuralEdit edit = pending.edit;
        edit.object = made;
        registerStructuralEdit(edit, description);
        return;
    }
    const auto found = structuralEdits_.find(pending.redoOf);
    // The entry may have been dropped from the history while the creation was under way; then
    // there is nothing to update.
    if (found == structuralEdits_.end()) return;
    const ostrel_base::EntityId before = found->second.object;
    found->second.object = made;
    if (before != ostrel_base::EntityId{}) retargetHistory(before, made);
}

// A thing made again by a redo has a new id, while later items still name the old one. If module A
// was inserted and its comment edited, and both are undone and redone, the insertion yields B, and
// the comment edit must then point to B.
void ZCRackCtlr::retargetHistory(const ostrel_base::EntityId& from, const ostrel_base::EntityId& to)
{
    for (const auto& item : undoStack_)
        if (ostrel_base::Command* command = item->command(); command && command->getTarget() == from)
            command->setTarget(to);
    for (auto& [refNum, edit] : structuralEdits_) {
        // Both fields are checked, as a stack's id is the object of its own edits and the group of
        // its modules' edits.
        if (edit.object == from) edit.object = to;
        if (edit.group == from) edit.group = to;
    }
}

} // namespace ostrel_oc_ctl
