// The stack's column: panels made, removed and moved as the model reports, the deferred layout,
// scrolling, the drag questions of the module scroll view and the stack's module menus.
#include "oc_ctl/windows/ZCStackCtlr.h"

#include "base/ArrayList.h"
#include "base/Event.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/ModelEditedMessage.h"
#include "oc_ctl/modpanels/stack/ZCPlaceholderCtlr.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/panel/ZCPanelClasses.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCConfirmationCtlr.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVModuleBoxes.h"
#include "views/controls/ZVScroller.h"
#include "views/stack/ZVModuleScrollView.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>

namespace ostrel_oc_ctl {

namespace {

// A panel is recognised by its module's reference: the first two go to the fixed boxes above and
// below the column, and the third makes the mix panel redo its port menus.
constexpr const char* kGroupInRef = "Ostl_GroupIn";
constexpr const char* kGroupOutRef = "Ostl_GroupOut";
constexpr const char* kPbayPortsOutRef = "Ostl_PbayPortsOut";

// Holds each controller from the end of its constructor to its destructor, so a call can reach the
// stacks of all windows. The pointers are not owned.
std::set<ZCStackCtlr*>& liveStacks()
{
    static std::set<ZCStackCtlr*> stacks;
    return stacks;
}

// Class names already reported missing: the line once per name, not once per module.
std::set<QString>& reportedMissingClasses()
{
    static std::set<QString> names;
    return names;
}

// A null object or one of another class gives an empty text; ok is what tells that apart from a
// text that really is empty.
QString textOf(ostrel_base::Object* object, bool* ok = nullptr)
{
    auto* text = dynamic_cast<ostrel_base::String*>(object);
    if (ok) *ok = text != nullptr;
    return text ? QString::fromUtf8(text->getChars()) : QString();
}

// The stack's whole view: the top box over the column and its scroller, the mix box under them.
class StackBoxView : public QWidget {
public:
    explicit StackBoxView(std::function<void()> onResize) : onResize_(std::move(onResize)) {}

protected:
    // The callback runs after the base class, and places the boxes anew at the new size.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (onResize_) onResize_();
    }

private:
    std::function<void()> onResize_;
};

} // namespace

// Builds the widgets but hears nothing from the model until attachToGroup. A routing stack does
// not register itself as the group's stack controller.
ZCStackCtlr::ZCStackCtlr(ZCMainCtlr* mainCtlr, ZCGroupCtlr* group, bool routing)
    : ZCController(mainCtlr), group_(group), alive_(std::make_shared<bool>(true))
{
    setParent(group);
    if (group && !routing) group->setStackCtlr(this);
    // The callback uses the boxes, the scroll view and the scroller, so those have to exist before
    // this widget gets its first resize event.
    stackBox_ = new StackBoxView([this] { placeBoxes(); });
    stackBox_->setObjectName(QStringLiteral("stackBox"));
    const QColor bg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3StackBg"));
    if (bg.isValid()) {
        QPalette palette = stackBox_->palette();
        palette.setColor(QPalette::Window, bg);
        stackBox_->setPalette(palette);
        stackBox_->setAutoFillBackground(true);
    }
    topBox_ = new QWidget(stackBox_);
    topBox_->setObjectName(QStringLiteral("stackTopBox"));
    mixBox_ = new QWidget(stackBox_);
    mixBox_->setObjectName(QStringLiteral("stackMixBox"));
    scrollView_ = new ostrel_views::ZVModuleScrollView(stackBox_);
    scrollView_->setObjectName(QStringLiteral("moduleScrollView"));
    scrollView_->awakeFromNib();
    scrollView_->setDelegate(this);
    stackView_ = new ostrel_views::ZVModuleStackView(QRectF(0, 0, kColumnWidth, 10), nullptr);
    scrollView_->setWidget(stackView_);
    scroller_ = new ostrel_views::ZVScroller(stackBox_);
    scroller_->setObjectName(QStringLiteral("vertScroller"));
    scroller_->setTag(0);
    scroller_->setOrientation(2);
    scroller_->setupForScrollView(scrollView_);
    scroller_->setMainColor(ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("CadmoLightBlueClr")));
    if (bg.isValid()) scroller_->setBackgroundColor(bg);
    scrollView_->resize(int(kColumnWidth) + 2, 400);
    stackBox_->resize(int(kColumnWidth + kScrollerWidth) + 2, 400);
    liveStacks().insert(this);
}

ZCStackCtlr::~ZCStackCtlr()
{
    *alive_ = false;
    // Taken out before the panels go, so settingsListUpdatedForAllStacks cannot reach a stack that
    // is half gone.
    liveStacks().erase(this);
    // Has to name the same event types and entity as attachToGroup. After shutdownTargetGroup the
    // flag is false and this is skipped.
    if (subscribed_ && domain()) {
        const ostrel_views::OZR_Z3A_ZMEntityId eid(groupEid_);
        for (uint32_t type : {kModuleAdded, kModuleAddedFromFile, kModuleDeleted, kModuleMoved})
            unsubscribeToEvent(type, eid);
    }
    // Panels first: their views sit in the column.
    head_ = mix_ = nullptr;
    // The panels are prepared in a pass of their own, so none is destroyed while another is still
    // being prepared.
    for (auto& panel : panels_)
        panel->prepareForDelete();
    panels_.clear();
    removed_.clear();
    // The group may point at another stack controller, as it can when this one is a routing stack;
    // that link must stay.
    if (group_ && group_->stackCtlr() == this) group_->setStackCtlr(nullptr);
    // The boxes, the scroll view and the scroller are its children and go with it, which is why it
    // comes after the panels.
    delete stackBox_;
}

QString ZCStackCtlr::groupName() const { return group_ ? group_->groupName() : QString(); }

// Subscribes once: a second call returns at the first test, and so does an entity whose domain is
// 0. After shutdownTargetGroup the stack can be attached again.
void ZCStackCtlr::attachToGroup(const ostrel_base::EntityId& groupEid)
{
    if (subscribed_ || groupEid.domain == 0 || !mainCtlr()) return;
    groupEid_ = groupEid;
    if (!pointerRef()) mainCtlr()->setupController(this, groupEid.scope);
    setTargetEid(groupEid);
    const ostrel_views::OZR_Z3A_ZMEntityId eid(groupEid);
    for (uint32_t type : {kModuleAdded, kModuleAddedFromFile, kModuleDeleted, kModuleMoved})
        subscribeToEvent(type, eid);
    subscribed_ = true;
}

// Empties the column while the stack itself lives on. The panels are closed first, then the
// subscription ends, and only then are they cut off from events and destroyed. They are gone
// before this returns, so it must not be called from inside one of them.
void ZCStackCtlr::shutdownTargetGroup()
{
    for (auto& panel : panels_)
        panel->close();
    if (subscribed_ && domain()) {
        const ostrel_views::OZR_Z3A_ZMEntityId eid(groupEid_);
        for (uint32_t type : {kModuleAdded, kModuleAddedFromFile, kModuleDeleted, kModuleMoved})
            unsubscribeToEvent(type, eid);
    }
    subscribed_ = false;
    // Both point into panels_ and would dangle after the clear below; doLayout compares against
    // them.
    head_ = mix_ = nullptr;
    for (auto& panel : panels_) {
        panel->shutdownForEvents();
        panel->removeViewsFromSuperview();
    }
    panels_.clear();
    menusNeedRebuild_ = true;
    doLayout(false);
}

// ---------------- panels ----------------

ZCModuleCtlr* ZCStackCtlr::insertModuleCtlr(std::unique_ptr<ZCModuleCtlr> panel, int32_t insertIndex, bool minimized)
{
    if (!panel) return nullptr;
    ZCModuleCtlr* p = panel.get();
    // The header is loaded before the panel joins the list, because the layout below asks for
    // heights and views.
    p->loadHeader();
    if (minimized) p->setBodyVisible(0, false);
    // A negative index or one past the end means append: with three panels, -1 and 7 both become
    // 3.
    const int32_t at = insertIndex < 0 || insertIndex > numModuleCtlrs() ? numModuleCtlrs() : insertIndex;
    panels_.insert(panels_.begin() + at, std::move(panel));
    menusNeedRebuild_ = true;
    // Laid out at once here, whereas createModuleCtlrForMod leaves it to the queued layout.
    layoutModules(at);
    p->setupBindings();
    return p;
}

// The part shared by the three ways of removing a panel: it leaves the list, its links are cut and
// its views are hidden, and the caller becomes the owner. Detaching the views and laying out the
// column are left to the caller. Null means the panel is not in this stack.
std::unique_ptr<ZCModuleCtlr> ZCStackCtlr::takeOut(ZCModuleCtlr* panel)
{
    const int32_t at = indexOf(panel);
    if (at < 0) return nullptr;
    std::unique_ptr<ZCModuleCtlr> gone = std::move(panels_[size_t(at)]);
    panels_.erase(panels_.begin() + at);
    if (gone.get() == head_) head_ = nullptr;
    if (gone.get() == mix_) mix_ = nullptr;
    // The focus has to be given up while the panel is still alive to be told.
    if (group_) group_->releaseKeyboardFocusOf(gone.get());
    gone->prepareForDelete();
    for (QWidget* view : gone->allViews())
        if (view) view->hide();
    menusNeedRebuild_ = true;
    return gone;
}

// The panel is destroyed when this returns, so code running inside that panel has to use
// removeModuleCtlrLater instead.
void ZCStackCtlr::removeModuleCtlr(ZCModuleCtlr* panel)
{
    std::unique_ptr<ZCModuleCtlr> gone = takeOut(panel);
    if (!gone) return;
    gone->removeViewsFromSuperview();
    layoutModules(0);
}

// Keeps the panel alive in removed_ until the event loop's next turn, so one of its own methods
// may ask for the removal and still return into a living object.
void ZCStackCtlr::removeModuleCtlrLater(ZCModuleCtlr* panel)
{
    std::unique_ptr<ZCModuleCtlr> gone = takeOut(panel);
    if (!gone) return;
    layoutModules(0);
    removed_.push_back(std::move(gone));
    // Only the first panel in the list starts a timer; others removed before it fires are cleared
    // by the same one. With stackBox_ as context the timer dies with the widget.
    if (removed_.size() == 1) QTimer::singleShot(0, stackBox_, [this] { removed_.clear(); });
}

ZCModuleCtlr* ZCStackCtlr::moduleCtlrAt(int32_t index) const
{
    return index >= 0 && index < numModuleCtlrs() ? panels_[size_t(index)].get() : nullptr;
}

void ZCStackCtlr::panelsWillBeSavedToPath(const QString& path)
{
    // The index is tested against the count on each turn, so a panel that changes the list during
    // the call does not leave a stale iterator behind.
    for (int32_t i = 0; i < numModuleCtlrs(); ++i)
        if (ZCModuleCtlr* panel = moduleCtlrAt(i)) panel->willBeSavedToPath(path);
}

ZCModuleCtlr* ZCStackCtlr::getModuleCtlrForModId(const ostrel_base::EntityId& moduleEid) const
{
    for (const auto& panel : panels_)
        if (panel->moduleEid() == moduleEid) return panel.get();
    return nullptr;
}

// When several panels share a reference, the one highest in the column is returned.
ZCModuleCtlr* ZCStackCtlr::getModuleCtlrForRefString(const QString& refStr) const
{
    for (const auto& panel : panels_)
        if (panel->refString() == refStr) return panel.get();
    return nullptr;
}

int32_t ZCStackCtlr::indexOf(const ZCModuleCtlr* panel) const
{
    for (size_t i = 0; i < panels_.size(); ++i)
        if (panels_[i].get() == panel) return int32_t(i);
    return -1;
}

// ---------------- the model's messages ----------------

void ZCStackCtlr::handleEvent(ostrel_base::Event* event)
{
    if (!event) return;
    // Null for an event of another class; the cases below test it before use.
    auto* message = dynamic_cast<ostrel_event::ModelEditedMessage*>(event);
    switch (event->getType()) {
    case kModuleAdded:
    case kModuleAddedFromFile: addModuleFromMessage(event); return;
    case kModuleDeleted:
        if (message) deleteModule(message->getModelId());
        return;
    case kModuleMoved: {
        if (!message) return;
        auto* list = dynamic_cast<ostrel_base::ArrayList*>(message->getList());
        // The list holds the old offset first and the new one second; a shorter list leaves both
        // null and is reported.
        auto* from = list && list->size() >= 2 ? dynamic_cast<ostrel_base::Integer*>(list->get(0)) : nullptr;
        auto* to = list && list->size() >= 2 ? dynamic_cast<ostrel_base::Integer*>(list->get(1)) : nullptr;
        if (!from || !to) {
            error("ZCStackCtlr moveModule, no offsets in the message\n");
            return;
        }
        // moveModule returns false for a repeated answer, so the group is updated once for a move
        // that arrives twice.
        if (moveModule(message->getModelId(), from->getValue(), to->getValue()) && group_)
            group_->updateForChangedModel();
        return;
    }
    default: return;
    }
}

// Turns an added-module message into a panel. The message's list holds, in order, the nib, the
// controller class, the module's reference, the index and the minimized flag. After the panel is
// in place the rack is told, so that it can complete an undo step.
void ZCStackCtlr::addModuleFromMessage(ostrel_base::Event* event)
{
    auto* message = dynamic_cast<ostrel_event::ModelEditedMessage*>(event);
    if (!message) return;
    const QString name = textOf(message->getName());
    const QString title = textOf(message->getText2());
    auto* list = dynamic_cast<ostrel_base::ArrayList*>(message->getList());
    bool ok = list && list->size() >= 5;
    QString nib, ctlrClass, refStr;
    int32_t index = -1;
    bool minimized = false;
    if (ok) {
        bool a = false, b = false, c = false;
        nib = textOf(list->get(0), &a);
        ctlrClass = textOf(list->get(1), &b);
        refStr = textOf(list->get(2), &c);
        auto* at = dynamic_cast<ostrel_base::Integer*>(list->get(3));
        auto* mini = dynamic_cast<ostrel_base::Integer*>(list->get(4));
        // One value of the wrong class is enough to give up on the whole set; a list that is too
        // short has the same result.
        ok = a && b && c && at && mini;
        if (ok) {
            index = at->getValue();
            minimized = mini->getValue() != 0;
        }
    }
    if (!ok) {
        // Without its five values the module still gets a panel at its place, so the column
        // keeps the group's order.
        error("ZCStackCtlr, module %s added without its panel values; blank panel\n", name.toUtf8().constData());
        // The reference is not reset: if it could be read, the blank panel is still known as the
        // group's input or output and goes to its box.
        nib.clear();
        ctlrClass = QString::fromLatin1(ZCPanelClasses::kBlankClass);
        index = -1;
        minimized = false;
    }
    // The group can do without panels for its input and output modules; then none is made and the
    // rack is not told.
    const bool io = refStr == QLatin1String(kGroupInRef) || refStr == QLatin1String(kGroupOutRef);
    if (io && group_ && !group_->needsStackIOModCtlrs()) return;
    ZCModuleCtlr* panel =
        createModuleCtlrForMod(message->getModelId(), name, title, refStr, nib, ctlrClass, index, minimized);
    if (!panel) return;
    panel->setupBindings();
    // Works only when the mix panel is already there; nothing is remembered for one that comes
    // later.
    if (refStr == QLatin1String(kPbayPortsOutRef) && mix_) mix_->fixupPortMenus();
    // An insertion the user asked for becomes an undo step now that its module exists.
    if (ZCRackCtlr* rack = group_ ? group_->parentRackCtlr() : nullptr)
        rack->moduleAddedToStack(group_->groupEid(), message->getModelId(), refStr, title, index, name);
}

// Makes the panel, inserts it and sends it to the top box, the mix box or the column according to
// its reference. The returned pointer is borrowed: panels_ owns the panel. Bindings are left to
// the caller.
ZCModuleCtlr* ZCStackCtlr::createModuleCtlrForMod(const ostrel_base::EntityId& eid, const QString& name,
                                                  const QString& title, const QString& refStr, const QString& nibFile,
                                                  const QString& ctlrClass, int32_t insertIndex, bool minimized)
{
    const ZCPanelArgs args{name, title, refStr, eid, nibFile, this};
    std::unique_ptr<ZCModuleCtlr> panel = makePanelFor(ctlrClass, args);
    if (!panel) return nullptr;
    ZCModuleCtlr* p = panel.get();
    // A hosted plug-in unit's module menu opens the unit's editor, whichever panel it has.
    p->setOpensUnitEditor(ctlrClass == QLatin1String("ZCGenericAuCtlr"));
    p->loadHeader();
    if (minimized) p->setBodyVisible(0, false);
    int32_t at = insertIndex;
    if (at > numModuleCtlrs()) debug("ZCStackCtlr, insert index %d past the end; appended\n", int(at));
    // As in insertModuleCtlr, but an index past the end is logged first; a negative one is an
    // ordinary request to append.
    if (at < 0 || at > numModuleCtlrs()) at = numModuleCtlrs();
    // The input and output panels are kept in this list too, although they are drawn in the boxes,
    // so its indices match the group's module offsets.
    panels_.insert(panels_.begin() + at, std::move(panel));
    menusNeedRebuild_ = true;
    if (refStr == QLatin1String(kGroupInRef)) {
        head_ = p;
        placeInBox(p, topBox_);
    } else if (refStr == QLatin1String(kGroupOutRef)) {
        mix_ = p;
        placeInBox(p, mixBox_);
    } else {
        // The header has its place once the deferred layout ran.
        pendingHeader_ = p->panelRef();
        // Several panels added in one turn share one layout, and the header scrolled to is that of
        // the last one added.
        setNeedsLayout(true);
    }
    return p;
}

// Falls back on a blank panel when the class cannot be made. The set of reported names is shared
// by the stacks, so a name is logged once for the whole run.
std::unique_ptr<ZCModuleCtlr> ZCStackCtlr::makePanelFor(const QString& ctlrClass, const ZCPanelArgs& args)
{
    std::unique_ptr<ZCModuleCtlr> panel = ZCPanelClasses::make(ctlrClass, args);
    if (panel) return panel;
    // A module without a panel would shift every later offset by one: it gets the blank one.
    // Many module kinds have no panel of their own yet; that is expected, not an error.
    if (reportedMissingClasses().insert(ctlrClass).second)
        debug("ZCStackCtlr: no class for name: %s, blank panel\n", ctlrClass.toUtf8().constData());
    return ZCPanelClasses::makeBlank(args);
}

// Hides the panel's views first and moves just the visible ones into the box, so a collapsed body
// stays out of sight. show is needed because a new parent hides a widget.
void ZCStackCtlr::placeInBox(ZCModuleCtlr* panel, QWidget* box)
{
    for (QWidget* view : panel->allViews())
        if (view) view->hide();
    for (QWidget* view : panel->visibleSubViews()) {
        view->setParent(box);
        view->show();
    }
    sizeBoxPanel(panel, box);
    placeBoxes();
}

// The top and mix panels are as wide as the column's panels, so their edges line up.
void ZCStackCtlr::sizeBoxPanel(ZCModuleCtlr* panel, QWidget* box)
{
    // The views are stacked downwards from 0 and the box ends up as tall as their sum: a header of
    // 20 and a body of 100 make it 120. Views that are not yet in the box are left out.
    int32_t top = 0;
    const int width = columnWidth();
    for (QWidget* view : panel->visibleSubViews()) {
        if (view->parentWidget() != box) continue;
        view->setGeometry(0, top, width, view->height());
        top += view->height();
    }
    box->setFixedHeight(top);
}

bool ZCStackCtlr::refitBoxPanels()
{
    // Both heights are packed into one number: 120 and 80 give 800120. A change in either box
    // shows up, provided the top one stays below 10000.
    const int before = topBox_->height() + mixBox_->height() * 10000;
    if (head_) sizeBoxPanel(head_, topBox_);
    if (mix_) sizeBoxPanel(mix_, mixBox_);
    if (topBox_->height() + mixBox_->height() * 10000 == before) return false;
    placeBoxes();
    return true;
}

// The column takes the scroll view's width (the stack's width less the scroller); the panels are
// drawn for the standard width, the least the rack gives a stack.
int ZCStackCtlr::columnWidth() const
{
    const int visible = scrollView_->width();
    // Before the scroll view has a width, the standard one is used.
    return visible > 0 ? visible : int(kColumnWidth);
}

// Takes out the panel of a module the model has already deleted. The panel itself is destroyed on
// a later turn of the event loop.
void ZCStackCtlr::deleteModule(const ostrel_base::EntityId& moduleEid)
{
    setDocEdited(true);
    ZCModuleCtlr* panel = getModuleCtlrForModId(moduleEid);
    if (!panel) {
        error("ZCStackCtlr deleteModule, invalid modId: %d\n", int(moduleEid.id));
        return;
    }
    // The rack lets go of the panel while it is still whole; takeOut prepares it for deletion.
    if (group_ && group_->parentRackCtlr()) group_->parentRackCtlr()->unfocusModuleCtlr(panel);
    // Has to be read before takeOut, which clears head_ and mix_.
    const bool boxed = panel == head_ || panel == mix_;
    std::unique_ptr<ZCModuleCtlr> gone = takeOut(panel);
    if (!gone) return;
    gone->removeViewsFromSuperview();
    // An emptied box gives its height back to the column.
    if (boxed) placeBoxes();
    // The message may come while one of the panel's own calls is still on the stack.
    removed_.push_back(std::move(gone));
    if (removed_.size() == 1) QTimer::singleShot(0, stackBox_, [this] { removed_.clear(); });
    setNeedsLayout(true);
}

// The warning ahead of the deletion: the panel stops its work but keeps its place until the
// kModuleDeleted message. takeOut then calls prepareForDelete again, so that method has to stand
// being called twice.
void ZCStackCtlr::moduleWillBeDeleted(const ostrel_base::EntityId& moduleEid)
{
    ZCModuleCtlr* panel = getModuleCtlrForModId(moduleEid);
    if (!panel) {
        error("ZCStackCtlr deleteModule, invalid modId: %d\n", int(moduleEid.id));
        return;
    }
    panel->prepareForDelete();
}

// The new offset counts places before the panel is taken out: moving B from 1 to 3 in A B C D
// gives A C B D, with B at index 2. True means the list changed; a repeated answer, an unknown
// module or illegal offsets give false.
bool ZCStackCtlr::moveModule(const ostrel_base::EntityId& moduleEid, int32_t from, int32_t to)
{
    setDocEdited(true);
    ZCModuleCtlr* panel = nullptr;
    if (moduleEid == ostrel_base::EntityId{})
        panel = moduleCtlrAt(from); // an answer that names the module by its place alone
    else
        panel = getModuleCtlrForModId(moduleEid);
    if (!panel) {
        error("ZCStackCtlr moveModule, invalid modId: %d\n", int(moduleEid.id));
        return false;
    }
    // The group answers a move to its subscribers and to the controller that asked for it, and
    // the interface passes the asker's copy on to the subscribers too: the column hears the
    // same answer twice. A panel that already sits where this answer puts it has moved.
    const int32_t at = indexOf(panel);
    // After a move from 1 to 3 the panel sits at 2, which is to - 1 and not from, so the second
    // copy stops here instead of being reported as illegal. A message without a module id cannot
    // be recognised this way.
    if (moduleEid != ostrel_base::EntityId{} && at != from && at == (to > from ? to - 1 : to) && from >= 0 &&
        from < numModuleCtlrs()) {
        debug("ZCStackCtlr moveModule, %d already moved from: %d to: %d\n", int(moduleEid.id), int(from), int(to));
        return false;
    }
    // Offsets outside the list would insert or remove past its ends, and an old offset that
    // is not the panel's own would move another module.
    if (at != from || !applyMove(panels_, from, to)) {
        error("ZCStackCtlr moveModule, illegal offsets from: %d to: %d count: %d\n", int(from), int(to),
              int(numModuleCtlrs()));
        return false;
    }
    menusNeedRebuild_ = true;
    setNeedsLayout(true);
    return true;
}

// ---------------- layout and scrolling ----------------

void ZCStackCtlr::placeBoxes()
{
    // The boxes keep their own heights and the column gets what is left: 400 with a top box of 60
    // and a mix box of 100 leaves 240, starting at 60. A box without a panel counts as 0.
    const int w = stackBox_->width();
    const int h = stackBox_->height();
    const int top = head_ ? topBox_->height() : 0;
    const int mix = mix_ ? mixBox_->height() : 0;
    topBox_->setVisible(head_ != nullptr);
    mixBox_->setVisible(mix_ != nullptr);
    topBox_->setGeometry(0, 0, w, top);
    mixBox_->setGeometry(0, h - mix, w, mix);
    const int sw = int(kScrollerWidth);
    const int columnH = std::max(0, h - top - mix);
    scrollView_->setGeometry(0, top, std::max(0, w - sw), columnH);
    scroller_->setGeometry(std::max(0, w - sw), top, sw, columnH);
    // Comes after the scroll view's new geometry, because the panels take their width from it
    // through columnWidth.
    if (head_) sizeBoxPanel(head_, topBox_);
    if (mix_) sizeBoxPanel(mix_, mixBox_);
    setNeedsLayout(true);
}

// The scroll view has no frame and no bars of its own (the custom scroller stands beside it), so
// its own size is the visible content's, already true while a hidden window's resize waits.
float ZCStackCtlr::stackContentVisibleHeight() const { return float(scrollView_->height()); }

float ZCStackCtlr::stackContentVisibleWidth() const { return float(scrollView_->width()); }

// Zero or less means the whole column fits. It can be negative when the view has grown since the
// last layout, so callers test for a positive value before dividing by it.
float ZCStackCtlr::scrollRange() const { return float(stackView_->height()) - stackContentVisibleHeight(); }

// The index is not used: the whole column is laid out, at once rather than queued.
void ZCStackCtlr::layoutModules(int32_t /*fromIndex*/) { doLayout(false); }

void ZCStackCtlr::layoutModulesFrom(ZCModuleCtlr* /*panel*/) { doLayout(false); }

void ZCStackCtlr::layoutModulesScrollingToTop() { doLayout(true); }

// The widest panel's need plus the scroller, rounded up, and two points more.
int ZCStackCtlr::stackWidthNeeded() const { return int(std::ceil(columnNeed_ + kScrollerWidth)) + 2; }

// Lays out the whole column: settles the width, shares free height among the resizeable panels,
// stacks the views from the top and restores the scroll position. The column's own coordinates run
// upwards, so the first panel has the highest y. The boxed panels count for the width but not for
// the height.
void ZCStackCtlr::doLayout(bool toTop)
{
    // Cleared at the start, so a request made by a panel during the layout is still standing
    // afterwards.
    needsLayout_ = false;
    ++layoutCount_;
    float need = kColumnWidth;
    for (const auto& panel : panels_) need = std::max(need, panel->columnWidthNeeded());
    if (need != columnNeed_) {
        // The rack gives the stacks their width: it widens (or narrows) them and this column is
        // laid out again at the new width.
        columnNeed_ = need;
        if (group_ && group_->parentRackCtlr()) group_->parentRackCtlr()->stackWidthNeedChanged();
    }
    float total = 0.0f;
    int32_t resizeable = 0;
    for (const auto& panel : panels_) {
        if (panel.get() == head_ || panel.get() == mix_) continue;
        total += panel->totalVisibleHeight();
        if (panel->isResizeable()) ++resizeable;
    }
    const float visible = stackContentVisibleHeight();
    const float width = float(columnWidth());
    float height = total;
    float share = 0.0f;
    if (total < visible) {
        // A short column: the resizeable panels share the free height, in whole points.
        share = resizeable > 0 ? std::trunc((visible - total) / float(resizeable)) : 0.0f;
        height = visible;
    }
    // Called with 0 as well when the column is full, so the resizeable panels hear of each layout.
    for (const auto& panel : panels_)
        if (panel.get() != head_ && panel.get() != mix_ && panel->isResizeable()) panel->resizeBy(share);
    height = std::max(height, 1.0f);
    // Both are read before setFrame, which can make the scroll area change its bar. The fraction
    // taken from them is 1 at the top and 0 at the bottom: a bar at 50 of 200 gives 0.75.
    const int barBefore = scrollView_->verticalScrollBar()->value();
    const int rangeBefore = scrollView_->verticalScrollBar()->maximum();
    // Where the column stood: the bar while it has a range; once the scroll area has taken the
    // range away (its view grew past the column), the position the last layout or scroll left.
    const float fractionBefore = rangeBefore > 0 ? float(rangeBefore - barBefore) / float(rangeBefore) : lastFraction_;
    stackView_->setFrame(QRectF(0, 0, width, height));
    // Counts down from the column's upper edge; after each view it is that view's lower edge.
    float top = height;
    for (const auto& panel : panels_) {
        if (panel.get() == head_ || panel.get() == mix_) continue;
        for (QWidget* view : panel->allViews()) {
            if (!view) continue;
            // Views join the column here, on the first layout after their panel was made. They are
            // hidden first, and those the panel calls visible are shown again below.
            if (view->parentWidget() != stackView_) view->setParent(stackView_);
            view->hide();
        }
        panel->prepForLayout();
        for (QWidget* view : panel->visibleSubViews()) {
            auto* kit = dynamic_cast<ostrel_views::ZVView*>(view);
            const float h = float(view->height());
            top -= h;
            if (kit)
                kit->setFrame(QRectF(0, top, width, h));
            else
                view->setGeometry(0, int(height - top - h), int(width), int(h));
            view->show();
        }
    }
    // The document view places itself by its frame; the scroll position is the bar's.
    QScrollBar* bar = scrollView_->verticalScrollBar();
    bar->setRange(0, std::max(0, int(height - visible)));
    // Keeps the distance from the top, cut to the new end when the column became shorter.
    bar->setValue(std::min(barBefore, bar->maximum()));
    // The view is moved by hand to match the bar: a value of 50 puts it at y = -50.
    stackView_->move(0, -bar->value());
    stackView_->update();
    scroller_->updateForScrolledView(scrollView_);
    // A column scrolled away from the top that now fits (a taller window, a panel collapsed)
    // takes up the same position once it is taller again.
    if (!toTop && targetScrollYFrac_ < 0.0f && fractionBefore < 1.0f && bar->maximum() == 0)
        targetScrollYFrac_ = fractionBefore;
    // A wish to go to the top wins over a waiting fraction, which then stays stored for a later
    // layout.
    if (toTop) {
        scrollToTop();
    } else if (targetScrollYFrac_ >= 0.0f) {
        const float f = targetScrollYFrac_;
        // Cleared before the call, because scrollToYFraction stores the fraction again if the
        // column still fits; clearing it afterwards would lose it.
        targetScrollYFrac_ = -1.0f;
        pendingHeader_ = ZCPanelRef();
        scrollToYFraction(f);
    }
    // Without a range currScrollY returns the scroller's value, which must not overwrite the
    // remembered position.
    if (scrollRange() > 0) lastFraction_ = currScrollY();
    layoutDone();
}

// Asks for a layout on the event loop's next turn. Passing false does nothing; a standing request
// is not withdrawn.
void ZCStackCtlr::setNeedsLayout(bool needed)
{
    if (!needed) return;
    needsLayout_ = true;
    // One timer is enough, since the layout reads the state as it is when the timer fires.
    if (layoutQueued_) return;
    layoutQueued_ = true;
    // Held weakly, so the queued call does not keep the flag alive; the destructor also sets it to
    // false, and either sign stops the call before it touches a member.
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, stackBox_, [this, alive] {
        if (alive.expired() || !*alive.lock()) return;
        // Cleared before the layout, so a request made during it starts a new timer.
        layoutQueued_ = false;
        // Does nothing if a direct doLayout came first; the new panel's header is still scrolled
        // to.
        updateLayout(false);
        if (ZCModuleCtlr* panel = pendingHeader_.get()) scrollToModuleHeader(panel);
        pendingHeader_ = ZCPanelRef();
    });
}

void ZCStackCtlr::updateLayout(bool scrollToTop)
{
    if (needsLayout_) doLayout(scrollToTop);
}

// yUp is the height of the visible part's lower edge above the column's bottom. With a range of
// 600, 600 shows the top (bar 0), 0 shows the end (bar 600) and 450 sets the bar to 150.
void ZCStackCtlr::scrollToDocY(float yUp)
{
    const float range = scrollRange();
    if (range <= 0) return;
    QScrollBar* bar = scrollView_->verticalScrollBar();
    // The range is set first; with an outdated one the bar would cut the value.
    bar->setRange(0, int(range));
    bar->setValue(int(range - std::clamp(yUp, 0.0f, range)));
    stackView_->move(0, -bar->value());
    scroller_->updateForScrolledView(scrollView_);
    lastFraction_ = currScrollY();
}

void ZCStackCtlr::scrollToTop()
{
    QScrollBar* bar = scrollView_->verticalScrollBar();
    bar->setValue(0);
    stackView_->move(0, 0);
    scroller_->updateForScrolledView(scrollView_);
    // The scroller counts 1 as the top, like the fractions in this class.
    if (scrollRange() > 0) scroller_->setFloatValue(1.0f);
    lastFraction_ = 1.0f;
}

// Takes 1 for the top and 0 for the bottom: 0.25 of a range of 600 is a yUp of 150, which sets the
// bar to 450.
void ZCStackCtlr::scrollToYFraction(float fraction)
{
    const float f = std::clamp(fraction, 0.0f, 1.0f);
    const float range = scrollRange();
    if (range > 0) {
        scrollToDocY(std::trunc(f * range));
        // Set after scrollToDocY so the scroller shows the fraction asked for and not the one cut
        // to whole points.
        scroller_->setFloatValue(f);
        // A position asked for wins over showing the newest panel's header.
        pendingHeader_ = ZCPanelRef();
    } else {
        // The column fits: the position is taken up once it is taller.
        targetScrollYFrac_ = fraction;
    }
}

// A bar at 150 of 600 gives 0.75. Without a range the scroller's own value stands in, which also
// avoids dividing by zero.
float ZCStackCtlr::currScrollY() const
{
    const float range = scrollRange();
    if (range <= 0) return scroller_->floatValue();
    return float(range - float(scrollView_->verticalScrollBar()->value())) / range;
}

// Each line is 5 points and a positive delta goes towards the top: 3 lines in a range of 600 add
// 15 / 600 = 0.025 to the fraction, which is kept between 0 and 1.
void ZCStackCtlr::scrollWheelDelta(float deltaY)
{
    if (deltaY == 0.0f) return;
    const float range = scrollRange();
    // A column that fits has nothing to scroll (and the quotient would not be a number).
    if (range <= 0) return;
    const float value = std::clamp(currScrollY() + deltaY * 5.0f / range, 0.0f, 1.0f);
    scroller_->setFloatValue(value);
    scrollToDocY(std::trunc(value * range));
}

// A usual notch reports 120, which becomes 3 lines and so 15 points in scrollWheelDelta.
void ZCStackCtlr::scrollWheel(QWheelEvent* event, int32_t /*tag*/)
{
    if (!event) return;
    // One notch of the wheel counts as three lines.
    scrollWheelDelta(float(event->angleDelta().y()) / 40.0f);
}

// Needs a finished layout: a view that is not yet in the column, or that sits in a box, is left
// alone. The counter also rises for calls that scroll nothing.
void ZCStackCtlr::scrollToModuleHeader(ZCModuleCtlr* panel)
{
    ++scrollCount_;
    if (!panel) return;
    const QList<QWidget*> views = panel->visibleSubViews();
    if (views.isEmpty() || views.front()->parentWidget() != stackView_) return;
    scrollView_->ensureWidgetVisible(views.front(), 0, 0);
    // The column is placed from the bar again, as after the other ways of scrolling.
    stackView_->move(0, -scrollView_->verticalScrollBar()->value());
    scroller_->updateForScrolledView(scrollView_);
    if (scrollRange() > 0) lastFraction_ = currScrollY();
}

// ---------------- drag and drop ----------------

QRectF ZCStackCtlr::dragTargetRectForPoint(QPointF point, int32_t kind, const QString& modRef)
{
    // Kind 1 looks for a placeholder by reference; kind 3 does so only when a reference came with
    // it. Without a match the pointer's position decides.
    const bool byRef = kind == 1 || (kind == 3 && !modRef.isEmpty());
    if (byRef) {
        for (int32_t i = 0; i < numModuleCtlrs(); ++i) {
            ZCModuleCtlr* panel = panels_[size_t(i)].get();
            if (panel == head_ || panel == mix_ || !panel->isPlaceholderFor(modRef)) continue;
            // A placeholder for the type takes the drop wherever the pointer is.
            const float bar = float(scrollView_->verticalScrollBar()->value());
            // The visible part's lower edge in the column: height 1000, bar 200 and 400 visible
            // give 400. Taking it off turns a column rectangle into one relative to what is seen.
            const float oy = float(stackView_->height()) - bar - stackContentVisibleHeight();
            QRectF r = panel->dragTargetRectFull();
            r.moveTop(r.y() - oy);
            // The place just after the placeholder.
            scrollView_->setModuleInsertOffset(i + 1);
            return r;
        }
    }
    return dragTargetRectForPoint(point);
}

QRectF ZCStackCtlr::dragTargetRectForPoint(QPointF point)
{
    const float bar = float(scrollView_->verticalScrollBar()->value());
    const float docH = float(stackView_->height());
    // The bottom of the visible part, in the column's y-up terms.
    const float oy = docH - bar - stackContentVisibleHeight();
    // The pointer's y runs down from the view's top and is turned into the column's upward y: 50
    // with the bar at 200 in a column of 1000 becomes 750.
    const QPointF p(point.x(), docH - (bar + float(point.y())));
    for (int32_t i = 0; i < numModuleCtlrs(); ++i) {
        ZCModuleCtlr* panel = panels_[size_t(i)].get();
        // Boxed panels are no target here, but they still count in i, so the offset given out
        // remains the group's.
        if (panel == head_ || panel == mix_) continue;
        auto* header = panel->headerView();
        const QRectF H = header ? header->frame() : QRectF();
        QRectF indicator;
        int32_t offset = -1;
        const bool expanded = panel->bodyVisible() && panel->bodyView();
        // An open panel uses its whole header as the zone for inserting before it. A collapsed one
        // has just the header, so the 9 points from y + 9 up mean before and the 9 below them mean
        // after.
        const QRectF before = expanded ? H : QRectF(H.x(), H.y() + 9, H.width(), 9);
        if (before.contains(p) && panel->canInsertModuleBefore()) {
            indicator = QRectF(H.x(), H.y() + H.height() + 3, H.width(), 16);
            offset = i;
        } else if (expanded) {
            auto* body = dynamic_cast<ostrel_views::ZVView*>(panel->bodyView());
            const QRectF B = body ? body->frame() : QRectF();
            // For an open panel the lowest 18 points of the body mean after it.
            if (QRectF(B.x(), B.y(), B.width(), 18).contains(p) && panel->canInsertModuleAfter()) {
                indicator = QRectF(B.x(), B.y() + 3, B.width(), 16);
                offset = i + 1;
            }
        } else if (QRectF(H.x(), H.y(), H.width(), 9).contains(p) && panel->canInsertModuleAfter()) {
            indicator = QRectF(H.x(), H.y() + 3, H.width(), 16);
            offset = i + 1;
        }
        // Either the pointer is not in this panel's zones or the panel refuses an insertion there;
        // the next one is tried.
        if (offset < 0) continue;
        indicator.moveTop(indicator.y() - oy);
        scrollView_->setModuleInsertOffset(offset);
        return indicator;
    }
    // An offset of -1 marks that there is no place to insert, and the scroll view's content
    // rectangle is returned.
    scrollView_->setModuleInsertOffset(-1);
    return scrollView_->contentDragRect();
}

// Passes the wish to the group and makes no panel itself; that happens when the kModuleAdded
// message arrives.
void ZCStackCtlr::insertModuleWithRef(const QString& protoRef, int32_t offset, uint32_t flags, const QVariantList&)
{
    if (group_) group_->insertModuleWithRef(protoRef, offset, flags);
}

void ZCStackCtlr::insertModuleWithPath(const QString& path, const QString& modRef, int32_t offset, uint32_t flags,
                                       const QVariantList&)
{
    if (group_) group_->insertModuleWithPath(path, modRef, offset, flags);
}

namespace {

// Whether the file's first bytes are those of a sound file of a kind the application reads
// (WAV, AIFF, CAF, MP3, M4A): a name alone proves nothing.
bool holdsSound(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened counts as holding no sound.
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Twelve bytes reach the end of the furthest tag looked for, four characters at offset 8.
    const QByteArray head = file.read(12);
    if (head.size() < 4) return false;
    auto at = [&](int offset, const char* tag) { return head.mid(offset, int(std::strlen(tag))) == tag; };
    // RIFF and FORM are containers for other kinds of data too, so the type at offset 8 has to
    // match as well.
    if (head.size() >= 12 && at(0, "RIFF") && at(8, "WAVE")) return true;
    if (head.size() >= 12 && at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) return true;
    if (at(0, "caff") || at(0, "ID3")) return true;
    // The tag follows a four-byte size and is shared by the whole MP4 family, so a video file
    // passes this test too.
    if (head.size() >= 8 && at(4, "ftyp")) return true;
    // An MPEG audio frame begins with eleven set bits.
    return uchar(head[0]) == 0xFF && (uchar(head[1]) & 0xE0) == 0xE0;
}

} // namespace

// Name and content are judged apart. A "song.wav" full of text gets the first message, a real
// recording gets the second even when it is named "take.bin", and a "notes.txt" gets the third.
QString ZCStackCtlr::refusedFileMessage(const QString& path)
{
    static const QStringList kSoundSuffixes = {"wav", "wave", "aif", "aiff", "aifc", "caf", "mp3", "m4a", "sd2"};
    const QString name = QFileInfo(path).fileName();
    const bool soundName = kSoundSuffixes.contains(QFileInfo(path).suffix().toLower());
    if (soundName && !holdsSound(path))
        return QStringLiteral("\"%1\" is not an audio file: it holds no sound Cadmora can read, so nothing was added.")
            .arg(name);
    if (soundName || holdsSound(path))
        return QStringLiteral("Audio files cannot be dropped on a stack: \"%1\" was not added.").arg(name);
    return QStringLiteral("\"%1\" cannot be dropped on a stack: only module files (.zmod) can.").arg(name);
}

void ZCStackCtlr::refuseDroppedFile(const QString& path)
{
    ZCConfirmationCtlr confirm;
    confirm.runModalWithMessage(refusedFileMessage(path), QStringLiteral("Drop : Error"), 1, 0, nullptr);
}

// Asks the group for the move, with the panel's present index as the old offset. The column
// changes only when the kModuleMoved answer comes.
void ZCStackCtlr::moveModuleWithEid(const ostrel_base::EntityId& eid, int32_t offset)
{
    ZCModuleCtlr* panel = getModuleCtlrForModId(eid);
    if (!panel) {
        // A panel of another stack: modules move only within their own.
        error("ZCStackCtlr moveModuleWithEid, module not found!\n");
        return;
    }
    if (group_) group_->moveModuleWithEid(eid, indexOf(panel), offset);
}

// Asks the group to delete the first placeholder for the reference and returns its index, or -1 if
// there is none. The panel stays in the list until the kModuleDeleted message is handled, so until
// then the index still counts it.
int32_t ZCStackCtlr::deletePlaceholderFor(const QString& refStr)
{
    for (int32_t i = 0; i < numModuleCtlrs(); ++i) {
        ZCModuleCtlr* panel = panels_[size_t(i)].get();
        if (!panel->isPlaceholderFor(refStr)) continue;
        if (group_) group_->deleteModule(panel->moduleEid());
        return i;
    }
    return -1;
}

// ---------------- stack-wide calls ----------------

void ZCStackCtlr::updateForRenamedModule(ZCModuleCtlr* /*panel*/)
{
    ++renameCount_;
    // The menus hold copies of the names; they are built again when next asked for.
    menusNeedRebuild_ = true;
    if (group_) group_->updateForChangedModel();
}

void ZCStackCtlr::expandViews()
{
    for (const auto& panel : panels_)
        if (panel->isCollapseable()) panel->expandViews();
    // One layout after the loop instead of one for each panel; collapseViews works the same way.
    layoutModules(0);
}

void ZCStackCtlr::collapseViews()
{
    for (const auto& panel : panels_)
        if (panel->isCollapseable()) panel->collapseViews();
    layoutModules(0);
}

void ZCStackCtlr::settingsListUpdatedForModule(const QString& folderName)
{
    for (const auto& panel : panels_)
        panel->settingsListUpdatedForModule(folderName);
}

// Walks the shared set directly, so no stack may be made or destroyed by a panel during the call.
void ZCStackCtlr::settingsListUpdatedForAllStacks(const QString& folderName)
{
    for (ZCStackCtlr* stack : liveStacks())
        stack->settingsListUpdatedForModule(folderName);
}

// Marks both the group's modules and the document; a stack without a group has nothing to mark.
void ZCStackCtlr::setDocEdited(bool edited)
{
    if (group_) {
        group_->setGroupModulesEdited(edited);
        group_->setDocEdited(edited);
    }
}

// ---------------- metering ----------------

bool ZCStackCtlr::showsMetersForMode(int32_t mode) const
{
    // False both when no panel meters this mode and when its panel ignores meters. The metering
    // calls below test only for the panel, so a sender that wants to spare the work has to ask
    // here.
    const ZCModuleCtlr* panel = meterPanelForMode(mode);
    return panel && !panel->ignoresMeters();
}

// Values for a mode without a panel are dropped, here and in the calls that follow.
void ZCStackCtlr::meterAudioForMode(int32_t mode, float level, int32_t channel)
{
    if (ZCModuleCtlr* panel = meterPanelForMode(mode)) panel->meterAudioLevel(level, channel);
}

void ZCStackCtlr::meterMidiNote(int32_t mode, float noteNum, float velocity, int32_t channel)
{
    if (ZCModuleCtlr* panel = meterPanelForMode(mode)) panel->meterNoteNum(noteNum, velocity, channel);
}

void ZCStackCtlr::meterMidiNoteModifier(int32_t mode, int32_t type, float value, int32_t channel)
{
    if (ZCModuleCtlr* panel = meterPanelForMode(mode)) panel->meterNoteModifier(type, value, channel);
}

void ZCStackCtlr::meterMidiProgEvent(int32_t mode, int32_t type, int32_t channel)
{
    if (ZCModuleCtlr* panel = meterPanelForMode(mode)) panel->meterProgEvent(type, channel);
}

void ZCStackCtlr::meterMidiCtl(int32_t mode, int32_t type, int32_t ctlNum, float value, int32_t channel)
{
    if (ZCModuleCtlr* panel = meterPanelForMode(mode)) panel->meterCtlType(type, ctlNum, value, channel);
}

void ZCStackCtlr::animatePanels(int32_t phase)
{
    for (const auto& panel : panels_) panel->animate(phase);
}

// The colour is not stored, so without a mix panel the call has no effect.
void ZCStackCtlr::setGroupColor(const QColor& color)
{
    if (mix_) mix_->setGroupColor(color);
}

// ---------------- menus ----------------

void ZCStackCtlr::rebuildLocalModuleMenu()
{
    // New menus are made instead of emptying the old ones, which may still be shared by others.
    localMenu_ = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(180, 15));
    addModMenu_ = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(180, 15));
    localMenu_->addItemWithTitle(QStringLiteral("None"), 0);
    for (const auto& panel : panels_) {
        // Placeholders are left out of both menus. "None", with tag 0, is offered only in the
        // local one; the module items use the module's id as tag.
        if (dynamic_cast<ZCPlaceholderCtlr*>(panel.get())) continue;
        const int32_t id = int32_t(panel->moduleEid().id);
        localMenu_->addItemWithTitle(panel->moduleName(), id);
        addModMenu_->addItemWithTitle(panel->moduleName(), id);
    }
    menusNeedRebuild_ = false;
}

void ZCStackCtlr::rebuildLocalModuleMenuIfNeeded()
{
    if (menusNeedRebuild_) rebuildLocalModuleMenu();
}

// The menu returned belongs to the list as it is now; a later change to the modules leads to a new
// object, so it should be fetched again rather than kept.
std::shared_ptr<ostrel_views::ZVMenu> ZCStackCtlr::localModNameMenu()
{
    rebuildLocalModuleMenuIfNeeded();
    return localMenu_;
}

std::shared_ptr<ostrel_views::ZVMenu> ZCStackCtlr::addModModuleMenu()
{
    rebuildLocalModuleMenuIfNeeded();
    return addModMenu_;
}

// Builds the menu the panels choose modules from: this stack's own entries first, then "All
// Modules" with the session-wide menu under it. The local menu is brought up to date first because
// its items are copied by title and tag.
void ZCStackCtlr::groupNameMenuUpdated(const std::shared_ptr<ostrel_views::ZVMenu>& allStacks)
{
    rebuildLocalModuleMenuIfNeeded();
    globalMenu_ = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(180, 15));
    for (int32_t i = 0; i < localMenu_->numItems(); ++i)
        if (ostrel_views::ZVMenuItem* item = localMenu_->itemAtIndex(i))
            globalMenu_->addItemWithTitle(item->title(), item->tag());
    ostrel_views::ZVMenuItem* all = globalMenu_->addItemWithTitle(QStringLiteral("All Modules"), -999);
    // Without a session-wide menu the entry stays, with nothing under it.
    if (all && allStacks) all->setSubMenu(allStacks);
    for (const auto& panel : panels_)
        panel->groupModListMenuUpdated(globalMenu_);
}

} // namespace ostrel_oc_ctl
