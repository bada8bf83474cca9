// The rack's stacks: one controller and one tab per stack, in the session's order, the clock
// stack first. The session reports stacks added (1102), deleted (1104) and moved (1116); the rack
// asks it for deletes, copies and moves.
#include "oc_ctl/windows/ZCRackCtlr.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "views/lists/ZVTabsButton.h"

#include <QStackedWidget>

#include <algorithm>
#include <cstring>
#include <limits>

namespace ostrel_oc_ctl {

using ostrel_base::EntityId;

namespace {

// Holds the rack's list of stack controllers in step with the tabs and the stacked views, and
// keeps the offset of the stack on show. User edits go out as requests to the session, while the
// list itself changes when a report comes back through handleAddGroupEvent, deleteGroupCtlr or
// moveGroupAt. Positions shift with such changes but stack numbers do not, so tabs, names and
// colours are addressed by number. Any change to the list must be followed by reindexGroups before
// a lookup by number, and then by showGroupStack to bring view, meters and session property into
// line.
constexpr uint32_t kStackPropName = 4001;
constexpr uint32_t kStackPropColor = 4003;

EntityId stackEntityOf(ostrel_base::Object* object)
{
    auto* ref = dynamic_cast<ostrel_base::EntityRef*>(object);
    return ref ? ref->getEntityId() : EntityId{};
}

// A missing entry, or one that is not an Integer, gives the fallback, so a short or absent list
// does no harm.
int32_t stackIntOf(ostrel_base::Object* object, int32_t fallback)
{
    auto* number = dynamic_cast<ostrel_base::Integer*>(object);
    return number ? number->getValue() : fallback;
}

} // namespace

// Each new stack gets a hue 67 degrees below the last, wrapping round the colour circle, while
// brightness cycles through three shades. Hues run 0, 293, 226, 159, 92 and so on, with brightness
// 0.8, 0.8, 0.72, 0.65, 0.8. The colour given last is itself the state from which the next is
// worked out.
QColor ZCRackCtlr::nextGroupColor()
{
    if (!nextColor_.isValid()) {
        nextColor_ = QColor::fromHsvF(1.0f, 0.7f, 0.8f, 1.0f);
        shadeIndex_ = 0;
        return nextColor_;
    }
    float hue = nextColor_.hsvHueF() - 67.0f / 360.0f;
    // Qt reports hue 1.0 as 0.0; the step stays the same either way.
    if (hue < 0) hue += 1.0f;
    static constexpr float kShades[] = {0.8f, 0.72f, 0.65f};
    const float brightness = shadeIndex_ <= 2 ? kShades[shadeIndex_] : 0.8f;
    // After the third shade the index stands at 3, which gives 0.8 again and then goes to 1, so
    // 0.8 is not used twice in a row when the cycle repeats.
    shadeIndex_ = shadeIndex_ <= 2 ? shadeIndex_ + 1 : 1;
    nextColor_ = QColor::fromHsvF(hue, 0.7f, brightness, 1.0f);
    return nextColor_;
}

// Makes the controller first and only then settles the pending creation, because an import's place
// is read back from the list the new controller has just joined.
void ZCRackCtlr::handleAddGroupEvent(ostrel_base::Event* event)
{
    auto* message = dynamic_cast<ostrel_event::ModelEditedMessage*>(event);
    if (!message) return;
    auto* list = dynamic_cast<ostrel_base::ArrayList*>(message->getList());
    // Past the end, or with no list, this yields null, which the casts below turn into an empty id
    // or the fallback number.
    auto at = [list](uint32_t i) { return list && i < list->size() ? list->get(i) : nullptr; };
    auto* name = dynamic_cast<ostrel_base::String*>(message->getName());
    // The group lists [index, type, output module, input module]: the output comes first.
    const QString stackName = name ? QString::fromUtf8(name->getChars()) : QString();
    int32_t index = stackIntOf(at(0), -1);
    // A stack an undo brought back (under its old id) takes the tab it was deleted from.
    for (const auto& [refNum, edit] : structuralEdits_)
        if ((edit.kind == kStructuralStackDelete || edit.kind == kStructuralStackImport) &&
            edit.object == message->getModelId())
            index = edit.from;
    createGroupCtlrForGroup(message->getModelId(), stackEntityOf(at(3)), stackEntityOf(at(2)), stackName, index,
                            stackIntOf(at(1), kNormalStack));
    // The session chose the id, so a request made here can be recognised only by the name it asked
    // for. The oldest request of that name is taken, and one announcement settles at most one
    // request.
    for (auto it = pendingCreations_.begin(); it != pendingCreations_.end(); ++it)
        if ((it->edit.kind == kStructuralStackInsert || it->edit.kind == kStructuralStackImport) &&
            it->edit.name == stackName) {
            // Copied before the erase, which would leave the iterator and the entry it names
            // unusable.
            PendingCreation pending = *it;
            pendingCreations_.erase(it);
            const bool imported = pending.edit.kind == kStructuralStackImport;
            for (int32_t i = 0; imported && i < numGroups(); ++i)
                if (groups_[size_t(i)]->groupEid() == message->getModelId()) pending.edit.from = i;
            creationDone(pending, message->getModelId(),
                         (imported ? QStringLiteral("Import Stack \"%1\"") : QStringLiteral("New Stack \"%1\"")).arg(stackName));
            break;
        }
}

// Puts a stack into the list, the view box and the tabs at the same position, shows it, and then
// ties its name and colour to the session's entity. An id already held is ignored, so a repeated
// announcement makes no second tab.
void ZCRackCtlr::createGroupCtlrForGroup(const EntityId& stack, const EntityId& groupIn, const EntityId& groupOut,
                                         const QString& name, int32_t index, int32_t type)
{
    for (const auto& held : groups_)
        if (held->groupEid() == stack) {
            debug("ZCRackCtlr, stack %d announced again\n", int(stack.id));
            return;
        }
    const QColor color = nextGroupColor();
    auto group = std::make_unique<ZCGroupCtlr>(mainCtlr(), this, name);
    mainCtlr()->setupController(group.get(), stack.scope);
    group->setGroupEids(stack, groupIn, groupOut);
    group->setGroupType(type);
    group->setGroupColor(color);
    // The list takes ownership below and leaves the unique pointer empty, so the raw pointer is
    // kept for the steps after it.
    ZCGroupCtlr* made = group.get();
    // A negative index, or one past the list, appends.
    if (index < 0 || index > numGroups()) index = numGroups();
    groups_.insert(groups_.begin() + index, std::move(group));
    // The number table must know the new stack before showGroupStack runs, since that finds the
    // controller again by its number.
    reindexGroups();
    // A new stack may take the number of one deleted before it.
    forgetKeptMeters(made->groupNum());
    currOffset_ = index;
    stacksBox_->addWidget(made->view());
    stackTabs_->insertItemAtIndex(name, index, color, made->groupNum());
    stackTabs_->setIntValue(currOffset_);
    stackTabsStatus_ = 0;
    showGroupStack(currOffset_, true);
    // A stack whose domain is 0 has no entity to follow, so it keeps the name and colour given
    // here.
    if (stack.domain != 0) {
        const ostrel_views::OZR_Z3A_ZMEntityId eid(stack);
        subscribeToPropertyChange(kStackPropName, eid);
        subscribeToPropertyChange(kStackPropColor, eid);
        setPropertyForEntity(kStackColorProp, nullptr,
                             ostrel_base::Color::create(memoryManager(), float(color.redF()), float(color.greenF()),
                                                        float(color.blueF()), float(color.alphaF())),
                             eid);
        getPropertyForEntity(kStackPropColor, eid);
    }
    if (ZCSessionCtlr* session = parentSessionCtlr()) session->newGroupCtlr(made, index);
}

// Takes the stack out of the tabs, the view box and the list, in that order, while its controller
// is still alive to be asked for its view. An unknown id is logged by indexForGroup and changes
// nothing.
void ZCRackCtlr::deleteGroupCtlr(const EntityId& stack)
{
    const int32_t index = indexForGroup(int32_t(stack.id));
    if (index < 0) return;
    // A deleted stack's name and colour are of no more use here.
    if (stack.domain != 0) {
        const ostrel_views::OZR_Z3A_ZMEntityId eid(stack);
        unsubscribeToPropertyChange(kStackPropName, eid);
        unsubscribeToPropertyChange(kStackPropColor, eid);
    }
    // Must be read before the erase, as the offsets after it no longer mean the same stacks.
    const bool wasShown = index == currOffset_;
    stackTabs_->removeItemAtIndex(index);
    ZCGroupCtlr* group = groups_[size_t(index)].get();
    group->shutdownTargetGroup();
    stacksBox_->removeWidget(group->view());
    // QStackedWidget::removeWidget leaves the box as the view's parent, so that tie is cut here
    // before the controller goes.
    group->view()->setParent(nullptr);
    groups_.erase(groups_.begin() + index);
    reindexGroups();
    // The stack on show stays on show; only when it went does the one before it show.
    int32_t show = currOffset_;
    if (wasShown)
        show = std::max(0, index - 1);
    else if (index < currOffset_)
        show = currOffset_ - 1;
    // With offset 3 on show, deleting 1 gives 2, the same stack one place earlier; deleting 3
    // itself also gives 2, its neighbour. When no stack is left the offset rests at 0 and
    // showGroupStack does nothing.
    currOffset_ = std::min(show, std::max(0, numGroups() - 1));
    showGroupStack(currOffset_, true);
}

// Goes by number rather than position, so a name that arrives after a move still reaches the right
// stack and tab.
void ZCRackCtlr::setNameForGroup(const QString& name, int32_t stackNum)
{
    if (ZCGroupCtlr* group = groupCtlrForGroup(stackNum)) group->setGroupName(name);
    stackTabs_->setTitleForItemWithTag(name, stackNum);
}

void ZCRackCtlr::setColorForGroup(const QColor& color, int32_t stackNum)
{
    if (ZCGroupCtlr* group = groupCtlrForGroup(stackNum)) group->setGroupColor(color);
    stackTabs_->setColorForItemWithTag(color, stackNum);
}

// Turns a position into a stack number and leaves the work to showGroupStackWithId. Positions
// outside the list are ignored, which lets callers pass 0 for an empty rack.
void ZCRackCtlr::showGroupStack(int32_t offset, bool notifyTabs)
{
    if (offset < 0 || offset >= numGroups()) return;
    showGroupStackWithId(groups_[size_t(offset)]->groupNum(), notifyTabs);
    stackTabs_->setFocus();
}

// Brings one stack to the front and tells everything that follows the stack on show. Pass false
// for notifyTabs when the tabs need no selection from here.
void ZCRackCtlr::showGroupStackWithId(int32_t stackNum, bool notifyTabs)
{
    const int32_t offset = indexForGroup(stackNum);
    if (offset < 0) return;
    // Focus is dropped while the old stack is still in front, as the focused module may belong to
    // it.
    unfocusModuleCtlr(focusedModuleCtlr());
    ZCGroupCtlr* group = groups_[size_t(offset)].get();
    stacksBox_->setCurrentWidget(group->view());
    placeParts();
    if (ZCStackCtlr* stack = group->stackCtlr()) stack->layoutModules(0);
    showGroupPresets(group);
    // Set before the meters are brought up to date, so that from here on the rack's offset names
    // the stack now in front.
    currOffset_ = offset;
    // What its meters took while another stack was on show.
    showKeptMeters(group);
    sendMeteredStacks();
    if (notifyTabs) stackTabs_->selectTabWithTag(stackNum);
    if (sessionEid_.domain != 0)
        setPropertyForEntity(kShowStackOffset, nullptr, ostrel_base::Integer::create(memoryManager(), offset),
                             ostrel_views::OZR_Z3A_ZMEntityId(sessionEid_));
    // The control surfaces follow the stack on show.
    sendEvent(kSurfaceStackOffset, nullptr, ostrel_base::Integer::create(memoryManager(), offset),
              mainCtlr()->dispatcherEid());
}

// Stops at the last stack, as prevGroup does at the first; neither wraps round.
void ZCRackCtlr::nextGroup()
{
    if (currOffset_ + 1 < numGroups()) showGroupStack(currOffset_ + 1, true);
}

void ZCRackCtlr::prevGroup()
{
    if (currOffset_ > 0) showGroupStack(currOffset_ - 1, true);
}

ZCGroupCtlr* ZCRackCtlr::currGroupCtlr() const { return groupCtlrAtIndex(currOffset_); }

ZCGroupCtlr* ZCRackCtlr::groupCtlrAtIndex(int32_t index) const
{
    return index >= 0 && index < numGroups() ? groups_[size_t(index)].get() : nullptr;
}

ZCGroupCtlr* ZCRackCtlr::groupCtlrForGroup(int32_t stackNum)
{
    const int32_t index = indexForGroup(stackNum);
    return index < 0 ? nullptr : groups_[size_t(index)].get();
}

// Rebuilds the table that leads from a stack number to its position, with -1 where no stack has
// that number. Stacks numbered 5, 2 and 7 give position 0 at entry 5, 1 at entry 2 and 2 at entry
// 7. Call it after every insertion, removal or move in the list.
void ZCRackCtlr::reindexGroups()
{
    std::fill(groupIndexByNum_.begin(), groupIndexByNum_.end(), -1);
    for (int32_t i = 0; i < numGroups(); ++i) {
        const int32_t num = groups_[size_t(i)]->groupNum();
        // A negative number cannot be a table index; such a stack is still found by the search in
        // indexForGroup.
        if (num < 0) continue;
        if (size_t(num) >= groupIndexByNum_.size()) groupIndexByNum_.resize(size_t(num) + 1, -1);
        groupIndexByNum_[size_t(num)] = i;
    }
    // The table grows but does not shrink, so the kept values, laid out by stack number, stay in
    // place when stacks move. New slots start as NaN, which no real level equals.
    keptLevels_.resize(groupIndexByNum_.size() * kKeptLevelsPerStack, std::numeric_limits<float>::quiet_NaN());
    keptNotes_.resize(groupIndexByNum_.size() * 2);
    // The stack on show may be another one now (the one shown went, or moved).
    sendMeteredStacks();
}

// Trusts a table entry only if the controller there still carries the number; otherwise it
// searches the list and rebuilds the table. A number no stack has is logged and gives -1.
int32_t ZCRackCtlr::indexForGroup(int32_t stackNum)
{
    if (stackNum >= 0 && size_t(stackNum) < groupIndexByNum_.size()) {
        const int32_t index = groupIndexByNum_[size_t(stackNum)];
        if (index >= 0 && index < numGroups() && groups_[size_t(index)]->groupNum() == stackNum) return index;
    }
    // A stack that let go of its group has another number now: the table is made again.
    for (int32_t i = 0; i < numGroups(); ++i)
        if (groups_[size_t(i)]->groupNum() == stackNum) {
            reindexGroups();
            return i;
        }
    error("ZCRackCtlr, attempt to fetch invalid group, groupId: %d", stackNum);
    return -1;
}

// Unknown numbers give 0, the clock stack's place, so the result alone does not tell whether the
// stack was found.
int32_t ZCRackCtlr::offsetForGroup(int32_t stackNum) { return std::max(0, indexForGroup(stackNum)); }

int32_t ZCRackCtlr::numGroupsOfType(int32_t type) const
{
    int32_t n = 0;
    for (const auto& group : groups_)
        if (group->groupType() == type) ++n;
    return n;
}

// Keeps stacks grouped by rising type: the place is just before the first stack of a higher type.
// With types 0, 1, 1, 3, a new stack of type 1 goes to 2 + 1 = 3, and one of type 3 to the end.
int32_t ZCRackCtlr::offsetForNewGroup(int32_t type) const
{
    for (int32_t i = 0; i < numGroups(); ++i)
        if (groups_[size_t(i)]->groupType() > type) return i;
    return numGroups();
}

// ---------------- delete and duplicate ----------------

void ZCRackCtlr::confirmDeleteGroup()
{
    ZCGroupCtlr* group = currGroupCtlr();
    if (!group) return;
    ZCConfirmationCtlr confirm;
    // Offset 0 is the clock stack's fixed place, so the refusal goes by position and not by type.
    if (currOffset_ == 0) {
        confirm.runModalWithMessage(QStringLiteral("You cannot delete the Clock Stack!"),
                                    QStringLiteral("Delete Stack : Error"), 1, 0, nullptr);
        return;
    }
    // The rack is passed as the receiver, and the answer comes back to okConfirmedForRef with
    // kDeleteGroup.
    confirm.runModalWithMessage(QStringLiteral("Delete Stack \"%1\"?").arg(group->groupName()),
                                QStringLiteral("Delete Stack"), 0, int32_t(kDeleteGroup), this);
}

void ZCRackCtlr::confirmDuplicateGroup()
{
    ZCGroupCtlr* group = currGroupCtlr();
    if (!group) return;
    ZCConfirmationCtlr confirm;
    if (currOffset_ == 0) {
        confirm.runModalWithMessage(QStringLiteral("You cannot duplicate the Clock Stack!"),
                                    QStringLiteral("Duplicate Stack : Error"), 1, 0, nullptr);
        return;
    }
    confirm.runModalWithMessage(QStringLiteral("Duplicate Stack \"%1\"?").arg(group->groupName()),
                                QStringLiteral("Duplicate Stack"), 0, int32_t(kDuplicateGroup), this);
}

// Acts on the stack on show at the moment of the answer. Only the delete gets a history entry
// here; a duplicate goes straight to the session.
void ZCRackCtlr::okConfirmedForRef(int32_t refNum, const std::optional<ostrel_views::OZR_Z3A_ZMEntityId>&)
{
    ZCGroupCtlr* group = currGroupCtlr();
    ZCSessionCtlr* session = parentSessionCtlr();
    if (!group || !session) return;
    if (refNum == int32_t(kDuplicateGroup)) {
        session->duplicateGroup(group->groupEid());
    } else if (refNum == int32_t(kDeleteGroup)) {
        // One undo step: the engine leaves a copy of the stack with the dispatcher under the
        // entry's number, which an undo puts back at this place under the same ids.
        StructuralEdit edit;
        edit.kind = kStructuralStackDelete;
        edit.group = group->groupEid();
        edit.object = group->groupEid();
        edit.from = currOffset_;
        edit.name = group->groupName();
        // Registered before the delete is sent, because the session needs the entry's number to go
        // with it. The number is 0 when no entry could be made.
        const int64_t undoRef = registerStructuralEdit(edit, QStringLiteral("%1 : Delete Stack").arg(edit.name));
        group->prepareForDelete();
        session->deleteGroup(edit.object, undoRef);
    }
}

// ---------------- moving ----------------

QByteArray ZCRackCtlr::getPasteboardDataForItemForTabsButton(int32_t index, int32_t)
{
    ZCGroupCtlr* group = groupCtlrAtIndex(index);
    if (!group) return QByteArray();
    const uint32_t words[2] = {uint32_t(group->groupNum()), uint32_t(index)};
    // QByteArray copies the eight bytes, so the local array may go: stack number first, then tab
    // index, both in the machine's own byte order.
    return QByteArray(reinterpret_cast<const char*>(words), sizeof(words));
}

void ZCRackCtlr::groupTabMovedFrom(int32_t oldIndex, int32_t slot, int32_t, uint32_t)
{
    // The controller is fetched before the move is asked for, since its id goes into the history
    // entry and the old index may later name another stack.
    ZCGroupCtlr* group = groupCtlrAtIndex(oldIndex);
    if (!moveGroupFromOffset(oldIndex, slot) || !group) return;
    // One undo step, as a strip dragged in the mixer gives; a tab dropped into the gaps beside
    // itself moves nothing and leaves no step.
    if (slot != oldIndex && slot != oldIndex + 1) registerStackMove(group->groupEid(), oldIndex, slot);
}

// Only checks and sends the request; the list stays as it is until moveGroupAt runs. A true result
// means that the request was sent, not that the stack has moved.
bool ZCRackCtlr::moveGroupFromOffset(int32_t from, int32_t to)
{
    if (from == 0 || to == 0) {
        warn("ZCGroupCtlr: can't move clock group");
        return false;
    }
    // From names a stack (below the count); to may be the slot after the last.
    if (from < 0 || from >= numGroups() || to < 0 || to > numGroups()) {
        warn("ZCGroupCtlr: illegal move group: %d to: %d", from, to);
        return false;
    }
    markEdited();
    auto* command = ostrel_event::ModelEditCommand::create1116(memoryManager(), selfEid(), sessionEid_, from, to, 0);
    sendToSession(command);
    return true;
}

// Carries a move out in the list and the tabs. The target is a slot counted with the stack still
// in its old place, so moving 1 to slot 4 lands it at offset 3 once it has been taken out.
void ZCRackCtlr::moveGroupAt(int32_t from, int32_t to)
{
    if (from <= 0 || from >= numGroups() || to <= 0 || to > numGroups()) {
        error("ZCRackCtlr moveGroupAt, illegal move: %d to: %d", from, to);
        return;
    }
    std::unique_ptr<ZCGroupCtlr> moved = std::move(groups_[size_t(from)]);
    groups_.erase(groups_.begin() + from);
    const int32_t offset = movedGroupOffset(from, to);
    groups_.insert(groups_.begin() + offset, std::move(moved));
    // Has to wait until the controller is back in the list, as the rebuild asks every entry for
    // its number.
    reindexGroups();
    stackTabs_->moveItemAt(from, to);
    currOffset_ = offset;
    showGroupStack(offset, false);
}

} // namespace ostrel_oc_ctl
