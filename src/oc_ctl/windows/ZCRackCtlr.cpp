/*
 * Builds the rack's view, binds it to a session and keeps its group controllers in step with the
 * session's model. Events arrive in handleEvent, which passes property changes on to
 * handleGroupProperty; reports from tabs, buttons and menus arrive in viewChangedIntValue and
 * mostly end in a call on the current group. placeParts does the whole layout, run by the view's
 * resize and by a stack whose width need changed. setSessionEid has to run before anything is sent
 * to the session, and close ends the event traffic before the destructor takes the widgets apart.
 */
#include "oc_ctl/windows/ZCRackCtlr.h"

#include "oc_ctl/editors/library/ZCBrowserCtlr.h"
#include "oc_ctl/editors/timeline/ZCTracksCtlr.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/Command.h"
#include "base/Domain.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/windows/dialogs/ZCRtaReportCtlr.h"
#include "model/viewspec/PointerRef.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "oc_ctl/windows/ZMUndoItem.h"
#include "oc_ctl/windows/dialogs/ZCConfigureIoCtlr.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/lists/ZVTabsButton.h"

#include <QLabel>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTreeView>

#include <algorithm>
#include <functional>

namespace ostrel_oc_ctl {

using ostrel_base::EntityId;
using ostrel_base::Event;

namespace {

// This is an event type, compared in handleEvent. The constants after it, up to the meters, are
// property ids carried inside such an event and compared in handleGroupProperty.
constexpr uint32_t kRackPropertyChanged = 3001;
constexpr uint32_t kRackPropName = 4001;
constexpr uint32_t kRackPropColor = 4003;
constexpr uint32_t kRackPropViewStack = 3102;
// The session's meters: audio of the stacks' inputs and outputs, then MIDI of the same.
constexpr uint32_t kRackAudioInMeters = 3104;
constexpr uint32_t kRackAudioOutMeters = 3105;
constexpr uint32_t kRackMidiInMeters = 3106;
constexpr uint32_t kRackMidiOutMeters = 3107;
constexpr int kTabsHeight = 24;
constexpr int kStatusHeight = 24;
constexpr int kDetailWidth = 280;
// A stack's panels are drawn for the standard column width: the stacks keep at least that (with
// their scroller) and the detail area on the right gives way in a narrow window.
constexpr int kMinStackWidth = int(ZCStackCtlr::kColumnWidth + ZCStackCtlr::kScrollerWidth) + 2;

QColor rackColorFor(const char* key, const QColor& fallback)
{
    // A key the view manager has no valid colour for falls back to the caller's colour, so a part
    // is always painted with something.
    const QColor c = ostrel_views::ZVViewManager::instance().getColor(QString::fromLatin1(key));
    return c.isValid() ? c : fallback;
}

void paintRackPart(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    // A plain child widget does not fill itself with its palette's Window colour unless this is
    // on.
    widget->setAutoFillBackground(true);
}

// Qt rectangles for every child; the kit's views take theirs y-up from the parent's bottom.
void placeRackPart(QWidget* widget, const QRect& rect)
{
    if (!widget) return;
    if (auto* view = dynamic_cast<ostrel_views::ZVView*>(widget)) {
        // The flip needs the parent's height: in a parent 650 high, a strip at y 0 with height 24
        // gets the y-up origin 650 - 0 - 24 = 626. Without a parent the rectangle's own lower edge
        // stands in for the height, which makes the origin 0.
        const int parentHeight = widget->parentWidget() ? widget->parentWidget()->height() : rect.bottom() + 1;
        view->setFrame(QRectF(rect.x(), parentHeight - rect.y() - rect.height(), rect.width(), rect.height()));
    } else {
        widget->setGeometry(rect);
    }
}

} // namespace

// The rack's own view: lays out its parts by code whenever its size changes.
class ZCRackView : public QWidget {
public:
    explicit ZCRackView(std::function<void()> relayout) : relayout_(std::move(relayout)) {}

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        relayout_();
    }

private:
    std::function<void()> relayout_;
};

ZCRackCtlr::ZCRackCtlr(ZCMainCtlr* mainCtlr) : ZCController(mainCtlr)
{
    buildView();
    setupUndoStack();
}

ZCRackCtlr::~ZCRackCtlr()
{
    forgetRefNums();
    // The browser's trees live in the rack's view: the browser goes before it.
    browser_.reset();
    // The stacks' columns sit in the rack's box: they go first.
    for (auto& group : groups_)
        if (QWidget* column = group->view()) column->setParent(nullptr);
    // The columns were taken out of the box just above, so the deletion of view_ that follows,
    // which takes all its child widgets along, no longer reaches them.
    groups_.clear();
    delete view_;
}

void ZCRackCtlr::buildView()
{
    // The callback holds the controller's this, so the view must not outlive the controller; the
    // destructor deletes it. The sizes given to the parts below are only starting values, as
    // placeParts sets the real ones.
    auto* root = new ZCRackView([this] { placeParts(); });
    view_ = root;
    root->setObjectName(QStringLiteral("rackView"));
    root->resize(1000, 650);
    root->setMinimumWidth(kMinStackWidth);
    paintRackPart(root, rackColorFor("z3StackBg", QColor(48, 50, 56)));
    root->setFocusPolicy(Qt::StrongFocus);

    stackTabs_ = new ostrel_views::ZVTabsButton(QRectF(0, 0, 700, kTabsHeight), root);
    stackTabs_->setObjectName(QStringLiteral("stackTabs"));
    stackTabs_->setTag(kTagStackTabs);
    stackTabs_->setDelegate(this);
    stackTabs_->setBackgroundColor(rackColorFor("z3StackBg", QColor(48, 50, 56)));
    stackTabs_->setBorderColor(rackColorFor("z3StackBg", QColor(48, 50, 56)));
    stackTabs_->setTabHeight(18);
    stackTabs_->setEditable(true);
    stackTabs_->setPasteboardDataType(QStringLiteral("CadmoGroupRef"));
    stackTabs_->registerForDraggedTypes({QStringLiteral("CadmoGroupRef")});

    stacksBox_ = new QStackedWidget(root);
    stacksBox_->setObjectName(QStringLiteral("stacksBox"));
    divider_ = new QWidget(root);
    divider_->setObjectName(QStringLiteral("rackDivider"));
    paintRackPart(divider_, rackColorFor("z3ModStdHeader", QColor(70, 72, 80)));
    buildDetailArea(root);
    buildStatusStrip(root);
}

// The shown stack's width: at least what its widest panel needs; the detail area on the right
// gives way first, and the window is kept wide enough for it.
int ZCRackCtlr::stacksWidthNeeded() const
{
    // The search starts from the standard minimum, so a narrow stack never lowers it. Only the
    // group whose column is the box's current page can raise it: a wider stack that is hidden does
    // not widen the window.
    int need = kMinStackWidth;
    QWidget* shown = stacksBox_ ? stacksBox_->currentWidget() : nullptr;
    for (const auto& group : groups_)
        if (group->view() == shown)
            if (ZCStackCtlr* stack = group->stackCtlr()) need = std::max(need, stack->stackWidthNeeded());
    return need;
}

void ZCRackCtlr::stackWidthNeedChanged()
{
    // placeParts measures the shown stack again by itself, so the caller has no width to pass.
    if (view_) placeParts();
}

void ZCRackCtlr::placeParts()
{
    QWidget* v = view_;
    if (!v) return;
    const int need = stacksWidthNeeded();
    // Raising the minimum can resize the view, and its resize event calls placeParts again. The
    // comparison stops that: the inner call finds the minimum already set. The width is read only
    // afterwards, so it includes such a change.
    if (v->minimumWidth() != need) v->setMinimumWidth(need);
    const int w = v->width(), h = v->height();
    // A view 650 high leaves 650 - 24 - 24 = 602 for the body; one lower than both strips together
    // gives 0 instead of a negative height.
    const int bodyHeight = std::max(0, h - kTabsHeight - kStatusHeight);
    // The stacks get all but the detail width, yet no less than they need. With a need of 600, a
    // view 1000 wide splits into 720 and 280, and one 800 wide into 600 and 200. The outer min
    // keeps the detail width from going negative when the view is narrower than the need.
    const int stacksW = std::min(w, std::max(w - kDetailWidth, need));
    const int detailW = w - stacksW;
    placeRackPart(stackTabs_, QRect(0, 0, stacksW, kTabsHeight));
    placeRackPart(stacksBox_, QRect(0, kTabsHeight, stacksW, bodyHeight));
    // The divider lies over the last two pixels of the stacks' area and takes no width from the
    // detail area. It was created after the box, so it is drawn above it.
    placeRackPart(divider_, QRect(stacksW - 2, kTabsHeight, 2, bodyHeight));
    placeRackPart(detailTabs_, QRect(stacksW, 0, detailW, kTabsHeight));
    placeRackPart(detailBox_, QRect(stacksW, kTabsHeight, detailW, bodyHeight));
    // With no width left the detail parts are hidden, and they return as soon as the view is wide
    // enough again.
    if (detailTabs_) detailTabs_->setVisible(detailW > 0);
    if (detailBox_) detailBox_->setVisible(detailW > 0);
    // The strip's controls are 18 high in a strip of 24, three pixels from either edge: in a view
    // 650 high they start at 629. The RTA button holds to the left side, the action menu to the
    // right.
    placeRackPart(rtaButton_, QRect(8, h - kStatusHeight + 3, 90, kStatusHeight - 6));
    placeRackPart(stackActions_, QRect(w - 160, h - kStatusHeight + 3, 150, kStatusHeight - 6));
    if (modesty_) placeRackPart(modesty_, QRect(0, 0, w, h));
}

void ZCRackCtlr::buildStatusStrip(QWidget* parent)
{
    auto* rta = new ostrel_views::ZVButton(QRectF(0, 0, 90, 18), parent);
    rta->setObjectName(QStringLiteral("rtaButton"));
    rta->setTag(kTagRtaButton);
    rta->setMode(1);
    rta->setOffLabel(QStringLiteral("RTA Status"));
    rta->setDelegate(this);
    rta->setBackgroundColor(rackColorFor("z3StackBg", QColor(48, 50, 56)));
    rtaButton_ = rta;
    stackActions_ = new ostrel_views::ZVMenuButton(QRectF(0, 0, 150, 18), parent);
    stackActions_->setObjectName(QStringLiteral("stackActions"));
    stackActions_->setTag(kTagStackActions);
    stackActions_->setDelegate(this);
    stackActions_->setBackgroundColor(rackColorFor("z3StackBg", QColor(48, 50, 56)));
    stackActions_->setMainColor(Qt::white);
    // When the view manager has no menu of this name, the button is still there but gets no menu.
    if (auto menu = ostrel_views::ZVViewManager::instance().getMenuShared(QStringLiteral("ZVStackActionMenuSE")))
        stackActions_->setZVMenu(menu);
}

// Null when the rack's parent is not a session controller; the callers here test for that and then
// skip the session's part or use a value of the rack's own.
ZCSessionCtlr* ZCRackCtlr::parentSessionCtlr() const { return dynamic_cast<ZCSessionCtlr*>(parent()); }

bool ZCRackCtlr::transportIsRecording() const
{
    ZCSessionCtlr* session = parentSessionCtlr();
    // A running transport alone is not recording: its main record switch must be on too. The
    // rack's own flag counts only when there is no transport to ask.
    if (ZCTransportCtlr* transport = session ? session->transportCtlr() : nullptr)
        return transport->running() != 0 && transport->mainRecEnabled() != 0;
    return transportRecording_;
}

double ZCRackCtlr::currBeat() const
{
    ZCSessionCtlr* session = parentSessionCtlr();
    // The tracks' position takes precedence; currBeat_ serves only a rack whose session or tracks
    // controller is absent.
    if (ZCTracksCtlr* tracks = session ? session->tracksCtlr() : nullptr) return tracks->currBeat();
    return currBeat_;
}

QWidget* ZCRackCtlr::stacksBox() const { return stacksBox_; }

// ---------------- binding ----------------

void ZCRackCtlr::setSessionEid(const EntityId& sessionEid)
{
    sessionEid_ = sessionEid;
    // A new session meters every stack until told otherwise.
    meteredStacksSent_ = kNeverSent;
    // A rack that has no domain or no pointer ref yet skips this step; the rest of the binding
    // still runs.
    if (domain() && pointerRef()) {
        domain()->setEntityScope(pointerRef(), sessionEid.scope);
        setPointerRef(pointerRef());
    }
    setTargetEid(sessionEid);
    const ostrel_views::OZR_Z3A_ZMEntityId session(sessionEid);
    // 1036 comes through the session window, which subscribes to it: two subscribers in one
    // domain would hand each other the same notice for ever.
    for (uint32_t type : {kAddGroup, kAddSessionDone, kDeleteGroup, kMoveGroup})
        subscribeToEvent(type, session);
    // Undo steps gathered before the binding belong to the previous session's model and must not
    // be replayed on this one.
    flushUndoStack();
    // This property is watched on the engine, unlike the subscriptions above, which are tied to
    // the session's id.
    subscribeToPropertyChange(3308, mainCtlr()->engineEid());
    // This stays after the reset of meteredStacksSent_ and the change of sessionEid_, so that the
    // new session is told from a fresh state.
    sendMeteredStacks();
}

void ZCRackCtlr::panelsWillBeSavedToPath(const QString& path)
{
    // A group without a stack controller has no panels to tell and is passed over.
    for (int32_t g = 0; g < numGroups(); ++g)
        if (ZCGroupCtlr* group = groupCtlrAtIndex(g); group && group->stackCtlr()) group->stackCtlr()->panelsWillBeSavedToPath(path);
}

void ZCRackCtlr::close()
{
    closeUndoHistoryWindow();
    // The groups are shut down for events while the rack still has its own connection; the rack
    // itself goes last. The group objects stay alive until the destructor.
    for (auto& group : groups_) group->shutdownForEvents();
    forgetRefNums();
    shutdownForEvents();
}

int64_t ZCRackCtlr::registerRefNum()
{
    const int64_t refNum = mainCtlr()->registerRefNumForObject(pointerRef());
    // Each call registers a further number for the same pointer ref. Keeping them all in refNums_
    // is what lets forgetRefNums give back every one.
    refNums_.push_back(refNum);
    return refNum;
}

// Every number the rack registered goes when it closes, not only the newest.
void ZCRackCtlr::forgetRefNums()
{
    if (mainCtlr())
        for (int64_t refNum : refNums_) mainCtlr()->removeRefNum(refNum);
    // Both close and the destructor come here. Emptying the list keeps the second call from
    // removing the same numbers again.
    refNums_.clear();
}

void ZCRackCtlr::markEdited()
{
    if (ZCSessionCtlr* session = parentSessionCtlr()) session->setDocEdited(true);
}

void ZCRackCtlr::sendToSession(Event* event)
{
    // The event goes to the domain named in the session's id, so setSessionEid must have run.
    // Without a domain of its own the rack sends nothing.
    if (domain() && event) domain()->sendEvent(event, sessionEid_.domain);
}

// ---------------- events ----------------

void ZCRackCtlr::handleEvent(Event* event)
{
    if (!event) return;
    // Null for events of another class. The cases that need the model id or the list test it
    // first, so a type number with an unexpected class behind it does no harm.
    auto* edited = dynamic_cast<ostrel_event::ModelEditedMessage*>(event);
    switch (event->getType()) {
    case kAddGroup:
        handleAddGroupEvent(event);
        return;
    case kDeleteGroup:
        // The controller is removed before the update, so the layout and the module menus are
        // rebuilt from the groups that remain.
        if (edited) deleteGroupCtlr(edited->getModelId());
        updateForChangedModel();
        return;
    case kMoveGroup:
        if (auto* list = edited ? dynamic_cast<ostrel_base::ArrayList*>(edited->getList()) : nullptr;
            list && list->size() >= 2) {
            // The list holds the old position, then the new one. If either is no Integer nothing
            // is moved, but the layouts are still refreshed below.
            auto* from = dynamic_cast<ostrel_base::Integer*>(list->get(0));
            auto* to = dynamic_cast<ostrel_base::Integer*>(list->get(1));
            if (from && to) moveGroupAt(from->getValue(), to->getValue());
        }
        updateForChangedModel();
        return;
    case kModelUpdateDone:
        updateForChangedModel();
        // The covering view goes only after the layouts are done, so the panels are not seen while
        // they are being arranged.
        hideStackModestyView();
        return;
    case kAddSessionDone:
        info("ZCRackCtlr, kAddSessionDone\n");
        return;
    case kAddGroupDone:
        // The stack's stored interface state (its column's scroll position) comes with it.
        if (edited)
            if (ZCGroupCtlr* group = groupCtlrForGroup(int32_t(edited->getModelId().id))) {
                auto* list = dynamic_cast<ostrel_base::ArrayList*>(edited->getList());
                // An event without a list, or with an empty one, passes null: there is no stored
                // state to restore.
                group->updateUiStateFromProps(list && list->size() ? list->get(0) : nullptr);
            }
        return;
    case kCreateModule:
        if (auto* command = dynamic_cast<ostrel_event::ModelEditCommand*>(event)) handleModuleCommand(command);
        return;
    case kUpdateUndoItem:
        if (auto* standard = dynamic_cast<ostrel_base::StandardCommand*>(event)) {
            auto* refNum = dynamic_cast<ostrel_base::Integer*>(standard->getArgObject());
            auto* command = dynamic_cast<ostrel_base::Command*>(standard->getValueObject());
            // Only the reference number is required; the command may be null and is handed on as
            // it is.
            if (refNum) updateUndoItemForRefNum(refNum->getValue(), command);
        }
        return;
    case kRackPropertyChanged:
        if (auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
            change && change->getPropertyId() == kPropRtaMaxTracks) {
            // This property shares its event type with the groups' properties and is sorted out
            // here, before handleGroupProperty. A value that is no Integer counts as 0.
            auto* flag = dynamic_cast<ostrel_base::Integer*>(change->getValueObject());
            updateRtaMaxTracksWarning(flag ? flag->getValue() : 0);
            return;
        }
        handleGroupProperty(event);
        return;
    case kCtlrSetupShowDialog:
        ctlrSetupGranted();
        return;
    case kCdmAuGroupAdded:
        info("ZCRackCtlr, deprecated kCdmAuGroupAdded\n");
        return;
    case kCdmAuDeleteGroup:
        // The host's plug-in lets go of its stack: its panels go, the rack stays.
        if (edited)
            if (ZCGroupCtlr* group = groupCtlrWithEid(edited->getModelId())) group->shutdownTargetGroup();
        updateForChangedModel();
        return;
    case kRtaReport:
        if (auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event))
            updateRtaReportData(dynamic_cast<ostrel_base::ArrayList*>(message->getValueObject()));
        return;
    case ostrel_base::StandardCommand::kProxyUndoCommand:
    case ostrel_base::StandardCommand::kProxyRedoCommand:
        // Undo and redo share one path: the reference number picks the edit, and the flag is true
        // for undo and false for redo.
        if (auto* command = dynamic_cast<ostrel_base::Command*>(event))
            replayStructuralEdit(command->getUndoRefNum(),
                                 event->getType() == ostrel_base::StandardCommand::kProxyUndoCommand);
        return;
    default:
        return;
    }
}

void ZCRackCtlr::handleGroupProperty(Event* event)
{
    auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
    if (!change) return;
    // A name or colour is a stack's only when the stack itself sent it: its modules send the same
    // property numbers, and their ids (0, 1, ...) are no stack numbers.
    // (Looked for only then: the meters of every tick come this way too.)
    auto senderOf = [this, change]() -> const ZCGroupCtlr* {
        // The sender is found by comparing whole entity ids. No match leaves null, and the name or
        // colour is then ignored.
        const ZCGroupCtlr* sender = nullptr;
        for (const auto& group : groups_)
            if (group->groupEid() == change->getSource()) sender = group.get();
        return sender;
    };
    switch (change->getPropertyId()) {
    case kRackPropName:
        // The value's class is tested before the sender is searched for, so a message of the wrong
        // kind costs no walk through the groups.
        if (auto* name = dynamic_cast<ostrel_base::String*>(change->getValueObject()))
            if (const ZCGroupCtlr* sender = senderOf())
                setNameForGroup(QString::fromUtf8(name->getChars()), sender->groupNum());
        return;
    case kRackPropColor:
        if (auto* c = dynamic_cast<ostrel_base::Color*>(change->getValueObject()))
            if (const ZCGroupCtlr* sender = senderOf())
                setColorForGroup(QColor::fromRgbF(c->getRed(), c->getGreen(), c->getBlue(), c->getAlpha()),
                                 sender->groupNum());
        return;
    case kRackPropViewStack:
        if (auto* offset = dynamic_cast<ostrel_base::Integer*>(change->getValueObject()))
            showGroupStack(offset->getValue(), true);
        return;
    case kRackAudioInMeters:
    case kRackAudioOutMeters:
        // The property names the mode: inputs 0 (the stack's input panel), outputs 1 (its output).
        handleAudioMetering(dynamic_cast<ostrel_base::ParamValueArray*>(change->getValueObject()),
                           change->getPropertyId() == kRackAudioInMeters ? 0 : 1);
        return;
    case kRackMidiInMeters:
    case kRackMidiOutMeters:
        // The modes are the same as for audio: 0 for inputs, 1 for outputs. A value that is no
        // ParamValueArray arrives as null.
        handleMidiMetering(dynamic_cast<ostrel_base::ParamValueArray*>(change->getValueObject()),
                           change->getPropertyId() == kRackMidiInMeters ? 0 : 1);
        return;
    default:
        return;
    }
}

// ---------------- view reports ----------------

void ZCRackCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    // The tag says which control reports, and the meaning of the value depends on it: a tab's
    // number, a stack's id, or a menu choice. The push buttons act on 1 alone and ignore any other
    // value.
    switch (tag) {
    case kTagDetailTabs:
        showLibraryTab(value);
        return;
    case kTagStackTabs:
        showGroupStackWithId(value, false);
        return;
    case kTagLibraryMenu:
        if (libraryMenu_) {
            // The menu's title doubles as the name of the tree to show. It is also stored as a
            // preference, so the choice outlasts this window.
            const QString title = libraryMenu_->selectedItemTitle();
            setProtoTreeDataSource(title);
            ZCMainCtlr::setStringPref(title, QStringLiteral("DefaultModuleLibrary"));
        }
        return;
    case kTagSnapshot:
        if (value == 1) snapshotCurrPreset();
        return;
    case kTagRtaButton:
        if (value == 1) showRtaReport();
        return;
    case kTagSavePreset:
        if (value == 1) savePreset();
        return;
    case kTagDeletePreset:
        if (value == 1) confirmDeletePreset();
        return;
    case kTagStackActions:
        // These values have to agree with the items of the menu that buildStatusStrip attaches. A
        // value not named here does nothing.
        if (value == 0)
            undo();
        else if (value == 1)
            redo();
        else if (value == 6)
            showUndoHistoryWindow();
        else if (value == 5)
            exportStackToLibrary();
        else if (value == 3 && mainCtlr())
            mainCtlr()->editControllerSetup();
        return;
    default:
        return;
    }
}

void ZCRackCtlr::editViewItem(ostrel_views::ZVView* view)
{
    // Only the stack tabs lead to an edit, and it opens the current group, whatever tab the view
    // has in mind. The cast brings both pointers to the same base class for the comparison.
    if (view && view == static_cast<ostrel_views::ZVView*>(stackTabs())) editCurrGroup();
}

void ZCRackCtlr::editCurrGroup()
{
    // Like the export and preset calls below, this goes to the current group and quietly does
    // nothing when there is none.
    if (ZCGroupCtlr* group = currGroupCtlr()) group->editGroupDetail();
}

void ZCRackCtlr::exportStackToLibrary()
{
    if (ZCGroupCtlr* group = currGroupCtlr()) group->exportGroup();
}

void ZCRackCtlr::importModule()
{
    if (ZCGroupCtlr* group = currGroupCtlr()) {
        group->importModule();
        return;
    }
    // Unlike its neighbours, an import without a stack is answered with a message, as the user
    // would otherwise see no reaction.
    if (mainCtlr())
        mainCtlr()->showInfoMessage(
            QStringLiteral("There is no stack to import a module into: add a stack first, then import the module."),
            QStringLiteral("Import Module"));
}

void ZCRackCtlr::snapshotCurrPreset()
{
    if (ZCGroupCtlr* group = currGroupCtlr()) group->snapshotPreset();
}

void ZCRackCtlr::duplicateCurrPreset()
{
    if (ZCGroupCtlr* group = currGroupCtlr()) group->dupPreset();
}

void ZCRackCtlr::nextPreset()
{
    if (ZCGroupCtlr* group = currGroupCtlr()) group->nextPreset();
}

void ZCRackCtlr::prevPreset()
{
    if (ZCGroupCtlr* group = currGroupCtlr()) group->prevPreset();
}

void ZCRackCtlr::editCurrPreset()
{
    if (ZCGroupCtlr* group = currGroupCtlr()) group->editCurrPreset();
}

void ZCRackCtlr::confirmDeletePreset()
{
    if (ZCGroupCtlr* group = currGroupCtlr()) group->confirmDeletePreset();
}

void ZCRackCtlr::savePreset()
{
    if (ZCGroupCtlr* group = currGroupCtlr()) group->savePreset();
}

void ZCRackCtlr::editPresetWithId(int32_t presetId, int32_t stackNum)
{
    // The stack is looked up before any navigation, so an unknown number leaves the user's view as
    // it was.
    ZCGroupCtlr* group = groupCtlrForGroup(stackNum);
    if (!group) {
        warn("ZCRackCtlr, editPresetWithId: no stack %d\n", int(stackNum));
        return;
    }
    if (ZCSessionCtlr* session = parentSessionCtlr()) session->navigateToView(ZCSessionCtlr::kRackView);
    showGroupStackWithId(stackNum, true);
    group->showStackTab(0);
    // The id is turned into the preset's number within this group. A negative number means it was
    // not found: the current preset then stays, while the stack and the library tab are still
    // brought up.
    const int32_t presetNum = group->presetNumForId(presetId);
    if (presetNum >= 0) group->setPreset(presetNum);
    showLibraryTab(1);
    setLibraryTabOffset(1);
}

// ---------------- whole rack ----------------

void ZCRackCtlr::updateAllLayouts(bool needsLayout)
{
    for (auto& group : groups_) {
        ZCStackCtlr* stack = group->stackCtlr();
        if (!stack) continue;
        // The mark has to be set before layoutModules runs. With needsLayout false the stack's own
        // mark is left alone, not cleared.
        if (needsLayout) stack->setNeedsLayout(true);
        stack->layoutModules(0);
    }
}

void ZCRackCtlr::updateForChangedModel()
{
    updateAllLayouts(true);
    // Modules came, went, moved or were renamed: the panels' module lists follow.
    if (ZCSessionCtlr* session = parentSessionCtlr()) session->rebuildModuleListMenus();
}

void ZCRackCtlr::saveUiState()
{
    for (auto& group : groups_)
        group->saveUiState();
}

void ZCRackCtlr::focusModuleCtlr(ZCModuleCtlr* panel, int32_t type, bool autoLoad)
{
    // With a browser, the browser owns the focus and the rack only records the outcome. Without
    // one, the rack tells the panels itself in the lower half.
    if (browser_) {
        // The browser tells the panels when they gain and lose its focus.
        browser_->setBrowseModeFocusOn(uint32_t(type), panel);
        // Auto-load is only ever switched on here; a call with false leaves the browser's setting
        // as it is.
        if (autoLoad) browser_->setAutoLoad(true);
        // The detail area turns to the browser only if another page is showing. The tab control
        // and the page are set separately, so both calls are needed to keep them in agreement.
        if (detailBox_->currentWidget() != browserView_) {
            detailTabs_->setIntValue(0);
            showLibraryTab(0);
        }
        // The panel is recorded only if the browser really took it as its focus; otherwise the
        // rack holds no focused panel.
        focused_ = panel && browser_->focusedCtlr() == panel ? panel->panelRef() : ZCPanelRef();
        return;
    }
    ZCModuleCtlr* previous = focused_.get();
    // Focusing the same panel again sends no notices. For a real change the old panel is told
    // first, and focused_ already names the new one when that is told.
    if (previous == panel) return;
    if (previous) previous->setFocusedToBrowser(false, nullptr);
    focused_ = panel ? panel->panelRef() : ZCPanelRef();
    if (panel) panel->setFocusedToBrowser(true, nullptr);
}

void ZCRackCtlr::unfocusModuleCtlr(ZCModuleCtlr* panel)
{
    if (browser_) {
        browser_->unfocus(panel);
        // The record is cleared only if it names this panel, so a late call from one panel does
        // not wipe out another's focus.
        if (focused_.get() == panel) focused_ = ZCPanelRef();
        return;
    }
    if (!panel || focused_.get() != panel) return;
    // The record is cleared before the panel is told, so code run by that notice already finds the
    // rack without a focused panel.
    focused_ = ZCPanelRef();
    panel->setFocusedToBrowser(false, nullptr);
}

} // namespace ostrel_oc_ctl
