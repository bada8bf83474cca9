/*
 * Runs one group's stack: a column with a Modules and a Routing tab, kept in step with the group's
 * properties and events, while user edits go out as property writes and commands. setGroupEids
 * ties the controller to a group, makes the two column controllers and subscribes;
 * shutdownTargetGroup undoes the tie. Incoming messages pass through handleEvent, with property
 * changes going on to handleProperty, and what neither consumes reaches the inherited bindings.
 * The preset, track and dialog controllers are made on first use, so code that must not create one
 * tests the member instead of calling its getter. Undo, tab state and stack order run through the
 * rack, and key focus through the session when there is one.
 */
#include "oc_ctl/windows/ZCGroupCtlr.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "model/files/SupportFolders.h"
#include "event/PresetCommand.h"
#include "event/PresetMessage.h"
#include "event/PropertyChangedMessage.h"
#include "event/TrackEditCommand.h"
#include "event/TrackEditedMessage.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/windows/ZCGroupPresetCtlr.h"
#include "oc_ctl/editors/mixer/ZCGroupMixChannelCtlr.h"
#include "oc_ctl/editors/mixer/ZCMixerCtlr.h"
#include "oc_ctl/editors/timeline/ZCGroupTrackCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/routing/ZCRoutingCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/ZCStackLibrary.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "oc_ctl/windows/dialogs/ZCConfirmationCtlr.h"
#include "oc_ctl/windows/dialogs/ZCExportStackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "oc_ctl/windows/dialogs/ZCGroupDetailCtlr.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVButton.h"
#include "views/lists/ZVTabsButton.h"
#include "views/stack/ZVModuleScrollView.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>

#include <cmath>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ostrel_oc_ctl {

namespace {

// The group properties and events the controller follows.
constexpr uint32_t kGroupProps[] = {2005, 2017, 2004, 4003, 2010, 2018, 3302, 2036, 2012,
                                    2032, 2028, 2029, 2030, 2023, 2024, 2001, 4002, 4014, 3303};
// subscribeToGroup, shutdownTargetGroup and the destructor loop over this array and kGroupProps,
// so an id added here is subscribed and dropped in step. An event type without a case in
// handleEvent goes to the bindings.
constexpr uint32_t kGroupEvents[] = {1036, 7590, 7591, 1114, 1113, 1108};
// saveUiState writes the scroll position under this key and updateUiStateFromProps looks it up
// again. With another number, positions already stored under 3 would no longer be found.
constexpr uint32_t kUiStateScrollKey = 3;

// Null and objects of another type both give an empty string. A caller that must tell those from
// an empty text checks the type itself first, as the 4002 and 4014 cases do.
QString textOfObject(ostrel_base::Object* object)
{
    auto* text = dynamic_cast<ostrel_base::String*>(object);
    return text ? QString::fromUtf8(text->getChars()) : QString();
}

// The group's view: the tab strip and the two buttons over the shown column. Keys that reach it
// go to the group controller (and through it to the session window).
class GroupBoxView : public QWidget {
public:
    // Stores plain pointers. The group owns this view through boxView_ and so outlives it, and
    // buildView makes the four widgets its children once the view exists.
    GroupBoxView(ZCGroupCtlr* group, ostrel_views::ZVTabsButton* tabs, QWidget* expand, QWidget* collapse,
                 QWidget* stackBox)
        : group_(group), tabs_(tabs), expand_(expand), collapse_(collapse), stackBox_(stackBox)
    {
    }

protected:
    // An ignored key event travels on to the parent widget, so a key the group has no use for can
    // still act elsewhere.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (group_->keyDown(event))
            event->accept();
        else
            event->ignore();
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        group_->keyUp(event);
        // The session window hears the release through the group; it goes no further.
        event->accept();
    }
    // Qt sends ActivationChange both when the window gains and when it loses activation;
    // isActiveWindow() separates the two, so that coming back to the window drops nothing.
    void changeEvent(QEvent* event) override
    {
        // Key releases now go to another window: whatever the focused panel holds is let go.
        if (event->type() == QEvent::ActivationChange && !isActiveWindow()) group_->dropKeyboardFocus();
        QWidget::changeEvent(event);
    }
    // The children are placed by hand. At a width of 300 and a height of 500 the tabs take x 0 to
    // 256, the buttons start at 258 and 278, and the column gets the 476 pixels under the strip.
    // The max calls keep a very small view from giving negative sizes.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        constexpr int kStrip = 24;
        tabs_->setGeometry(0, 0, std::max(0, width() - 44), kStrip);
        expand_->setGeometry(width() - 42, 4, 16, 16);
        collapse_->setGeometry(width() - 22, 4, 16, 16);
        stackBox_->setGeometry(0, kStrip, width(), std::max(0, height() - kStrip));
    }

private:
    ZCGroupCtlr* group_;
    QWidget* tabs_;
    QWidget* expand_;
    QWidget* collapse_;
    QWidget* stackBox_;
};

} // namespace

// Makes no views and touches no model: the ids stay blank until setGroupEids, and the widgets wait
// for view() or showStackTab().
ZCGroupCtlr::ZCGroupCtlr(ZCMainCtlr* mainCtlr, ZCRackCtlr* rack, const QString& name)
    : ZCBindingCtlr(mainCtlr, QStringLiteral("GrpCtlr"), QStringLiteral("Ostl_GroupOut")), rack_(rack), name_(name)
{
    setParent(rack);
}

ZCGroupCtlr::~ZCGroupCtlr()
{
    // The mixer's strip outlives the stack until the session's deletion reaches the mixer: it
    // lets go of this controller now.
    if (mixChannel_) mixChannel_->close();
    // After shutdownTargetGroup the flag is false and the id blank, so the subscriptions are not
    // given up a second time under an id that names no group.
    if (subscribed_ && domain()) {
        const ostrel_views::OZR_Z3A_ZMEntityId eid(groupEid_);
        for (uint32_t id : kGroupProps)
            unsubscribeToPropertyChange(id, eid);
        for (uint32_t type : kGroupEvents)
            unsubscribeToEvent(type, eid);
    }
    // The column's panels go before the group they name; the views go with the box.
    ownStack_.reset();
    routing_.reset();
    boxView_.reset();
    if (presetList_) presetList_->release();
    presetList_ = nullptr;
}

// The group serves as module and as target at first; property 2003 later moves the target to the
// output entity. A blank id is stored and nothing else happens. Both columns are attached before
// subscribing, so they already know the group when its messages arrive. To move to another group
// call shutdownTargetGroup first, because subscribeToGroup returns early while subscribed_ is set.
void ZCGroupCtlr::setGroupEids(const ostrel_base::EntityId& group, const ostrel_base::EntityId& groupIn,
                               const ostrel_base::EntityId& groupOut)
{
    groupEid_ = group;
    groupInEid_ = groupIn;
    groupOutEid_ = groupOut;
    setModuleEid(group);
    setTargetEid(group);
    if (group.domain == 0) return;
    makeControllers();
    if (stack_) stack_->attachToGroup(group);
    if (routing_) routing_->attachToGroup(group);
    subscribeToGroup();
    // Tested, not made: a group whose preset view was never asked for does not get a preset
    // controller here.
    if (presetCtlr_) presetCtlr_->setupTargetGroup();
}

void ZCGroupCtlr::subscribeToGroup()
{
    // Repeated calls do nothing, and a controller without a domain or a group stays unsubscribed,
    // so a later call can still succeed.
    if (subscribed_ || !domain() || groupEid_.domain == 0) return;
    const ostrel_views::OZR_Z3A_ZMEntityId eid(groupEid_);
    for (uint32_t id : kGroupProps)
        subscribeToPropertyChange(id, eid);
    for (uint32_t type : kGroupEvents)
        subscribeToEvent(type, eid);
    subscribed_ = true;
    // Starting values for the detail dialog. Property 2012 replaces resetOnPresetChange_ when the
    // group sends it.
    routingIsStatic_ = 1;
    resetOnPresetChange_ = 1;
}

// The order matters: unsubscribing needs groupEid_, so the ids are blanked last. From then on the
// domain number is 0, and the guards in the property setters and in the preset and track commands
// drop what still comes in from the views. The column controllers stay and can be attached again.
void ZCGroupCtlr::shutdownTargetGroup()
{
    if (subscribed_ && domain()) {
        const ostrel_views::OZR_Z3A_ZMEntityId eid(groupEid_);
        for (uint32_t id : kGroupProps)
            unsubscribeToPropertyChange(id, eid);
        for (uint32_t type : kGroupEvents)
            unsubscribeToEvent(type, eid);
    }
    subscribed_ = false;
    if (stack_) stack_->shutdownTargetGroup();
    if (routing_) routing_->shutdownTargetGroup();
    if (presetCtlr_) presetCtlr_->shutdownTargetGroup();
    if (presetList_) presetList_->release();
    presetList_ = nullptr;
    groupEid_ = groupInEid_ = groupOutEid_ = ostrel_base::EntityId{};
    setTargetEid(groupEid_);
}

std::optional<ostrel_views::OZR_Z3A_ZMEntityId> ZCGroupCtlr::modelEid()
{
    // The optional is filled even when the id is blank, so having a value does not prove that a
    // group is attached.
    return ostrel_views::OZR_Z3A_ZMEntityId(groupEid_);
}

// Applies the colour without publishing it, which lets a colour received from the group be taken
// over without sending it back. The track and the mixer strip are not reached from here;
// handleProperty colours them separately.
void ZCGroupCtlr::setGroupColor(const QColor& color)
{
    color_ = color;
    if (stack_) stack_->setGroupColor(color);
}

// Called from setGroupEids and from buildView, whichever comes first, and it leaves existing
// controllers alone. stack_ is the pointer the rest of the code uses; ownStack_ holds ownership
// for a stack made here.
void ZCGroupCtlr::makeControllers()
{
    if (!stack_) {
        ownStack_ = std::make_unique<ZCStackCtlr>(mainCtlr(), this);
        stack_ = ownStack_.get();
    }
    if (!routing_) routing_ = std::make_unique<ZCRoutingCtlr>(mainCtlr(), this);
}

// Both column controllers must exist before the pages are added. The order of addWidget, Modules
// at 0 and Routing at 1, matches the tab values that showStackTab and shownTab work with.
void ZCGroupCtlr::buildView()
{
    makeControllers();
    ostrel_views::ZVViewManager& vm = ostrel_views::ZVViewManager::instance();
    const QColor bg = vm.getColor(QStringLiteral("z3StackBg"));
    tabs_ = new ostrel_views::ZVTabsButton(QRectF(0, 0, 300, 24), nullptr);
    tabs_->setObjectName(QStringLiteral("stackTabsBtn"));
    tabs_->addItemWithColorTag(QStringLiteral("Modules"), QColor(), 0);
    tabs_->addItemWithColorTag(QStringLiteral("Routing"), QColor(), 1);
    tabs_->setTag(kTagTabs);
    tabs_->setDelegate(this);
    tabs_->setMainColor(vm.getColor(QStringLiteral("CadmoLightBlueClr")));
    tabs_->setBackgroundColor(bg);
    tabs_->setBorderColor(bg);
    // On and off use the same image, so the button looks alike in either state. What counts is the
    // value it reports under its tag: viewChangedIntValue acts on 1.
    auto button = [&](const char* role, int32_t tag, uint32_t image) {
        auto* b = new ostrel_views::ZVButton(QRectF(0, 0, 16, 16), nullptr);
        b->setObjectName(QString::fromLatin1(role));
        b->setTag(tag);
        b->setIntValue(0);
        b->setDelegate(this);
        b->setBackgroundColor(bg);
        b->setMode(1);
        b->setOnImageId(image);
        b->setOffImageId(image);
        return b;
    };
    expandAllBtn_ = button("expandAllBtn", kTagExpandAll, 106);
    collapseAllBtn_ = button("collapseAllBtn", kTagCollapseAll, 105);
    stackBox_ = new QStackedWidget();
    stackBox_->setObjectName(QStringLiteral("groupStackBox"));
    stackBox_->addWidget(stack_->stackBox());
    stackBox_->addWidget(routing_->stackBox());
    // The widgets were made without a parent because the box takes pointers to them in its
    // constructor. The loop below makes them its children, after which Qt deletes them together
    // with the box.
    boxView_ = std::make_unique<GroupBoxView>(this, tabs_, expandAllBtn_, collapseAllBtn_, stackBox_);
    boxView_->setObjectName(QStringLiteral("groupBoxView"));
    for (QWidget* child : std::initializer_list<QWidget*>{tabs_, expandAllBtn_, collapseAllBtn_, stackBox_})
        child->setParent(boxView_.get());
    // When the view manager has no valid colour the default palette stays. Otherwise the auto fill
    // is needed as well, since it makes Qt paint the Window colour behind the children.
    if (bg.isValid()) {
        QPalette palette = boxView_->palette();
        palette.setColor(QPalette::Window, bg);
        boxView_->setPalette(palette);
        boxView_->setAutoFillBackground(true);
    }
    boxView_->resize(int(ZCStackCtlr::kColumnWidth + ZCStackCtlr::kScrollerWidth) + 2, 500);
    stackBox_->setCurrentIndex(0);
}

// Built on the first call and the same widget from then on; boxView_ keeps the ownership.
QWidget* ZCGroupCtlr::view()
{
    if (!boxView_) buildView();
    return boxView_.get();
}

QWidget* ZCGroupCtlr::presetView() { return groupPresetCtlr()->view(); }

// Properties 2023, 2036 and 3302 come through here too, so the preset controller can exist, and
// hold their values, before its view is ever shown.
ZCGroupPresetCtlr* ZCGroupCtlr::groupPresetCtlr()
{
    if (!presetCtlr_) presetCtlr_ = std::make_unique<ZCGroupPresetCtlr>(this);
    return presetCtlr_.get();
}

// Calling this makes the track controller. Code that should only reach one already there, such as
// the colour and binding cases of handleProperty, tests trackCtlr_ instead.
ZCGroupTrackCtlr* ZCGroupCtlr::trackCtlr()
{
    if (!trackCtlr_) trackCtlr_ = std::make_unique<ZCGroupTrackCtlr>(this);
    return trackCtlr_.get();
}

// Cuts the module panels off from events ahead of the deletion, while the panels themselves stay
// in the stack. The flag is set even when there is no stack.
void ZCGroupCtlr::prepareForDelete()
{
    preparedForDelete_ = true;
    if (!stack_) return;
    for (int32_t i = 0; i < stack_->numModuleCtlrs(); ++i)
        if (ZCModuleCtlr* panel = stack_->moduleCtlrAt(i)) panel->shutdownForEvents();
}

std::shared_ptr<ostrel_views::ZVMenu> ZCGroupCtlr::localModNameMenu() const
{
    // An empty menu stands in for a missing stack, so that the caller has a menu object in this
    // case as well.
    if (!stack_) return std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(180, 15));
    return stack_->localModNameMenu();
}

// Counts by prefix: for "Dly" both "Dly" and "Dly2" count, "MyDly" does not. An empty refStr is
// turned away first, because each string starts with the empty one and the whole stack would
// count.
int32_t ZCGroupCtlr::getNumModsWithSimilarRefString(const QString& refStr) const
{
    int32_t n = 0;
    if (!stack_ || refStr.isEmpty()) return 0;
    for (int32_t i = 0; i < stack_->numModuleCtlrs(); ++i)
        if (ZCModuleCtlr* panel = stack_->moduleCtlrAt(i); panel && panel->refString().startsWith(refStr)) ++n;
    return n;
}

int32_t ZCGroupCtlr::deletePlaceholderFor(const QString& refStr)
{
    // A result of -1 also covers the case without a stack.
    return stack_ ? stack_->deletePlaceholderFor(refStr) : -1;
}

// ---------------- events and properties ----------------

void ZCGroupCtlr::handleEvent(ostrel_base::Event* event)
{
    // In the switch a return means the event is used up, while a break hands it on to the bindings
    // at the end. A new case has to choose between the two on purpose.
    if (!event) return;
    switch (event->getType()) {
    case 1036:
        // The mark has to come before updateLayout, which is told false and so relies on it. The
        // rack hears of the change once this column is laid out.
        setNeedsLayout(true);
        updateLayout(false);
        updateForChangedModel();
        return;
    case 7590:
        if (rack_) rack_->undo();
        return;
    case 7591:
        if (rack_) rack_->redo();
        return;
    case 3001: handleProperty(event); return;
    case 1108: updatePresetDetailFromMessage(event); return;
    // The list holds the two preset offsets, from and then to, as Integers. A shorter list or
    // another type is reported and changes nothing.
    case 1113: {
        auto* message = dynamic_cast<ostrel_event::ModelEditedMessage*>(event);
        auto* list = message ? dynamic_cast<ostrel_base::ArrayList*>(message->getList()) : nullptr;
        auto* from = list && list->size() >= 2 ? dynamic_cast<ostrel_base::Integer*>(list->get(0)) : nullptr;
        auto* to = list && list->size() >= 2 ? dynamic_cast<ostrel_base::Integer*>(list->get(1)) : nullptr;
        if (!from || !to) {
            error("ZCGroupCtlr, preset move without its offsets\n");
            return;
        }
        // A repeated answer stops here; moving the records a second time would shift them twice.
        if (isSecondAnswerToOwnMove(int64_t(message->getValue()))) return;
        movePresetAt(from->getValue(), to->getValue());
        // Runs after the move, because the assignments follow the preset numbers. The track's menu
        // is flushed last so it does not go on showing the old order.
        autoRenumberPresetControllerAssignments();
        trackCtlr()->flushContextualMenu();
        return;
    }
    case 1114: {
        auto* message = dynamic_cast<ostrel_event::PresetMessage*>(event);
        if (!message) return;
        // The message carries two numbers, the deleted preset and the one that is current. The
        // records are corrected first, then the assignments are numbered from them.
        deletePresetDetailForPreset(int32_t(message->getDeletedNum()), int32_t(message->getPresetNum()));
        autoRenumberPresetControllerAssignments();
        trackCtlr()->flushContextualMenu();
        return;
    }
    case ostrel_event::TrackEditedMessage::kInserted:
    case ostrel_event::TrackEditedMessage::kIdChanged:
        // A message with one of these types but of another class falls through to the bindings.
        if (auto* answer = dynamic_cast<ostrel_event::TrackEditedMessage*>(event)) {
            trackCtlr()->handleTrackEdited(answer);
            return;
        }
        break;
    case 1205: return; // the stack controller moves the panel
    default: break;
    }
    ZCBindingCtlr::handleEvent(event);
}

// As in handleEvent, return consumes the change and break lets the bindings see it too. Most cases
// check the value's type and leave the stored state alone when it does not fit. Incoming values
// are put straight into the fields or passed to controllers; calling the update methods further
// down instead would write them back to the group.
void ZCGroupCtlr::handleProperty(ostrel_base::Event* event)
{
    auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
    if (!change) return;
    ostrel_base::Object* value = change->getValueObject();
    auto* number = dynamic_cast<ostrel_base::Integer*>(value);
    // The preset records (2005, 2017) name their preset by an Integer argument; the group
    // publishes them with the number in the message's index and no argument. Either is taken.
    auto* argNumber = dynamic_cast<ostrel_base::Integer*>(change->getArgObject());
    const int32_t presetNum = argNumber ? argNumber->getValue() : change->getIndex();
    switch (change->getPropertyId()) {
    case 2001: setPresetDetailList(value); return;
    case 2003:
        // The bindings belong to the target, so the target is changed first and the bindings are
        // made again after it. The track and the mixer strip do the same if they exist. Missing
        // the second step would leave controls tied to the old target.
        if (auto* ref = dynamic_cast<ostrel_base::EntityRef*>(value)) {
            groupOutEid_ = ref->getEntityId();
            setTargetEid(groupOutEid_);
            createBindings();
            if (trackCtlr_) trackCtlr_->createBindings();
            if (mixChannel_) mixChannel_->createBindings();
        }
        return;
    case 2004:
        if (!number) return;
        // The shown number is brought up to date before the clip is recorded.
        updatePresetNumber(number->getValue());
        // A recording track turns the change into a clip (a muted stack records nothing).
        if (trackPresetRecEnabled()) recordPresetBlock(number->getValue());
        return;
    case 2005:
        updatePresetDetail(value, presetNum);
        return;
    case 2012:
        if (number) resetOnPresetChange_ = number->getValue();
        return;
    case 2017:
        updatePresetDetailFromProperty(value, presetNum);
        trackCtlr()->flushContextualMenu();
        return;
    case 2018: {
        ZCSessionCtlr* session = rack_ ? rack_->parentSessionCtlr() : nullptr;
        // The value is not looked at: the change itself asks for this stack to be brought forward.
        // The session returns to panel 0 first when another is showing, then the rack shows the
        // group.
        if (session && session->currentPanel() != 0) session->navigateToView(0);
        if (rack_) rack_->showGroupStackWithId(groupNum(), true);
        break;
    }
    case 2023:
        if (number) groupPresetCtlr()->setPlaylistTotal(number->getValue());
        break;
    case 2036:
        if (number) groupPresetCtlr()->setExitLoop(number->getValue());
        break;
    case 3302:
        if (number) groupPresetCtlr()->setArrangeMode(number->getValue());
        // The arrange mode has two listeners, the preset controller and the track, and both must
        // hear it to agree.
        if (number) trackCtlr()->arrangeModeChanged(number->getValue());
        break;
    case 2028:
        if (number) presetAssignType_ = number->getValue();
        break;
    case 2029:
        if (number) presetAssignNumber_ = number->getValue();
        break;
    case 2030:
        if (number) presetAssignChannel_ = number->getValue();
        break;
    case 2032:
        if (number) presetAutoAssign_ = number->getValue();
        break;
    case 3303:
        if (auto* amount = dynamic_cast<ostrel_base::Float*>(value); amount && rack_)
            rack_->setGrooveAmount(amount->getValue());
        break;
    case 4002:
        // The type is checked first because textOfObject gives an empty string for anything else,
        // which would wipe the comment.
        if (dynamic_cast<ostrel_base::String*>(value)) setGroupComment(textOfObject(value));
        return;
    case 4003:
        // A colour recolours; a group without one is given the controller's own. The
        // controller's own colour is never published back for a colour the group sent.
        if (auto* c = dynamic_cast<ostrel_base::Color*>(value)) {
            // Goes through setGroupColor and not updateGroupName, which would write the colour to
            // the group again.
            setGroupColor(QColor::fromRgbF(c->getRed(), c->getGreen(), c->getBlue(), c->getAlpha()));
            if (trackCtlr_) trackCtlr_->setGroupColor(color_);
            if (mixChannel_) mixChannel_->setGroupColor(color_);
        }
        else if (!value && color_.isValid() && memoryManager() && groupEid_.domain != 0)
            setPropertyForEntity(kPropGroupColor, nullptr,
                                 ostrel_base::Color::create(memoryManager(), float(color_.redF()), float(color_.greenF()),
                                                            float(color_.blueF()), float(color_.alphaF())),
                                 ostrel_views::OZR_Z3A_ZMEntityId(groupEid_));
        return;
    case 4014:
        if (dynamic_cast<ostrel_base::String*>(value)) setGroupAuthor(textOfObject(value));
        return;
    default: break;
    }
    // 2018, 2023, 2024, 2028 to 2032, 2036, 3302, 3303 and every other property: the bindings.
    ZCBindingCtlr::handleEvent(event);
}

// ---------------- tabs and layout ----------------

int32_t ZCGroupCtlr::shownTab() const { return tabs_ ? tabs_->intValue() : 0; }

// Any tab other than 0 means Routing. The page is made current first, then laid out and scrolled
// to its top. At the end the tab strip and the rack's status get the same value, so that the
// comparison in updateLayout finds them equal.
void ZCGroupCtlr::showStackTab(int32_t tab)
{
    if (!boxView_) buildView();
    if (tab != 0) {
        stackBox_->setCurrentWidget(routing_->stackBox());
        routing_->updateLayout(false);
        routing_->scrollToTop();
        // The cables were not drawn while the tab was hidden.
        routing_->setDrawAllCables(true);
    } else {
        stackBox_->setCurrentWidget(stack_->stackBox());
        stack_->updateLayout(false);
        stack_->scrollToTop();
    }
    tabs_->setIntValue(tab != 0 ? 1 : 0);
    if (rack_) rack_->setStackTabsStatus(tab != 0 ? 1 : 0);
}

// The rack holds the tab status, and a stack showing another tab switches here at its next layout.
// showStackTab lays the page out itself, hence the return. Before the view is built tabs_ is null,
// shownTab() gives 0 and the module column is the one laid out.
void ZCGroupCtlr::updateLayout(bool needsLayout)
{
    if (rack_ && tabs_ && rack_->stackTabsStatus() != shownTab()) {
        showStackTab(rack_->stackTabsStatus());
        return;
    }
    ZCStackCtlr* shown = shownTab() != 0 ? static_cast<ZCStackCtlr*>(routing_.get()) : stack_;
    if (!shown) return;
    if (needsLayout) shown->setNeedsLayout(true);
    shown->updateLayout(false);
}

// Marks the hidden column too. showStackTab calls its updateLayout(false), which then finds the
// mark when that tab is opened later.
void ZCGroupCtlr::setNeedsLayout(bool needed)
{
    if (stack_) stack_->setNeedsLayout(needed);
    if (routing_) routing_->setNeedsLayout(needed);
}

// The edited mark is set ahead of the switch, so changing tabs or collapsing panels counts as an
// edit as well.
void ZCGroupCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    setDocEdited(true);
    switch (tag) {
    case kTagCollapseAll:
    case kTagExpandAll:
        // The buttons report other values too; acting on 1 alone makes one click collapse or
        // expand once.
        if (value != 1) return;
        // Both columns are treated, including the one not showing, so the tabs agree when the user
        // changes over.
        for (ZCStackCtlr* c : {stack_, static_cast<ZCStackCtlr*>(routing_.get())}) {
            if (!c) continue;
            if (tag == kTagCollapseAll)
                c->collapseAll();
            else
                c->expandAll();
        }
        setNeedsLayout(true);
        updateLayout(false);
        return;
    case kTagTabs: showStackTab(value != 0 ? 1 : 0); return;
    default: ZCBindingCtlr::viewChangedIntValue(tag, value); return;
    }
}

void ZCGroupCtlr::updateForChangedModel()
{
    if (rack_) rack_->updateForChangedModel();
}

// Tells the group in the model first and then the inherited document state. The edit methods here
// call this one, so neither side misses a change.
void ZCGroupCtlr::setDocEdited(bool edited)
{
    setGroupEdited(edited);
    ZCController::setDocEdited(edited);
}

// The write carries no value: the property change itself is the message. The argument is not read,
// so a call with false sends it as well.
void ZCGroupCtlr::setGroupEdited(bool /*edited*/)
{
    if (domain() && groupEid_.domain != 0)
        setPropertyForEntity(kPropGroupEdited, nullptr, nullptr, ostrel_views::OZR_Z3A_ZMEntityId(groupEid_));
}

void ZCGroupCtlr::setGroupModulesEdited(bool /*edited*/)
{
    if (domain() && groupEid_.domain != 0)
        setPropertyForEntity(kPropModulesEdited, nullptr, nullptr, ostrel_views::OZR_Z3A_ZMEntityId(groupEid_));
}

// Stores the module column's scroll position as a Float, the type updateUiStateFromProps insists
// on. The Routing column's position is not kept. Without a stack or an attached group nothing is
// written.
void ZCGroupCtlr::saveUiState()
{
    if (!stack_ || !domain() || groupEid_.domain == 0) return;
    setPropertyForEntity(kPropUiState, ostrel_base::Integer::create(memoryManager(), int32_t(kUiStateScrollKey)),
                         ostrel_base::Float::create(memoryManager(), stack_->currScrollY()),
                         ostrel_views::OZR_Z3A_ZMEntityId(groupEid_));
}

void ZCGroupCtlr::updateUiStateFromProps(ostrel_base::Object* object)
{
    auto* map = dynamic_cast<ostrel_base::HashMap*>(object);
    if (!map || !stack_ || !memoryManager()) return;
    // The key is a new Integer made for the lookup, so the map has to match it by its value, 3,
    // and not by the object.
    auto* value = map->get(ostrel_base::Integer::create(memoryManager(), int32_t(kUiStateScrollKey)));
    // Only a Float scrolls: anything else under the key changes nothing.
    if (auto* fraction = dynamic_cast<ostrel_base::Float*>(value)) stack_->scrollToYFraction(fraction->getValue());
}

// ---------------- module edits ----------------

void ZCGroupCtlr::sendToGroup(ostrel_base::Event* event)
{
    // A null event is dropped here, so callers may pass the result of a create call without
    // testing it.
    if (domain() && event) domain()->sendEvent(event, groupEid_.domain);
}

// The stack is told before the command leaves, while the panel is still in place. undoRef travels
// inside the command and ties the deletion to its undo entry; 0 is what deleteModuleUndoably
// passes when there is no rack.
void ZCGroupCtlr::deleteModule(const ostrel_base::EntityId& moduleEid, int64_t undoRef)
{
    if (stack_) stack_->moduleWillBeDeleted(moduleEid);
    setDocEdited(true);
    if (!domain() || !memoryManager()) return;
    sendToGroup(ostrel_event::ModelEditCommand::create1204(memoryManager(), selfEid(), groupEid_, moduleEid,
                                                           uint64_t(undoRef)));
}

void ZCGroupCtlr::deleteModuleUndoably(const ostrel_base::EntityId& moduleEid, const QString& title)
{
    // The undo entry is registered first, because its reference number has to go out with the
    // command.
    deleteModule(moduleEid, rack_ ? rack_->registerModuleDelete(groupEid_, moduleEid, title) : 0);
}

// The target position counts from 1: with four modules, 1 to 4 are accepted, while 0 and 5 are
// refused with a warning. Without a stack the count is 0 and any target is refused. False means
// that no command was sent.
bool ZCGroupCtlr::moveModuleWithEid(const ostrel_base::EntityId& moduleEid, int32_t from, int32_t to)
{
    const int32_t count = stack_ ? stack_->numModules() : 0;
    if (to <= 0 || to > count) {
        warn("ZCGroupCtlr: illegal move index: %d\n", int(to));
        return false;
    }
    setDocEdited(true);
    if (!domain() || !memoryManager()) return false;
    auto* command = ostrel_event::ModelEditCommand::create1205(memoryManager(), selfEid(), groupEid_, moduleEid, 0);
    if (!command) return false;
    command->setIndex(from);
    command->setIndex2(to);
    // The command goes out before the undo step is registered, so the early exits above leave no
    // undo step for a move that never went out.
    sendToGroup(command);
    if (rack_) rack_->registerModuleMove(groupEid_, moduleEid, from, to);
    return true;
}

// The command goes to the dispatcher, not to the group, and names the group as the place for the
// module. The rack is told to expect a module named after the file without its last suffix:
// "Kick.v2.zmod" gives "Kick.v2".
void ZCGroupCtlr::importModuleWithPath(const QString& path)
{
    if (!domain() || !memoryManager() || path.isEmpty()) return;
    auto* command = ostrel_event::ModelEditCommand::create1207(
        memoryManager(), selfEid(), ZCMainCtlr::kDispatcherEid,
        ostrel_base::String::create(memoryManager(), path.toUtf8().constData()), groupEid_, 0);
    if (!command) return;
    domain()->sendEvent(command, ZCMainCtlr::kDispatcherEid.domain);
    // The dispatcher names the module after its file: one undo step once the stack has it.
    if (rack_) rack_->expectModuleFromFile(groupEid_, path, QFileInfo(path).completeBaseName(), -1, true);
}

void ZCGroupCtlr::importModule()
{
    ZCFileDialogRequest request;
    request.title = QStringLiteral("Choose A Module File (.zmod) to Import");
    request.nameFilters = {QStringLiteral("Module files (*.zmod)")};
    // A cancelled dialog gives an empty optional, and nothing is imported.
    if (const std::optional<QString> path = ZCFileDialogs::run(request)) importModuleWithPath(*path);
}

void ZCGroupCtlr::insertModuleWithRef(const QString& refStr, int32_t offset, uint32_t flags)
{
    // The null is given a type so that the call settles on the overload taking an ArrayList.
    // Without a rack the request is dropped.
    if (rack_) rack_->insertModuleWithRef(refStr, offset, flags, static_cast<ostrel_base::ArrayList*>(nullptr));
}

void ZCGroupCtlr::insertModuleWithPath(const QString& path, const QString& refStr, int32_t offset, uint32_t flags)
{
    if (rack_) rack_->insertModuleWithPath(path, refStr, offset, flags, static_cast<ostrel_base::ArrayList*>(nullptr));
}

// ---------------- meters ----------------

// What the group passed on, the newest few: the mixer's channel strip takes the MIDI readings
// once it is here.
void ZCGroupCtlr::addMeter(const MeterReading& reading)
{
    // A bounded history: once 64 readings are held the oldest goes before the next is added, so
    // the 65th pushes out the first.
    constexpr size_t kKept = 64;
    if (meters_.size() >= kKept) meters_.erase(meters_.begin());
    meters_.push_back(reading);
}

// False as long as the strip, its mixer or the mixer's view is not there, so a caller can skip
// work nobody would see.
bool ZCGroupCtlr::mixerShowsMeters() const
{
    return mixChannel_ && mixChannel_->parentMixerCtlr() && mixChannel_->parentMixerCtlr()->shown();
}

// Audio levels go to the stack and into the history but not to the mixer strip, unlike the MIDI
// readings below. The second field, which holds the event type for MIDI, is 0 here.
void ZCGroupCtlr::meterAudioForMode(int32_t mode, float level, int32_t channel)
{
    if (stack_) stack_->meterAudioForMode(mode, level, channel);
    addMeter(MeterReading{mode, 0, channel, level, 0});
}

void ZCGroupCtlr::meterMidiNote(int32_t mode, float noteNum, float velocity, int32_t channel)
{
    if (stack_) stack_->meterMidiNote(mode, noteNum, velocity, channel);
    if (mixChannel_) mixChannel_->meterMidiNote(mode, noteNum, velocity, channel);
    // 4001 marks a note in the type field. The last two fields then hold note number and velocity.
    addMeter(MeterReading{mode, 4001, channel, noteNum, velocity});
}

void ZCGroupCtlr::meterMidiNoteModifier(int32_t mode, int32_t type, float value, int32_t channel)
{
    if (stack_) stack_->meterMidiNoteModifier(mode, type, value, channel);
    if (mixChannel_) mixChannel_->meterMidiNoteModifier(mode, type, value, channel);
    addMeter(MeterReading{mode, type, channel, value, 0});
}

void ZCGroupCtlr::meterMidiCtl(int32_t mode, int32_t type, int32_t ctlNum, float value, int32_t channel)
{
    if (stack_) stack_->meterMidiCtl(mode, type, ctlNum, value, channel);
    if (mixChannel_) mixChannel_->meterMidiCtl(mode, type, ctlNum, value, channel);
    // Both numbers are kept: the controller number, made a float, takes the field where a note
    // keeps its number, and the value follows it.
    addMeter(MeterReading{mode, type, channel, float(ctlNum), value});
}

void ZCGroupCtlr::meterMidiProgEvent(int32_t mode, int32_t type, int32_t channel)
{
    if (stack_) stack_->meterMidiProgEvent(mode, type, channel);
    if (mixChannel_) mixChannel_->meterMidiProgEvent(mode, type, channel);
    addMeter(MeterReading{mode, type, channel, 0, 0});
}

// ---------------- keyboard ----------------

bool ZCGroupCtlr::keyDown(QKeyEvent* event)
{
    if (!event) return false;
    // With a session, key focus is the session's matter and keyFocus_ here is not consulted. The
    // local pointer serves a group used without one. The result tells GroupBoxView whether to
    // accept the event.
    if (ZCSessionCtlr* session = rack_ ? rack_->parentSessionCtlr() : nullptr) return session->keyDown(event);
    if (!keyFocus_) return false;
    keyFocus_->handleKeyEvent(*event, true);
    return true;
}

void ZCGroupCtlr::keyUp(QKeyEvent* event)
{
    if (!event) return;
    if (ZCSessionCtlr* session = rack_ ? rack_->parentSessionCtlr() : nullptr) {
        session->keyUp(event);
        return;
    }
    if (keyFocus_) keyFocus_->handleKeyEvent(*event, false);
}

// The previous holder is told to let go before the new one takes over, so that two panels do not
// hold the focus at once. A controller asking again while it has the focus is not switched off in
// between. Null clears the focus.
void ZCGroupCtlr::controllerWantsKeyboardFocus(ZCController* controller)
{
    if (ZCSessionCtlr* session = rack_ ? rack_->parentSessionCtlr() : nullptr) {
        session->controllerWantsKeyboardFocus(controller);
        return;
    }
    if (keyFocus_ && keyFocus_ != controller) keyFocus_->setKeyboardFocus(false);
    keyFocus_ = controller;
    if (keyFocus_) keyFocus_->setKeyboardFocus(true);
}

void ZCGroupCtlr::controllerReleaseKeyboardFocus()
{
    if (ZCSessionCtlr* session = rack_ ? rack_->parentSessionCtlr() : nullptr) {
        session->controllerReleaseKeyboardFocus();
        return;
    }
    // The holder is not told, since it is the one giving the focus up. dropKeyboardFocus is the
    // call that also notifies it.
    keyFocus_ = nullptr;
}

void ZCGroupCtlr::releaseKeyboardFocusOf(ZCController* controller)
{
    if (!controller) return;
    ZCSessionCtlr* session = rack_ ? rack_->parentSessionCtlr() : nullptr;
    // Read before the pointers are cleared, because afterwards nobody could tell whether this
    // controller had the focus. Both places are checked: the session's holder and the local one.
    const bool held = keyFocus_ == controller || (session && session->keyboardFocus() == controller);
    if (keyFocus_ == controller) keyFocus_ = nullptr;
    if (session && session->keyboardFocus() == controller) session->controllerReleaseKeyboardFocus();
    // A panel that goes lets go of what its keys hold while its module is still there.
    if (held) controller->setKeyboardFocus(false);
}

void ZCGroupCtlr::dropKeyboardFocus()
{
    if (ZCSessionCtlr* session = rack_ ? rack_->parentSessionCtlr() : nullptr) {
        session->dropKeyboardFocus();
        return;
    }
    // The pointer is cleared before the call, so code that runs inside setKeyboardFocus(false) no
    // longer finds the old holder here.
    ZCController* was = keyFocus_;
    keyFocus_ = nullptr;
    if (was) was->setKeyboardFocus(false);
}

// ---------------- group detail ----------------

ZCGroupDetailCtlr* ZCGroupCtlr::groupDetailDialog()
{
    // Made once and kept, which is why editGroupDetail fills in the current values before each
    // run.
    if (!detailCtlr_) detailCtlr_ = std::make_unique<ZCGroupDetailCtlr>();
    return detailCtlr_.get();
}

int32_t ZCGroupCtlr::editGroupDetail()
{
    ZCGroupDetailCtlr* dialog = groupDetailDialog();
    // The dialog also gets this controller. The update methods below compare with the stored
    // values, so confirming an unchanged dialog does not mark the document as edited.
    dialog->setGroupDetailName(name_, comment_, color_, routingIsStatic_, resetOnPresetChange_, this);
    dialog->setPresetAutoAssign(presetAutoAssign_, presetAssignType_, presetAssignNumber_, presetAssignChannel_);
    return dialog->runModal();
}

// ---------------- stack export ----------------

int32_t ZCGroupCtlr::exportGroup()
{
    // Author, description and tempo are filled in on the first export and then left as the dialog
    // holds them; the title is set anew each time. The author comes from the group, else from the
    // UserName preference, else it stays empty.
    if (!exportStack_) {
        exportStack_ = std::make_unique<ZCExportStackCtlr>(mainCtlr() ? &mainCtlr()->stackLibrary() : nullptr);
        QString author = author_;
        if (author.isEmpty()) author = ZCMainCtlr::getStringPref(QStringLiteral("UserName")).value_or(QString());
        exportStack_->setAuthor(author);
        exportStack_->setDescription(comment_);
        ZCSessionCtlr* session = rack_ ? rack_->parentSessionCtlr() : nullptr;
        if (ZCTransportCtlr* transport = session ? session->transportCtlr() : nullptr)
            exportStack_->setOrigBpm(transport->tempo());
    }
    exportStack_->setTitle(name_);
    // Nothing has been written to the group so far, so cancelling here or at the question about
    // replacing leaves it as it was.
    if (exportStack_->runModal() != 1) return 0;
    // A stack of that name already in the category is replaced only when the user says so.
    if (!confirmLibraryReplace(exportStack_->stackName(), exportStack_->category())) return 0;
    if (domain() && memoryManager() && groupEid_.domain != 0) {
        const ostrel_views::OZR_Z3A_ZMEntityId eid(groupEid_);
        setPropertyForEntity(4017, nullptr, ostrel_base::Float::create(memoryManager(), exportStack_->origBpm()), eid);
        // One more than the number of tags, so the list is made with a capacity of at least 1 even
        // when there are none.
        auto* tags = ostrel_base::ArrayList::create(memoryManager(), uint32_t(exportStack_->tags().size()) + 1);
        for (const QString& tag : exportStack_->tags())
            tags->add(ostrel_base::String::create(memoryManager(), tag.toUtf8().constData()));
        setPropertyForEntity(4013, nullptr, tags, eid);
    }
    const QString category = ZCStackLibrary::exportCategoryFor(exportStack_->category());
    // The menu offers the new category from the next export on, before the library is read again.
    if (category != QLatin1String("None") && mainCtlr()) mainCtlr()->stackLibrary().addStackUserCategoryIfNeeded(category);
    exportGroupAs(exportStack_->stackName(), exportStack_->category(), exportStack_->author(),
                  exportStack_->description());
    return 1;
}

// Fills in the name and category the same way as exportGroupAs, so the path tested here is the one
// the export will use: an empty name asks about "Unnamed". True means go ahead, and that includes
// the cases where no path can be formed, since exportGroupWithName then stops by itself.
bool ZCGroupCtlr::confirmLibraryReplace(const QString& name, const QString& category)
{
    if (!memoryManager()) return true;
    const QString folder = ZCStackLibrary::exportCategoryFor(category);
    const QString stackName = name.isEmpty() ? QStringLiteral("Unnamed") : name;
    ostrel_base::String* path = ostrel_model::CadmoFileUtils::getStackExportPath(
        memoryManager(), stackName.toUtf8().constData(),
        folder == QLatin1String("None") ? nullptr : folder.toUtf8().constData());
    if (!path || !QFileInfo::exists(QString::fromUtf8(path->getChars()))) return true;
    ZCConfirmationCtlr question;
    return question.runModalWithMessage(QStringLiteral("Replace the stack \"%1\" in the library?").arg(stackName),
                                        QStringLiteral("Export Stack"), 0, 0, nullptr) == 1;
}

void ZCGroupCtlr::exportGroupAs(const QString& name, const QString& category, const QString& author,
                                const QString& description)
{
    const QString stackName = name.isEmpty() ? QStringLiteral("Unnamed") : name;
    const QString stackCategory = ZCStackLibrary::exportCategoryFor(category);
    const QString stackAuthor = author.isEmpty() ? QStringLiteral("None") : author;
    const QString stackDescription = description.isEmpty() ? QStringLiteral(" ") : description;
    if (domain() && memoryManager() && groupEid_.domain != 0) {
        const ostrel_views::OZR_Z3A_ZMEntityId eid(groupEid_);
        auto text = [&](const QString& t) { return ostrel_base::String::create(memoryManager(), t.toUtf8().constData()); };
        setPropertyForEntity(kPropGroupName, nullptr, text(stackName), eid);
        setPropertyForEntity(4012, nullptr, text(stackCategory), eid);
        setPropertyForEntity(4014, nullptr, text(stackAuthor), eid);
        setPropertyForEntity(4002, nullptr, text(stackDescription), eid);
    }
    setGroupName(stackName);
    author_ = stackAuthor;
    comment_ = stackDescription;
    setDocEdited(true);
    // "None" is how a missing category is stored on the group. For the path it turns into an empty
    // string, which the next method passes on as null.
    exportGroupWithName(stackName, stackCategory == QLatin1String("None") ? QString() : stackCategory,
                        stackDescription);
}

// Sends the export as an offline command whose list holds the path first and the description
// second. The returned path says where the stack is to go, not that the file has been written; an
// empty string means that nothing was sent.
QString ZCGroupCtlr::exportGroupWithName(const QString& name, const QString& category, const QString& description)
{
    if (!memoryManager()) return QString();
    ostrel_base::String* path = ostrel_model::CadmoFileUtils::getStackExportPath(
        memoryManager(), name.toUtf8().constData(), category.isEmpty() ? nullptr : category.toUtf8().constData());
    if (!path) return QString();
    auto* args = ostrel_base::ArrayList::create(memoryManager(), 2);
    args->add(path);
    args->add(ostrel_base::String::create(memoryManager(), description.toUtf8().constData()));
    sendOfflineCommand(1507, 0, args, ostrel_base::EntityRef::create(memoryManager(), groupEid_), nullptr);
    // Flagged so that the library is read again and picks up the exported stack.
    if (mainCtlr()) mainCtlr()->stackLibrary().setNeedStackLibraryReload(true);
    return QString::fromUtf8(path->getChars());
}

// ---------------- preset commands and the track ----------------

void ZCGroupCtlr::sendPresetCommand(uint32_t type, int32_t first, int32_t second)
{
    // Marks the document before the guards, so the mark is set even when there is no group to
    // receive the command.
    setDocEdited(true);
    if (!domain() || !memoryManager() || groupEid_.domain == 0) return;
    sendToGroup(ostrel_event::PresetCommand::create(memoryManager(), type, selfEid(), groupEid_, uint32_t(first),
                                                    uint32_t(second)));
}

// The preset number goes in the second slot and the first stays 0. The number shown is not changed
// here; it follows when the group publishes property 2004.
void ZCGroupCtlr::setPreset(int32_t presetNum)
{
    sendPresetCommand(ostrel_event::PresetCommand::kSelectPreset, 0, presetNum);
}

void ZCGroupCtlr::snapshotPreset() { sendPresetCommand(ostrel_event::PresetCommand::kSnapshotPreset, 0, 0); }

void ZCGroupCtlr::dupPreset() { sendPresetCommand(ostrel_event::PresetCommand::kDuplicatePreset, 0, 0); }

bool ZCGroupCtlr::trackPresetRecEnabled() const
{
    // Tests trackCtlr_ and does not make one: a track that was never asked for cannot be armed.
    // The transport must be recording as well.
    return trackCtlr_ && trackCtlr_->presetRecEnabled() && rack_ && rack_->transportIsRecording();
}

void ZCGroupCtlr::recordPresetBlock(int32_t presetNum)
{
    // A muted stack records nothing; the track starts again when it is unmuted.
    if (stackMuted_) return;
    // The clip starts on the nearest whole beat: a change at beat 7.4 is recorded at 7, one at 7.5
    // at 8.
    trackCtlr()->recordPresetBlock(presetNum, std::round(trackCtlr()->currBeat()));
}

void ZCGroupCtlr::stackMuteValueChanged(int32_t value)
{
    // Kept even when the track is not armed, because recordPresetBlock looks at it later. The
    // track itself is told only while it is armed.
    stackMuted_ = value != 0;
    if (trackCtlr_ && trackCtlr_->presetRecEnabled()) trackCtlr_->stackMuteValueChanged(stackMuted_);
}

void ZCGroupCtlr::editGroupStack()
{
    ZCSessionCtlr* session = rack_ ? rack_->parentSessionCtlr() : nullptr;
    // The session changes to the rack first, so the stack is already in view when the rack turns
    // to it.
    if (session) session->navigateToView(ZCSessionCtlr::kRackView);
    if (rack_) rack_->showGroupStackWithId(groupNum(), true);
}

void ZCGroupCtlr::updateTransportRecStatus()
{
    if (mainCtlr()) mainCtlr()->updateTransportRecEnableStatus();
}

bool ZCGroupCtlr::anyStackRecEnabled() const { return mixChannel_ && mixChannel_->anyStackRecEnabled(); }

void ZCGroupCtlr::sendTrackEdit(uint32_t type, int32_t clipId, int32_t presetId, double start, double end)
{
    if (!domain() || !memoryManager() || groupEid_.domain == 0) return;
    using ostrel_event::TrackEditCommand;
    // Stays null for a type that is none of the four, and nothing is sent. A delete uses just the
    // clip id, and a move leaves presetId aside.
    TrackEditCommand* command = nullptr;
    if (type == TrackEditCommand::kInsert)
        command = TrackEditCommand::createInsert(memoryManager(), selfEid(), groupEid_, clipId, presetId, start, end);
    else if (type == TrackEditCommand::kDelete)
        command = TrackEditCommand::createDelete(memoryManager(), selfEid(), groupEid_, clipId);
    else if (type == TrackEditCommand::kMove)
        command = TrackEditCommand::createMoved(memoryManager(), selfEid(), groupEid_, clipId, start, end);
    else if (type == TrackEditCommand::kRestore)
        command = TrackEditCommand::createRestore(memoryManager(), selfEid(), groupEid_, clipId, presetId, start, end);
    if (command) sendToGroup(command);
}

void ZCGroupCtlr::setIntPropertyOfGroup(uint32_t propertyId, int32_t value)
{
    if (domain() && groupEid_.domain != 0)
        setIntPropertyForEntity(propertyId, value, ostrel_views::OZR_Z3A_ZMEntityId(groupEid_));
}

void ZCGroupCtlr::updateGroupName(const QString& name, const QColor& color)
{
    // Worked out once for both halves. Without a model the name and colour still change in the
    // interface, and just the property writes are left out.
    const bool model = domain() && memoryManager() && groupEid_.domain != 0;
    // Name and colour are compared separately, so changing one does not send the other. The rack
    // and the session's group menu show the name too and are told along with the model.
    if (name != name_) {
        setDocEdited(true);
        name_ = name;
        if (model)
            setPropertyForEntity(kPropGroupName, nullptr,
                                 ostrel_base::String::create(memoryManager(), name.toUtf8().constData()),
                                 ostrel_views::OZR_Z3A_ZMEntityId(groupEid_));
        if (rack_) rack_->setNameForGroup(name, groupNum());
        if (ZCSessionCtlr* session = rack_ ? rack_->parentSessionCtlr() : nullptr) session->updateGroupNameMenu();
    }
    if (color.isValid() && color != color_) {
        setDocEdited(true);
        // With a rack the colour goes by way of it, under the group's number; a group on its own
        // colours itself. An invalid colour counts as no choice and is skipped.
        if (rack_)
            rack_->setColorForGroup(color, groupNum());
        else
            setGroupColor(color);
        if (model)
            setPropertyForEntity(kPropGroupColor, nullptr,
                                 ostrel_base::Color::create(memoryManager(), float(color.redF()), float(color.greenF()),
                                                            float(color.blueF()), float(color.alphaF())),
                                 ostrel_views::OZR_Z3A_ZMEntityId(groupEid_));
    }
}

void ZCGroupCtlr::updateGroupReset(int32_t value)
{
    // Leaving early on an equal value keeps an unchanged setting from marking the document or
    // being published.
    if (value == resetOnPresetChange_) return;
    setDocEdited(true);
    resetOnPresetChange_ = value;
    setIntPropertyOfGroup(kPropResetOnPreset, value);
}

// This method and the three after it share one order: compare, mark as edited, store, publish,
// renumber. The field and the group's property are set before the renumbering, which comes last so
// that the assignments are gone through with the new setting in place.
void ZCGroupCtlr::updatePresetAutoAssign(int32_t value)
{
    if (value == presetAutoAssign_) return;
    setDocEdited(true);
    presetAutoAssign_ = value;
    setIntPropertyOfGroup(kPropPresetAutoAssign, value);
    autoRenumberPresetControllerAssignments();
}

// The type of the automatic assignments; a change affects presets already there, hence the
// renumbering.
void ZCGroupCtlr::updatePresetMidiAssignType(int32_t value)
{
    if (value == presetAssignType_) return;
    setDocEdited(true);
    presetAssignType_ = value;
    setIntPropertyOfGroup(kPropPresetAssignType, value);
    autoRenumberPresetControllerAssignments();
}

void ZCGroupCtlr::updatePresetMidiAssignNumber(int32_t value)
{
    if (value == presetAssignNumber_) return;
    setDocEdited(true);
    presetAssignNumber_ = value;
    setIntPropertyOfGroup(kPropPresetAssignNumber, value);
    autoRenumberPresetControllerAssignments();
}

void ZCGroupCtlr::updatePresetMidiAssignChannel(int32_t value)
{
    if (value == presetAssignChannel_) return;
    setDocEdited(true);
    presetAssignChannel_ = value;
    setIntPropertyOfGroup(kPropPresetAssignChannel, value);
    // Needed after a change of channel as well, or assignments made earlier would stay on the old
    // one.
    autoRenumberPresetControllerAssignments();
}

void ZCGroupCtlr::registerUndoableCommand(ostrel_base::Command* command, ZCController* controller)
{
    // The rack passes undo entries on; a group without one records none.
    if (rack_) rack_->registerUndoableCommand(command, controller);
}

void ZCGroupCtlr::registerUndoableCommandWithDesc(ostrel_base::String* description, int64_t refNum,
                                                  ZCController* controller)
{
    if (rack_) rack_->registerUndoableCommandWithDesc(description, refNum, controller);
}

bool ZCGroupCtlr::confirmDeleteModule(ZCModuleCtlr* panel)
{
    if (!panel) return false;
    // Reference, id and name are taken before the question is asked, since the panel may not be
    // usable afterwards. The reference tells whether the panel still exists, and the deletion then
    // works from the copied id and name. False covers both a refusal and a panel that has gone
    // meanwhile.
    const ZCPanelRef ref = panel->panelRef();
    const ostrel_base::EntityId module = panel->moduleEid();
    const QString name = panel->moduleName();
    ZCConfirmationCtlr confirm;
    const int32_t answer = confirm.runModalWithMessage(QStringLiteral("Delete Module \"%1\"?").arg(name),
                                                       QStringLiteral("Delete Module"), 0, 0, nullptr);
    // The dialog ran the interface: the panel may be gone already.
    if (answer != 1 || !ref.get()) return false;
    deleteModuleUndoably(module, name);
    return true;
}

} // namespace ostrel_oc_ctl
